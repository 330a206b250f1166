// What the command tests share: the plane_render they run, the locale with a
// decimal comma, repeated actions for long replays, and the fixture that runs
// plane_render in a test's own folder.
#pragma once

#include <string>

#include "platform/fpenv.h"
#include "tests/support/test_support.h"

namespace render_runs {

inline const std::string kRenderer = std::string(PLANEPLOT_BINARY_DIR) + "/programs/plane_render";
inline const char* const kComma = "de_DE.UTF-8";

// `words` `times` times, each after a blank.
inline std::string Repeat(const std::string& words, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += " " + words;
    return all;
}

// A command test: a new folder of its own, the programs' floating-point
// environment for what the test computes itself, and plane_render run in
// that folder under a locale (C unless given), after `environment` ("NAME=value
// " words for the command line).
class CommandTest : public test_support::TempFolderTest {
protected:
    explicit CommandTest(std::string prefix) : TempFolderTest(std::move(prefix)) {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        SetFloatEnvironment();
    }

    test_support::ProgramRun Run(const std::string& args, const std::string& locale = "C",
                                 const std::string& environment = "") const
    {
        return test_support::RunProgram(
            environment + "LC_ALL=" + locale + " " + test_support::ShellQuote(kRenderer) + " " + args, folder_);
    }
};

} // namespace render_runs

// plane_render's output format, run as the real program: a name ending in
// .png (any case) gets a PNG file with the pixels the BMP file of the same
// render holds, every other name a BMP file; a PNG write fails like a BMP
// write, with the same messages and the earlier file left as it was.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/picture_files.h"
#include "core/image/png_codec.h"
#include "tests/render/render_runs.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {


using test_support::Bytes;

const std::string kPalettes = std::string(PLANEPLOT_SOURCE_DIR) + "/palettes";

bool StartsWith(const Bytes& bytes, const std::string& signature)
{
    return bytes.size() >= signature.size()
           && std::equal(signature.begin(), signature.end(), bytes.begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// The pixels of a picture as red, green, blue bytes from the top row.
// plane_render's output is captured elsewhere, so the folder holds only
// what plane_render wrote.
class PngOutput : public render_runs::CommandTest {
protected:
    PngOutput() : CommandTest("png-output") {}

    fs::path Work() const { return folder_; }
};

TEST_F(PngOutput, PngHoldsThePixelsOfTheBmp)
{
    if (!test_support::HasPillow())
        GTEST_SKIP() << "Pillow is missing (Debian package python3-pil)";
    const std::string commands[] = {
        "newton_a", "newton_b", "euler_a", "euler_b --step 0.33",
        "explorer --palettes '" + kPalettes + "' --pick 120:150 --picture julia",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const test_support::ProgramRun bmp = Run(command + " --size 53 -o picture.bmp");
        const test_support::ProgramRun png = Run(command + " --size 53 -o picture.png");
        ASSERT_EQ(bmp.status, 0) << bmp.err;
        ASSERT_EQ(png.status, 0) << png.err;
        // Not on a terminal: no progress text.
        EXPECT_EQ(png.err, "");
        ASSERT_TRUE(StartsWith(test_support::ReadFileBytes(Work() / "picture.png"), kPngSignature));
        const Picture expected = LoadBmpFile((Work() / "picture.bmp").string());
        EXPECT_TRUE(test_support::ReadWithPillow(Work() / "picture.png", "PNG") == test_support::PillowView(expected))
            << "pixels differ";
    }
}

TEST_F(PngOutput, OnlyNamesEndingInPngGetPng)
{
    const struct {
        const char* name;
        bool png;
    } cases[] = {
        {"a.png", true},      {"B.PNG", true},       {"c.pNg", true},   {".png", true},
        {"d.png.bmp", false}, {"e.pngx", false},     {"fpng", false},   {"g.bmp", false},
        {"h", false},         {"i.png ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::ProgramRun r = Run(std::string("newton_a --size 8 -o '") + c.name + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes file = test_support::ReadFileBytes(Work() / c.name);
        EXPECT_EQ(StartsWith(file, kPngSignature), c.png);
        EXPECT_EQ(StartsWith(file, "BM"), !c.png);
    }
}

TEST_F(PngOutput, AFailedPngWriteReportsLikeABmpWriteAndKeepsTheEarlierFile)
{
    fs::create_directories(Work() / "folder.png");
    const struct {
        const char* name;
        const char* before; // shell words run first
        const char* message;
    } cases[] = {
        {"missing/p.png", "", "Datei missing/p.png kann nicht erstellt werden.\n"},
        {"folder.png", "", "Datei folder.png kann nicht erstellt werden.\n"},
        // The kernel cuts the file off after a few hundred bytes; the signal
        // it would send is ignored, so the write fails with an error.
        {"old.png", "trap '' XFSZ; ulimit -f 1;", "Stream-Write-Fehler.\n"},
        {"old.bmp", "trap '' XFSZ; ulimit -f 1;", "Stream-Write-Fehler.\n"},
    };
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    for (const char* old : {"old.png", "old.bmp"})
        std::ofstream(Work() / old, std::ios::binary).write("earlier", 7);
    const std::vector<std::string> before = test_support::FolderEntries(Work());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::ProgramRun r = Run(std::string("newton_a -o '") + c.name + "'", "C", std::string(c.before) + " ");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        // Nothing new in the folder (no temporary file left), earlier files intact.
        EXPECT_EQ(test_support::FolderEntries(Work()), before);
        EXPECT_EQ(test_support::ReadFileBytes(Work() / "old.png"), earlier);
        EXPECT_EQ(test_support::ReadFileBytes(Work() / "old.bmp"), earlier);
    }
}

// Whatever plane_render writes, it reads back: a record longer than the
// reader takes (a step text of some 64 KiB, or a record read near that limit
// whose exact numbers make it longer) is refused where it would be written,
// in a PNG file or by --print-view, with nothing written; a BMP file carries
// no record and is written as usual.
TEST_F(PngOutput, ARecordTooLongToReadBackIsNotWritten)
{
    const std::string longStep = "0.33" + std::string(70000, '0');
    std::string nearLimit = "planeplot-view 1\nprogram euler_plot_b\nview 0 0 1\nstep-text \"0.33\"\nsize 8\n";
    nearLimit.insert(nearLimit.find("\"\nsize"), 65500 - nearLimit.size(), '0');
    ASSERT_EQ(nearLimit.size(), 65500u);
    test_support::WriteFileBytes(Work() / "near.png", EncodePng(test_support::NumberedPicture(8, 8), nearLimit));
    const std::string tooLong = "Die Ansicht wäre länger als 65536 Bytes.\n";
    const struct {
        std::string args;
        int status;
        std::string err;
        const char* written; // the file that is there afterwards, or nullptr
    } cases[] = {
        {"euler_a --step " + longStep + " --size 8 -o out.png", 1, tooLong, nullptr},
        {"euler_a --step " + longStep + " --size 8 --print-view -o out.bmp", 1, tooLong, nullptr},
        {"euler_a --step " + longStep + " --size 8 --print-view", 1, tooLong, nullptr},
        {"--from near.png -o out.png", 1, tooLong, nullptr},
        {"euler_a --step " + longStep + " --size 8 -o out.bmp", 0, "", "out.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 40));
        const test_support::ProgramRun r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> expected = {"near.png"};
        if (c.written != nullptr)
            expected.insert(expected.end(), c.written);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test_support::FolderEntries(Work()), expected); // no temporary file either
        fs::remove(Work() / "out.bmp");
    }
}

} // namespace

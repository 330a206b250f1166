// Helpers shared by the GoogleTest programs: a fresh temporary folder per
// test, files as bytes or text, pictures and strips whose pixels tell where
// they came from, readable picture comparisons, the outcome of a render that
// may fault, extended values in readable form, and running a program with
// its exit status and output captured.
//
// Header-only; link the CMake target planeplot_test_support (which brings the
// include path, GoogleTest and the platform's picture type). Everything is in
// namespace test_support, so a test file's own helpers never clash with it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/fpenv.h"
#include "platform/picture.h"

namespace test_support {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- Temporary folder ----------------------------------------------------------

// Fixture base: `folder_` is a new, empty folder for each test, named after
// the prefix, the process and the test, and removed afterwards (also when the
// test took away its permissions).
class TempFolderTest : public ::testing::Test {
protected:
    explicit TempFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("planeplot-" + prefix_ + "-" + std::to_string(::getpid()) + "-"
                                               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

    // A name inside the folder, as the code under test takes it.
    std::string Name(const std::string& leaf) const { return (folder_ / leaf).string(); }

    fs::path folder_;

private:
    std::string prefix_;
};

// ---- Files -----------------------------------------------------------------------

// The whole content of a file; empty when it cannot be read.
inline Bytes ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates or truncates the file and writes exactly these bytes.
inline void WriteFileBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder (not recursive), sorted: shows stray temporary files.
inline std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Pictures and strips ---------------------------------------------------------

// A palette strip whose every column has its own colour (all rows alike), so
// that a picture shows which column each pixel was looked up in. `salt` tells
// two strips apart.
inline Picture StripWithColourPerColumn(int width = 256, int height = 1, TColor salt = 0)
{
    Picture strip = MakeWhitePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            strip.pixels[static_cast<std::size_t>(y) * width + x] = (static_cast<TColor>(x) * 0x010203u ^ salt) & 0x00FFFFFFu;
    return strip;
}

// A picture with a different colour in every pixel, so that pixels a
// render must keep show whether they were kept.
inline Picture NumberedPicture(int width, int height)
{
    Picture picture = MakeWhitePicture(width, height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<TColor>(0x00300000u + i);
    return picture;
}

// FNV-1a over the pixels' bytes: pins a whole picture in one number.
inline std::uint64_t PictureDigest(const Picture& picture)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    for (TColor c : picture.pixels)
        for (int b = 0; b < 4; ++b) {
            h ^= (c >> (8 * b)) & 0xFFu;
            h *= 0x100000001b3u;
        }
    return h;
}

// The first pixel in which two pictures differ, for readable failures.
inline std::string FirstDifference(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes " + std::to_string(a.width) + " x " + std::to_string(a.height) + " and "
               + std::to_string(b.width) + " x " + std::to_string(b.height);
    for (std::size_t k = 0; k < a.pixels.size() && k < b.pixels.size(); ++k)
        if (a.pixels[k] != b.pixels[k]) {
            std::ostringstream text;
            text << "pixel " << k % a.width << "," << k / a.width << ": " << std::hex << "0x" << a.pixels[k]
                 << " vs 0x" << b.pixels[k];
            return text.str();
        }
    return "none";
}

// ---- Renders that may fault --------------------------------------------------------

struct RenderOutcome {
    Picture picture;
    FloatFault fault = FloatFault::None;
};

// Runs `render(picture)` on a copy of `before`; a floating-point fault is
// kept as its kind, with the pixels the render set before it. Start from a
// NumberedPicture so that the pixels a render must keep show.
template <class Render>
RenderOutcome Outcome(const Picture& before, Render render)
{
    RenderOutcome outcome{before, FloatFault::None};
    try {
        render(outcome.picture);
    } catch (const EMathError& error) {
        outcome.fault = FaultOf(error);
        ClearFloatFlags(); // a fault leaves its flag raised on the failing thread
    }
    return outcome;
}

// ---- Numbers --------------------------------------------------------------------

inline long double Pow2(int exponent)
{
    return std::ldexp(1.0L, exponent);
}

// Each centre and its `each` extended neighbours above and below it, in
// pairs (up, down) moving outwards: operands on and next to a boundary.
inline std::vector<long double> AroundEach(std::initializer_list<long double> centres, int each)
{
    std::vector<long double> values;
    for (long double centre : centres) {
        long double up = centre;
        long double down = centre;
        for (int i = 0; i < each; ++i) {
            values.push_back(up);
            values.push_back(down);
            up = std::nextafter(up, up + 1);
            down = std::nextafter(down, down - 1);
        }
    }
    return values;
}

// An extended value with every bit of its significand, for failure messages.
inline std::string Hex(long double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%La", value);
    return text;
}

// ---- Errors -------------------------------------------------------------------

// The message of the std::exception an action throws, or "" when it throws
// nothing (anything that is no std::exception passes through).
template <typename Action>
std::string ThrownMessage(Action&& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// ---- Running programs -------------------------------------------------------------

// A command line word for /bin/sh, quoted so that nothing in it is special.
inline std::string ShellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct ProgramRun {
    // The exit status as the shell reports it: 128 + n when signal n ended
    // the program; -1 when the shell itself did not end normally.
    int status = -1;
    std::string out;   // everything written to standard output
    std::string err;   // everything written to standard error
};

// Runs `command` with /bin/sh in `workingFolder` (the current folder when
// empty) and captures its status and both output streams. The captured
// output goes to files outside the working folder, which thus holds only
// what the program itself writes. `command` may start with environment
// assignments such as "LC_ALL=de_DE.UTF-8 "; quote its words with ShellQuote.
inline ProgramRun RunProgram(const std::string& command, const fs::path& workingFolder = {})
{
    static int serial = 0;
    const fs::path capture = fs::temp_directory_path()
                             / ("planeplot-run-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(capture);
    const fs::path out = capture / "stdout";
    const fs::path err = capture / "stderr";
    std::string line = "{ " + command + "; } >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
    if (!workingFolder.empty())
        line = "cd " + ShellQuote(workingFolder.string()) + " && " + line;
    const int raw = std::system(line.c_str());
    ProgramRun run;
    if (raw != -1 && WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    run.out = ReadFileText(out);
    run.err = ReadFileText(err);
    std::error_code ignored;
    fs::remove_all(capture, ignored);
    return run;
}

// ---- Pictures read by independent decoders ----------------------------------------

// Full path: another `python3` without Pillow may come first on PATH.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// Whether Pillow (Debian's python3-pil) is there to read pictures.
inline bool HasPillow()
{
    return ::access(kSystemPython, X_OK) == 0
           && RunProgram(std::string(kSystemPython) + " -c 'import PIL'").status == 0;
}

// Every channel takes many values, neighbouring pixels and rows differ, so
// that a writer or reader that swaps channels, flips or shifts rows is caught.
inline Picture VariedPicture(int width, int height, std::uint32_t seed = 0x9E3779B9u)
{
    Picture picture = MakeWhitePicture(width, height);
    std::uint32_t state = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            SetPixel(picture, x, y, (state >> 8) & 0x00FFFFFFu);
        }
    return picture;
}

// The pixels as red, green, blue bytes, rows from the top: what the
// decoders below print.
inline Bytes RgbBytes(const Picture& picture)
{
    Bytes rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (TColor c : picture.pixels) {
        rgb.push_back(static_cast<std::uint8_t>(c & 0xFF));
        rgb.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        rgb.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    }
    return rgb;
}

// A picture file as Pillow (its own decoders, not ours nor libpng) reads it:
// "W H MODE\n", then the pixels in RGB. Empty when Pillow refuses the file
// or finds another `format` ("PNG", "BMP") than named.
inline Bytes ReadWithPillow(const fs::path& file, const std::string& format)
{
    const ProgramRun run = RunProgram(
        std::string(kSystemPython)
        + " -c 'import sys; from PIL import Image;"
          " im = Image.open(sys.argv[1]); assert im.format == sys.argv[2]; im.load();"
          " sys.stdout.buffer.write(b\"%d %d %s\\n\" % (im.width, im.height, im.mode.encode()));"
          " sys.stdout.buffer.write(im.convert(\"RGB\").tobytes())' "
        + ShellQuote(file.string()) + " " + ShellQuote(format));
    if (run.status != 0)
        return {};
    return Bytes(run.out.begin(), run.out.end());
}

// What ReadWithPillow gives for `picture` stored in `mode`.
inline Bytes PillowView(const Picture& picture, const std::string& mode = "RGB")
{
    const std::string header = std::to_string(picture.width) + " " + std::to_string(picture.height) + " " + mode + "\n";
    Bytes out(header.begin(), header.end());
    const Bytes rgb = RgbBytes(picture);
    out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
}

} // namespace test_support

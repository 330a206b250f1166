// Saved pictures as other programs see them: every raster size the programs
// save, written by the real save, is read back by two widely used decoders
// (ImageMagick and Pillow, from Debian) to exactly the pixels that were set.
// Where a decoder is not installed its test is skipped with a message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/image/picture_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Full paths: another `convert` or `python3` may come first on PATH.
const char* const kConvert = "/usr/bin/convert";

struct RasterSize {
    int width, height;
};

// The plot window (480), the explorer's panes (380), the XXL window (1600),
// and an odd size whose rows need fill bytes (37 x 3 = 111 bytes, stride 112).
const RasterSize kSizes[] = {{480, 480}, {380, 380}, {1600, 1600}, {37, 11}};

class IndependentReaders : public test_support::TempFolderTest {
protected:
    IndependentReaders() : TempFolderTest("readers") {}

    // Saves each size and has the reader's command for the file print the
    // pixels as RGB bytes, rows from the top, which must be ours exactly.
    void ExpectEverySizeReadBack(const std::function<std::string(const std::string&)>& readerCommand)
    {
        for (const RasterSize& size : kSizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
            const Picture picture = test_support::VariedPicture(size.width, size.height, 0x2545F491u);
            const std::string name = (folder_ / "saved.bmp").string();
            SaveBmpFile(picture, name);
            const std::string command = readerCommand(test_support::ShellQuote(name));
            const test_support::ProgramRun run = test_support::RunProgram(command);
            ASSERT_EQ(run.status, 0) << command << "\n" << run.err;
            const Bytes rgb(run.out.begin(), run.out.end());
            ASSERT_EQ(rgb.size(), picture.pixels.size() * 3);
            EXPECT_TRUE(rgb == test_support::RgbBytes(picture)) << "pixels differ";
        }
    }

};

TEST_F(IndependentReaders, ImageMagick)
{
    if (::access(kConvert, X_OK) != 0)
        GTEST_SKIP() << kConvert << " is missing (Debian package imagemagick)";
    // Warnings count as failures; `-depth 8 rgb:-` writes 3 bytes a pixel.
    ExpectEverySizeReadBack(
        [](const std::string& file) { return std::string(kConvert) + " -regard-warnings " + file + " -depth 8 rgb:-"; });
}

TEST_F(IndependentReaders, Pillow)
{
    if (!test_support::HasPillow())
        GTEST_SKIP() << "Pillow is missing (Debian package python3-pil)";
    ExpectEverySizeReadBack([](const std::string& file) {
        return std::string(test_support::kSystemPython)
               + " -c 'import sys; from PIL import Image;"
                 " im = Image.open(sys.argv[1]); assert im.format == \"BMP\";"
                 " sys.stdout.buffer.write(im.convert(\"RGB\").tobytes())' "
               + file;
    });
}

} // namespace

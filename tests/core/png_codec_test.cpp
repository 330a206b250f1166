// PNG files as another decoder sees them: Pillow reads PNG with its own
// decoder (not libpng, which writes them), so a picture that comes back
// pixel for pixel proves the channel order, the row order and the sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/png_codec.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Full path: another `python3` without Pillow may come first on PATH.
const char* const kPython = "/usr/bin/python3";

bool HasPillow()
{
    return ::access(kPython, X_OK) == 0
           && std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) == 0;
}

// Every channel takes many values and neighbouring pixels and rows differ.
Picture Varied(int width, int height)
{
    Picture picture = MakeWhitePicture(width, height);
    std::uint32_t state = 0x9E3779B9u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            SetPixel(picture, x, y, (state >> 8) & 0x00FFFFFFu);
        }
    return picture;
}

// "W H MODE\n" followed by the pixels as red, green, blue bytes from the top.
Bytes Expected(const Picture& picture)
{
    const std::string header =
        std::to_string(picture.width) + " " + std::to_string(picture.height) + " RGB\n";
    Bytes out(header.begin(), header.end());
    for (TColor c : picture.pixels) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    }
    return out;
}

// Pillow's view of a PNG file, in the layout of Expected.
Bytes ReadWithPillow(const std::string& file)
{
    const std::string command =
        std::string(kPython)
        + " -c 'import sys; from PIL import Image;"
          " im = Image.open(sys.argv[1]); assert im.format == \"PNG\"; im.load();"
          " sys.stdout.buffer.write(b\"%d %d %s\\n\" % (im.width, im.height, im.mode.encode()));"
          " sys.stdout.buffer.write(im.tobytes())' '"
        + file + "'";
    Bytes output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.insert(output.end(), buffer, buffer + got);
    if (::pclose(pipe) != 0)
        output.clear();
    return output;
}

class PngCodec : public test_support::TempFolderTest {
protected:
    PngCodec() : TempFolderTest("png") {}
};

TEST_F(PngCodec, PillowReadsBackEveryPixel)
{
    if (!HasPillow())
        GTEST_SKIP() << "Pillow is missing (Debian package python3-pil)";
    // One pixel, odd sizes in both directions, wide and tall strips, and the
    // pictures the programs make.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {37, 11}, {3, 200}, {1000, 2}, {480, 480}, {380, 380}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const Picture picture = Varied(size.width, size.height);
        const Bytes png = EncodePng(picture);
        const std::string file = (folder_ / "picture.png").string();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    static_cast<std::streamsize>(png.size()));
        const Bytes seen = ReadWithPillow(file);
        ASSERT_FALSE(seen.empty()) << "Pillow could not read the file";
        EXPECT_TRUE(seen == Expected(picture)) << "pixels differ";
    }
}

TEST(PngCodecErrors, AnEmptyPictureIsRefused)
{
    EXPECT_THROW(EncodePng(Picture{}), std::invalid_argument);
    EXPECT_THROW(EncodePng(Picture{0, 5, {}}), std::invalid_argument);
}

} // namespace

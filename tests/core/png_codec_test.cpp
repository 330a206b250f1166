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

class PngCodec : public test_support::TempFolderTest {
protected:
    PngCodec() : TempFolderTest("png") {}
};

TEST_F(PngCodec, PillowReadsBackEveryPixel)
{
    if (!test_support::HasPillow())
        GTEST_SKIP() << "Pillow is missing (Debian package python3-pil)";
    // One pixel, odd sizes in both directions, wide and tall strips, and the
    // pictures the programs make.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {37, 11}, {3, 200}, {1000, 2}, {480, 480}, {380, 380}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const Picture picture = test_support::VariedPicture(size.width, size.height);
        const Bytes png = EncodePng(picture);
        const std::string file = (folder_ / "picture.png").string();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    static_cast<std::streamsize>(png.size()));
        const Bytes seen = test_support::ReadWithPillow(file, "PNG");
        ASSERT_FALSE(seen.empty()) << "Pillow could not read the file";
        EXPECT_TRUE(seen == test_support::PillowView(picture)) << "pixels differ";
    }
}

TEST(PngCodecErrors, AnEmptyPictureIsRefused)
{
    EXPECT_THROW(EncodePng(Picture{}), std::invalid_argument);
    EXPECT_THROW(EncodePng(Picture{0, 5, {}}), std::invalid_argument);
}

} // namespace

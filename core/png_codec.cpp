#include "core/png_codec.h"

#include <cstddef>
#include <stdexcept>

#include <png.h>

#include "platform/errors.h"

namespace {

// The picture as red, green, blue bytes, the layout libpng's simplified
// writer takes for PNG_FORMAT_RGB. A TColor keeps red in its low byte.
std::vector<png_byte> RgbRows(const Picture& picture)
{
    std::vector<png_byte> rgb(picture.pixels.size() * 3);
    png_byte* out = rgb.data();
    for (const TColor c : picture.pixels) {
        *out++ = static_cast<png_byte>(c & 0xFF);
        *out++ = static_cast<png_byte>((c >> 8) & 0xFF);
        *out++ = static_cast<png_byte>((c >> 16) & 0xFF);
    }
    return rgb;
}

// Runs png_image_write_to_memory into `memory` of `size` bytes, which it
// sets to the file's length; false when libpng reports a failure.
bool WriteToMemory(png_image& image, void* memory, png_alloc_size_t& size, const std::vector<png_byte>& rgb)
{
    const bool ok = png_image_write_to_memory(&image, memory, &size, /*convert_to_8bit=*/0, rgb.data(),
                                              /*row_stride=*/0, /*colormap=*/nullptr) != 0;
    png_image_free(&image);
    return ok;
}

png_image DescribeImage(const Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return image;
}

} // namespace

std::vector<std::uint8_t> EncodePng(const Picture& picture)
{
    if (picture.Empty())
        throw std::invalid_argument("EncodePng: a PNG file needs at least one pixel");
    const std::vector<png_byte> rgb = RgbRows(picture);

    // libpng's simplified writer needs a buffer that surely holds the file:
    // its own bound for the picture (about the size of the raw pixels), so
    // the picture is compressed once; the file is then cut to its length.
    png_image image = DescribeImage(picture);
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<std::uint8_t> file(size);
    if (!WriteToMemory(image, file.data(), size, rgb))
        throw EWriteError();
    file.resize(size);
    return file;
}

// Colour values and pictures: palette strips (read only) and picture rasters
// (drawn into pixel by pixel and saved).
#pragma once

#include <cstdint>
#include <vector>

// 00BBGGRR for a true colour (red in the low byte). A value with the top bit
// set stands for a system colour; the only one that occurs is the no-colour
// value a lookup outside a picture yields, and it paints black.
using TColor = std::uint32_t;
inline constexpr TColor clNone = 0xFFFFFFFFu;
inline constexpr TColor clBlack = 0x00000000u;
inline constexpr TColor clWhite = 0x00FFFFFFu;

// A rectangle of pixels, row 0 at the top; each pixel a true colour 00BBGGRR.
// A default picture is empty (0 x 0).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<TColor> pixels; // row-major, width * height entries

    bool Empty() const { return width <= 0 || height <= 0; }
    TColor At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    TColor* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const TColor* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

// A new picture of the given size, every pixel white.
Picture MakeWhitePicture(int width, int height);

// The colour at (column, row), or clNone outside the picture.
inline TColor StripLookup(const Picture& strip, int column, int row)
{
    if (column < 0 || row < 0 || column >= strip.width || row >= strip.height)
        return clNone;
    return strip.At(column, row);
}

// The colour a value paints: true colours unchanged, anything with the top bit
// set (a system colour index that names no colour here) black.
inline TColor PaintedColour(TColor value)
{
    return (value & 0x80000000u) ? clBlack : (value & 0x00FFFFFFu);
}

// Paints one pixel by the rule above; positions outside the picture are ignored.
inline void SetPixel(Picture& picture, int x, int y, TColor value)
{
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return;
    picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = PaintedColour(value);
}

// The picture behind an image control: none until the first use, then a white
// raster of the control's size at that moment, kept for the whole run.
class PictureRaster {
public:
    bool HasPicture() const { return created_; }
    // The raster, created white at width x height when it does not exist yet.
    Picture& Use(int width, int height)
    {
        if (!created_) {
            picture_ = MakeWhitePicture(width, height);
            created_ = true;
        }
        return picture_;
    }
    const Picture& Current() const { return picture_; }

private:
    Picture picture_;
    bool created_ = false;
};

// Writes the explorer's two palette files into a folder:
//   00.bmp  the Mandelbrot strip: byte for byte the plotters' built-in strip
//   01.bmp  the Julia strip: a ramp from dark blue through cyan, white and
//           gold to dark red, with black for count 255 (the inside of the set)
// Usage: make_palettes <output folder>
#include <array>
#include <cstdio>
#include <exception>
#include <string>

#include "core/image/builtin_strip.h"
#include "core/image/picture_files.h"
#include "platform/files.h"

namespace {

constexpr int kStripWidth = 256;
constexpr int kStripHeight = 10;
constexpr int kInsideCount = 255;

// A colour the Julia ramp passes through at a count, as RRGGBB.
struct Stop {
    int count;
    std::uint32_t rgb;
};

// Most points of a Julia picture escape within a few iterations, so the ramp
// changes fast at low counts and slowly towards the set. Count 0 is dark: the
// Julia pane shows it everywhere before its first render.
constexpr std::array<Stop, 7> kJuliaStops = {{
    {0, 0x000830},
    {6, 0x0A3CA0},
    {16, 0x20C8E6},
    {32, 0xFFFFFF},
    {60, 0xFFC030},
    {120, 0xE06010},
    {254, 0x600008},
}};

std::uint32_t Channel(std::uint32_t rgb, int shift)
{
    return (rgb >> shift) & 0xFF;
}

// RRGGBB between two stops, each channel rounded to the nearest level.
std::uint32_t Blend(const Stop& from, const Stop& to, int count)
{
    const int span = to.count - from.count;
    const int step = count - from.count;
    std::uint32_t rgb = 0;
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>(Channel(from.rgb, shift));
        const int b = static_cast<int>(Channel(to.rgb, shift));
        const int value = a + ((b - a) * step * 2 + (b >= a ? span : -span)) / (2 * span);
        rgb |= static_cast<std::uint32_t>(value) << shift;
    }
    return rgb;
}

std::uint32_t JuliaRgb(int count)
{
    if (count >= kInsideCount)
        return 0x000000;
    for (std::size_t i = 1; i < kJuliaStops.size(); ++i) {
        if (count <= kJuliaStops[i].count)
            return Blend(kJuliaStops[i - 1], kJuliaStops[i], count);
    }
    return kJuliaStops.back().rgb;
}

TColor ToColour(std::uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

Picture JuliaStrip()
{
    Picture strip = MakeWhitePicture(kStripWidth, kStripHeight);
    for (int y = 0; y < kStripHeight; ++y) {
        for (int x = 0; x < kStripWidth; ++x)
            SetPixel(strip, x, y, ToColour(JuliaRgb(x)));
    }
    return strip;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        WriteFileReplacing(BuiltinStripBmp(), folder + "/00.bmp");
        SaveBmpFile(JuliaStrip(), folder + "/01.bmp");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

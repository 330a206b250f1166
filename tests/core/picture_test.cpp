// The built-in palette strip, lookups in strips and picture rasters.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <utility>

#include "core/image/bmp_codec.h"
#include "core/image/builtin_strip.h"
#include "platform/picture.h"

namespace {

// An RRGGBB value as written in colour tables, as the TColor 00BBGGRR.
constexpr TColor FromRgb(std::uint32_t rgb)
{
    // Red and blue change places and green stays: FFC800 becomes 0000C8FF.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Reads a little-endian number of one to four bytes, from its highest byte down: the bytes 36 1E
// 00 00 give 0x1E36 = 7734. The caller must keep at + width within the span, as the index is not
// checked.
std::uint32_t Field(std::span<const std::uint8_t> bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

TEST(BuiltinStrip, FileHeaderFields)
{
    const auto bytes = BuiltinStripBmp();
    // An ASSERT, because the lines below index into the bytes. The size is 54 header bytes plus 10
    // rows of 256 * 3 = 768 bytes, which need no padding as 768 is a multiple of 4.
    ASSERT_EQ(bytes.size(), 7734u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    struct FieldCase {
        std::size_t offset;
        int width;
        std::uint32_t value;
    };
    // The fields must agree with each other: 7734 is the pixel offset 54 plus the image size 7680.
    // The positive height 10 is what declares the rows to be stored bottom-up.
    const FieldCase fields[] = {
        {2, 4, 7734}, {6, 2, 0},    {8, 2, 0},     {10, 4, 54},   {14, 4, 40}, {18, 4, 256}, {22, 4, 10},
        {26, 2, 1},   {28, 2, 24},  {30, 4, 0},    {34, 4, 7680}, {38, 4, 1417}, {42, 4, 1417}, {46, 4, 0},
        {50, 4, 0},
    };
    for (const auto& f : fields)
        EXPECT_EQ(Field(bytes, f.offset, f.width), f.value) << "field at " << f.offset;
}

TEST(BuiltinStrip, StoresBottomRowFirst)
{
    // The first stored row is picture row 9 (white); the last is row 0, whose
    // pixel 9 is FFC800 stored as blue, green, red.
    const auto bytes = BuiltinStripBmp();
    EXPECT_EQ(bytes[54], 0xFF);
    EXPECT_EQ(bytes[55], 0xFF);
    EXPECT_EQ(bytes[56], 0xFF);
    // Nine stored rows come before picture row 0, and its pixel 9 starts 9 * 3 = 27 bytes in.
    const std::size_t row0 = 54 + 9 * 768;
    EXPECT_EQ(bytes[row0 + 27], 0x00);
    EXPECT_EQ(bytes[row0 + 28], 0xC8);
    EXPECT_EQ(bytes[row0 + 29], 0xFF);
}

TEST(BuiltinStrip, LookupsGiveTheTableColours)
{
    const Picture& strip = BuiltinStrip();
    ASSERT_EQ(strip.width, 256);
    ASSERT_EQ(strip.height, 10);
    struct LookupCase {
        int column, row;
        TColor expected;
    };
    // Literals such as 0x0000C8FF are already TColor values, while table colours go through
    // FromRgb. Column 242 is the last of the ramp, and column 9 turns white by row 4.
    const LookupCase cases[] = {
        {9, 0, 0x0000C8FF},          {9, 1, 0x0000C8FF},          {9, 4, clWhite},
        {255, 0, clWhite},           {243, 0, clWhite},           {242, 0, FromRgb(0xFF0082)},
        {0, 0, FromRgb(0xFF3600)},   {2, 3, FromRgb(0xFF3100)},   {27, 0, FromRgb(0x099F03)},
        {3, 0, FromRgb(0xFF4800)},   {41, 0, FromRgb(0x2112AF)},  {137, 0, FromRgb(0x1A0EC0)},
        {173, 0, FromRgb(0x0000FF)}, {219, 0, FromRgb(0xFF00FF)}, {254, 2, FromRgb(0xFFFFFF)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripLookup(strip, c.column, c.row), c.expected) << "(" << c.column << ", " << c.row << ")";
}

TEST(BuiltinStrip, RampRowsRepeatAndTheRestIsWhite)
{
    const Picture& strip = BuiltinStrip();
    // -1 means that no white column has been found yet. Only the first one is kept, so a white
    // column inside the ramp would make the check after the loop fail.
    int firstWhite = -1;
    for (int x = 0; x < 256; ++x) {
        for (int y = 1; y < 4; ++y)
            ASSERT_EQ(strip.At(x, y), strip.At(x, 0)) << x << ", " << y;
        for (int y = 4; y < 10; ++y)
            ASSERT_EQ(strip.At(x, y), clWhite) << x << ", " << y;
        if (firstWhite < 0 && strip.At(x, 0) == clWhite)
            firstWhite = x;
    }
    EXPECT_EQ(firstWhite, 243);
    for (int x = 243; x < 256; ++x)
        EXPECT_EQ(strip.At(x, 0), clWhite);
}

TEST(BuiltinStrip, LookupsOutsidePaintBlack)
{
    const Picture& strip = BuiltinStrip();
    // Column and row each need their own check: in a row-by-row layout, an offset computed from
    // (256, 0) would land on the first pixel of row 1.
    for (auto [column, row] : {std::pair{9, 10}, {256, 0}, {-1, 0}, {0, -1}, {9, 16}}) {
        // The lookup itself reports clNone, which differs from black. Only PaintedColour turns it
        // into black.
        EXPECT_EQ(StripLookup(strip, column, row), clNone);
        EXPECT_EQ(PaintedColour(StripLookup(strip, column, row)), clBlack);
    }
}

TEST(BuiltinStrip, DecodedOnceAndShared)
{
    // Comparing addresses shows that both calls return the same object, not equal copies.
    EXPECT_EQ(&BuiltinStrip(), &BuiltinStrip());
}

TEST(StripLookup, NarrowStripIsBlackFromItsWidthOn)
{
    Picture strip = MakeWhitePicture(100, 1);
    const Picture decoded = DecodeBmp(EncodeBmp(strip));
    EXPECT_EQ(PaintedColour(StripLookup(decoded, 99, 0)), clWhite);
    // Column 99 is the last one, so 100 is the first outside.
    for (int count : {100, 101, 255})
        EXPECT_EQ(PaintedColour(StripLookup(decoded, count, 0)), clBlack);
}

TEST(StripLookup, EmptyPictureIsBlackEverywhere)
{
    // No bytes at all decode to an empty picture without an error, and then even (0, 0) lies
    // outside.
    const Picture empty = DecodeBmp({});
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(PaintedColour(StripLookup(empty, 0, 0)), clBlack);
}

TEST(PictureRaster, CreatedWhiteOnFirstUseAndKept)
{
    PictureRaster raster;
    EXPECT_FALSE(raster.HasPicture());
    Picture& picture = raster.Use(380, 380);
    EXPECT_TRUE(raster.HasPicture());
    EXPECT_EQ(picture.width, 380);
    EXPECT_EQ(picture.height, 380);
    for (TColor c : picture.pixels)
        ASSERT_EQ(c, clWhite);
    // The mark shows that the second Use returns the same pixels and does not make a new white
    // picture.
    SetPixel(picture, 5, 7, 0x00123456);
    Picture& again = raster.Use(10, 10); // the size at first use stays
    EXPECT_EQ(again.width, 380);
    EXPECT_EQ(again.At(5, 7), 0x00123456u);
}

TEST(PictureRaster, SetPixelPaintsNoColourBlackAndIgnoresOutside)
{
    Picture picture = MakeWhitePicture(4, 3);
    // The picture starts white, so black proves that the pixel was written and not skipped.
    SetPixel(picture, 1, 1, clNone);
    EXPECT_EQ(picture.At(1, 1), clBlack);
    SetPixel(picture, 2, 1, 0x80000005u); // any system colour value
    EXPECT_EQ(picture.At(2, 1), clBlack);
    const Picture before = picture;
    // One step past each edge. With four pixels to a row, an unchecked (4, 0) would paint (0, 1),
    // which the comparison of all pixels would catch.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}})
        SetPixel(picture, x, y, 0x00010203);
    EXPECT_EQ(picture.pixels, before.pixels);
}

} // namespace

// Encoding and decoding BMP files in memory: the writer's exact layout, the
// reader's header forms, depths and compressions, and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/image/bmp_codec.h"
#include "fuzz/bmp_seeds.h"
#include "platform/errors.h"

// The test files below are written with designated initialisers that leave
// out the members keeping their defaults; GCC 12 warns about each of them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian number of width bytes by starting at its last, most significant byte and
// shifting the earlier ones in below it. The bytes 36 8C 0A 00 at offset 2 give 0x0A8C36 = 691254.
// There is no range check, so at + width must stay within bytes; HeaderFields asserts the file
// size first for that reason.
std::uint32_t Field(const Bytes& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// Swaps the red and blue ends, because a TColor holds red in its lowest byte: 0x123456 becomes
// 0x563412. The top byte stays 0, which is also what a decoded pixel must have there.
constexpr TColor FromRgb(std::uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// A 3 x 2 picture, top row first, as RRGGBB.
using Expected = std::vector<std::uint32_t>;

// The ASSERT lines leave only this helper, so a caller's loop goes on to its next case. The size
// check has to come before the loop, which indexes both lists with the same i. With no pixels
// expected the loop body never runs, so a width of 0 never reaches the division in the message.
void ExpectPicture(const Picture& picture, int width, int height, const Expected& rgb)
{
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    ASSERT_EQ(picture.pixels.size(), rgb.size());
    for (std::size_t i = 0; i < rgb.size(); ++i)
        EXPECT_EQ(picture.pixels[i], FromRgb(rgb[i])) << "pixel " << i % width << ", " << i / width;
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

TEST(EncodeBmp, FileSizes)
{
    struct SizeCase {
        int side, bitsPerPixel;
        std::size_t fileSize, stride;
    };
    // A row takes width x bytes per pixel, rounded up to a multiple of 4, and 54 bytes of headers
    // come first: 480 x 3 = 1440, times 480 rows is 691200, plus 54 is 691254. These widths all
    // need no fill; narrow widths that do are covered by the tests below.
    for (const SizeCase& c : {SizeCase{480, 24, 691254, 1440}, SizeCase{380, 24, 433254, 1140},
                              SizeCase{480, 32, 921654, 1920}, SizeCase{1600, 32, 10240054, 6400}}) {
        const Bytes file = EncodeBmp(MakeWhitePicture(c.side, c.side), c.bitsPerPixel);
        EXPECT_EQ(file.size(), c.fileSize) << c.side << " at " << c.bitsPerPixel;
        EXPECT_EQ(Field(file, 2, 4), c.fileSize);
        EXPECT_EQ(Field(file, 34, 4), c.stride * c.side);
    }
}

TEST(EncodeBmp, HeaderFields)
{
    const Bytes file = EncodeBmp(MakeWhitePicture(5, 3), 24); // stride 16
    // Five pixels take 15 bytes and one fill byte makes 16; three such rows are 48. This must be
    // an ASSERT, since the field reads below index straight into the file.
    ASSERT_EQ(file.size(), 54u + 48u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // Pairs of offset and expected four-byte value: file size 54 + 48 = 102 at 2, start of the
    // pixels at 10, info header size at 14, width at 18, height at 22 (positive, so rows run
    // bottom-up), and the pixel bytes at 34.
    const std::pair<std::size_t, std::uint32_t> fields4[] = {
        {2, 102}, {10, 54}, {14, 40}, {18, 5}, {22, 3}, {30, 0}, {34, 48}, {38, 0}, {42, 0}, {46, 0}, {50, 0}};
    for (auto [at, value] : fields4)
        EXPECT_EQ(Field(file, at, 4), value) << "field at " << at;
    EXPECT_EQ(Field(file, 6, 4), 0u);
    EXPECT_EQ(Field(file, 26, 2), 1u);
    EXPECT_EQ(Field(file, 28, 2), 24u);
    EXPECT_EQ(Field(EncodeBmp(MakeWhitePicture(5, 3), 32), 28, 2), 32u);
}

TEST(EncodeBmp, RowsBottomUpBlueGreenRedWithZeroFill)
{
    // Two pixels take 6 bytes at 24 bits, so each row ends in two zeros. At 32 bits the row is 8
    // bytes and needs no fill; the zeros there are the fourth byte of each pixel. Only two
    // opposite corners are coloured, so a flipped or mirrored picture would not match.
    Picture picture = MakeWhitePicture(2, 2);
    SetPixel(picture, 0, 0, 0x00030201); // top left: red 01, green 02, blue 03
    SetPixel(picture, 1, 1, 0x00665544); // bottom right
    const Bytes file24 = EncodeBmp(picture, 24);
    // Stored row 0 is the bottom row: white, then 44 55 66 as blue 66, green 55, red 44.
    const Bytes expected24 = {0xFF, 0xFF, 0xFF, 0x66, 0x55, 0x44, 0, 0, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0, 0};
    EXPECT_EQ(Bytes(file24.begin() + 54, file24.end()), expected24);
    const Bytes file32 = EncodeBmp(picture, 32);
    const Bytes expected32 = {0xFF, 0xFF, 0xFF, 0, 0x66, 0x55, 0x44, 0, 0x03, 0x02, 0x01, 0, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(Bytes(file32.begin() + 54, file32.end()), expected32);
}

TEST(EncodeBmp, RoundTripKeepsEveryColour)
{
    // The fixed seed gives the same colours on every run, so a failure can be repeated. At 24 bits
    // the widths 1, 2, 3, 5 and 7 need 1, 2, 3, 1 and 3 fill bytes. Colours are masked to 24 bits
    // because the file does not keep a TColor's top byte and the reader returns it as 0.
    std::mt19937 random(7);
    for (int bits : {24, 32}) {
        for (int width : {1, 2, 3, 5, 7}) {
            Picture picture = MakeWhitePicture(width, 4);
            for (TColor& c : picture.pixels)
                c = random() & 0x00FFFFFF;
            const Picture back = DecodeBmp(EncodeBmp(picture, bits));
            EXPECT_EQ(back.width, width);
            EXPECT_EQ(back.height, 4);
            EXPECT_EQ(back.pixels, picture.pixels) << width << " at " << bits;
        }
    }
}

TEST(EncodeBmp, EmptyPictureAndUnsupportedDepth)
{
    // A picture without pixels is still a valid file, made of the 54 header bytes alone, and it
    // reads back as empty. A depth of 16 is refused by both ways of writing, by BmpPieces already
    // in its constructor, before any piece is asked for.
    const Bytes file = EncodeBmp(Picture{}, 24);
    EXPECT_EQ(file.size(), 54u);
    EXPECT_TRUE(DecodeBmp(file).Empty());
    EXPECT_THROW(EncodeBmp(MakeWhitePicture(2, 2), 16), std::invalid_argument);
    EXPECT_THROW(BmpPieces(MakeWhitePicture(2, 2), 16), std::invalid_argument);
}

// The pixel rows written out byte by byte, bottom row first: blue, green,
// red (and a zero at 32 bits) per pixel, zeros up to the stride.
Bytes PixelRowsByteByByte(const Picture& picture, int bits)
{
    // Serves as the yardstick for the encoder, so it should stay this plain and share no code with
    // it. length counts the bytes of the current row and runs on through the fill: a row of 5
    // pixels at 24 bits reaches 15 and gets one zero. Storing each shifted colour in a uint8_t
    // keeps just its low 8 bits.
    Bytes rows;
    for (int y = picture.height - 1; y >= 0; --y) {
        std::size_t length = 0;
        for (int x = 0; x < picture.width; ++x) {
            const TColor c = picture.At(x, y);
            for (std::uint8_t byte : {c >> 16, c >> 8, c})
                rows.push_back(byte);
            if (bits == 32)
                rows.push_back(0);
            length += static_cast<std::size_t>(bits / 8);
        }
        for (; length % 4 != 0; ++length)
            rows.push_back(0);
    }
    return rows;
}

// The whole file and the file in pieces are the same bytes, those of the
// plain byte-by-byte writing: every width's padding and packing, and a
// picture whose rows fill several pieces.
TEST(EncodeBmp, PiecesAndWholeFileAreTheSameBytes)
{
    std::mt19937 random(11);
    for (int bits : {24, 32}) {
        // The widths 1 to 9 bring every remainder of a row's length modulo 4. The 1601 x 400
        // picture has rows of 4804 bytes at 24 bits, about 1.9 MB in all, enough for more than two
        // pieces. The 0 x 0 picture checks that headers without rows also come out the same both
        // ways.
        for (const auto& [width, height] : {std::pair{1, 3}, {2, 2}, {3, 5}, {4, 1}, {5, 4}, {6, 2}, {7, 3}, {8, 2},
                                            {9, 3}, {1601, 400}, {0, 0}}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " at " + std::to_string(bits));
            Picture picture = MakeWhitePicture(width, height);
            for (TColor& c : picture.pixels)
                c = random() & 0x00FFFFFF;
            const Bytes whole = EncodeBmp(picture, bits);
            EXPECT_EQ(Bytes(whole.begin() + 54, whole.end()), PixelRowsByteByByte(picture, bits));

            BmpPieces pieces(picture, bits);
            Bytes joined;
            int count = 0;
            // An empty span marks the end. Each piece is copied into joined before Next is called
            // again, so the test does not need earlier spans to stay valid. The further call after
            // the loop checks that the end is lasting: Next goes on returning an empty span.
            for (std::span<const std::uint8_t> piece; !(piece = pieces.Next()).empty(); ++count)
                joined.insert(joined.end(), piece.begin(), piece.end());
            EXPECT_TRUE(pieces.Next().empty());
            EXPECT_EQ(pieces.FileSize(), whole.size());
            EXPECT_EQ(joined, whole);
            if (width == 1601) {
                EXPECT_GT(count, 2);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Reader: accepted forms
// ---------------------------------------------------------------------------

// Top row A B C, bottom row D E F.
const Expected kSix = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};

// Three pixels of 3 bytes need 3 fill bytes to make a row of 12. The fill is 0xEE instead of zero
// so that a reader taking it for colour, or stepping by 9 bytes, gives a visibly wrong picture.
// Other cases rely on the row length of 12 when they rotate or cut this data.
Bytes Rows24TopRowLast()
{
    return {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xEE, 0xEE, 0xEE,  // D E F + fill
            0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xEE, 0xEE, 0xEE};          // A B C + fill
}

// Holds the layout, not the built file, so that one description can be altered and pushed again as
// a further case. expected lists width x height colours, top row first. The truncation and random
// damage tests use the same list, so a form added to AcceptedForms is covered there as well.
struct FormCase {
    const char* name;
    BmpLayout bmp;
    int width, height;
    Expected expected;
};

// Each push_back copies bmp as it is at that moment, so a block may go on changing it for its next
// case. Blocks that set no size count on the layout's default of 3 x 2, and those without a depth
// on 24 bits.
std::vector<FormCase> AcceptedForms()
{
    std::vector<FormCase> cases;
    const std::vector<std::uint32_t> p = BmpPalette(256), p16 = BmpPalette(16);

    cases.push_back({"24 bits bottom-up", BmpLayout{.pixels = Rows24TopRowLast()}, 3, 2, kSix});
    {
        // A negative height says that the top row is stored first. Rotating by one row of 12 bytes
        // brings the second stored row to the front, and the expected picture stays the same.
        BmpLayout bmp{.height = -2};
        Bytes rows = Rows24TopRowLast();
        std::rotate(rows.begin(), rows.begin() + 12, rows.end()); // top row first
        cases.push_back({"24 bits top-down", bmp, 3, 2, kSix});
        cases.back().bmp.pixels = rows;
    }
    {
        // At 24 bits the table has no part in the colours, but its two entries take 8 bytes
        // between the headers and the pixels. A reader that ignored coloursUsed would have to find
        // the pixels by the offset alone.
        BmpLayout bmp{.bitsPerPixel = 24, .coloursUsed = 2, .table = {0x111111, 0x222222},
                      .pixels = Rows24TopRowLast()};
        cases.push_back({"24 bits with a colour table to skip", bmp, 3, 2, kSix});
    }
    {
        // Top byte of each pixel is not colour.
        BmpLayout bmp{.bitsPerPixel = 32,
                      .pixels = {0x56, 0x34, 0x12, 0x99, 0xFF, 0xFF, 0xFF, 0x99, 0, 0, 0, 0x99,
                                 0, 0, 0xFF, 0x99, 0, 0xFF, 0, 0x99, 0xFF, 0, 0, 0x99}};
        cases.push_back({"32 bits", bmp, 3, 2, kSix});
    }
    {
        // Masks in an unusual order: red in the low byte, blue in the top byte.
        BmpLayout bmp{.bitsPerPixel = 32, .compression = 3, .masks = {0x000000FF, 0x0000FF00, 0xFF000000},
                      .pixels = {0x12, 0x34, 0, 0x56, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0, 0,
                                 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF}};
        cases.push_back({"32 bits, masks after a 40-byte header", bmp, 3, 2,
                         {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000}});
        // Now the bytes 12 34 56 00 form the pixel 0x00563412, and the masks pick red 12, green 34
        // and blue 56. From 52 bytes on (40 + 12) the header itself has room for the three masks,
        // so none follow it, and all four sizes must give the same picture.
        bmp.pixels = {0x12, 0x34, 0x56, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0,
                      0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0};
        bmp.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        for (std::uint32_t size : {52u, 56u, 108u, 124u}) {
            bmp.headerSize = size;
            cases.push_back({"32 bits, masks inside a larger header", bmp, 3, 2, kSix});
        }
    }
    {
        // Default 16-bit layout x RRRRR GGGGG BBBBB; 5-bit levels scale to the
        // nearest 8-bit level (16 -> 132, 3 -> 25).
        const std::uint16_t a = 0x7C00, b = 0x03E0, c = 0x001F, d = (16 << 10) | (3 << 5) | 31, e = 0x7FFF, f = 0x8000;
        // Level 16 scales to 16 x 255 / 31 = 131.6, so 132 (0x84), and level 3 to 24.7, so 25
        // (0x19); with full blue that makes 0x8419FF. The pixel 0x8000 has nothing but the spare
        // top bit set and must come out black. Each 0xEEEE fills a row of 6 bytes up to 8.
        BmpLayout bmp{.bitsPerPixel = 16};
        for (std::uint16_t pixel : {d, e, f, std::uint16_t{0xEEEE}, a, b, c, std::uint16_t{0xEEEE}})
            AppendLittleEndian(bmp.pixels, pixel, 2);
        cases.push_back({"16 bits, 5-5-5", bmp, 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x8419FF, 0xFFFFFF, 0x000000}});
    }
    {
        // 5-6-5 bit fields; 6-bit green 32 -> 130.
        BmpLayout bmp{.bitsPerPixel = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}};
        // 32 x 255 / 63 = 129.5 rounds up to 130, or 0x82. The fourth and eighth values are row
        // fill, not pixels.
        for (std::uint16_t pixel : {32 << 5, 0xFFFF, 0, 0, 0xF800, 0x07E0, 0x001F, 0})
            AppendLittleEndian(bmp.pixels, pixel, 2);
        cases.push_back({"16 bits, 5-6-5 fields", bmp, 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x008200, 0xFFFFFF, 0x000000}});
    }
    {
        // A field of 8 red, 8 green and no blue bits: blue is 0.
        BmpLayout bmp{.width = 1, .height = 1, .bitsPerPixel = 16, .compression = 3, .masks = {0xFF00, 0x00FF, 0}};
        // A mask of 0 has no highest level to scale by, so it needs its own treatment in a reader.
        // Pixel 0x1234 gives red 12 and green 34; the second value fills the 2-byte row up to 4.
        for (std::uint16_t pixel : {0x1234, 0})
            AppendLittleEndian(bmp.pixels, pixel, 2);
        cases.push_back({"16 bits, a channel without bits", bmp, 1, 1, {0x123400}});
    }
    // Stands for the indices 1 2 3 above 4 5 0. The same colours are expected with tables of 6,
    // 16, 256 and 300 entries, so BmpPalette must give the same leading entries whatever its
    // count.
    const Expected kIndexed = {p[1], p[2], p[3], p[4], p[5], p[0]};
    {
        BmpLayout bmp{.bitsPerPixel = 8, .table = p, .pixels = {4, 5, 0, 0xEE, 1, 2, 3, 0xEE}};
        cases.push_back({"8 bits, default table of 256", bmp, 3, 2, kIndexed});
        bmp.coloursUsed = 6;
        bmp.table = BmpPalette(6);
        cases.push_back({"8 bits, 6 colours used", bmp, 3, 2, kIndexed});
        // An 8-bit index ends at 255, yet the pixels begin after all 300 entries, 1200 bytes, and
        // not after the first 256.
        bmp.coloursUsed = 300;
        bmp.table = BmpPalette(300);
        cases.push_back({"8 bits, 300 colours used", bmp, 3, 2, kIndexed});
        bmp.coloursUsed = 6;
        bmp.table = BmpPalette(6);
        // With 6 entries the last valid index is 5. Index 6 tests the first one beyond the table
        // and 200 one far beyond; both give plain black instead of a refusal.
        bmp.pixels = {4, 200, 6, 0xEE, 1, 2, 3, 0xEE};
        cases.push_back({"8 bits, indices beyond the table are black", bmp, 3, 2,
                         {kIndexed[0], kIndexed[1], kIndexed[2], kIndexed[3], 0, 0}});
    }
    {
        // The high nibble is the left pixel: 0x45 0x00 is 4, 5, 0 with one nibble unused, and two
        // fill bytes complete the row of 4.
        BmpLayout bmp{.bitsPerPixel = 4, .table = p16, .pixels = {0x45, 0x00, 0, 0, 0x12, 0x30, 0, 0}};
        cases.push_back({"4 bits", bmp, 3, 2, kIndexed});
    }
    {
        // 1 bit: the highest bit is the leftmost pixel.
        const auto table = BmpPalette(2);
        // Nine pixels need a second byte, of which only the highest bit counts. The bottom row
        // 10000000 10000000 therefore sets the first and the ninth pixel.
        BmpLayout bmp{.width = 9, .bitsPerPixel = 1, .table = table,
                      .pixels = {0b10000000, 0b10000000, 0, 0, 0b01010101, 0b00000000, 0, 0}};
        Expected expected;
        const int top[9] = {0, 1, 0, 1, 0, 1, 0, 1, 0}, bottom[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
        for (int v : top)
            expected.push_back(table[static_cast<std::size_t>(v)]);
        for (int v : bottom)
            expected.push_back(table[static_cast<std::size_t>(v)]);
        cases.push_back({"1 bit, 9 wide", bmp, 9, 2, expected});
    }
    {
        BmpLayout bmp{.headerSize = 12, .bitsPerPixel = 8, .table = p, .pixels = {4, 5, 0, 0xEE, 1, 2, 3, 0xEE}};
        cases.push_back({"core header, 3-byte entries", bmp, 3, 2, kIndexed});
        // Fewer entries than 8 bits call for; the offset says where the
        // pixels begin (the file still holds the length of a full table).
        bmp.table = BmpPalette(6);
        // A full table would take 256 x 3 = 768 bytes and this one takes 18, so the 800 bytes
        // added after the pixels more than make up the difference.
        bmp.pixels.resize(bmp.pixels.size() + 800, 0xEE);
        cases.push_back({"core header, short table ending at the offset", bmp, 3, 2, kIndexed});
    }
    {
        BmpLayout bmp{.bitsPerPixel = 8, .coloursUsed = 6, .table = BmpPalette(6), .gap = {9, 9, 9, 9, 9},
                      .pixels = {4, 5, 0, 0xEE, 1, 2, 3, 0xEE}};
        cases.push_back({"gap between table and pixels, offset followed", bmp, 3, 2, kIndexed});
        bmp.gap = {};
        // 0 and 10 point into the headers and 1000000 lies past the end of the file. In each case
        // the reader must fall back to the byte right after the table, which is why the gap is
        // emptied first.
        for (std::uint32_t offset : {0u, 10u, 1000000u}) {
            bmp.offset = offset;
            cases.push_back({"implausible offset, data follows the table", bmp, 3, 2, kIndexed});
        }
    }
    {
        // RLE8: a run, an absolute run (padded), end of row, end of picture.
        BmpLayout bmp{.bitsPerPixel = 8, .compression = 1, .imageSize = std::nullopt, .table = p,
                      .pixels = {2, 4, 1, 0, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}};
        // Traced: 2 4 draws two pixels of colour 4, 1 0 one of colour 0, and 0 0 ends the bottom
        // row. Then 0 3 announces three literal indices 1 2 3, with a fourth byte to keep the
        // length even, and 0 1 ends the picture.
        cases.push_back({"RLE8", bmp, 3, 2, {p[1], p[2], p[3], p[4], p[4], p[0]}});
        // A delta of (1, 1) from the start leaves the bottom row and the
        // top-left pixel black.
        bmp.pixels = {0, 2, 1, 1, 2, 7, 0, 1};
        // Pixels the data never draws are expected as plain 0, black, and not as table entry 0.
        cases.push_back({"RLE8 delta", bmp, 3, 2, {0, p[7], p[7], 0, 0, 0}});
        bmp.height = -2; // top-down run-length data, read from the top
        bmp.pixels = {3, 7, 0, 0, 1, 9, 0, 1};
        cases.push_back({"RLE8 top-down", bmp, 3, 2, {p[7], p[7], p[7], p[9], 0, 0}});
    }
    {
        // RLE4: runs alternate the two nibbles; absolute runs hold two pixels a byte.
        BmpLayout bmp{.bitsPerPixel = 4, .compression = 2, .imageSize = std::nullopt, .table = p16,
                      .pixels = {3, 0x45, 0, 0, 0, 3, 0x12, 0x30, 0, 1}};
        // The run 3 0x45 gives 4, 5, 4. The absolute run of three needs two bytes, 0x12 0x30,
        // whose last nibble is unused; two is already even, so no padding byte follows.
        cases.push_back({"RLE4", bmp, 3, 2, {p16[1], p16[2], p16[3], p16[4], p16[5], p16[4]}});
    }
    {
        // A side of 0 is accepted, not refused, and the other side keeps its value from the
        // header: 0 x 2 and 3 x 0, both without pixels.
        BmpLayout bmp{.width = 0, .pixels = {}};
        cases.push_back({"no columns", bmp, 0, 2, {}});
        bmp.width = 3;
        bmp.height = 0;
        cases.push_back({"no rows", bmp, 3, 0, {}});
    }
    return cases;
}

TEST(DecodeBmp, AcceptedForms)
{
    for (const FormCase& c : AcceptedForms()) {
        SCOPED_TRACE(c.name);
        ExpectPicture(DecodeBmp(c.bmp.Build()), c.width, c.height, c.expected);
    }
}

TEST(DecodeBmp, EmptyFileIsAnEmptyPicture)
{
    // A file of no bytes at all counts as a picture without content. From one byte on, a file that
    // is too short is refused, as the first case of RefusedFiles shows.
    const Picture picture = DecodeBmp({});
    EXPECT_EQ(picture.width, 0);
    EXPECT_EQ(picture.height, 0);
}

// ---------------------------------------------------------------------------
// Reader: malformed files
// ---------------------------------------------------------------------------

enum class Refusal { Read, Invalid };

// Refusal::Read stands for EReadError, the file ending before something its headers need, and
// Refusal::Invalid for EInvalidGraphic, a value the reader does not accept.
struct BadCase {
    const char* name;
    Bytes file;
    Refusal refusal;
};

std::vector<BadCase> RefusedFiles()
{
    // Most cases change one field or one length of this valid file, so the refusal can be traced
    // to that change. The offsets used below are 14 for the header size, 18 width, 22 height, 26
    // planes, 28 bits per pixel and 30 compression.
    const Bytes good = BmpLayout{.pixels = Rows24TopRowLast()}.Build();
    // Several values aim at arithmetic: 3000000 x 2000000 does not fit 32 bits, height 0x80000000
    // has no positive counterpart in an int, and 0xFFFFFFFF colours of 4 bytes overflow 32 bits
    // too. The cuts stop just short of what is needed, such as 1023 of 1024 table bytes or 5 of 6.
    // The plain text is also too short for a header size but counts as Invalid, so the signature
    // has to be judged first.
    std::vector<BadCase> cases = {
        {"one byte", {'B'}, Refusal::Read},
        {"file header cut short", BmpPrefix(good, 13), Refusal::Read},
        {"not BM", BmpWithField(good, 0, 'B' | ('A' << 8), 2), Refusal::Invalid},
        {"plain text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!'}, Refusal::Invalid},
        {"no header size", BmpPrefix(good, 14), Refusal::Read},
        {"header size cut short", BmpPrefix(good, 16), Refusal::Read},
        {"info header cut short", BmpPrefix(good, 14 + 39), Refusal::Read},
        {"header size 0", BmpWithField(good, 14, 0), Refusal::Invalid},
        {"header size 16", BmpWithField(good, 14, 16), Refusal::Invalid},
        {"header size 39", BmpWithField(good, 14, 39), Refusal::Invalid},
        {"header size beyond the file", BmpWithField(good, 14, 0xFFFFFFFF), Refusal::Read},
        {"core header cut short", BmpPrefix(BmpLayout{.headerSize = 12}.Build(), 14 + 11), Refusal::Read},
        {"planes 0", BmpWithField(good, 26, 0, 2), Refusal::Invalid},
        {"planes 2", BmpWithField(good, 26, 2, 2), Refusal::Invalid},
        {"0 bits per pixel", BmpWithField(good, 28, 0, 2), Refusal::Invalid},
        {"2 bits per pixel", BmpWithField(good, 28, 2, 2), Refusal::Invalid},
        {"30000 bits per pixel", BmpWithField(good, 28, 30000, 2), Refusal::Invalid},
        {"RLE8 at 24 bits", BmpWithField(good, 30, 1), Refusal::Invalid},
        {"RLE4 at 8 bits", BmpLayout{.bitsPerPixel = 8, .compression = 2, .table = BmpPalette(256)}.Build(),
         Refusal::Invalid},
        {"bit fields at 24 bits", BmpWithField(good, 30, 3), Refusal::Invalid},
        {"bit fields in an OS/2 header", BmpLayout{.headerSize = 64, .bitsPerPixel = 16, .compression = 3}.Build(),
         Refusal::Invalid},
        {"JPEG compression", BmpWithField(good, 30, 4), Refusal::Invalid},
        {"negative width", BmpWithField(good, 18, static_cast<std::uint32_t>(-3)), Refusal::Invalid},
        {"3000000 x 2000000", BmpWithField(BmpWithField(good, 18, 3000000), 22, 2000000), Refusal::Invalid},
        {"2^24 + 1 pixels", BmpWithField(BmpWithField(good, 18, 4097), 22, 4096), Refusal::Invalid},
        {"most negative height", BmpWithField(good, 22, 0x80000000u), Refusal::Invalid},
        {"no columns, most negative height", BmpWithField(BmpWithField(good, 18, 0), 22, 0x80000000u),
         Refusal::Invalid},
        {"4096 x 4096 with 24 bytes of pixels", BmpWithField(BmpWithField(good, 18, 4096), 22, 4096),
         Refusal::Invalid},
        {"masks cut short",
         BmpPrefix(BmpLayout{.bitsPerPixel = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}}.Build(),
                   54 + 10),
         Refusal::Read},
        {"colour table cut short",
         BmpPrefix(BmpLayout{.bitsPerPixel = 8, .table = BmpPalette(256)}.Build(), 54 + 1023),
         Refusal::Read},
        {"absurd colours used",
         BmpLayout{.bitsPerPixel = 8, .coloursUsed = 0xFFFFFFFF, .table = BmpPalette(256), .pixels = Bytes(8, 0)}
             .Build(),
         Refusal::Read},
        {"core table cut short",
         BmpPrefix(BmpLayout{.headerSize = 12, .bitsPerPixel = 1, .table = BmpPalette(2)}.Build(), 26 + 5),
         Refusal::Read},
    };
    return cases;
}

TEST(DecodeBmp, RefusedFiles)
{
    for (const BadCase& c : RefusedFiles()) {
        SCOPED_TRACE(c.name);
        if (c.refusal == Refusal::Read)
            EXPECT_THROW(DecodeBmp(c.file), EReadError);
        else
            EXPECT_THROW(DecodeBmp(c.file), EInvalidGraphic);
    }
}

TEST(DecodeBmp, RefusalMessages)
{
    // Both errors are caught as their common base, so what is checked is the text itself, which
    // must match exactly. The first file has a full 14-byte file header, which leaves the
    // signature as the reason; the second starts with BM but ends after 3 bytes. FAIL is reached
    // only when nothing was thrown.
    try {
        DecodeBmp(Bytes{'X', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Bitmap ist ungültig");
    }
    try {
        DecodeBmp(Bytes{'B', 'M', 0});
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Stream-Read-Fehler");
    }
}

// Files that lie about their pixel data decode what is valid; the rest is black.
TEST(DecodeBmp, DamagedPixelDataDecodesWhatIsThere)
{
    const auto p = BmpPalette(256);
    struct DamagedCase {
        const char* name;
        BmpLayout bmp;
        Expected expected;
    };
    // With imageSize at std::nullopt, run-length data is read beyond stride x height = 8 bytes.
    // The case that goes on after a delta needs this, as its last drawn pixel comes from bytes 9
    // and 10. noSizeField below sets 0 to get the other behaviour.
    const BmpLayout rle8{.bitsPerPixel = 8, .compression = 1, .imageSize = std::nullopt, .table = p};
    const BmpLayout rle4{.bitsPerPixel = 4, .compression = 2, .imageSize = std::nullopt, .table = BmpPalette(16)};
    std::vector<DamagedCase> cases;
    // The layout is taken by value, so setting its pixels leaves the shared rle8 and rle4 as they
    // were for the next case.
    auto add = [&](const char* name, BmpLayout bmp, Bytes pixels, Expected expected) {
        bmp.pixels = std::move(pixels);
        cases.push_back({name, bmp, std::move(expected)});
    };
    const Bytes rows = Rows24TopRowLast();
    // The top row has 7 of its 9 colour bytes: two whole pixels and one byte of the third. A pixel
    // that is only partly there stays black.
    add("24 bits cut inside the top row", BmpLayout{}, Bytes(rows.begin(), rows.begin() + 12 + 7),
        {0xFF0000, 0x00FF00, 0, 0x123456, 0xFFFFFF, 0x000000});
    add("image size smaller than the data", BmpLayout{.imageSize = 12}, rows, {0, 0, 0, 0x123456, 0xFFFFFF, 0});
    add("image size far beyond the file", BmpLayout{.imageSize = 0x7FFFFFF0}, rows, kSix);
    // Surplus pixels are dropped and never carried into the next row: of five, three are drawn. In
    // the absolute run that follows, the indices 4 and 5 and the padding byte must still be
    // skipped, or they would be read as codes.
    add("RLE8 run past the end of the row", rle8, {5, 7, 0, 0, 0, 1}, {0, 0, 0, p[7], p[7], p[7]});
    add("RLE8 absolute run past the end of the row", rle8, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1},
        {0, 0, 0, p[1], p[2], p[3]});
    add("RLE8 without end codes", rle8, {2, 7}, {0, 0, 0, p[7], p[7], 0});
    add("RLE8 ending inside an absolute run", rle8, {0, 4, 1, 2}, {0, 0, 0, p[1], p[2], 0});
    add("RLE8 ending inside a delta", rle8, {1, 3, 0, 2, 1}, {0, 0, 0, p[3], 0, 0});
    add("RLE8 delta out of the picture", rle8, {0, 2, 200, 200, 3, 9, 0, 1}, {0, 0, 0, 0, 0, 0});
    // The delta moves the column to 250, so the run of colour 9 falls outside the row and draws
    // nothing. The end of row code then returns to column 0 of the top row, where 1 8 draws the
    // one visible pixel.
    add("RLE8 delta past the row end, then on", rle8, {0, 2, 250, 0, 2, 9, 0, 0, 1, 8, 0, 1},
        {p[8], 0, 0, 0, 0, 0});
    add("RLE8 rows beyond the picture", rle8, {3, 1, 0, 0, 3, 2, 0, 0, 3, 3, 0, 0, 3, 4},
        {p[2], p[2], p[2], p[1], p[1], p[1]});
    add("RLE4 run past the end of the row", rle4, {9, 0x12, 0, 1}, {0, 0, 0, BmpPalette(16)[1], BmpPalette(16)[2],
                                                                      BmpPalette(16)[1]});
    add("RLE4 ending inside an absolute run", rle4, {0, 6, 0x12}, {0, 0, 0, BmpPalette(16)[1], BmpPalette(16)[2], 0});
    BmpLayout noSizeField = rle8;
    noSizeField.imageSize = 0; // data then ends after stride x height = 8 bytes
    // The eighth byte is the index 2, so the absolute run of three is cut after two pixels and the
    // third stays black, although its index follows in the file.
    add("RLE8 without image size", noSizeField, {2, 9, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}, {p[1], p[2], 0, p[9], p[9], 0});
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPicture(DecodeBmp(c.bmp.Build()), 3, 2, c.expected);
    }
}

// Every cut of every form either decodes or is refused with the reader's own
// errors; the sanitizers see every byte access.
TEST(DecodeBmp, EveryTruncationIsHandled)
{
    for (const FormCase& c : AcceptedForms()) {
        const Bytes file = c.bmp.Build();
        // length starts at 0, the accepted empty file, and stops one short of the full size, which
        // AcceptedForms covers. An exception of any other type escapes the two handlers and fails
        // the test.
        for (std::size_t length = 0; length < file.size(); ++length) {
            try {
                DecodeBmp(BmpPrefix(file, length));
            } catch (const EReadError&) {
            } catch (const EInvalidGraphic&) {
            }
        }
    }
}

TEST(DecodeBmp, RandomDamageIsHandled)
{
    std::mt19937 random(1234);
    const std::vector<FormCase> forms = AcceptedForms();
    // The rounds go through the forms in turn, and each damages a fresh copy in one to four
    // places. The position is taken modulo the file size, which is never 0 because even the forms
    // without pixels have headers.
    for (int round = 0; round < 4000; ++round) {
        Bytes file = forms[static_cast<std::size_t>(round) % forms.size()].bmp.Build();
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            file[random() % file.size()] = static_cast<std::uint8_t>(random());
        try {
            const Picture picture = DecodeBmp(file);
            // Whatever damage is accepted must still give a consistent picture: exactly width x
            // height pixels, and no bits above the 24 colour bits, which could otherwise leak in
            // from a fourth byte or a mask.
            ASSERT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height);
            for (TColor c : picture.pixels)
                ASSERT_EQ(c & 0xFF000000u, 0u);
        } catch (const EReadError&) {
        } catch (const EInvalidGraphic&) {
        }
    }
}

// The outcome of a decode as something to compare: the picture, or the
// refusal's message.
struct Outcome {
    Picture picture;
    std::string refusal;
    bool operator==(const Outcome& other) const
    {
        // A decoded picture has an empty refusal, and a refused file an empty Picture, so two
        // refusals are equal when their messages are.
        return picture.width == other.picture.width && picture.height == other.picture.height
               && picture.pixels == other.picture.pixels && refusal == other.refusal;
    }
};

Outcome DecodeOutcome(const Bytes& file)
{
    try {
        return {DecodeBmp(file), ""};
    } catch (const Exception& error) {
        return {Picture{}, error.Message()};
    }
}

// How far the reader goes by the headers alone, and that what lies beyond
// changes nothing: with junk after each file, the first BmpBytesUsed bytes
// decode as the whole does.
TEST(BmpBytesUsed, TheHeadersTellHowFarTheReaderReads)
{
    const Bytes rows = Rows24TopRowLast(); // 3 x 2 at 24 bits: 24 bytes
    const std::vector<std::uint32_t> p = BmpPalette(256);
    const Bytes rows8 = {1, 2, 3, 0, 4, 5, 6, 0};
    struct UsedCase {
        const char* name;
        Bytes file;
        std::uint64_t used;
    };
    // The used value adds up what the headers call for, even beyond the end of the file.
    // Uncompressed data counts at most stride x height, while run-length data counts its declared
    // size, hence the 64-bit sum. An offset of 54 + 16 puts the pixels at 70 to 78, inside the
    // table, so the table's end at 54 + 1024 decides. The value 18 is the file header plus the 4
    // bytes of the header size, where reading stops if the signature or that size is refused.
    const UsedCase cases[] = {
        {"24 bits", BmpLayout{.pixels = rows}.Build(), 54 + 24},
        {"an image size beyond the rows", BmpLayout{.imageSize = 0xFFFFFFFF, .pixels = rows}.Build(), 54 + 24},
        {"an image size short of the rows", BmpLayout{.imageSize = 10, .pixels = rows}.Build(), 54 + 10},
        {"a table to skip", BmpLayout{.coloursUsed = 2, .table = {1, 2}, .pixels = rows}.Build(), 54 + 8 + 24},
        {"8 bits, 256 colours", BmpLayout{.bitsPerPixel = 8, .table = p, .pixels = rows8}.Build(), 54 + 1024 + 8},
        {"more colours than an index reaches",
         BmpLayout{.bitsPerPixel = 8, .coloursUsed = 300, .table = BmpPalette(300), .pixels = rows8}.Build(),
         54 + 1200 + 8},
        {"core header", BmpLayout{.headerSize = 12, .bitsPerPixel = 8, .table = p, .pixels = rows8}.Build(),
         26 + 768 + 8},
        {"124-byte header", BmpLayout{.headerSize = 124, .pixels = rows}.Build(), 138 + 24},
        {"masks after a 40-byte header",
         BmpLayout{.bitsPerPixel = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000}, .pixels = Bytes(24)}.Build(),
         54 + 12 + 24},
        {"a gap before the pixels", BmpLayout{.gap = Bytes(100, 0xAA), .pixels = rows}.Build(), 154 + 24},
        {"an offset past the end of the file", BmpLayout{.pixels = rows, .offset = 1000000}.Build(), 1000000 + 24},
        {"an offset into the table",
         BmpLayout{.bitsPerPixel = 8, .table = p, .pixels = rows8, .offset = 54 + 16}.Build(), 54 + 1024},
        {"an offset into the headers", BmpLayout{.pixels = rows, .offset = 20}.Build(), 54 + 24},
        {"run-length data", BmpLayout{.bitsPerPixel = 8, .compression = 1, .imageSize = 6, .table = p,
                                      .pixels = {3, 1, 0, 0, 0, 1}}.Build(), 54 + 1024 + 6},
        {"run-length data of any declared size",
         BmpLayout{.bitsPerPixel = 8, .compression = 1, .imageSize = 0xFFFFFFFF, .table = p, .pixels = {0, 1}}.Build(),
         54 + 1024 + 0xFFFFFFFFull},
        {"a refused header", BmpLayout{.planes = 2, .pixels = rows}.Build(), 54},
        {"a header size that is none", BmpLayout{.headerSize = 30, .pixels = rows}.Build(), 18},
        {"no signature", Bytes(100, 'x'), 18},
        {"a file that ends in its header", BmpPrefix(BmpLayout{.pixels = rows}.Build(), 30), 54},
        {"an empty file", Bytes{}, 0},
    };
    for (const UsedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // BmpBytesUsed is given just the start of the file, at most kBmpLayoutBytes, so the answer
        // has to come from the headers and not from the length of the file.
        EXPECT_EQ(BmpBytesUsed(BmpPrefix(c.file, std::min(c.file.size(), kBmpLayoutBytes))), c.used);
        for (const std::uint8_t junk : {0x00, 0xFF}) {
            Bytes longer = c.file;
            longer.resize(c.file.size() + 3000, junk);
            // The count is taken again from the lengthened file, because after an empty file or
            // one that ends in its header the junk becomes part of the headers. It is capped at
            // the file's size, since it may lie far beyond, as with the offset of 1000000.
            // Refusals are compared by message too, so the shortened file must fail in the same
            // way.
            const std::size_t used = static_cast<std::size_t>(
                std::min<std::uint64_t>(BmpBytesUsed(BmpPrefix(longer, kBmpLayoutBytes)), longer.size()));
            EXPECT_EQ(DecodeOutcome(BmpPrefix(longer, used)), DecodeOutcome(longer)) << "junk " << int{junk};
        }
    }
}

// A few bytes of run-length data may claim the largest picture the reader
// takes; decoding it is bounded by the data, not by the picture.
TEST(DecodeBmp, LargeRunLengthPictureFromFewBytes)
{
    // 4096 x 4096 is 2^24 pixels. Two deltas of (255, 255) lead from the bottom left corner to
    // column 510, 510 rows up, which is y = 4095 - 510 = 3585 counted from the top. The run 2 1
    // then colours columns 510 and 511, and the corner the deltas started from stays black.
    BmpLayout bmp{.width = 4096, .height = 4096, .bitsPerPixel = 8, .compression = 1, .coloursUsed = 2,
                  .table = BmpPalette(2), .pixels = {0, 2, 255, 255, 0, 2, 255, 255, 2, 1, 0, 1}};
    const Picture picture = DecodeBmp(bmp.Build());
    ASSERT_EQ(picture.width, 4096);
    ASSERT_EQ(picture.height, 4096);
    EXPECT_EQ(picture.At(510, 4095 - 510), FromRgb(BmpPalette(2)[1]));
    EXPECT_EQ(picture.At(511, 4095 - 510), FromRgb(BmpPalette(2)[1]));
    EXPECT_EQ(picture.At(0, 4095), clBlack);
}

} // namespace

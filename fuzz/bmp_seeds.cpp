/*
 * Builds in memory the list of named BMP files that seeds the fuzzer. A layout is filled in field
 * by field, its pixel bytes are generated to suit its width, depth and colour table, and Build()
 * turns it into file bytes. Well-formed layouts go in as built or with a few members changed; the
 * refused group mostly patches or cuts finished files at fixed byte offsets, while the damaged
 * group alters pixel data or the image size field. Nothing is random or read from outside, so
 * repeated calls give the same bytes, which a comparison with stored files depends on.
 */
#include "fuzz/bmp_seeds.h"

#include <utility>

#include "core/image/bmp_codec.h"
#include "platform/picture.h"

// The layouts below are written with designated initialisers that leave out
// the members keeping their defaults; GCC 12 warns about each of them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Uncompressed rows of varied bytes, each padded to its 4-byte stride. Indexed
// depths only use indices the table holds.
Bytes Rows(const BmpLayout& layout, std::size_t tableEntries)
{
    // A negative height means rows stored top-down, so only its magnitude counts: -3 still gives
    // three rows.
    const int rows = layout.height < 0 ? -layout.height : layout.height;
    // Rounds the row's bits up to whole 32-bit units. Five pixels at 24 bits are 120 bits, giving
    // a stride of 16 bytes with 15 used; at 1 bit the stride is 4 with 1 used.
    const std::size_t stride = ((static_cast<std::size_t>(layout.width) * layout.bitsPerPixel + 31) / 32) * 4;
    const std::size_t used = (static_cast<std::size_t>(layout.width) * layout.bitsPerPixel + 7) / 8;
    Bytes data;
    for (int row = 0; row < rows; ++row)
        for (std::size_t i = 0; i < stride; ++i) {
            // The row term makes rows differ, so a reader that mixes up rows or strides gives a
            // different picture. Only 8-bit data needs the modulo below: with the full tables used
            // at 1 and 4 bits, every bit pattern is a valid index.
            std::uint8_t byte = static_cast<std::uint8_t>(i * 37 + static_cast<std::size_t>(row) * 91 + 13);
            if (layout.bitsPerPixel == 8 && tableEntries > 0)
                byte = static_cast<std::uint8_t>(byte % tableEntries);
            // Padding bytes stay zero and are not part of the varied data.
            data.push_back(i < used ? byte : 0);
        }
    return data;
}

// The seeds are 5 x 3 pictures whose image size field gives the pixel data's
// length.
BmpLayout Uncompressed(std::uint32_t headerSize, std::uint16_t bitsPerPixel)
{
    // An imageSize of nullopt makes Build() write the length of whatever pixels the layout holds
    // then, so callers can replace the pixels without touching the field.
    BmpLayout layout{.headerSize = headerSize, .width = 5, .height = 3, .bitsPerPixel = bitsPerPixel,
                     .imageSize = std::nullopt};
    // The table must be filled before Rows() runs, since its size limits the 8-bit indices. Depths
    // above 8 keep an empty table.
    if (bitsPerPixel <= 8)
        layout.table = BmpPalette(std::size_t{1} << bitsPerPixel);
    layout.pixels = Rows(layout, layout.table.size());
    return layout;
}

// Like Uncompressed(), but with compression 3 and explicit channel masks. Build() decides by
// header size whether the masks follow the header or lie inside it.
BmpLayout BitFields(std::uint32_t headerSize, std::uint16_t bitsPerPixel)
{
    BmpLayout layout{.headerSize = headerSize, .width = 5, .height = 3, .bitsPerPixel = bitsPerPixel,
                     .compression = 3, .imageSize = std::nullopt};
    // The 16-bit masks split a pixel into 5, 6 and 5 bits. The 32-bit ones give red the lowest
    // byte, green the next and blue the top ten bits, so a reader assuming 8-bit channels in the
    // usual order gets wrong colours.
    if (bitsPerPixel == 16)
        layout.masks = {0xF800, 0x07E0, 0x001F};
    else
        layout.masks = {0x000000FF, 0x0000FF00, 0xFFC00000}; // unusual order and widths
    layout.pixels = Rows(layout, 0);
    return layout;
}

// 5 x 3 run-length data: runs, an absolute run (padded), end of row, a delta,
// end of picture.
BmpLayout RunLength8()
{
    // First row: two pixels of index 4, then the literal indices 1, 2, 3 and a pad byte, as
    // absolute runs end on an even byte. Second row: five of index 7. Third row: the delta skips
    // column 0, three pixels of index 9 follow, and column 4 is left unset.
    return BmpLayout{.width = 5, .height = 3, .bitsPerPixel = 8, .compression = 1, .imageSize = std::nullopt,
                     .table = BmpPalette(256),
                     .pixels = {2, 4, 0, 3, 1, 2, 3, 0, 0, 0, 5, 7, 0, 0, 0, 2, 1, 0, 3, 9, 0, 1}};
}

// The same shape at two pixels per byte. A run alternates the two nibbles of its byte, so {3,
// 0x45} gives 4, 5, 4; the absolute run of two pixels takes one byte, 0x12, plus one pad byte.
BmpLayout RunLength4()
{
    return BmpLayout{.width = 5, .height = 3, .bitsPerPixel = 4, .compression = 2, .imageSize = std::nullopt,
                     .table = BmpPalette(16),
                     .pixels = {3, 0x45, 0, 2, 0x12, 0, 0, 0, 5, 0x67, 0, 0, 0, 2, 1, 0, 2, 0x89, 0, 1}};
}

// Each channel depends differently on x and y, so swapped axes or channels show up. Masking to 8
// bits keeps the top byte of the colour zero. As 41 is odd, the 256 x 1 strip has each low-byte
// value exactly once.
Picture Gradient(int width, int height)
{
    Picture picture = MakeWhitePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(picture, x, y, static_cast<TColor>((x * 41) & 0xFF) | static_cast<TColor>((y * 83) & 0xFF) << 8
                                        | static_cast<TColor>((x * y * 7) & 0xFF) << 16);
    return picture;
}

void AddAccepted(std::vector<BmpSeed>& seeds)
{
    seeds.push_back({"empty-file.bmp", {}});
    seeds.push_back({"saved-24bpp.bmp", EncodeBmp(Gradient(5, 3), 24)});
    seeds.push_back({"saved-32bpp.bmp", EncodeBmp(Gradient(5, 3), 32)});
    seeds.push_back({"saved-empty-picture.bmp", EncodeBmp(Picture{}, 24)});
    seeds.push_back({"saved-strip-256x1.bmp", EncodeBmp(Gradient(256, 1), 24)});

    for (std::uint16_t bits : {1, 4, 8, 24})
        seeds.push_back({"core-" + std::to_string(bits) + "bpp.bmp", Uncompressed(12, bits).Build()});
    for (std::uint16_t bits : {1, 4, 8, 16, 24, 32})
        seeds.push_back({"info40-" + std::to_string(bits) + "bpp.bmp", Uncompressed(40, bits).Build()});
    // Size 64 is absent from the bit-field loop that follows, because compression 3 under that
    // header belongs to the refused files.
    for (std::uint32_t size : {52u, 56u, 64u, 108u, 124u})
        seeds.push_back({"info" + std::to_string(size) + "-8bpp.bmp", Uncompressed(size, 8).Build()});
    for (std::uint32_t size : {40u, 52u, 56u, 108u, 124u})
        for (std::uint16_t bits : {16, 32})
            seeds.push_back({"info" + std::to_string(size) + "-" + std::to_string(bits) + "bpp-bitfields.bmp",
                             BitFields(size, bits).Build()});

    seeds.push_back({"info40-8bpp-rle8.bmp", RunLength8().Build()});
    seeds.push_back({"info40-4bpp-rle4.bmp", RunLength4().Build()});
    for (std::uint32_t size : {108u, 124u}) {
        BmpLayout rle = RunLength8();
        rle.headerSize = size;
        seeds.push_back({"info" + std::to_string(size) + "-8bpp-rle8.bmp", rle.Build()});
    }

    // Changing only the sign of the height leaves the pixel data valid, as the row count and
    // stride stay the same.
    BmpLayout topDown = Uncompressed(40, 24);
    topDown.height = -3;
    seeds.push_back({"info40-24bpp-top-down.bmp", topDown.Build()});
    topDown = Uncompressed(40, 8);
    topDown.height = -3;
    seeds.push_back({"info40-8bpp-top-down.bmp", topDown.Build()});
    BmpLayout rleTopDown = RunLength8();
    rleTopDown.height = -3;
    seeds.push_back({"info40-8bpp-rle8-top-down.bmp", rleTopDown.Build()});

    // The pixels are made again after the table shrinks, since the old indices go beyond 6
    // entries: the first byte, 13, becomes 13 % 6 = 1.
    BmpLayout fewColours = Uncompressed(40, 8);
    fewColours.coloursUsed = 6;
    fewColours.table = BmpPalette(6);
    fewColours.pixels = Rows(fewColours, 6);
    seeds.push_back({"info40-8bpp-6-colours.bmp", fewColours.Build()});
    // Build() counts the gap in the data offset, which moves from 14 + 40 + 24 = 78 to 84.
    fewColours.gap = {9, 9, 9, 9, 9, 9};
    seeds.push_back({"info40-8bpp-gap-before-pixels.bmp", fewColours.Build()});
    fewColours.gap = {};
    // A given 0 is written as it stands, unlike nullopt, which would write the real start. The gap
    // is removed first so that the pixels directly follow the table.
    fewColours.offset = 0;
    seeds.push_back({"info40-8bpp-offset-zero.bmp", fewColours.Build()});

    // An OS/2 writer's short table: the offset ends it after 6 entries.
    BmpLayout shortTable = Uncompressed(12, 8);
    // The filler equals the 250 missing 3-byte entries, so the file is as long as one with a full
    // table: 26 + 18 + 24 + 750 = 26 + 768 + 24 = 818 bytes.
    shortTable.table = BmpPalette(6);
    shortTable.pixels = Rows(shortTable, 6);
    shortTable.pixels.resize(shortTable.pixels.size() + 3 * 250, 0);
    seeds.push_back({"core-8bpp-short-table.bmp", shortTable.Build()});

    BmpLayout noSize = Uncompressed(40, 24);
    noSize.imageSize = 0;
    seeds.push_back({"info40-24bpp-no-image-size.bmp", noSize.Build()});
    BmpLayout zero = Uncompressed(40, 24);
    zero.width = 0;
    zero.pixels = {};
    seeds.push_back({"info40-no-columns.bmp", zero.Build()});
}

void AddRefused(std::vector<BmpSeed>& seeds)
{
    // This base file is 102 bytes: 14 of file header, 40 of info header and 48 of pixels.
    const Bytes good = Uncompressed(40, 24).Build();
    const Bytes goodCore = Uncompressed(12, 24).Build();
    // Offsets count from the start of the file. In the info form the width is at 18, height at 22,
    // planes at 26, depth at 28, compression at 30 and colours used at 46; the core form has its
    // planes at 22. Several cuts stop one byte short of a complete part, such as 1023 of the 1024
    // table bytes.
    const std::pair<const char*, Bytes> refused[] = {
        {"one-byte", {'B'}},
        {"file-header-cut", BmpPrefix(good, 13)},
        {"not-bm", BmpWithField(good, 0, 'B' | ('A' << 8), 2)},
        {"no-header-size", BmpPrefix(good, 14)},
        {"header-size-cut", BmpPrefix(good, 16)},
        {"info-header-cut", BmpPrefix(good, 14 + 39)},
        {"header-size-0", BmpWithField(good, 14, 0)},
        {"header-size-16", BmpWithField(good, 14, 16)},
        {"header-size-39", BmpWithField(good, 14, 39)},
        {"header-size-beyond-file", BmpWithField(good, 14, 0xFFFFFFFF)},
        {"core-header-cut", BmpPrefix(goodCore, 14 + 11)},
        {"planes-0", BmpWithField(good, 26, 0, 2)},
        {"planes-2", BmpWithField(good, 26, 2, 2)},
        {"core-planes-2", BmpWithField(goodCore, 22, 2, 2)},
        {"0bpp", BmpWithField(good, 28, 0, 2)},
        {"2bpp", BmpWithField(good, 28, 2, 2)},
        {"30000bpp", BmpWithField(good, 28, 30000, 2)},
        {"rle8-at-24bpp", BmpWithField(good, 30, 1)},
        {"rle4-at-8bpp", BmpWithField(Uncompressed(40, 8).Build(), 30, 2)},
        {"bitfields-at-24bpp", BmpWithField(good, 30, 3)},
        {"bitfields-in-os2-header", BmpWithField(Uncompressed(64, 16).Build(), 30, 3)},
        {"jpeg-compression", BmpWithField(good, 30, 4)},
        {"png-compression", BmpWithField(good, 30, 5)},
        {"alpha-bitfields-compression", BmpWithField(good, 30, 6)},
        {"negative-width", BmpWithField(good, 18, static_cast<std::uint32_t>(-5))},
        {"3000000x2000000", BmpWithField(BmpWithField(good, 18, 3000000), 22, 2000000)},
        {"4097x4096", BmpWithField(BmpWithField(good, 18, 4097), 22, 4096)},
        {"most-negative-height", BmpWithField(good, 22, 0x80000000u)},
        {"4096x4096-with-48-bytes", BmpWithField(BmpWithField(good, 18, 4096), 22, 4096)},
        {"masks-cut", BmpPrefix(BitFields(40, 16).Build(), 54 + 10)},
        {"colour-table-cut", BmpPrefix(Uncompressed(40, 8).Build(), 54 + 1023)},
        {"absurd-colours-used", BmpWithField(Uncompressed(40, 8).Build(), 46, 0xFFFFFFFF)},
        {"core-table-cut", BmpPrefix(Uncompressed(12, 1).Build(), 26 + 5)},
    };
    for (const auto& [name, bytes] : refused)
        seeds.push_back({std::string("bad-") + name + ".bmp", bytes});
}

// Files whose pixel data lies: the reader decodes what is valid.
void AddDamaged(std::vector<BmpSeed>& seeds)
{
    // The layout is taken by value, so rle8 and rle4 can be reused for every entry. Their image
    // size is nullopt and therefore matches the replaced pixels.
    auto withPixels = [](BmpLayout layout, Bytes pixels) {
        layout.pixels = std::move(pixels);
        return layout.Build();
    };
    const BmpLayout rle8 = RunLength8();
    const BmpLayout rle4 = RunLength4();
    // Of the 48 pixel bytes 39 remain, leaving the last row 7 of its 16: two whole pixels and one
    // byte of a third. The image size field says 39 too.
    BmpLayout cut = Uncompressed(40, 24);
    cut.pixels.erase(cut.pixels.end() - 9, cut.pixels.end()); // the last row cut short
    BmpLayout smaller = Uncompressed(40, 24);
    smaller.imageSize = 12;
    BmpLayout larger = Uncompressed(40, 24);
    larger.imageSize = 0x7FFFFFF0;
    BmpLayout rleNoSize = RunLength8();
    rleNoSize.imageSize = 0;
    // The run-length entries are meant for the 5 x 3 picture: a run of 9 overshoots a row, a delta
    // of 250 leaves the columns while staying in the same row, and five coded rows exceed the
    // three available.
    const std::pair<const char*, Bytes> damaged[] = {
        {"24bpp-cut-inside-a-row", cut.Build()},
        {"image-size-smaller-than-data", smaller.Build()},
        {"image-size-beyond-file", larger.Build()},
        {"rle8-run-past-row-end", withPixels(rle8, {9, 7, 0, 0, 0, 1})},
        {"rle8-absolute-run-past-row-end", withPixels(rle8, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 1})},
        {"rle8-without-end-codes", withPixels(rle8, {2, 7})},
        {"rle8-ending-inside-absolute-run", withPixels(rle8, {0, 4, 1, 2})},
        {"rle8-ending-inside-delta", withPixels(rle8, {1, 3, 0, 2, 1})},
        {"rle8-delta-out-of-picture", withPixels(rle8, {0, 2, 200, 200, 3, 9, 0, 1})},
        {"rle8-delta-past-row-end", withPixels(rle8, {0, 2, 250, 0, 2, 9, 0, 0, 1, 8, 0, 1})},
        {"rle8-rows-beyond-picture", withPixels(rle8, {3, 1, 0, 0, 3, 2, 0, 0, 3, 3, 0, 0, 3, 4, 0, 0, 3, 5})},
        {"rle8-without-image-size", rleNoSize.Build()},
        {"rle4-run-past-row-end", withPixels(rle4, {9, 0x12, 0, 1})},
        {"rle4-ending-inside-absolute-run", withPixels(rle4, {0, 6, 0x12})},
        {"rle8-4096x4096-from-few-bytes",
         [&] {
             // A file of only 14 + 40 + 8 + 12 = 74 bytes declares over 16 million pixels. Two
             // deltas move to column 510, row 510, where two pixels of index 1 are set before the
             // end code; the two-entry table keeps the file small.
             BmpLayout big = RunLength8();
             big.width = 4096;
             big.height = 4096;
             big.coloursUsed = 2;
             big.table = BmpPalette(2);
             big.pixels = {0, 2, 255, 255, 0, 2, 255, 255, 2, 1, 0, 1};
             return big.Build();
         }()},
    };
    for (const auto& [name, bytes] : damaged)
        seeds.push_back({std::string("damaged-") + name + ".bmp", bytes});
}

} // namespace

// Bytes of the value above `width` are dropped: 0x12345 in two bytes becomes 45 23. The width may
// be at most 8, or the shift would exceed the value's 64 bits.
void AppendLittleEndian(Bytes& out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Works on its own copy, so one good file can serve many variants and calls can be nested to
// change two fields. The length stays the same; a position past the end throws std::out_of_range.
// The width may be at most 4.
Bytes BmpWithField(Bytes file, std::size_t at, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        file.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    return file;
}

// The length must not exceed the file's size, as the iterator range is not checked.
Bytes BmpPrefix(const Bytes& file, std::size_t length)
{
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
}

// The multiplier is odd, so products stay distinct in their low 24 bits. The XOR keeps entry 0
// from being black: entries 0 and 1 are 0x00A05A and 0x01A259.
std::vector<std::uint32_t> BmpPalette(std::size_t entries)
{
    std::vector<std::uint32_t> table;
    for (std::size_t i = 0; i < entries; ++i)
        table.push_back((static_cast<std::uint32_t>(0x010203 * i) ^ 0x00A05A) & 0xFFFFFF);
    return table;
}

// Header and tail are assembled first because the file header, written before them, needs their
// sizes. Fields are not checked against each other, which is what lets inconsistent files be
// built.
Bytes BmpLayout::Build() const
{
    Bytes header;
    AppendLittleEndian(header, headerSize, 4);
    // The core form has 16-bit dimensions and no place for compression, image size or colours
    // used, so those members have no effect here.
    if (headerSize == 12) {
        AppendLittleEndian(header, static_cast<std::uint16_t>(width), 2);
        AppendLittleEndian(header, static_cast<std::uint16_t>(height), 2);
        AppendLittleEndian(header, planes, 2);
        AppendLittleEndian(header, bitsPerPixel, 2);
    } else {
        AppendLittleEndian(header, static_cast<std::uint32_t>(width), 4);
        AppendLittleEndian(header, static_cast<std::uint32_t>(height), 4);
        AppendLittleEndian(header, planes, 2);
        AppendLittleEndian(header, bitsPerPixel, 2);
        AppendLittleEndian(header, compression, 4);
        AppendLittleEndian(header, imageSize.value_or(static_cast<std::uint32_t>(pixels.size())), 4);
        AppendLittleEndian(header, 2835, 4);
        AppendLittleEndian(header, 2835, 4);
        AppendLittleEndian(header, coloursUsed, 4);
        AppendLittleEndian(header, 0, 4);
        // Exactly 40 bytes are written by now, so the masks start at byte 40 and three of them
        // fill a 52-byte header.
        if (headerSize >= 52)
            for (auto mask : masks)
                AppendLittleEndian(header, mask, 4);
        // Only lengthens the header. A size below 40 other than 12 would still leave 40 bytes, so
        // such sizes are patched into finished files instead.
        while (header.size() < headerSize)
            header.push_back(0);
    }
    Bytes tail;
    // With a 40-byte header the masks lie outside it, ahead of the colour table, and so count
    // towards the data offset.
    if (headerSize == 40)
        for (auto mask : masks)
            AppendLittleEndian(tail, mask, 4);
    // Entries are stored blue first, with a fourth zero byte except in the core form: 0x01A259
    // becomes 59 A2 01 00, or 59 A2 01.
    for (auto rgb : table) {
        AppendLittleEndian(tail, rgb & 0xFF, 1);
        AppendLittleEndian(tail, (rgb >> 8) & 0xFF, 1);
        AppendLittleEndian(tail, (rgb >> 16) & 0xFF, 1);
        if (headerSize != 12)
            AppendLittleEndian(tail, 0, 1);
    }
    tail.insert(tail.end(), gap.begin(), gap.end());
    const std::size_t dataStart = 14 + header.size() + tail.size();
    Bytes file = {'B', 'M'};
    AppendLittleEndian(file, dataStart + pixels.size(), 4);
    AppendLittleEndian(file, 0, 4);
    // A given offset changes only this field; the pixel data stays at dataStart.
    AppendLittleEndian(file, offset.value_or(static_cast<std::uint32_t>(dataStart)), 4);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), tail.begin(), tail.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// The names serve as file names, so they must stay distinct; the "bad-" and "damaged-" prefixes
// keep the groups apart.
std::vector<BmpSeed> BmpSeedFiles()
{
    std::vector<BmpSeed> seeds;
    AddAccepted(seeds);
    AddRefused(seeds);
    AddDamaged(seeds);
    return seeds;
}

// The BMP codec: bytes in, picture out (the reader of palette strips and
// hostile files alike); picture in, bytes out (the writer of saved pictures).
// Pure: no files, no system calls; reading and writing files is
// core/image/picture_files.cpp's job.
//
// The reader is hand-written because its exact rules are the product: which
// header forms, depths and compressions count, what a file cut short shows,
// and which limits refuse a hostile header before anything is allocated.
#include "core/image/bmp_codec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <immintrin.h>

#include "platform/errors.h"

// ---------------------------------------------------------------------------
// Reading
//
// The reader takes the file from its start: file header, bitmap header, colour
// masks, colour table, then the pixel data. It works on the file's bytes in
// memory and never reads outside them; every count taken from the file is
// checked against what the file holds before anything is allocated for it.
// ---------------------------------------------------------------------------

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kInfoHeaderBytes = 40;
// Headers from 52 bytes on carry the red, green and blue masks at byte 40.
constexpr std::uint32_t kHeaderWithMasksBytes = 52;
// The OS/2 2.x header; its bytes from 40 on are not masks, and compression 3
// means Huffman coding there, which this reader does not take.
constexpr std::uint32_t kOs2InfoHeaderBytes = 64;

enum Compression : std::uint32_t {
    kUncompressed = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
};

// Limits against hostile headers.
//
// A palette strip needs 256 x 1 pixels and the largest picture this system
// makes is 1600 x 1600. kMaxDecodedPixels (2^24 pixels, 64 MiB decoded, e.g.
// 4096 x 4096) is more than six times that, so every strip and every picture
// the programs save loads, while a header that claims billions of pixels is
// refused before anything is allocated. Run-length data can describe such a
// picture in a few bytes (a delta skips up to 255 x 255 pixels per 4 bytes),
// so for it this cap is the bound.
//
// Uncompressed data costs its full size in the file. A file cut short still
// shows what it holds (the rest stays black), but once the picture is larger
// than kSmallPicturePixels (2^22, 16 MiB decoded; a whole 1600 x 1600 picture
// is below it) it must bring at least half of its pixel data: a few bytes
// claiming a 4096 x 4096 picture are a lying header, not a truncated picture,
// and get no large allocation.
constexpr std::int64_t kSmallPicturePixels = std::int64_t{1} << 22;

// Cursor over the file's bytes. Reads past the end throw EReadError.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::size_t Position() const { return position_; }
    std::size_t Size() const { return bytes_.size(); }
    std::size_t Remaining() const { return bytes_.size() - position_; }

    // The next `count` bytes, which the cursor passes.
    std::span<const std::uint8_t> Take(std::uint64_t count)
    {
        if (count > Remaining())
            throw EReadError();
        const auto taken = bytes_.subspan(position_, static_cast<std::size_t>(count));
        position_ += static_cast<std::size_t>(count);
        return taken;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

std::uint16_t Get16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(Get16(bytes, at)) | (static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16);
}

TColor Rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return red | (green << 8) | (blue << 16);
}

// What the bitmap header says, in the form both header kinds share.
struct BitmapHeader {
    std::uint32_t size = 0;
    bool core = false;
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, always >= 0
    bool topDown = false;
    int planes = 0;
    int bitsPerPixel = 0;
    std::uint32_t compression = kUncompressed;
    std::uint32_t imageSize = 0;
    std::uint32_t coloursUsed = 0;
    std::span<const std::uint8_t> bytes; // the whole header
};

bool HeaderSizeAccepted(std::uint32_t size)
{
    return size == kCoreHeaderBytes || size >= kInfoHeaderBytes;
}

// The fields of a bitmap header of an accepted size from its first bytes:
// all 12 of the core form, or the first 40 of an info header. `bytes` is not
// set.
BitmapHeader HeaderFields(std::span<const std::uint8_t> h, std::uint32_t size)
{
    BitmapHeader header;
    header.size = size;
    if (header.size == kCoreHeaderBytes) {
        header.core = true;
        header.width = Get16(h, 4);
        header.height = Get16(h, 6);
        header.planes = Get16(h, 8);
        header.bitsPerPixel = Get16(h, 10);
        return header;
    }
    header.width = static_cast<std::int32_t>(Get32(h, 4));
    const auto height = static_cast<std::int32_t>(Get32(h, 8));
    header.topDown = height < 0;
    header.height = header.topDown ? -static_cast<std::int64_t>(height) : height;
    header.planes = Get16(h, 12);
    header.bitsPerPixel = Get16(h, 14);
    header.compression = Get32(h, 16);
    header.imageSize = Get32(h, 20);
    header.coloursUsed = Get32(h, 32);
    return header;
}

BitmapHeader ReadBitmapHeader(ByteReader& in)
{
    const std::size_t start = in.Position();
    const std::uint32_t size = Get32(in.Take(4), 0);
    if (!HeaderSizeAccepted(size))
        throw EInvalidGraphic();
    in.Take(size - 4); // the header is read whole, whatever its size
    BitmapHeader header = HeaderFields(in.Bytes().subspan(start, size), size);
    header.bytes = in.Bytes().subspan(start, size);
    return header;
}

bool DepthSupported(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        return true;
    default:
        return false;
    }
}

bool CompressionFitsDepth(const BitmapHeader& header)
{
    switch (header.compression) {
    case kUncompressed:
        return true;
    case kRle8:
        return header.bitsPerPixel == 8;
    case kRle4:
        return header.bitsPerPixel == 4;
    case kBitFields:
        return (header.bitsPerPixel == 16 || header.bitsPerPixel == 32) && header.size != kOs2InfoHeaderBytes
            && (header.size == kInfoHeaderBytes || header.size >= kHeaderWithMasksBytes);
    default:
        return false;
    }
}

void CheckHeader(const BitmapHeader& header)
{
    if (header.planes != 1)
        throw EInvalidGraphic();
    if (!DepthSupported(header.bitsPerPixel) || !CompressionFitsDepth(header))
        throw EInvalidGraphic();
    if (header.width < 0)
        throw EInvalidGraphic();
    // A top-down height of -2^31 has no positive row count in 32 bits; with
    // a width of 0 the pixel cap below would not catch it.
    if (header.height > std::numeric_limits<std::int32_t>::max())
        throw EInvalidGraphic();
    if (header.width * header.height > kMaxDecodedPixels)
        throw EInvalidGraphic();
}

// One colour channel of a 16- or 32-bit pixel, given by its mask.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
    {
        if (mask == 0)
            return;
        while (((mask >> shift_) & 1u) == 0)
            ++shift_;
        const std::uint32_t field = mask >> shift_;
        while (bits_ < 32 && (field >> bits_) != 0)
            ++bits_;
        mask_ = mask;
    }

    // The channel scaled to 8 bits: the nearest level to the field's share of
    // its full scale, so that all ones gives 255 and 0 gives 0 whatever the
    // field's width (5 bits: 3 gives 25, 31 gives 255). A channel without
    // bits is 0.
    std::uint32_t Value(std::uint32_t pixel) const
    {
        if (bits_ == 0)
            return 0;
        const std::uint64_t field = (pixel & mask_) >> shift_;
        const std::uint64_t fullScale = (std::uint64_t{1} << bits_) - 1;
        return static_cast<std::uint32_t>((field * 255 + fullScale / 2) / fullScale);
    }

private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    int bits_ = 0;
};

struct ChannelMasks {
    std::uint32_t red = 0, green = 0, blue = 0;
};

ChannelMasks DefaultMasks(int bitsPerPixel)
{
    if (bitsPerPixel == 16)
        return {0x7C00, 0x03E0, 0x001F};
    return {0x00FF0000, 0x0000FF00, 0x000000FF};
}

// A 40-byte header with bit fields is followed by the three masks; larger
// headers hold them.
bool MasksFollowHeader(const BitmapHeader& header)
{
    return header.compression == kBitFields && header.size == kInfoHeaderBytes;
}
constexpr std::size_t kMaskBytes = 12;

ChannelMasks ReadMasks(const BitmapHeader& header, ByteReader& in)
{
    if (header.compression != kBitFields)
        return DefaultMasks(header.bitsPerPixel);
    const auto masks = MasksFollowHeader(header) ? in.Take(kMaskBytes) : header.bytes.subspan(40, kMaskBytes);
    return {Get32(masks, 0), Get32(masks, 4), Get32(masks, 8)};
}

std::uint64_t DefaultTableEntries(int bitsPerPixel)
{
    return bitsPerPixel <= 8 ? (std::uint64_t{1} << bitsPerPixel) : 0;
}

// The entries of the colour table as the header declares them, and the
// bytes of one.
std::uint64_t TableEntries(const BitmapHeader& header)
{
    return header.core || header.coloursUsed == 0 ? DefaultTableEntries(header.bitsPerPixel) : header.coloursUsed;
}
std::size_t TableEntryBytes(const BitmapHeader& header)
{
    return header.core ? 3 : 4;
}

struct ColourTable {
    std::vector<TColor> colours; // the entries an index can reach
    std::size_t start = 0;       // where the table begins in the file
    std::size_t entryBytes = 4;
};

// Reads the table whole (a file that ends inside it is refused) and keeps the
// entries that pixel indices can reach.
ColourTable ReadColourTable(const BitmapHeader& header, ByteReader& in)
{
    ColourTable table;
    table.start = in.Position();
    table.entryBytes = TableEntryBytes(header);
    const std::uint64_t entries = TableEntries(header);
    const auto bytes = in.Take(entries * table.entryBytes);
    const std::uint64_t reachable = std::min(entries, DefaultTableEntries(header.bitsPerPixel));
    table.colours.reserve(static_cast<std::size_t>(reachable));
    for (std::size_t i = 0; i < reachable; ++i) {
        const std::size_t at = i * table.entryBytes;
        table.colours.push_back(Rgb(bytes[at + 2], bytes[at + 1], bytes[at]));
    }
    return table;
}

// Where the pixel data begins. The headers and the table are read in sequence;
// the offset field is followed where it points past the table (some writers
// leave a gap there) and stays inside the file. Where it points into the table
// at an entry boundary, the table is taken as ending there: OS/2 writers store
// fewer entries than the depth calls for without saying so. Anything else
// (0, into the headers, past the end) is a field not to be trusted, and the
// data is taken to follow the table.
std::uint64_t DataOffset(std::uint64_t offset, std::uint64_t tableStart, std::uint64_t tableEnd, std::size_t entryBytes,
                         std::uint64_t fileSize)
{
    if (offset >= tableEnd && offset < fileSize)
        return offset;
    if (offset > tableStart && offset < tableEnd && (offset - tableStart) % entryBytes == 0)
        return offset;
    return tableEnd;
}

std::size_t PixelDataStart(std::uint32_t offsetField, ColourTable& table, const ByteReader& in)
{
    const std::size_t tableEnd = in.Position();
    const auto start = static_cast<std::size_t>(DataOffset(offsetField, table.start, tableEnd, table.entryBytes, in.Size()));
    if (start < tableEnd) {
        const std::size_t entries = (start - table.start) / table.entryBytes;
        if (entries < table.colours.size())
            table.colours.resize(entries);
    }
    return start;
}

std::uint64_t RowStride(std::int64_t width, int bitsPerPixel)
{
    return ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel) + 31) / 32) * 4;
}

bool RunLength(const BitmapHeader& header)
{
    return header.compression == kRle8 || header.compression == kRle4;
}

// The rows' bytes, stride x rows.
std::uint64_t RowsBytes(const BitmapHeader& header)
{
    return RowStride(header.width, header.bitsPerPixel) * static_cast<std::uint64_t>(header.height);
}

// The pixel data as the header declares it: the image-size field, or the
// rows' bytes when that field is 0.
std::uint64_t DeclaredDataBytes(const BitmapHeader& header)
{
    return header.imageSize != 0 ? header.imageSize : RowsBytes(header);
}

// Decodes into a picture that starts black; pixels are set by their position
// in the file's row order, so nothing lands outside the picture.
class PixelSink {
public:
    PixelSink(const BitmapHeader& header, const ColourTable& table)
        : table_(table.colours), topDown_(header.topDown)
    {
        picture_.width = static_cast<int>(header.width);
        picture_.height = static_cast<int>(header.height);
        picture_.pixels.assign(static_cast<std::size_t>(header.width * header.height), clBlack);
    }

    int Width() const { return picture_.width; }
    int Rows() const { return picture_.height; }

    // The colour for a table index; indices beyond the table are black.
    TColor Indexed(std::uint32_t index) const { return index < table_.size() ? table_[index] : clBlack; }

    // Sets the pixel at column x of the stored row (0 = first row in the file).
    void Set(std::int64_t x, std::int64_t storedRow, TColor colour)
    {
        if (x < 0 || x >= picture_.width || storedRow < 0 || storedRow >= picture_.height)
            return;
        const auto y = topDown_ ? storedRow : picture_.height - 1 - storedRow;
        picture_.pixels[static_cast<std::size_t>(y) * picture_.width + static_cast<std::size_t>(x)] = colour;
    }

    Picture Take() { return std::move(picture_); }

private:
    const std::vector<TColor>& table_;
    bool topDown_;
    Picture picture_;
};

// One stored row of uncompressed or bit-field data; `row` may be cut short,
// in which case the pixels it does not cover stay as they are.
void DecodeRow(std::span<const std::uint8_t> row, std::int64_t storedRow, int bitsPerPixel, const ChannelMasks& masks,
               PixelSink& sink)
{
    const std::int64_t complete = std::min<std::int64_t>(sink.Width(), static_cast<std::int64_t>(row.size()) * 8 / bitsPerPixel);
    switch (bitsPerPixel) {
    case 1: case 4: case 8: {
        const int perByte = 8 / bitsPerPixel;
        const std::uint32_t indexMask = (1u << bitsPerPixel) - 1;
        for (std::int64_t x = 0; x < complete; ++x) {
            const std::uint8_t byte = row[static_cast<std::size_t>(x / perByte)];
            const int shift = 8 - bitsPerPixel * static_cast<int>(x % perByte + 1);
            sink.Set(x, storedRow, sink.Indexed((byte >> shift) & indexMask));
        }
        break;
    }
    case 24:
        for (std::int64_t x = 0; x < complete; ++x) {
            const auto at = static_cast<std::size_t>(x * 3);
            sink.Set(x, storedRow, Rgb(row[at + 2], row[at + 1], row[at]));
        }
        break;
    case 16: case 32: {
        const Channel red(masks.red), green(masks.green), blue(masks.blue);
        for (std::int64_t x = 0; x < complete; ++x) {
            const std::uint32_t pixel = bitsPerPixel == 16 ? Get16(row, static_cast<std::size_t>(x * 2))
                                                           : Get32(row, static_cast<std::size_t>(x * 4));
            sink.Set(x, storedRow, Rgb(red.Value(pixel), green.Value(pixel), blue.Value(pixel)));
        }
        break;
    }
    default:
        break;
    }
}

void DecodeUncompressed(std::span<const std::uint8_t> data, int bitsPerPixel, const ChannelMasks& masks, PixelSink& sink)
{
    const std::uint64_t stride = RowStride(sink.Width(), bitsPerPixel);
    if (stride == 0)
        return;
    for (std::int64_t storedRow = 0; storedRow < sink.Rows(); ++storedRow) {
        const std::uint64_t start = static_cast<std::uint64_t>(storedRow) * stride;
        if (start >= data.size())
            break;
        const auto length = std::min<std::uint64_t>(stride, data.size() - start);
        DecodeRow(data.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length)), storedRow,
                  bitsPerPixel, masks, sink);
    }
}

// Run-length data (RLE8 or RLE4). Every command takes at least two bytes, so
// the loop ends with the data; it also ends at the end-of-picture code or once
// the position has left the picture at the top. Pixels past the end of a row
// are dropped (not wrapped), and pixels no command reaches stay black.
void DecodeRunLength(std::span<const std::uint8_t> data, int bitsPerPixel, PixelSink& sink)
{
    const bool nibbles = bitsPerPixel == 4;
    std::size_t at = 0;
    std::int64_t x = 0;
    std::int64_t row = 0;
    auto indexAt = [nibbles](std::uint8_t byte, std::int64_t i) -> std::uint32_t {
        if (!nibbles)
            return byte;
        return (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
    };
    while (at + 2 <= data.size() && row < sink.Rows()) {
        const std::uint8_t count = data[at];
        const std::uint8_t second = data[at + 1];
        at += 2;
        if (count > 0) { // a run of `count` pixels from one byte
            for (std::int64_t i = 0; i < count && x + i < sink.Width(); ++i)
                sink.Set(x + i, row, sink.Indexed(indexAt(second, i)));
            x += count;
            continue;
        }
        if (second == 0) { // end of row
            x = 0;
            ++row;
        } else if (second == 1) { // end of picture
            break;
        } else if (second == 2) { // move right and up
            if (at + 2 > data.size())
                break;
            x += data[at];
            row += data[at + 1];
            at += 2;
        } else { // `second` pixels stored one by one, padded to a 16-bit boundary
            const std::size_t bytes = nibbles ? (second + 1u) / 2 : second;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            const std::size_t present = std::min(bytes, data.size() - at);
            const std::int64_t pixels = nibbles ? std::min<std::int64_t>(second, static_cast<std::int64_t>(present) * 2)
                                                : static_cast<std::int64_t>(present);
            for (std::int64_t i = 0; i < pixels && x + i < sink.Width(); ++i)
                sink.Set(x + i, row, sink.Indexed(indexAt(data[at + static_cast<std::size_t>(nibbles ? i / 2 : i)], i)));
            x += second;
            if (present < bytes)
                break;
            at = std::min(at + padded, data.size());
        }
    }
}

} // namespace

Picture DecodeBmp(std::span<const std::uint8_t> file)
{
    if (file.empty())
        return Picture{};

    ByteReader in(file);
    const auto fileHeader = in.Take(kFileHeaderBytes);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        throw EInvalidGraphic();
    const std::uint32_t offsetField = Get32(fileHeader, 10);

    const BitmapHeader header = ReadBitmapHeader(in);
    CheckHeader(header);
    const ChannelMasks masks = ReadMasks(header, in);
    ColourTable table = ReadColourTable(header, in);

    const std::size_t dataStart = PixelDataStart(offsetField, table, in);
    const std::uint64_t present = std::min<std::uint64_t>(DeclaredDataBytes(header), file.size() - dataStart);
    const auto data = file.subspan(dataStart, static_cast<std::size_t>(present));

    const bool runLength = RunLength(header);
    const std::int64_t pixels = header.width * header.height;
    if (!runLength && pixels > kSmallPicturePixels && present < RowsBytes(header) / 2)
        throw EInvalidGraphic();

    PixelSink sink(header, table);
    if (runLength)
        DecodeRunLength(data, header.bitsPerPixel, sink);
    else
        DecodeUncompressed(data, header.bitsPerPixel, masks, sink);
    return sink.Take();
}

// The same walk as DecodeBmp's through the file's parts, on what the headers
// declare instead of the bytes: where the reader stops, assuming the file
// goes on. Each step mirrors one of DecodeBmp's; a file the reader refuses
// within its headers needs no more than them.
std::uint64_t BmpBytesUsed(std::span<const std::uint8_t> start)
{
    constexpr std::size_t kSizeFieldEnd = kFileHeaderBytes + 4;
    if (start.size() < kSizeFieldEnd || start[0] != 'B' || start[1] != 'M')
        return std::min(start.size(), kSizeFieldEnd);
    const std::uint32_t size = Get32(start, kFileHeaderBytes);
    if (!HeaderSizeAccepted(size))
        return kSizeFieldEnd;
    const std::uint64_t headerEnd = kFileHeaderBytes + std::uint64_t{size};
    const std::size_t fields = size == kCoreHeaderBytes ? kCoreHeaderBytes : kInfoHeaderBytes;
    if (start.size() < kFileHeaderBytes + fields) // the whole file, which ends inside the header
        return headerEnd;
    const BitmapHeader header = HeaderFields(start.subspan(kFileHeaderBytes, fields), size);
    try {
        CheckHeader(header);
    } catch (const EInvalidGraphic&) {
        return headerEnd;
    }
    const std::uint64_t tableStart = headerEnd + (MasksFollowHeader(header) ? kMaskBytes : 0);
    const std::uint64_t tableEnd = tableStart + TableEntries(header) * TableEntryBytes(header);
    const std::uint32_t offset = Get32(start, 10);
    const std::uint64_t dataStart =
        DataOffset(offset, tableStart, tableEnd, TableEntryBytes(header), std::numeric_limits<std::uint64_t>::max());
    // Uncompressed rows are decoded row by row: bytes past the last row,
    // which an image-size field may still claim, are never looked at.
    const std::uint64_t declared = DeclaredDataBytes(header);
    const std::uint64_t data = RunLength(header) ? declared : std::min(declared, RowsBytes(header));
    // An offset past the table counts only when the file reaches beyond it.
    const std::uint64_t followed = offset >= tableEnd ? std::uint64_t{offset} + 1 : 0;
    return std::max({tableEnd, dataStart + data, followed});
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace {

constexpr std::size_t kSavedHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;

// A piece holds whole rows, about this many bytes of them: small enough to
// stay in the cache while it is written out, large enough for few writes.
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

void Put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void Put32(std::uint8_t* at, std::uint32_t value)
{
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
}

// The blue, green and red bytes of a colour 00BBGGRR in file order, as the
// low three bytes of a little-endian word (the top byte 0).
inline std::uint32_t FileOrder(TColor colour)
{
    return __builtin_bswap32(colour) >> 8;
}

// The file is little-endian, as is x86-64.
inline void Store32(std::uint8_t* at, std::uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

inline void Store24(std::uint8_t* at, TColor colour)
{
    const std::uint32_t v = FileOrder(colour);
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v >> 16);
}

// Pixels x.. of a row at 24 bits, four at a time by one byte shuffle, as
// long as at least two more pixels follow each group (the 16-byte store
// reaches 4 bytes beyond the group's 12, into the next pixels' place).
// Returns the first pixel not done.
__attribute__((target("ssse3"))) std::size_t EncodePixels24Shuffled(const TColor* row, std::size_t width,
                                                                      std::uint8_t* out)
{
    // Per group of four 00BBGGRR words: BB GG RR of each, in order.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t x = 0;
    for (; x + 6 <= width; x += 4, out += 12) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, order));
    }
    return x;
}

bool CpuHasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// One stored row: `width` pixels at 24 or 32 bits, then zeros up to the
// stride.
void EncodeRow(const TColor* row, std::size_t width, int bitsPerPixel, std::size_t stride, std::uint8_t* out)
{
    std::uint8_t* const end = out + stride;
    if (bitsPerPixel == 32) {
        for (std::size_t x = 0; x < width; ++x, out += 4)
            Store32(out, FileOrder(row[x]));
    } else {
        const std::size_t shuffled = CpuHasSsse3() ? EncodePixels24Shuffled(row, width, out) : 0;
        out += 3 * shuffled;
        for (std::size_t x = shuffled; x < width; ++x, out += 3)
            Store24(out, row[x]);
    }
    std::fill(out, end, std::uint8_t{0});
}

} // namespace

BmpPieces::BmpPieces(const Picture& picture, int bitsPerPixel)
    : picture_(picture),
      bitsPerPixel_(bitsPerPixel),
      width_(picture.Empty() ? 0 : static_cast<std::size_t>(picture.width)),
      height_(picture.Empty() ? 0 : static_cast<std::size_t>(picture.height))
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        throw std::invalid_argument("EncodeBmp: 24 or 32 bits per pixel");
    stride_ = RowStride(static_cast<std::int64_t>(width_), bitsPerPixel);
    rowsPerPiece_ = stride_ == 0 ? height_ : std::max<std::size_t>(1, kPieceBytes / stride_);
}

std::size_t BmpPieces::FileSize() const
{
    return kSavedHeaderBytes + stride_ * height_;
}

void BmpPieces::EncodeHeader(std::uint8_t* to) const
{
    std::array<std::uint8_t, kSavedHeaderBytes> header{};
    std::uint8_t* const out = header.data();
    out[0] = 'B';
    out[1] = 'M';
    Put32(out + 2, static_cast<std::uint32_t>(FileSize()));
    Put32(out + 10, static_cast<std::uint32_t>(kSavedHeaderBytes));
    Put32(out + 14, kInfoHeaderBytes);
    Put32(out + 18, static_cast<std::uint32_t>(width_));
    Put32(out + 22, static_cast<std::uint32_t>(height_));
    Put16(out + 26, 1);
    Put16(out + 28, static_cast<std::uint32_t>(bitsPerPixel_));
    Put32(out + 30, kUncompressed);
    Put32(out + 34, static_cast<std::uint32_t>(stride_ * height_));
    // resolution, colours used and important colours stay 0
    std::copy(header.begin(), header.end(), to);
}

void BmpPieces::EncodeRows(std::size_t first, std::size_t count, std::uint8_t* out) const
{
    for (std::size_t stored = first; stored < first + count; ++stored, out += stride_) {
        // The last picture row is the first one stored.
        const TColor* row = picture_.Row(static_cast<int>(height_ - 1 - stored));
        EncodeRow(row, width_, bitsPerPixel_, stride_, out);
    }
}

std::span<const std::uint8_t> BmpPieces::Next()
{
    if (!headerDone_) {
        // The header leads the first piece.
        headerDone_ = true;
        const std::size_t rows = std::min(rowsPerPiece_, height_);
        buffer_.resize(kSavedHeaderBytes + rowsPerPiece_ * stride_);
        EncodeHeader(buffer_.data());
        EncodeRows(0, rows, buffer_.data() + kSavedHeaderBytes);
        nextRow_ = rows;
        return {buffer_.data(), kSavedHeaderBytes + rows * stride_};
    }
    const std::size_t rows = std::min(rowsPerPiece_, height_ - nextRow_);
    EncodeRows(nextRow_, rows, buffer_.data());
    nextRow_ += rows;
    return {buffer_.data(), rows * stride_};
}

std::vector<std::uint8_t> EncodeBmp(const Picture& picture, int bitsPerPixel)
{
    const BmpPieces pieces(picture, bitsPerPixel);
    std::vector<std::uint8_t> bytes(pieces.FileSize());
    pieces.EncodeHeader(bytes.data());
    pieces.EncodeRows(0, pieces.Rows(), bytes.data() + kSavedHeaderBytes);
    return bytes;
}

#include "core/image/png_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include "platform/errors.h"

// The files are written here, chunk by chunk, around one zlib stream from
// libdeflate; libpng reads them. libpng reports an error by longjmp out of
// its own frames. So every call into it that can fail is made from a small
// function that calls setjmp and holds no C++ object with a destructor; the
// callbacks below never let an exception into libpng; and what has to be
// released afterwards (the libpng structures, buffers) lives in the caller's
// frame.

namespace {

// libpng's default handlers print to stderr; a failure is reported by the
// result instead, and warnings (about chunks it skips) are of no use here.
[[noreturn]] void StopOnError(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// ---- writing
//
// How the pixels are compressed was chosen by measuring the programs' own
// pictures (docs/speed.md, "PNG files"): rows without a filter (filter type
// 0) compressed by libdeflate at level 2 give files no larger than zlib's
// default level with libpng's adaptive filters gave them (a deep zoom of the
// Mandelbrot set 2 % larger, most a tenth to a fifth smaller), in a fifth to a
// third of the time. The filters libpng tries on each row (sub, up, paeth)
// only cost time here: the pictures are areas of one colour and bands, which
// deflate's matches take as they are.
constexpr int kDeflateLevel = 2;

// The image data is cut into IDAT chunks of this size, so that no reader
// has to take one chunk as long as the whole compressed picture.
constexpr std::size_t kIdatChunk = std::size_t{1} << 20;

void PutBigEndian(std::uint8_t* out, std::uint32_t value)
{
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// Puts the chunks one after the other into a file of the right size.
class ChunkWriter {
public:
    explicit ChunkWriter(std::uint8_t* at) : at_(at) {}

    void Put(std::span<const std::uint8_t> bytes)
    {
        if (!bytes.empty())
            std::memcpy(at_, bytes.data(), bytes.size());
        at_ += bytes.size();
    }

    // One chunk: its length, type, data and the CRC of type and data.
    void Chunk(const char (&type)[5], std::span<const std::uint8_t> data)
    {
        PutBigEndian(at_, static_cast<std::uint32_t>(data.size()));
        std::uint8_t* const typeAt = at_ + 4;
        std::memcpy(typeAt, type, 4);
        at_ += 8;
        Put(data);
        PutBigEndian(at_, static_cast<std::uint32_t>(libdeflate_crc32(0, typeAt, data.size() + 4)));
        at_ += 4;
    }

private:
    std::uint8_t* at_;
};

// A chunk's bytes beside its data: length, type, CRC.
constexpr std::size_t kChunkFrame = 12;

// The image data before compression: each row a filter type byte (0, none)
// and its pixels as red, green, blue bytes. A TColor keeps red in its low
// byte.
void RawRows(const Picture& picture, std::uint8_t* out)
{
    for (int y = 0; y < picture.height; ++y) {
        const TColor* pixels = picture.Row(y);
        *out++ = 0;
        for (int x = 0; x < picture.width; ++x) {
            const TColor c = pixels[x];
            *out++ = static_cast<std::uint8_t>(c & 0xFF);
            *out++ = static_cast<std::uint8_t>((c >> 8) & 0xFF);
            *out++ = static_cast<std::uint8_t>((c >> 16) & 0xFF);
        }
    }
}

// The compressor of a thread, kept for its later files (a film's frames).
libdeflate_compressor* Compressor()
{
    struct Kept {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
        ~Kept() { libdeflate_free_compressor(compressor); }
    };
    thread_local Kept kept;
    if (kept.compressor == nullptr)
        kept.compressor = libdeflate_alloc_compressor(kDeflateLevel);
    if (kept.compressor == nullptr)
        throw std::bad_alloc();
    return kept.compressor;
}

// The whole file: the signature; the header (8-bit RGB, no interlacing); the
// sRGB chunk (perceptual intent), as planeplot's files have always had; the
// view text as an uncompressed iTXt (keyword, zero, compression flag and
// method 0, no language tag, no translated keyword); the image data; the end.
std::vector<std::uint8_t> WriteRgbPng(const Picture& picture, std::string_view viewText)
{
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3 + 1;
    const std::size_t rawSize = rowBytes * static_cast<std::size_t>(picture.height);
    const std::unique_ptr<std::uint8_t[]> raw(new std::uint8_t[rawSize]);
    RawRows(picture, raw.get());
    libdeflate_compressor* compressor = Compressor();
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, rawSize);
    const std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[bound]);
    const std::size_t streamSize = libdeflate_zlib_compress(compressor, raw.get(), rawSize, stream.get(), bound);
    if (streamSize == 0)
        throw std::bad_alloc(); // cannot happen with the bound's room

    const std::string_view keyword = kPngViewKeyword;
    const std::size_t textSize = viewText.empty() ? 0 : keyword.size() + 5 + viewText.size();
    const std::size_t idatChunks = (streamSize + kIdatChunk - 1) / kIdatChunk;
    std::vector<std::uint8_t> file(8 + (kChunkFrame + 13) + (kChunkFrame + 1) +
                                   (viewText.empty() ? 0 : kChunkFrame + textSize) + streamSize +
                                   kChunkFrame * idatChunks + kChunkFrame);
    ChunkWriter out(file.data());
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.Put(kSignature);

    // Depth 8, RGB, deflate, the filters of method 0, no interlacing.
    std::uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    PutBigEndian(header, static_cast<std::uint32_t>(picture.width));
    PutBigEndian(header + 4, static_cast<std::uint32_t>(picture.height));
    out.Chunk("IHDR", header);
    const std::uint8_t perceptual = 0;
    out.Chunk("sRGB", {&perceptual, 1});
    if (!viewText.empty()) {
        std::string text;
        text.reserve(textSize);
        text.append(keyword).append(5, '\0').append(viewText);
        out.Chunk("iTXt", {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    for (std::size_t at = 0; at < streamSize; at += kIdatChunk)
        out.Chunk("IDAT", {stream.get() + at, std::min(kIdatChunk, streamSize - at)});
    out.Chunk("IEND", {});
    return file;
}

// ---- reading

// The bytes libpng reads from; running out of them is remembered, so that a
// file cut short is told from a damaged one.
struct SpanSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
    bool ranOut;
};

void ReadFromSpan(png_structp png, png_bytep out, std::size_t wanted)
{
    auto* source = static_cast<SpanSource*>(png_get_io_ptr(png));
    if (wanted > source->size - source->position) {
        source->ranOut = true;
        png_error(png, "the file ends here");
    }
    std::memcpy(out, source->data + source->position, wanted);
    source->position += wanted;
}

class PngReadStructs {
public:
    PngReadStructs()
    {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
        if (png_ != nullptr)
            info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            png_destroy_read_struct(&png_, nullptr, nullptr);
            throw std::bad_alloc();
        }
    }
    ~PngReadStructs() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// What a file from anywhere may cost: see ReadPngViewText.
void LimitReader(png_structp png)
{
    png_set_user_limits(png, 1000000, 1000000);
    png_set_chunk_malloc_max(png, kMaxPngHeadChunk);
    png_set_chunk_cache_max(png, 1000);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(png, 0); // what libpng would skip with a warning stops it
}

// ---- text chunks
//
// libpng inflates every compressed text chunk (zTXt, compressed iTXt) it
// meets, whatever its keyword, up to the chunk limit: a file of a thousand
// such chunks of a mebibyte each kept the reader busy for many seconds
// before it got to the view. So the three text chunks come to this reader
// instead, through libpng's callback for chunks it is told to treat as
// unknown, after libpng has checked the chunk's length and CRC. Each is
// checked as libpng checks it (the keyword, the compression fields, the
// count of text chunks), but only the first chunk with the view's keyword
// is inflated, and no further than a view text can be long.

// The text chunks of one file as they are read.
struct TextChunks {
    png_infop info = nullptr;    // for whether the header chunk has been read
    std::size_t longestText = 0; // the longest text worth having whole
    int count = 0;
    std::optional<std::string> view;
    bool outOfMemory = false;
};

// libpng refuses the text chunk that makes its chunk cache full; this reader
// refuses the same one.
constexpr int kMostTextChunks = 998;
constexpr std::size_t kLongestKeyword = 79;

bool IsTextChunk(std::string_view type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

std::string_view AsText(std::span<const std::uint8_t> bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The text up to its first zero byte, as libpng's texts end there.
std::string_view UpToZero(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// What a zlib stream inflates to, no further than `most` bytes (the stream
// is not followed beyond them); nothing when it is damaged, ends before
// that without its end, or has bytes after its end (as libpng refuses them).
std::optional<std::string> Inflate(std::span<const std::uint8_t> stream, std::size_t most)
{
    std::string text(most, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::bad_alloc();
    z.next_in = const_cast<Bytef*>(stream.data()); // zlib only reads it
    z.avail_in = static_cast<uInt>(stream.size()); // at most kMaxPngHeadChunk
    z.next_out = reinterpret_cast<Bytef*>(text.data());
    z.avail_out = static_cast<uInt>(most);
    const int result = inflate(&z, Z_FINISH);
    const bool full = z.avail_out == 0 && (result == Z_OK || result == Z_BUF_ERROR);
    const bool ended = result == Z_STREAM_END && z.avail_in == 0;
    text.resize(most - z.avail_out);
    inflateEnd(&z);
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (!ended && !full)
        return std::nullopt;
    return text;
}

// One text chunk: false for one libpng would refuse. The text of the first
// with the view's keyword is kept.
bool TakeTextChunk(TextChunks& texts, std::string_view type, std::span<const std::uint8_t> data)
{
    const std::string_view keyword = UpToZero(AsText(data));
    const std::size_t afterKeyword = keyword.size() + 1;
    std::span<const std::uint8_t> plain; // the text as stored, or
    std::span<const std::uint8_t> zlib;  // its zlib stream
    if (type == "tEXt") {
        // No checks: the text is whatever follows the keyword's end.
        plain = data.subspan(std::min(afterKeyword, data.size()));
    } else if (keyword.empty() || keyword.size() > kLongestKeyword) {
        return false;
    } else if (type == "zTXt") {
        // The compression method (0, the only one), then at least one byte.
        if (afterKeyword + 2 > data.size() || data[afterKeyword] != 0)
            return false;
        zlib = data.subspan(afterKeyword + 1);
    } else {
        // The compression flag and method, the language tag and the
        // translated keyword (each up to a zero byte), then the text.
        if (afterKeyword + 4 > data.size())
            return false;
        const std::uint8_t flag = data[afterKeyword];
        if (flag != 0 && (flag != 1 || data[afterKeyword + 1] != 0))
            return false;
        std::size_t at = afterKeyword + 2;
        for (int field = 0; field < 2; ++field)
            at = at < data.size() ? at + UpToZero(AsText(data.subspan(at))).size() + 1 : at + 1;
        if (flag == 0 ? at > data.size() : at >= data.size())
            return false;
        (flag == 0 ? plain : zlib) = data.subspan(at);
    }
    if (texts.view || keyword != kPngViewKeyword)
        return true;
    if (zlib.empty()) {
        texts.view = std::string(UpToZero(AsText(plain)));
        return true;
    }
    // A text one byte longer than the longest worth having is long enough
    // to be refused for its length.
    const std::optional<std::string> inflated = Inflate(zlib, texts.longestText + 1);
    if (!inflated)
        return false;
    texts.view = std::string(UpToZero(*inflated));
    return true;
}

// libpng's callback for the chunks it treats as unknown: 1 when the chunk is
// taken, -1 to stop with an error. Other unknown chunks are dropped, as
// libpng drops them, unless critical (which libpng refuses). No exception
// may leave it.
int TakeUnknownChunk(png_structp png, png_unknown_chunkp chunk)
{
    auto& texts = *static_cast<TextChunks*>(png_get_user_chunk_ptr(png));
    const std::string_view type(reinterpret_cast<const char*>(chunk->name), 4);
    if (!IsTextChunk(type))
        return (chunk->name[0] & 0x20) == 0 ? -1 : 1;
    // A text chunk needs the header chunk before it, as libpng's own handler does.
    if (png_get_image_width(png, texts.info) == 0 || ++texts.count > kMostTextChunks)
        return -1;
    try {
        return TakeTextChunk(texts, type, std::span<const std::uint8_t>(chunk->data, chunk->size)) ? 1 : -1;
    } catch (const std::bad_alloc&) {
        texts.outOfMemory = true;
        return -1;
    }
}

void TakeTextChunksHere(png_structp png, TextChunks& texts)
{
    static const png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
    png_set_read_user_chunk_fn(png, &texts, TakeUnknownChunk);
}

// Every chunk up to the image data; false when libpng stopped with an error.
bool ReadChunksBeforeImage(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

} // namespace

std::vector<std::uint8_t> EncodePng(const Picture& picture, std::string_view viewText)
{
    if (picture.Empty())
        throw std::invalid_argument("EncodePng: a PNG file needs at least one pixel");
    if (viewText.find('\0') != std::string_view::npos)
        throw std::invalid_argument("EncodePng: a PNG text cannot hold a zero byte");
    try {
        return WriteRgbPng(picture, viewText);
    } catch (const std::bad_alloc&) {
        throw EWriteError();
    }
}

PngViewText ReadPngViewText(std::span<const std::uint8_t> file, std::size_t longestText)
{
    constexpr std::size_t kSignatureSize = 8;
    if (file.size() < kSignatureSize || png_sig_cmp(file.data(), 0, kSignatureSize) != 0)
        return {PngHead::NotPng, std::nullopt};

    PngReadStructs structs;
    SpanSource source{file.data(), file.size(), 0, false};
    png_set_read_fn(structs.png(), &source, ReadFromSpan);
    LimitReader(structs.png());
    TextChunks texts;
    texts.info = structs.info();
    texts.longestText = longestText;
    TakeTextChunksHere(structs.png(), texts);
    const bool read = ReadChunksBeforeImage(structs.png(), structs.info());
    if (texts.outOfMemory)
        throw std::bad_alloc();
    if (!read)
        return {source.ranOut ? PngHead::CutShort : PngHead::Broken, std::nullopt};
    return {PngHead::Read, std::move(texts.view)};
}

#include "core/image/png_codec.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <png.h>
#include <zlib.h>

#include "platform/errors.h"

// libpng reports an error by longjmp out of its own frames. So every call
// into it that can fail is made from a small function that calls setjmp and
// holds no C++ object with a destructor; the callbacks below never let an
// exception into libpng; and what has to be released afterwards (the libpng
// structures, buffers) lives in the caller's frame.

namespace {

// libpng's default handlers print to stderr; a failure is reported by the
// result instead, and warnings (about chunks it skips) are of no use here.
[[noreturn]] void StopOnError(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// ---- writing

// One row as red, green, blue bytes. A TColor keeps red in its low byte.
void RgbRow(const TColor* pixels, int width, png_byte* out)
{
    for (int x = 0; x < width; ++x) {
        const TColor c = pixels[x];
        *out++ = static_cast<png_byte>(c & 0xFF);
        *out++ = static_cast<png_byte>((c >> 8) & 0xFF);
        *out++ = static_cast<png_byte>((c >> 16) & 0xFF);
    }
}

// libpng's output: appends to the vector behind the io pointer.
void AppendToFile(png_structp png, png_bytep data, std::size_t size)
{
    auto* file = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        file->insert(file->end(), data, data + size);
    } catch (...) { // out of memory: nothing may unwind through libpng
        stored = false;
    }
    if (!stored)
        png_error(png, "out of memory"); // outside the handler: it leaves by longjmp
}
void FlushNothing(png_structp /*png*/) {}

// The libpng structures of one file being written, released on every path.
class PngWriteStructs {
public:
    PngWriteStructs()
    {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
        if (png_ != nullptr)
            info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            png_destroy_write_struct(&png_, nullptr);
            throw EWriteError();
        }
    }
    ~PngWriteStructs() { png_destroy_write_struct(&png_, &info_); }
    PngWriteStructs(const PngWriteStructs&) = delete;
    PngWriteStructs& operator=(const PngWriteStructs&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// The whole file through libpng's output function; false when libpng failed.
// The settings are those of libpng's simplified writer for 8-bit RGB, which
// wrote planeplot's PNG files before they could carry a view: a file without
// a view text keeps exactly the bytes it had then.
bool WriteRgbPng(png_structp png, png_infop info, const Picture& picture, const png_text* viewText, png_byte* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_benign_errors(png, 0);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (viewText != nullptr)
        png_set_text(png, info, viewText, 1); // png_write_info writes it before the image data
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        RgbRow(picture.Row(y), picture.width, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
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

    std::string textCopy(viewText); // libpng takes the text zero-terminated
    png_text chunk{};
    chunk.compression = PNG_ITXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(kPngViewKeyword);
    chunk.text = textCopy.data();

    PngWriteStructs structs;
    std::vector<std::uint8_t> file;
    std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 3);
    png_set_write_fn(structs.png(), &file, AppendToFile, FlushNothing);
    if (!WriteRgbPng(structs.png(), structs.info(), picture, viewText.empty() ? nullptr : &chunk, row.data()))
        throw EWriteError();
    return file;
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

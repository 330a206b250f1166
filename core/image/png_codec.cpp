#include "core/image/png_codec.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>

#include <png.h>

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

// Every chunk up to the image data; false when libpng stopped with an error.
bool ReadChunksBeforeImage(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

std::optional<std::string> ViewTextIn(png_structp png, png_infop info)
{
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(texts[i].key, kPngViewKeyword) == 0)
            return std::string(texts[i].text != nullptr ? texts[i].text : "");
    return std::nullopt;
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

PngViewText ReadPngViewText(std::span<const std::uint8_t> file)
{
    constexpr std::size_t kSignatureSize = 8;
    if (file.size() < kSignatureSize || png_sig_cmp(file.data(), 0, kSignatureSize) != 0)
        return {PngHead::NotPng, std::nullopt};

    PngReadStructs structs;
    SpanSource source{file.data(), file.size(), 0, false};
    png_set_read_fn(structs.png(), &source, ReadFromSpan);
    LimitReader(structs.png());
    if (!ReadChunksBeforeImage(structs.png(), structs.info()))
        return {source.ranOut ? PngHead::CutShort : PngHead::Broken, std::nullopt};
    return {PngHead::Read, ViewTextIn(structs.png(), structs.info())};
}

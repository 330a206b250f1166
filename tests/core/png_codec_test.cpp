// PNG files as other decoders see them: Pillow and libpng read PNG with
// decoders of their own (the codec writes the files itself, with
// libdeflate), so a picture that comes back pixel for pixel proves the
// channel order, the row order, the sizes and the stream.
// Then the view text chunk: where it goes, that it changes nothing else, and
// what the reader makes of files taken apart chunk by chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include "core/image/png_codec.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class PngCodec : public test_support::TempFolderTest {
protected:
    PngCodec() : TempFolderTest("png") {}
};

TEST_F(PngCodec, PillowReadsBackEveryPixel)
{
    if (!test_support::HasPillow())
        GTEST_SKIP() << "Pillow is missing (Debian package python3-pil)";
    // One pixel, odd sizes in both directions, wide and tall strips, and the
    // pictures the programs make.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {37, 11}, {3, 200}, {1000, 2}, {480, 480}, {380, 380}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const Picture picture = test_support::VariedPicture(size.width, size.height);
        const Bytes png = EncodePng(picture);
        const std::string file = (folder_ / "picture.png").string();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    static_cast<std::streamsize>(png.size()));
        const Bytes seen = test_support::ReadWithPillow(file, "PNG");
        ASSERT_FALSE(seen.empty()) << "Pillow could not read the file";
        EXPECT_TRUE(seen == test_support::PillowView(picture)) << "pixels differ";
    }
}

TEST(PngCodecErrors, AnEmptyPictureIsRefused)
{
    EXPECT_THROW(EncodePng(Picture{}), std::invalid_argument);
    EXPECT_THROW(EncodePng(Picture{0, 5, {}}), std::invalid_argument);
    EXPECT_THROW(EncodePng(Picture{0, 5, {}}, "view"), std::invalid_argument);
}

TEST(PngCodecErrors, AViewTextWithAZeroByteIsRefused)
{
    const Picture picture = test_support::VariedPicture(4, 3);
    EXPECT_THROW(EncodePng(picture, std::string_view("view\0text", 9)), std::invalid_argument);
}

// ---- Chunks, taken apart and put together ----------------------------------------

struct Chunk {
    std::string type;
    Bytes data;
};

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t Crc32(const Bytes& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void AppendBigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t BigEndianAt(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8
           | bytes[at + 3];
}

// The chunks of a well-formed file, in order (the test's own files only).
std::vector<Chunk> ChunksOf(const Bytes& file)
{
    std::vector<Chunk> chunks;
    for (std::size_t at = kSignature.size(); at + 12 <= file.size();) {
        const std::uint32_t length = BigEndianAt(file, at);
        chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                          Bytes(file.begin() + at + 8, file.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

Bytes ChunkBytes(const Chunk& chunk)
{
    Bytes typed(chunk.type.begin(), chunk.type.end());
    typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
    Bytes out;
    out.reserve(typed.size() + 8);
    AppendBigEndian(out, static_cast<std::uint32_t>(chunk.data.size()));
    out.insert(out.end(), typed.begin(), typed.end());
    AppendBigEndian(out, Crc32(typed));
    return out;
}

Bytes FileOf(const std::vector<Chunk>& chunks)
{
    Bytes file = kSignature;
    for (const Chunk& chunk : chunks) {
        const Bytes bytes = ChunkBytes(chunk);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

std::vector<std::string> TypesOf(const std::vector<Chunk>& chunks)
{
    std::vector<std::string> types;
    for (const Chunk& chunk : chunks)
        types.push_back(chunk.type);
    return types;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// tEXt data: keyword, zero byte, text.
Chunk TextChunk(const std::string& keyword, const std::string& text)
{
    return {"tEXt", Text(keyword + std::string(1, '\0') + text)};
}

// A zlib stream of the text.
Bytes Deflated(const std::string& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    Bytes stream(size);
    if (compress2(stream.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    stream.resize(size);
    return stream;
}

// zTXt data: keyword, zero byte, compression method, the zlib stream.
Chunk ZtxtChunk(const std::string& keyword, const Bytes& stream, std::uint8_t method = 0)
{
    Bytes data = Text(keyword + std::string(1, '\0'));
    data.push_back(method);
    data.insert(data.end(), stream.begin(), stream.end());
    return {"zTXt", data};
}

// iTXt data: keyword, zero byte, compression flag and method, language tag,
// zero byte, translated keyword, zero byte, then the text or its stream.
Chunk ItxtChunk(const std::string& keyword, std::uint8_t flag, std::uint8_t method, const Bytes& text,
                const std::string& language = "", const std::string& translated = "")
{
    Bytes data = Text(keyword + std::string(1, '\0'));
    data.insert(data.end(), {flag, method});
    const Bytes names = Text(language + std::string(1, '\0') + translated + std::string(1, '\0'));
    data.insert(data.end(), names.begin(), names.end());
    data.insert(data.end(), text.begin(), text.end());
    return {"iTXt", data};
}

// Where the first chunk of a type starts in a file (its length field).
std::size_t ChunkStart(const Bytes& file, const std::string& type)
{
    for (std::size_t at = kSignature.size(); at + 8 <= file.size(); at += 12 + BigEndianAt(file, at))
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == type)
            return at;
    return file.size();
}

// The picture as libpng's reader decodes it, red in the low byte as in a TColor.
Picture DecodeWithLibpng(const Bytes& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        picture.pixels.push_back(TColor{rgb[i]} | TColor{rgb[i + 1]} << 8 | TColor{rgb[i + 2]} << 16);
    return picture;
}

// A record-like text: several lines, a quoted value with a comma, UTF-8.
const std::string kSampleView = "planeplot-view 1\nprogram euler_plot_b\nview 0x1.2p-3 -0x1.8p-1 0x1p-40 # 0.14\n"
                                "step-text \"1,80 \xC3\xA4\"\nsize 480\n";

// ---- The view text chunk ----------------------------------------------------------

TEST(PngViewChunk, TheTextComesBackAsWritten)
{
    const Picture picture = test_support::VariedPicture(37, 11);
    const std::string texts[] = {"x", kSampleView, "line\r\nend without newline", std::string(64 * 1024, 'v'),
                                 std::string(kMaxPngHeadChunk - 100, 'w')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        const PngViewText read = ReadPngViewText(EncodePng(picture, text));
        EXPECT_EQ(read.head, PngHead::Read);
        EXPECT_EQ(read.text, text);
    }
}

TEST(PngViewChunk, IsAnUncompressedITXtBeforeTheImageData)
{
    const std::vector<Chunk> chunks = ChunksOf(EncodePng(test_support::VariedPicture(5, 5), kSampleView));
    const std::vector<std::string> expected = {"IHDR", "sRGB", "iTXt", "IDAT", "IEND"};
    EXPECT_EQ(TypesOf(chunks), expected);
    // keyword, zero, compression flag 0, method 0, no language, zero, no
    // translated keyword, zero, then the text as it is.
    const Bytes itxt = Text(std::string(kPngViewKeyword) + std::string(5, '\0') + kSampleView);
    EXPECT_EQ(chunks[2].data, itxt);
}

TEST(PngViewChunk, ChangesNothingElseInTheFile)
{
    // With the chunk taken out, a file is the one written without a view:
    // the same header, the same compressed pixels.
    for (const auto& [width, height] : {std::pair{1, 1}, {37, 11}, {380, 380}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const Picture picture = test_support::VariedPicture(width, height);
        const Bytes plain = EncodePng(picture);
        const Bytes withView = EncodePng(picture, kSampleView);
        std::vector<Chunk> chunks = ChunksOf(withView);
        std::erase_if(chunks, [](const Chunk& chunk) { return chunk.type == "iTXt"; });
        EXPECT_TRUE(FileOf(chunks) == plain);
        const Picture decoded = DecodeWithLibpng(withView);
        EXPECT_TRUE(decoded.width == width && decoded.height == height && decoded.pixels == picture.pixels)
            << test_support::FirstDifference(decoded, picture);
    }
}

// A picture whose compressed pixels fill more than one IDAT chunk (pixels
// of noise hardly compress): the stream goes on across the chunks, each of
// them at most a mebibyte, and both decoders read every pixel back.
TEST_F(PngCodec, ImageDataOverSeveralChunksIsOneStream)
{
    Picture picture{700, 700, {}};
    std::uint32_t state = 12345;
    for (int i = 0; i < 700 * 700; ++i) {
        state = state * 1664525u + 1013904223u;
        picture.pixels.push_back(state >> 8);
    }
    const Bytes png = EncodePng(picture, kSampleView);
    const std::vector<Chunk> chunks = ChunksOf(png);
    const std::vector<std::string> expected = {"IHDR", "sRGB", "iTXt", "IDAT", "IDAT", "IEND"};
    EXPECT_EQ(TypesOf(chunks), expected);
    EXPECT_EQ(chunks[3].data.size(), std::size_t{1} << 20);
    EXPECT_EQ(ReadPngViewText(png).text, kSampleView);
    const Picture decoded = DecodeWithLibpng(png);
    EXPECT_TRUE(decoded.width == 700 && decoded.height == 700 && decoded.pixels == picture.pixels)
        << test_support::FirstDifference(decoded, picture);
    if (!test_support::HasPillow())
        GTEST_SKIP() << "Pillow is missing (Debian package python3-pil)";
    test_support::WriteFileBytes(folder_ / "noise.png", png);
    EXPECT_TRUE(test_support::ReadWithPillow((folder_ / "noise.png").string(), "PNG") == test_support::PillowView(picture))
        << "Pillow reads other pixels";
}

TEST(PngViewChunk, WhichTextsCount)
{
    const std::vector<Chunk> plain = ChunksOf(EncodePng(test_support::VariedPicture(3, 2)));
    const auto with = [&plain](std::size_t at, const Chunk& chunk) {
        std::vector<Chunk> chunks = plain;
        chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at), chunk);
        return ReadPngViewText(FileOf(chunks));
    };
    const std::size_t beforeImage = 2; // after IHDR, sRGB
    const std::size_t afterImage = plain.size() - 1;

    EXPECT_EQ(ReadPngViewText(FileOf(plain)).head, PngHead::Read);
    EXPECT_EQ(ReadPngViewText(FileOf(plain)).text, std::nullopt);
    EXPECT_EQ(with(beforeImage, TextChunk("Software", "planeplot-view 1")).text, std::nullopt);
    EXPECT_EQ(with(beforeImage, TextChunk("planeplot-view", "as tEXt")).text, "as tEXt");
    EXPECT_EQ(with(beforeImage, TextChunk("planeplot-view", "")).text, "");
    // After the image data: not looked for (reading stops there).
    EXPECT_EQ(with(afterImage, TextChunk("planeplot-view", "too late")).text, std::nullopt);
    // Of two, the first.
    std::vector<Chunk> two = plain;
    two.insert(two.begin() + beforeImage, {TextChunk("planeplot-view", "first"), TextChunk("planeplot-view", "second")});
    EXPECT_EQ(ReadPngViewText(FileOf(two)).text, "first");
}

// The text chunks as libpng checks them (this reader takes them over from
// libpng, to inflate only the view's text): the compressed forms, and what
// makes a file damaged. A compressed text of another keyword, or a later
// one of the view's, is not inflated, so its stream is not looked at.
TEST(PngViewChunk, TextChunksAreCheckedAsLibpngChecksThem)
{
    const std::vector<Chunk> plain = ChunksOf(EncodePng(test_support::VariedPicture(3, 2)));
    const std::string view = "planeplot-view 1\nsize 3\n";
    const Bytes stream = Deflated(view);
    Bytes damaged = stream;
    damaged[damaged.size() - 1] ^= 0x55; // the stream's checksum
    const Bytes cut(stream.begin(), stream.end() - 3);
    Bytes withTail = stream;
    withTail.push_back(0);
    const std::string keyword = kPngViewKeyword;
    const struct {
        const char* what;
        std::vector<Chunk> texts;
        PngHead head;
        std::optional<std::string> text;
    } cases[] = {
        {"zTXt", {ZtxtChunk(keyword, stream)}, PngHead::Read, view},
        {"compressed iTXt", {ItxtChunk(keyword, 1, 0, stream, "de", "Ansicht")}, PngHead::Read, view},
        {"uncompressed iTXt, any method", {ItxtChunk(keyword, 0, 7, Text(view), "de", "Ansicht")}, PngHead::Read, view},
        {"uncompressed iTXt, nothing after the names", {ItxtChunk(keyword, 0, 0, {})}, PngHead::Read, ""},
        {"a text up to its zero byte", {ZtxtChunk(keyword, Deflated(std::string("ab\0cd", 5)))}, PngHead::Read, "ab"},
        {"a keyword of 79 characters", {ZtxtChunk(std::string(79, 'k'), stream)}, PngHead::Read, std::nullopt},
        {"tEXt without a keyword", {TextChunk("", "text")}, PngHead::Read, std::nullopt},
        {"the view's stream damaged", {ZtxtChunk(keyword, damaged)}, PngHead::Broken, std::nullopt},
        {"the view's stream cut short", {ItxtChunk(keyword, 1, 0, cut)}, PngHead::Broken, std::nullopt},
        {"bytes after the view's stream", {ZtxtChunk(keyword, withTail)}, PngHead::Broken, std::nullopt},
        {"a compression method other than 0", {ZtxtChunk(keyword, stream, 1)}, PngHead::Broken, std::nullopt},
        {"zTXt without a stream", {ZtxtChunk(keyword, {})}, PngHead::Broken, std::nullopt},
        {"compressed iTXt without a stream", {ItxtChunk(keyword, 1, 0, {})}, PngHead::Broken, std::nullopt},
        {"an iTXt compression flag of 2", {ItxtChunk(keyword, 2, 0, stream)}, PngHead::Broken, std::nullopt},
        {"a compressed iTXt of method 1", {ItxtChunk(keyword, 1, 1, stream)}, PngHead::Broken, std::nullopt},
        {"iTXt cut inside its language tag", {{"iTXt", Text(keyword + std::string(3, '\0') + "de")}},
         PngHead::Broken, std::nullopt},
        {"zTXt without a keyword", {ZtxtChunk("", stream)}, PngHead::Broken, std::nullopt},
        {"iTXt with a keyword of 80 characters", {ItxtChunk(std::string(80, 'k'), 0, 0, Text(view))},
         PngHead::Broken, std::nullopt},
        {"another keyword's stream damaged", {ZtxtChunk("Comment", damaged), ItxtChunk("Comment", 1, 0, cut)},
         PngHead::Read, std::nullopt},
        {"a later view's stream damaged", {ZtxtChunk(keyword, stream), ZtxtChunk(keyword, damaged)}, PngHead::Read,
         view},
        {"a plain text before a compressed one", {TextChunk(keyword, "first"), ZtxtChunk(keyword, stream)},
         PngHead::Read, "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Chunk> chunks = plain;
        chunks.insert(chunks.begin() + 1, c.texts.begin(), c.texts.end());
        const PngViewText read = ReadPngViewText(FileOf(chunks));
        EXPECT_EQ(read.head, c.head);
        EXPECT_EQ(read.text, c.text);
    }
    // A text chunk needs the header chunk before it.
    std::vector<Chunk> first = plain;
    first.insert(first.begin(), ZtxtChunk(keyword, stream));
    EXPECT_EQ(ReadPngViewText(FileOf(first)).head, PngHead::Broken);
}

// What a file of many compressed texts costs: nothing but its bytes. Before
// the view, 995 compressed texts of other keywords, each inflating to 2 MiB
// (beyond the chunk limit, so a reader that inflated them would refuse the
// file) or damaged at its end; the view's own text inflates only as far as
// the longest text asked for, and one byte more.
TEST(PngViewReader, OnlyTheViewsCompressedTextIsInflated)
{
    const std::vector<Chunk> plain = ChunksOf(EncodePng(test_support::VariedPicture(3, 2)));
    const Bytes large = Deflated(std::string(2 << 20, 'a'));
    Bytes damaged = large;
    damaged[damaged.size() - 1] ^= 0x55;
    std::vector<Chunk> chunks = plain;
    std::vector<Chunk> texts;
    for (int i = 0; i < 995; ++i)
        texts.push_back(i % 2 == 0 ? ZtxtChunk("Comment", large) : ItxtChunk("Comment", 1, 0, damaged));
    texts.push_back(ItxtChunk(kPngViewKeyword, 1, 0, Deflated("planeplot-view 1\n" + std::string(8 << 20, 'v'))));
    chunks.insert(chunks.begin() + 1, texts.begin(), texts.end());
    const Bytes file = FileOf(chunks);
    ASSERT_LT(file.size(), std::size_t{8} << 20); // within what a load reads
    for (const std::size_t longest : {std::size_t{65536}, kMaxPngHeadChunk}) {
        const PngViewText read = ReadPngViewText(file, longest);
        EXPECT_EQ(read.head, PngHead::Read);
        ASSERT_TRUE(read.text.has_value());
        EXPECT_EQ(read.text->size(), longest + 1);
        EXPECT_EQ(read.text->substr(0, 18), "planeplot-view 1\nv");
    }
}

// ---- Hostile files -----------------------------------------------------------------

TEST(PngViewReader, DamagedFilesGiveTheirKind)
{
    const Bytes good = EncodePng(test_support::VariedPicture(6, 4), kSampleView);
    const std::size_t itxt = ChunkStart(good, "iTXt");
    const std::size_t idat = ChunkStart(good, "IDAT");
    const auto changed = [&good](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        return file;
    };
    const auto cut = [&good](std::size_t length) { return Bytes(good.begin(), good.begin() + length); };
    const std::vector<Chunk> plain = ChunksOf(EncodePng(test_support::VariedPicture(6, 4)));
    const auto withChunk = [&plain](const Chunk& chunk) {
        std::vector<Chunk> chunks = plain;
        chunks.insert(chunks.begin() + 1, chunk);
        return FileOf(chunks);
    };
    std::vector<Chunk> ihdrZeroWidth = plain;
    ihdrZeroWidth[0].data[0] = ihdrZeroWidth[0].data[1] = ihdrZeroWidth[0].data[2] = ihdrZeroWidth[0].data[3] = 0;
    std::vector<Chunk> endBeforeImage = plain;
    endBeforeImage.insert(endBeforeImage.begin() + 1, Chunk{"IEND", {}});
    std::vector<Chunk> manyTexts = plain;
    manyTexts.insert(manyTexts.begin() + 1, 1000, TextChunk("Comment", "x"));

    const struct {
        const char* what;
        Bytes file;
        PngHead head;
    } cases[] = {
        {"empty", {}, PngHead::NotPng},
        {"seven bytes of the signature", cut(7), PngHead::NotPng},
        {"a BMP file", Text("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0"), PngHead::NotPng},
        {"the signature alone", cut(8), PngHead::CutShort},
        {"cut inside the header chunk", cut(20), PngHead::CutShort},
        {"cut inside the view chunk", cut(itxt + 30), PngHead::CutShort},
        {"cut before the image data", cut(idat), PngHead::CutShort},
        {"cut after the image data's chunk header", cut(idat + 8), PngHead::Read},
        {"the view chunk's CRC wrong", changed(itxt + 8 + 40, {'#'}), PngHead::Broken},
        {"the header's CRC wrong", changed(8 + 8, {0, 0, 0, 7}), PngHead::Broken},
        {"a chunk length of 2^32 - 1", changed(itxt, {0xFF, 0xFF, 0xFF, 0xFF}), PngHead::Broken},
        {"a chunk length of 2^31 - 1", changed(itxt, {0x7F, 0xFF, 0xFF, 0xFF}), PngHead::Broken},
        {"a chunk length just over the limit", changed(itxt, {0x00, 0x10, 0x00, 0x01}), PngHead::Broken},
        {"a chunk length past the file's end", changed(itxt, {0x00, 0x01, 0x00, 0x00}), PngHead::CutShort},
        {"the image data's length 2^31 - 1", changed(idat, {0x7F, 0xFF, 0xFF, 0xFF}), PngHead::Broken},
        {"a chunk type that is no name", changed(itxt + 4, {'i', 'T', '@', 't'}), PngHead::Broken},
        {"an unknown critical chunk", withChunk({"QUUX", Text("x")}), PngHead::Broken},
        {"an unknown ancillary chunk", withChunk({"quUx", Text("x")}), PngHead::Read},
        {"a header with width 0", FileOf(ihdrZeroWidth), PngHead::Broken},
        {"the end chunk before the image data", FileOf(endBeforeImage), PngHead::Broken},
        {"a view text without a keyword end", withChunk({"tEXt", Text("planeplot-view")}), PngHead::Read},
        {"a second header chunk", withChunk(plain[0]), PngHead::Broken},
        {"a thousand text chunks", FileOf(manyTexts), PngHead::Broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PngViewText read = ReadPngViewText(c.file);
        EXPECT_EQ(read.head, c.head);
        if (c.head != PngHead::Read) {
            EXPECT_EQ(read.text, std::nullopt);
        }
    }
}

TEST(PngViewReader, EveryCutAndEveryChangedByteBeforeTheImageIsNoticed)
{
    const Bytes good = EncodePng(test_support::VariedPicture(6, 4), "planeplot-view 1\nsize 6\n");
    const std::size_t idat = ChunkStart(good, "IDAT");
    // Every length up to the image data's chunk header is cut short (shorter
    // than the signature: no PNG at all); from there on the view is read.
    for (std::size_t length = 0; length <= good.size(); ++length) {
        const PngViewText read = ReadPngViewText(std::span(good.data(), length));
        const PngHead expected =
            length < 8 ? PngHead::NotPng : (length < idat + 8 ? PngHead::CutShort : PngHead::Read);
        ASSERT_EQ(read.head, expected) << "length " << length;
    }
    // Any byte changed before the image data's length field: the file is not
    // read for a view (the CRCs cover every chunk, the signature is checked).
    for (std::size_t at = 0; at < idat; ++at) {
        for (const std::uint8_t flip : {0x01, 0x80}) {
            Bytes file = good;
            file[at] ^= flip;
            const PngViewText read = ReadPngViewText(file);
            ASSERT_NE(read.head, PngHead::Read) << "byte " << at << " ^ " << int{flip};
        }
    }
}

} // namespace

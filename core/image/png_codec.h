// PNG files for saved pictures (written with libdeflate, read with libpng),
// and the text chunk that can carry a view of planeplot's inside such a
// file. The codec knows nothing of
// what the text says (core/view/view_record.h reads it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture.h"

// The keyword of the text chunk that carries the view.
inline constexpr char kPngViewKeyword[] = "planeplot-view";

// The complete PNG file for a picture: 8-bit RGB, no alpha, no interlacing,
// rows from the top, unfiltered, in one zlib stream made by libdeflate (cut
// into IDAT chunks of at most a mebibyte); every colour value comes back
// exactly. A non-empty `viewText` is stored in an uncompressed iTXt chunk
// with the keyword kPngViewKeyword, before the image data, so that a reader
// finds it without decoding a pixel; the chunk changes nothing else in the
// file (without it the bytes are those of the record-less file). Throws
// std::invalid_argument for an empty picture (PNG has no 0 x 0 image) or a
// text holding a zero byte (a PNG text ends at one), and EWriteError
// ("Stream-Write-Fehler") when memory runs out.
std::vector<std::uint8_t> EncodePng(const Picture& picture, std::string_view viewText = {});

// How far the chunks before a PNG file's image data could be read.
enum class PngHead : std::uint8_t {
    NotPng,   // no PNG signature (also fewer than 8 bytes, an empty file)
    Broken,   // a chunk before the image data is damaged or refused (below)
    CutShort, // the bytes end before the image data starts
    Read,     // every chunk up to the image data was read
};

struct PngViewText {
    PngHead head = PngHead::NotPng;
    // With PngHead::Read: the text of the first text chunk (iTXt, tEXt or
    // zTXt) with the keyword kPngViewKeyword, up to a zero byte in it; no
    // value when there is none. Always empty otherwise. A compressed text
    // longer than the reader's longestText comes cut to longestText + 1
    // bytes, still too long for whoever set that limit.
    std::optional<std::string> text;
};

// The largest chunk ReadPngViewText accepts before the image data, in bytes.
inline constexpr std::size_t kMaxPngHeadChunk = 1024 * 1024;

// Reads the chunks of a PNG file up to its image data and returns the view
// text they hold; no pixel is decoded and no byte past `file` is read. Meant
// for any file a user names, so libpng is held to limits and is strict: the
// file is PngHead::Broken for a chunk longer than kMaxPngHeadChunk (the image
// data's chunk may be as long as the raw pixels), a wrong CRC (in any chunk:
// a damaged file is not read for a view), an invalid, repeated or misplaced
// chunk, a side above a million pixels, about a thousand text chunks, a text
// chunk whose keyword or compression fields are invalid, a damaged
// compressed view text, and anything else libpng would otherwise skip with a
// warning. Of the compressed texts only the view's is inflated, no further
// than longestText + 1 bytes: the texts of other keywords (and later ones
// with the view's) are never inflated, so a file of a thousand compressed
// texts costs no more than their bytes. A text chunk after the image data is
// not looked at. Never throws for the file's content; std::bad_alloc when
// memory runs out.
PngViewText ReadPngViewText(std::span<const std::uint8_t> file, std::size_t longestText = kMaxPngHeadChunk);

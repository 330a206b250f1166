// The BMP codec: the reader for palette strips and the writer for saved
// pictures, on bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/picture.h"

// Decodes a whole BMP file. An empty file is an empty picture (0 x 0).
// Throws EInvalidGraphic ("Bitmap ist ungültig") or EReadError
// ("Stream-Read-Fehler") for files the reader refuses.
//
// Accepted: the 12-byte core header and info headers of 40 bytes or more;
// 1, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, bit-field (16/32 bits)
// and run-length (RLE8, RLE4) data; rows bottom-up or top-down. Pixels the
// file does not supply (data cut short, runs that skip pixels) are black, as
// are pixels whose colour index lies beyond the colour table.
Picture DecodeBmp(std::span<const std::uint8_t> file);

// The largest picture the reader decodes, in pixels (see bmp_codec.cpp).
inline constexpr std::int64_t kMaxDecodedPixels = std::int64_t{1} << 24;

// How many bytes of a BMP file its headers need to tell how much of the file
// the reader uses (BmpBytesUsed): the file header and the fields of the
// bitmap header up to its colours-used field.
inline constexpr std::size_t kBmpLayoutBytes = 54;

// How far into a BMP file DecodeBmp reads, from what its headers say: the
// headers, colour masks and colour table as declared, and the pixel data
// from where it begins, as much as the image-size field declares, for
// uncompressed and bit-field rows no more than the rows take. DecodeBmp
// gives the same picture, or the same error, for the first that many bytes
// as for the whole file (or for any longer start), so a file never needs to
// be read further, however long it is. `start` is the file's first
// kBmpLayoutBytes bytes, or all of it when it is shorter.
std::uint64_t BmpBytesUsed(std::span<const std::uint8_t> start);

// Bits per pixel of saved pictures.
inline constexpr int kSavedBitsPerPixel = 24;

// The complete BMP file for a picture: 40-byte info header, uncompressed,
// rows bottom-up, at 24 or 32 bits per pixel (std::invalid_argument for any
// other depth).
std::vector<std::uint8_t> EncodeBmp(const Picture& picture, int bitsPerPixel = kSavedBitsPerPixel);

// The same file in pieces of a few hundred kilobytes, for writing it out
// without ever holding all of it: Next() returns the next piece (valid until
// the next call, the header first), an empty piece after the last one. The
// picture must stay unchanged while its pieces are taken.
class BmpPieces {
public:
    // std::invalid_argument for a depth other than 24 or 32.
    explicit BmpPieces(const Picture& picture, int bitsPerPixel = kSavedBitsPerPixel);
    std::size_t FileSize() const;
    std::span<const std::uint8_t> Next();

private:
    friend std::vector<std::uint8_t> EncodeBmp(const Picture& picture, int bitsPerPixel);
    std::size_t Rows() const { return height_; }
    void EncodeHeader(std::uint8_t* out) const;
    // Stored rows first .. first + count - 1 (stored row 0 is the bottom row).
    void EncodeRows(std::size_t first, std::size_t count, std::uint8_t* out) const;

    const Picture& picture_;
    int bitsPerPixel_;
    std::size_t width_;
    std::size_t height_;
    std::size_t stride_ = 0;
    std::size_t rowsPerPiece_ = 0;
    bool headerDone_ = false;
    std::size_t nextRow_ = 0;
    std::vector<std::uint8_t> buffer_;
};

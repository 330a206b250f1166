// BMP files: the reader for palette strips and the writer for saved pictures.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/picture.h"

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

// Reads and decodes a file; EFOpenError when it cannot be opened (missing,
// a folder, not readable, not a regular file), EReadError when reading fails.
Picture LoadBmpFile(const std::string& fileName);

// The largest picture the reader decodes, in pixels (see bmp.cpp).
inline constexpr std::int64_t kMaxDecodedPixels = std::int64_t{1} << 24;

// Bits per pixel of saved pictures.
inline constexpr int kSavedBitsPerPixel = 24;

// The complete BMP file for a picture: 40-byte info header, uncompressed,
// rows bottom-up, at 24 or 32 bits per pixel (std::invalid_argument for any
// other depth).
std::vector<std::uint8_t> EncodeBmp(const Picture& picture, int bitsPerPixel = kSavedBitsPerPixel);

// Writes bytes as a file under exactly this name, replacing a file of that
// name. The data goes to a temporary file in the same folder first, which
// takes the name only once it is completely written and flushed, so an
// earlier file survives any failure unchanged.
// EFCreateError when the file cannot be created (folder missing, existing
// file read-only, name not valid or a folder); nothing is created or changed
// then. EWriteError when writing fails part-way; the temporary file is removed.
void WriteFileReplacing(std::span<const std::uint8_t> bytes, const std::string& fileName);

// Writes a picture as a BMP file under exactly this name (whatever its
// extension), replacing a file of that name. EFCreateError when the file
// cannot be created, EWriteError when writing fails.
void SaveBmpFile(const Picture& picture, const std::string& fileName);

// Saves the picture of an image control; writes nothing when it has none yet.
void SaveRaster(const PictureRaster& raster, const std::string& fileName);

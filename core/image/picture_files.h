// Pictures as BMP files on disk: loading a palette strip, saving a picture.
#pragma once

#include <cstddef>
#include <string>

#include "core/image/bmp_codec.h"
#include "platform/picture.h"

// How much of a BMP file LoadBmpFile reads at most: the pixel data of the
// largest picture the reader decodes at 32 bits per pixel (64 MiB) and a
// mebibyte for its headers, colour table and a gap before the data.
inline constexpr std::size_t kMaxBmpFileRead = 4 * kMaxDecodedPixels + (std::size_t{1} << 20);

// Reads and decodes a BMP file: the errors of ReadFileStart and DecodeBmp.
// Only as much of the file is read as its headers say the reader uses
// (BmpBytesUsed), and never more than kMaxBmpFileRead bytes; the picture is
// the one DecodeBmp makes of the whole file (of a file that needs more than
// kMaxBmpFileRead bytes, what the first that many give, as of a file cut
// short there), however long the file is.
Picture LoadBmpFile(const std::string& fileName);

// Writes a picture as a BMP file under exactly this name (whatever its
// extension), replacing a file of that name atomically. EFCreateError when the
// file cannot be created, EWriteError when writing fails.
void SaveBmpFile(const Picture& picture, const std::string& fileName);

// Saves the picture of an image control; writes nothing when it has none yet.
void SaveRaster(const PictureRaster& raster, const std::string& fileName);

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
Picture DecodeBmp(std::span<const std::uint8_t> file);

// Reads and decodes a file; EFOpenError when it cannot be opened.
Picture LoadBmpFile(const std::string& fileName);

// Bits per pixel of saved pictures.
inline constexpr int kSavedBitsPerPixel = 24;

// The complete BMP file for a picture: 40-byte info header, uncompressed,
// rows bottom-up.
std::vector<std::uint8_t> EncodeBmp(const Picture& picture, int bitsPerPixel = kSavedBitsPerPixel);

// Writes a picture as a BMP file under exactly this name (whatever its
// extension), replacing a file of that name. EFCreateError when the file
// cannot be created, EWriteError when writing fails.
void SaveBmpFile(const Picture& picture, const std::string& fileName);

// Saves the picture of an image control; writes nothing when it has none yet.
void SaveRaster(const PictureRaster& raster, const std::string& fileName);

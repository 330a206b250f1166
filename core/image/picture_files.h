// Pictures as BMP files on disk: loading a palette strip, saving a picture.
#pragma once

#include <string>

#include "platform/picture.h"

// Reads and decodes a BMP file: the errors of ReadWholeFile and DecodeBmp.
Picture LoadBmpFile(const std::string& fileName);

// Writes a picture as a BMP file under exactly this name (whatever its
// extension), replacing a file of that name atomically. EFCreateError when the
// file cannot be created, EWriteError when writing fails.
void SaveBmpFile(const Picture& picture, const std::string& fileName);

// Saves the picture of an image control; writes nothing when it has none yet.
void SaveRaster(const PictureRaster& raster, const std::string& fileName);

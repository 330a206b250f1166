// PNG files for saved pictures, through libpng.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/picture.h"

// The complete PNG file for a picture: 8-bit RGB, no alpha, no interlacing,
// rows from the top; every colour value comes back exactly. Throws
// std::invalid_argument for an empty picture (PNG has no 0 x 0 image) and
// EWriteError ("Stream-Write-Fehler") when libpng fails (out of memory).
std::vector<std::uint8_t> EncodePng(const Picture& picture);

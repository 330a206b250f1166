// The palette strip built into the plot window of the four plotters.
#pragma once

#include <cstdint>
#include <span>

#include "platform/picture.h"

// The 7734 bytes of the BMP file (256 x 10, 24 bits, bottom-up).
std::span<const std::uint8_t> BuiltinStripBmp();

// The decoded strip, 256 x 10 pixels.
const Picture& BuiltinStrip();

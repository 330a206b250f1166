// How an escape-time count paints a pixel of the explorer's pictures.
#pragma once

#include <algorithm>

#include "escape/escape.h"
#include "platform/picture.h"

// The colour a count paints with a strip: the strip's colour at column
// min(n, 255), row 0 (no colour paints black).
inline TColor CountColour(const Picture& strip, int count)
{
    return PaintedColour(StripLookup(strip, std::min(count, kMaxEscapeCount), 0));
}

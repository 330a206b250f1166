// Bitwise sameness of the numbers of a view: -0 and 0 differ, as they do in
// a view (a click zooms about a different point), and NaNs with the same bits
// are the same. What decides whether a window shows something new, and
// whether two records are one.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/view/pane_view.h"
#include "core/view/plot_view.h"

inline bool SameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The ten bytes of the 80-bit format; the padding after them is undefined.
inline bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

inline bool SameBits(const TPlotView& a, const TPlotView& b)
{
    return SameBits(a.CenterRe, b.CenterRe) && SameBits(a.CenterIm, b.CenterIm) && SameBits(a.HalfWidth, b.HalfWidth);
}

inline bool SameBits(const TPaneView& a, const TPaneView& b)
{
    return SameBits(a.CenterRe, b.CenterRe) && SameBits(a.CenterIm, b.CenterIm) && SameBits(a.HalfWidth, b.HalfWidth);
}

// The vector lanes' working range and how an extended value enters them:
// what every lane kernel (escape-time and plotters), the row code that feeds
// them and the operand checker share, in plain C++ (no vector intrinsics),
// so that code built for any processor can decide what goes into lanes.
//
// A lane holds an extended value as two doubles, h + l (core/lanes/ext80_avx512.h).
// Both parts must stay normal doubles with room for the products of two
// values and their error terms, so every value a lane takes is 0 or of
// magnitude within [kLaneRangeLow, kLaneRangeHigh]; products then lie within
// [2^-800, 2^800]. Values outside the range, and with them everything that
// could overflow, underflow or become invalid, stay on x87, so that the x87
// fault flags tell the same story as the reference.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr int kLaneRangeExponent = 400;
inline constexpr double kLaneRangeLow = 0x1p-400;
inline constexpr double kLaneRangeHigh = 0x1p400;
static_assert(kLaneRangeLow == 1 / kLaneRangeHigh);

// A double the lanes take: 0 or a magnitude within [kLaneRangeLow,
// kLaneRangeHigh] (a step factor, a stored plotter value).
inline bool InLaneRange(double v)
{
    const double magnitude = v < 0 ? -v : v;
    return magnitude == 0 || (magnitude >= kLaneRangeLow && magnitude <= kLaneRangeHigh);
}

inline constexpr unsigned kExtendedExponentBias = 16383;

// The biased exponent field of an extended value in memory (0 for zeros and
// subnormals, 32767 for infinities and NaNs), read without loading it into
// an x87 register (which raises no flag, and costs no store and reload).
inline unsigned ExtendedExponentField(const long double* v)
{
    unsigned char bytes[10];
    std::memcpy(bytes, v, sizeof bytes);
    return (static_cast<unsigned>(bytes[9] & 0x7F) << 8) | bytes[8];
}

// An extended value the lanes take: 0 or a magnitude within [2^-400, 2^400),
// a little inside the range. Decided from the exponent field in memory,
// without loading the value: a value passed through the x87 registers would
// be stored again and read back, a stall per test.
inline bool InLaneRangeAt(const long double* v)
{
    std::uint64_t significand = 0;
    std::memcpy(&significand, v, 8);
    const unsigned exponent = ExtendedExponentField(v);
    return (exponent == 0 && significand == 0) || (exponent >= kExtendedExponentBias - kLaneRangeExponent &&
                                                   exponent < kExtendedExponentBias + kLaneRangeExponent);
}

inline bool InLaneRange(long double v)
{
    return InLaneRangeAt(&v);
}

// v as the lanes hold it: high = v rounded to double, low = the rest, which
// is exact as a double for every v of the range (64 significand bits fit
// in two doubles' 106).
inline void SplitExtended(long double v, double& high, double& low)
{
    high = static_cast<double>(v);
    low = static_cast<double>(v - high);
}

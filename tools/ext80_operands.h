// Operand generators shared by the lane checks (tools/ext80_check_lib.cpp,
// tools/complex_check_lib.cpp): extended and double values whose
// significands are of the kinds that stress rounding.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace ext80_operands {

using Rng = std::mt19937_64;

// ±sig·2^(exp − 63): sig carries the full 64-bit significand (top bit set),
// exp is the binade.
inline long double Make(std::uint64_t sig, int exp, bool negative)
{
    const long double v = std::ldexp(static_cast<long double>(sig), exp - 63);
    return negative ? -v : v;
}

inline int Uniform(Rng& rng, int lo, int hi)
{
    return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
}

// Significands of the kinds that stress rounding: random, all ones, a power
// of two, short (few leading bits: exact products and exact ties), sparse
// (a few scattered bits: products near ties), runs of ones and zeros, and
// the neighbours of a power of two.
inline std::uint64_t Significand(Rng& rng)
{
    constexpr std::uint64_t top = 1ull << 63;
    switch (rng() % 8) {
    case 0:
        return ~0ull;
    case 1:
        return top;
    case 2: { // short
        const int bits = Uniform(rng, 1, 40);
        return (rng() | top) & ~((1ull << (64 - bits)) - 1);
    }
    case 3: { // sparse
        std::uint64_t s = top;
        for (int i = Uniform(rng, 1, 4); i > 0; --i)
            s |= 1ull << Uniform(rng, 0, 62);
        return s;
    }
    case 4: { // a run of ones, then zeros or random
        const int from = Uniform(rng, 0, 62);
        const std::uint64_t ones = ~0ull << from;
        return (rng() % 2 ? ones : (ones | (rng() & ((1ull << from) - 1)))) | top;
    }
    case 5: // just below a power of two
        return ~0ull - (rng() % 4096);
    case 6: // just above one
        return top + (rng() % 4096);
    default:
        return rng() | top;
    }
}

inline long double RandomValue(Rng& rng, int expLo, int expHi)
{
    return Make(Significand(rng), Uniform(rng, expLo, expHi), rng() % 2);
}

// The same kinds for doubles: 53-bit significands (top bit 52).
inline std::uint64_t DoubleSignificand(Rng& rng)
{
    constexpr std::uint64_t top = 1ull << 52;
    constexpr std::uint64_t all = (1ull << 53) - 1;
    switch (rng() % 8) {
    case 0:
        return all;
    case 1:
        return top;
    case 2: { // short
        const int bits = Uniform(rng, 1, 30);
        return ((rng() & all) | top) & ~((1ull << (53 - bits)) - 1);
    }
    case 3: { // sparse
        std::uint64_t s = top;
        for (int i = Uniform(rng, 1, 4); i > 0; --i)
            s |= 1ull << Uniform(rng, 0, 51);
        return s;
    }
    case 4: { // a run of ones, then zeros or random
        const int from = Uniform(rng, 0, 51);
        const std::uint64_t ones = all & (~0ull << from);
        return (rng() % 2 ? ones : (ones | (rng() & ((1ull << from) - 1)))) | top;
    }
    case 5: // just below a power of two
        return all - (rng() % 64);
    case 6: // just above one
        return top + (rng() % 64);
    default:
        return (rng() & all) | top;
    }
}

// An odd significand of exactly `bits` bits (1 to 53).
inline std::uint64_t OddSignificand(Rng& rng, int bits)
{
    if (bits == 1)
        return 1;
    const std::uint64_t top = 1ull << (bits - 1);
    return ((rng() & (top - 1)) | top | 1u);
}

// ±sig·2^(exp − 52) for a double significand (top bit 52).
inline double MakeDouble(std::uint64_t sig, int exp, bool negative)
{
    const double v = std::ldexp(static_cast<double>(sig), exp - 52);
    return negative ? -v : v;
}

inline double RandomDouble(Rng& rng, int expLo, int expHi)
{
    return MakeDouble(DoubleSignificand(rng), Uniform(rng, expLo, expHi), rng() % 2);
}

inline std::string Hex(long double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%La", v);
    return text;
}

inline std::string Hex(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

} // namespace ext80_operands

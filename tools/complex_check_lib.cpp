#include "tools/complex_check_lib.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <utility>

#include "core/complex.h"
#include "core/complex_batch.h"
#include "core/plot_rows.h"
#include "euler/euler_rows.h"
#include "newton/newton_rows.h"
#include "tools/ext80_operands.h"

namespace {

using namespace ext80_operands;

// The lanes' working range for stored values (kLaneRangeLow/High in
// core/ext80_avx512.h, which only AVX-512 code may include).
constexpr double kRangeLow = 0x1p-400;
constexpr double kRangeHigh = 0x1p400;

bool InRange(double v)
{
    const double a = std::fabs(v);
    return a == 0 || (a >= kRangeLow && a <= kRangeHigh); // false for NaN
}

bool InRange(const TComplex& z)
{
    return InRange(z.re) && InRange(z.im);
}

// Results are compared by value: equal values have equal bits, except that
// a zero's sign may differ; a NaN never matches.
bool Same(const TComplex& a, const TComplex& b)
{
    return a.re == b.re && a.im == b.im;
}

long double Value(const Ext80Parts& p)
{
    return static_cast<long double>(p.h) + p.l; // exact for the lanes' forms
}

using ext80_operands::Hex;

std::string Hex(const TComplex& z)
{
    return "(" + Hex(z.re) + ", " + Hex(z.im) + ")";
}

std::string Hex(const Ext80Parts& p)
{
    return Hex(p.h) + "+" + Hex(p.l) + " (" + Hex(Value(p)) + ")";
}

// The forms in which the lanes may hold an extended value v as h + l:
//  Nearest:    h = v rounded to double (how the callers split thresholds);
//  TowardZero: h = v cut after 53 bits (how an operation's result comes out);
//  Below:      for v a double, h its neighbour toward zero and l one unit of
//              h (a result whose remainder rounded up to the next double).
enum class Form : std::uint8_t { Nearest, TowardZero, Below };

Ext80Parts Split(long double v, Form form)
{
    double h = static_cast<double>(v);
    if (form != Form::Nearest && std::fabs(static_cast<long double>(h)) > std::fabs(v))
        h = std::nextafter(h, 0.0);
    if (form == Form::Below && h != 0 && static_cast<long double>(h) == v)
        h = std::nextafter(h, 0.0);
    const Ext80Parts parts{h, static_cast<double>(v - h)};
    if (Value(parts) != v) { // a generator's fault, not the lanes'
        std::fprintf(stderr, "no exact split of %La\n", v);
        std::abort();
    }
    return parts;
}

Form RandomForm(Rng& rng)
{
    return static_cast<Form>(rng() % 3);
}

// The number of significant bits of a double's significand.
int SignificantBits(double v)
{
    if (v == 0)
        return 0;
    int e = 0;
    const std::uint64_t sig = static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(v), &e), 53));
    return 53 - std::countr_zero(sig);
}

double Nudge(double v, int steps)
{
    for (; steps > 0; --steps)
        v = std::nextafter(v, std::numeric_limits<double>::infinity());
    for (; steps < 0; ++steps)
        v = std::nextafter(v, -std::numeric_limits<double>::infinity());
    return v;
}

long double NudgeExtended(long double v, int steps)
{
    for (; steps > 0; --steps)
        v = std::nextafter(v, std::numeric_limits<long double>::infinity());
    for (; steps < 0; ++steps)
        v = std::nextafter(v, -std::numeric_limits<long double>::infinity());
    return v;
}

double RandomSign(Rng& rng, double v)
{
    return rng() % 2 ? -v : v;
}

// An odd significand of `bits` bits with its lowest bit at 2^lowest.
double OddDouble(Rng& rng, int bits, int lowest)
{
    return RandomSign(rng, std::ldexp(static_cast<double>(OddSignificand(rng, bits)), lowest));
}

// An odd double whose leading bit is at 2^top.
double OddDoubleAt(Rng& rng, int bits, int top)
{
    return OddDouble(rng, bits, top - bits + 1);
}

// v with its significand cut to its leading `bits` bits.
double Shortened(double v, int bits)
{
    const std::uint64_t drop = (1ull << (53 - bits)) - 1;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & ~drop);
}

double SpecialDouble(Rng& rng, int exp)
{
    const std::uint64_t kinds[] = {(1ull << 53) - 1, 1ull << 52, (1ull << 53) - 1 - rng() % 64,
                                   (1ull << 52) + rng() % 64};
    return MakeDouble(kinds[rng() % 4], exp, rng() % 2);
}

struct Checker {
    Ext80CheckTally tally;

    template <class Describe>
    void Record(bool open, bool wrong, Describe describe)
    {
        ++tally.pairs;
        if (open)
            ++tally.open;
        if (wrong) {
            if (tally.mismatches == 0)
                tally.firstMismatch = describe();
            ++tally.mismatches;
        }
    }
};

constexpr std::size_t kBlock = 4096;

// Runs `block(n)` on blocks of at most kBlock until `pairs` are done.
template <class Block>
void InBlocks(std::uint64_t pairs, Block block)
{
    for (std::uint64_t done = 0; done < pairs;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, pairs - done));
        block(n);
        done += n;
    }
}

// ---- Operands ----

// Double pairs for products: random and special significands over the
// working range, short odd significands whose product has 60 to 70 bits
// (exact ties of the extended grid and their neighbours) or 54 (a double
// midpoint, exact in extended), zeros.
void DoubleProductPair(Rng& rng, double& a, double& b)
{
    switch (rng() % 7) {
    case 0:
        a = RandomDouble(rng, -60, 60);
        b = RandomDouble(rng, -60, 60);
        break;
    case 1: // exponents spread over the working range
        a = RandomDouble(rng, -400, 399);
        b = RandomDouble(rng, -400, 399);
        break;
    case 2:
    case 3: { // products of 60 to 70 bits, or of 54
        const int total = rng() % 4 == 0 ? Uniform(rng, 54, 56) : Uniform(rng, 61, 71);
        const int bitsA = Uniform(rng, std::max(1, total - 53), std::min(53, total - 1));
        a = OddDoubleAt(rng, bitsA, Uniform(rng, -30, 30));
        b = OddDoubleAt(rng, total - bitsA, Uniform(rng, -30, 30));
        if (rng() % 4 == 0)
            b = Nudge(b, Uniform(rng, -2, 2));
        break;
    }
    case 4: // all ones and powers of two
        a = SpecialDouble(rng, Uniform(rng, -200, 200));
        b = SpecialDouble(rng, Uniform(rng, -200, 200));
        break;
    case 5: // a zero
        a = RandomDouble(rng, -60, 60);
        b = RandomSign(rng, 0.0);
        if (rng() % 2)
            std::swap(a, b);
        break;
    default: // the same significand kinds, nearby binades
        a = RandomDouble(rng, -5, 5);
        b = RandomDouble(rng, -5, 5);
        break;
    }
}

// Double pairs for sums: exponent gaps 0 to 70 (and far beyond), sums on
// midpoints of the extended grid and of the double grid (and next to them),
// cancellation to zero and near zero, carries and borrows across powers of
// two, zeros.
void DoubleSumPair(Rng& rng, double& a, double& b)
{
    const bool wide = rng() % 16 == 0;
    const int ea = wide ? Uniform(rng, -399, 399) : Uniform(rng, -60, 60);
    const int gap = rng() % 16 == 0 ? Uniform(rng, 71, wide ? 798 : 200) : Uniform(rng, 0, 70);
    a = MakeDouble(DoubleSignificand(rng), ea, rng() % 2);
    switch (rng() % 8) {
    case 0:
    case 1:
        b = MakeDouble(DoubleSignificand(rng), ea - gap, rng() % 2);
        break;
    case 2: // b's last bit half a unit of the extended grid at a's binade
        b = OddDouble(rng, Uniform(rng, 1, 53), ea - 64);
        b = Nudge(b, rng() % 2 ? 0 : Uniform(rng, -2, 2));
        break;
    case 3: // b's last bit half a unit of the double grid at a's binade
        b = OddDouble(rng, Uniform(rng, 1, 53), ea - 53);
        b = Nudge(b, rng() % 2 ? 0 : Uniform(rng, -2, 2));
        if (rng() % 2) { // or: the sum next to a tie of the extended grid next to a double midpoint
            const double half = std::ldexp(1.0, ea - 53) + (rng() % 2 ? 1 : -1) * std::ldexp(1.0, ea - 64);
            b = RandomSign(rng, Nudge(half, Uniform(rng, -3, 3)));
        }
        break;
    case 4: // cancellation: b next to −a, or a shortened −a from a nearby binade
        b = Nudge(-a, Uniform(rng, -3, 3));
        if (rng() % 4 == 0)
            b = -std::ldexp(Shortened(a, Uniform(rng, 1, 40)), Uniform(rng, -2, 0));
        break;
    case 5: // a power of two or all ones and a small term: borrows and carries
        a = MakeDouble(rng() % 2 ? 1ull << 52 : (1ull << 53) - 1, ea, rng() % 2);
        b = MakeDouble(DoubleSignificand(rng), ea - gap, rng() % 2);
        break;
    case 6: // just below a power of two, and what reaches it
        a = MakeDouble((1ull << 53) - 1 - rng() % 8, ea, false);
        b = MakeDouble(DoubleSignificand(rng), ea - Uniform(rng, 52, 66), false);
        if (rng() % 2)
            a = -a, b = -b;
        break;
    default: // zeros
        b = RandomSign(rng, 0.0);
        if (rng() % 4 == 0)
            a = RandomSign(rng, 0.0);
        break;
    }
    if (rng() % 2)
        std::swap(a, b);
}

// A complex number's parts around binade e with gaps 0 to `gap` between them.
TComplex Parts(Rng& rng, int e, int gap)
{
    TComplex z{MakeDouble(DoubleSignificand(rng), e - Uniform(rng, 0, gap), rng() % 2),
               MakeDouble(DoubleSignificand(rng), e - Uniform(rng, 0, gap), rng() % 2)};
    return z;
}

// Operand pairs for the complex product: random parts with gaps 0 to 70,
// parts over the working range, exact and near cancellation of either part,
// short odd parts (products and their sums at ties), a product on a double
// midpoint with a far smaller second product (the stored part rounds twice),
// zero parts, all-ones and power-of-two parts, carries across a power of two.
void ComplexProductPair(Rng& rng, TComplex& a, TComplex& b)
{
    const int e = Uniform(rng, -60, 60);
    switch (rng() % 10) {
    case 0:
    case 1:
        a = Parts(rng, e, 70);
        b = Parts(rng, Uniform(rng, -60, 60), 70);
        break;
    case 2: // over the working range (parts and products beyond it are open)
        a = {RandomDouble(rng, -400, 399), RandomDouble(rng, -400, 399)};
        b = {RandomDouble(rng, -400, 399), RandomDouble(rng, -400, 399)};
        break;
    case 3: { // exact cancellation: re = x·y − y·x, or im = x·(−y) + y·x
        const double x = RandomDouble(rng, -60, 60), y = RandomDouble(rng, -60, 60);
        const double s = std::ldexp(1.0, Uniform(rng, -20, 20));
        a = {x, y};
        b = rng() % 2 ? TComplex{s * y, s * x} : TComplex{s * x, -s * y};
        break;
    }
    case 4: { // near cancellation: ai·bi within a few units of ar·br (or of −ar·bi)
        a = Parts(rng, e, 10);
        b.re = RandomDouble(rng, -30, 30);
        if (a.im == 0)
            a.im = 1;
        b.im = Nudge(static_cast<double>(static_cast<long double>(a.re) * b.re / a.im), Uniform(rng, -3, 3));
        if (rng() % 2) // the imaginary part instead: ar·bi + ai·br near 0
            b = {Nudge(-static_cast<double>(static_cast<long double>(a.re) * b.im / a.im), Uniform(rng, -3, 3)),
                 b.im};
        break;
    }
    case 5: { // short odd parts
        const int bits = Uniform(rng, 20, 45);
        a = {OddDoubleAt(rng, bits, e), OddDoubleAt(rng, Uniform(rng, 20, 45), e - Uniform(rng, 0, 20))};
        const int other = Uniform(rng, 60, 70) - bits;
        b = {OddDoubleAt(rng, std::clamp(other, 1, 53), Uniform(rng, -10, 10)),
             OddDoubleAt(rng, Uniform(rng, 20, 45), Uniform(rng, -10, 10))};
        break;
    }
    case 6: { // ar·br a double midpoint (54 bits), ai·bi 50 to 80 binades below
        const int bits = Uniform(rng, 2, 53);
        a.re = OddDoubleAt(rng, bits, e);
        b.re = OddDoubleAt(rng, std::clamp(55 - bits - static_cast<int>(rng() % 2), 1, 53), 0);
        a.im = RandomDouble(rng, e - 80, e - 50);
        b.im = RandomDouble(rng, -2, 2);
        if (rng() % 2) // or the imaginary part: ar·bi on the midpoint
            std::swap(b.re, b.im);
        break;
    }
    case 7: // zero parts
        a = Parts(rng, e, 70);
        b = Parts(rng, Uniform(rng, -60, 60), 70);
        for (int k = Uniform(rng, 1, 3); k > 0; --k) {
            double* parts[] = {&a.re, &a.im, &b.re, &b.im};
            *parts[rng() % 4] = RandomSign(rng, 0.0);
        }
        break;
    case 8: // all ones and powers of two
        a = {SpecialDouble(rng, e), SpecialDouble(rng, e - Uniform(rng, 0, 70))};
        b = {SpecialDouble(rng, Uniform(rng, -60, 60)), SpecialDouble(rng, Uniform(rng, -60, 60))};
        break;
    default: { // ar·br just below a power of two, −ai·bi lifting re across it
        a.re = MakeDouble((1ull << 53) - 1 - rng() % 4, e, false);
        b.re = MakeDouble(1ull << 52, Uniform(rng, -10, 10), false);
        const int below = e + static_cast<int>(std::ilogb(b.re)) - Uniform(rng, 50, 70);
        a.im = RandomDouble(rng, below, below);
        a.im = std::fabs(a.im);
        b.im = -MakeDouble(DoubleSignificand(rng), 0, false);
        if (rng() % 2)
            a = {-a.re, -a.im};
        break;
    }
    }
}

// Operands of (k, 0)·z: products of k with both parts at ties, on double
// midpoints, over the range, the plotters' step sizes.
void ScaledPair(Rng& rng, TComplex& k, TComplex& z)
{
    double re = 0, im = 0;
    DoubleProductPair(rng, k.re, re);
    k.im = 0;
    const int bits = SignificantBits(k.re);
    switch (rng() % 4) {
    case 0: // the other part also at a tie with k
        im = bits > 0 ? OddDoubleAt(rng, std::clamp(Uniform(rng, 61, 71) - bits, 1, 53), Uniform(rng, -30, 30))
                      : RandomDouble(rng, -60, 60);
        break;
    case 1: { // a step size of the Euler plotters
        const double steps[] = {0.05, 0.33, 0.1, 0.01, 0.5, 0.25, 1e-3};
        k.re = steps[rng() % 7];
        im = RandomDouble(rng, -60, 60);
        break;
    }
    case 2:
        im = RandomSign(rng, 0.0);
        break;
    default:
        im = RandomDouble(rng, -60, 60);
        break;
    }
    z = rng() % 2 ? TComplex{re, im} : TComplex{im, re};
}

// Operand pairs for the complex sum and difference: both parts from the
// double sum pairs (for a difference with b negated, so that the pair's
// cancellation, ties and carries hold for a − b).
void ComplexSumPair(Rng& rng, TComplex& a, TComplex& b, bool difference)
{
    DoubleSumPair(rng, a.re, b.re);
    DoubleSumPair(rng, a.im, b.im);
    if (difference)
        b = {-b.re, -b.im};
}

// Operands for the norm and the reciprocal: parts with gaps 0 to 70 (squares
// 0 to 140 binades apart), short odd parts (exact squares, sums at ties),
// zero parts, all-ones and power-of-two parts, parts at the range's ends,
// squares whose sum crosses a power of two.
TComplex NormOperand(Rng& rng)
{
    const int e = Uniform(rng, -60, 60);
    TComplex z{};
    switch (rng() % 8) {
    case 0:
    case 1:
        z = Parts(rng, e, 70);
        break;
    case 2: // short odd parts (squares of 40 to 90 bits)
        z.re = OddDoubleAt(rng, Uniform(rng, 20, 45), e);
        z.im = OddDoubleAt(rng, Uniform(rng, 20, 45), e - Uniform(rng, 0, 40));
        break;
    case 3: // zero parts
        z = Parts(rng, e, 70);
        if (rng() % 3 == 0)
            z = {RandomSign(rng, 0.0), RandomSign(rng, 0.0)};
        else if (rng() % 2)
            z.re = RandomSign(rng, 0.0);
        else
            z.im = RandomSign(rng, 0.0);
        break;
    case 4: // all ones and powers of two
        z = {SpecialDouble(rng, e), SpecialDouble(rng, e - Uniform(rng, 0, 70))};
        break;
    case 5: // at the ends of the working range (and a little beyond)
        z = {RandomDouble(rng, -402, -390), RandomDouble(rng, 390, 401)};
        if (rng() % 2)
            z.im = RandomDouble(rng, -402, 401);
        break;
    case 6: { // re² just below a power of two, im² reaching over it
        z.re = MakeDouble((1ull << 53) - 1 - rng() % 4, e, rng() % 2);
        z.im = MakeDouble(DoubleSignificand(rng), e - Uniform(rng, 25, 36), rng() % 2);
        break;
    }
    default: // a random split of a value a few units around a power of two
        z.re = MakeDouble(DoubleSignificand(rng), e, rng() % 2);
        z.im = static_cast<double>(std::sqrt(std::fabs(std::ldexp(1.0L, 2 * e + 2) -
                                                       static_cast<long double>(z.re) * z.re)));
        z.im = Nudge(z.im, Uniform(rng, -2, 2));
        break;
    }
    if (rng() % 2)
        std::swap(z.re, z.im);
    return z;
}

// Reciprocals: the norm's operands, zero (which the lanes must leave open),
// and quotients in the subnormal range, where the stored part is 0 or a
// subnormal: a part of 2^-400 and more over a norm of 2^676 and more, the
// quotient random or next to a midpoint of the subnormal grid (2^-1075: x87
// stores 0 below it and 2^-1074 above it).
TComplex ReciprocalOperand(Rng& rng)
{
    switch (rng() % 16) {
    case 0: {
        const TComplex z{RandomSign(rng, 0.0), RandomSign(rng, 0.0)};
        return z;
    }
    case 1:
    case 2: {
        const double large = RandomDouble(rng, 338, 399);
        const long double norm = static_cast<long double>(large) * large;
        const long double random = 1.0L + std::ldexp(static_cast<long double>(rng() >> 11), -53);
        const long double quotient = rng() % 2 ? std::ldexp(static_cast<long double>(2 * Uniform(rng, 0, 3) + 1), -1075)
                                               : std::ldexp(random, Uniform(rng, -1077, -1020));
        const double small = RandomSign(rng, Nudge(static_cast<double>(norm * quotient), Uniform(rng, -2, 2)));
        return rng() % 2 ? TComplex{small, large} : TComplex{large, small};
    }
    default:
        return NormOperand(rng);
    }
}

// Extended values for the store: on and a few units around midpoints of the
// double grid, random, near the range's ends, doubles, just below powers of
// two (rounding up to them).
long double StoreValue(Rng& rng)
{
    const bool wide = rng() % 8 == 0;
    const int e = wide ? Uniform(rng, -1000, 1000) : Uniform(rng, -60, 60);
    switch (rng() % 7) {
    case 0:
    case 1:
    case 2: { // a midpoint of the double grid, or a few units off
        const double x = MakeDouble(DoubleSignificand(rng), e, rng() % 2);
        const double next = std::nextafter(x, rng() % 2 ? 1e308 : -1e308);
        const long double m = static_cast<long double>(x) + (static_cast<long double>(next) - x) / 2;
        return NudgeExtended(m, rng() % 2 ? 0 : Uniform(rng, -4, 4));
    }
    case 3:
        return RandomValue(rng, e, e);
    case 4: { // around the ends of the working range
        const double end = RandomSign(rng, rng() % 2 ? kRangeLow : kRangeHigh);
        const double x = Nudge(end, Uniform(rng, -3, 3));
        const double next = std::nextafter(x, rng() % 2 ? 1e308 : -1e308);
        long double v = x;
        if (rng() % 2)
            v += (static_cast<long double>(next) - x) / 2;
        return NudgeExtended(v, Uniform(rng, -4, 4));
    }
    case 5: // a double
        return MakeDouble(DoubleSignificand(rng), e, rng() % 2);
    default: { // just below a power of two: the double midpoint below it, or a few units under it
        const long double p = std::ldexp(1.0L, e);
        const long double v = rng() % 2 ? p - std::ldexp(1.0L, e - 54) : p;
        return (rng() % 2 ? 1 : -1) * NudgeExtended(v, -static_cast<int>(rng() % 5));
    }
    }
}

// Divisions double / extended: random, over the range, all-ones and
// power-of-two significands (1/(1 − 2^-64) lies 2^-65 units from a
// midpoint), the plotters' own operands (a part over its norm), short exact
// quotients.
void QuotientPair(Rng& rng, double& a, long double& d)
{
    switch (rng() % 6) {
    case 0:
    case 1:
        a = RandomDouble(rng, -60, 60);
        d = RandomValue(rng, -120, 120);
        break;
    case 2:
        a = RandomDouble(rng, -400, 399);
        d = RandomValue(rng, -800, 799);
        break;
    case 3: {
        const std::uint64_t sigs[] = {~0ull, 1ull << 63, ~0ull - rng() % 4096, (1ull << 63) + rng() % 4096};
        a = SpecialDouble(rng, Uniform(rng, -60, 60));
        d = Make(sigs[rng() % 4], Uniform(rng, -60, 60), rng() % 2);
        break;
    }
    case 4: {
        const TComplex z = NormOperand(rng);
        a = rng() % 2 ? z.re : -z.im;
        d = ComplexNormExtended<FreeOrder>(z);
        break;
    }
    default: { // exact: a = x·y, d = y
        const double x = OddDoubleAt(rng, Uniform(rng, 1, 26), Uniform(rng, -30, 30));
        const double y = OddDoubleAt(rng, Uniform(rng, 1, 26), Uniform(rng, -30, 30));
        a = x * y;
        d = y;
        break;
    }
    }
}

// ---- Quotients near midpoints ----

using I128 = __int128;
using U128 = unsigned __int128;

// Quotients a/d within a chosen distance of a midpoint of the extended grid.
//
// For an odd significand D of L bits and s = L + 12, the pairs (ρ, K) with
// K·D + ρ ≡ 0 (mod 2^s) form a lattice. For such a pair with K odd in
// [2^64, 2^65), A = (K·D + ρ)/2^s is an integer below 2^53 with
// A·2^s/D = K + ρ/D: the quotient of a double with significand A by an
// extended value with significand D lies |ρ|/(2D) units of its last place
// from the midpoint K/2 of the 64-bit grid. The lattice's basis is reduced
// (Lagrange) with ρ weighted so that its short vectors change ρ by about
// D·2^-51 and K by about 2^64; the lattice point next to a target (ρ0, K0)
// is then found by rounding the target's coordinates in that basis (Babai):
// its ρ is ρ0 to within about D·2^-51.
class MidpointQuotients {
public:
    MidpointQuotients(std::uint64_t d, int bits)
        : d_(d), shift_(bits + 12), weight_(std::ldexp(1.0L, 63 - bits + 52))
    {
        const U128 modulus = U128{1} << shift_;
        U128 inverse = d; // d·d = 1 (mod 8); each step doubles the bits
        for (int i = 0; i < 7; ++i)
            inverse *= 2 - U128{d} * inverse;
        inverse &= modulus - 1;
        b1_ = {1, static_cast<I128>((modulus - inverse) & (modulus - 1))};
        b2_ = {0, static_cast<I128>(modulus)};
        for (int i = 0; i < 400; ++i) {
            if (Norm(b1_) > Norm(b2_))
                std::swap(b1_, b2_);
            const long double mu = std::round(Dot(b1_, b2_) / Norm(b1_));
            if (mu == 0)
                break;
            const I128 m = static_cast<I128>(mu);
            const Point next{b2_.rho - m * b1_.rho, b2_.k - m * b1_.k};
            if (Norm(next) >= Norm(b2_))
                break;
            b2_ = next;
        }
    }

    // A (below 2^53) of a point with ρ near `rho0` and K near a random
    // target; false when the lattice offers no usable point there.
    bool Next(Rng& rng, long double rho0, std::uint64_t& a) const
    {
        const long double k0 = std::ldexp(1.125L + 0.75L * static_cast<long double>(rng() >> 11) * 0x1p-53L, 64);
        const long double x = weight_ * rho0;
        const long double det = weight_ * (static_cast<long double>(b1_.rho) * static_cast<long double>(b2_.k) -
                                           static_cast<long double>(b2_.rho) * static_cast<long double>(b1_.k));
        if (det == 0)
            return false;
        const long double alpha = (x * static_cast<long double>(b2_.k) -
                                   weight_ * static_cast<long double>(b2_.rho) * k0) /
                                  det;
        const long double beta = (weight_ * static_cast<long double>(b1_.rho) * k0 -
                                  static_cast<long double>(b1_.k) * x) /
                                 det;
        Point p = Combine(static_cast<I128>(std::llround(alpha)), b1_, static_cast<I128>(std::llround(beta)), b2_);
        if ((p.k & 1) == 0) { // K odd: add the basis vector with odd K
            const Point& odd = (b1_.k & 1) ? b1_ : b2_;
            p = rng() % 2 ? Point{p.rho + odd.rho, p.k + odd.k} : Point{p.rho - odd.rho, p.k - odd.k};
        }
        const I128 lowK = I128{1} << 64;
        if (p.k < lowK || p.k >= 2 * lowK || p.rho > (I128{1} << 62) || p.rho < -(I128{1} << 62))
            return false;
        const long double exact = (static_cast<long double>(p.k) * static_cast<long double>(d_) +
                                   static_cast<long double>(p.rho)) /
                                  std::ldexp(1.0L, shift_);
        const std::uint64_t quotientA = static_cast<std::uint64_t>(std::llround(exact));
        const U128 lhs = U128{quotientA} << shift_;
        const U128 rhs = static_cast<U128>(p.k) * d_ + static_cast<U128>(p.rho);
        if (lhs != rhs || quotientA == 0 || quotientA >= (1ull << 53))
            return false;
        a = quotientA;
        return true;
    }

private:
    struct Point {
        I128 rho;
        I128 k;
    };

    long double Dot(const Point& u, const Point& v) const
    {
        return weight_ * weight_ * static_cast<long double>(u.rho) * static_cast<long double>(v.rho) +
               static_cast<long double>(u.k) * static_cast<long double>(v.k);
    }
    long double Norm(const Point& u) const { return Dot(u, u); }

    static Point Combine(I128 x, const Point& u, I128 y, const Point& v)
    {
        return {x * u.rho + y * v.rho, x * u.k + y * v.k};
    }

    std::uint64_t d_;
    int shift_;
    long double weight_;
    Point b1_{}, b2_{};
};

// Near-tie quotients, several per lattice: significands of d of 64 bits
// (a tail beyond the double) or of 30 to 63, distances 2^-16 to 2^-50 units
// of the last place (the lanes leave those within 2^-32 undecided; the
// quotient's error is stated to stay below 2^-39), exponents spread.
class NearTieQuotients {
public:
    void Pair(Rng& rng, double& a, long double& d)
    {
        for (;;) {
            if (left_ == 0) {
                bits_ = rng() % 2 ? 64 : Uniform(rng, 30, 63);
                d_ = (rng() >> (64 - bits_)) | (1ull << (bits_ - 1)) | 1u;
                lattice_ = MidpointQuotients(d_, bits_);
                left_ = 16;
            }
            --left_;
            // ρ/(2D) = ±2^-distance·(1 to 2)
            const long double rho0 = std::ldexp(static_cast<long double>(d_) * (1 + (rng() >> 11) * 0x1p-53L),
                                                1 - Uniform(rng, 16, 50));
            std::uint64_t sigA = 0;
            if (!lattice_.Next(rng, rng() % 2 ? rho0 : -rho0, sigA))
                continue;
            a = RandomSign(rng, std::ldexp(static_cast<double>(sigA), Uniform(rng, -100, 50)));
            d = std::ldexp(static_cast<long double>(d_), Uniform(rng, -100, 50) - bits_);
            if (rng() % 2)
                d = -d;
            return;
        }
    }

private:
    int left_ = 0;
    int bits_ = 64;
    std::uint64_t d_ = 1;
    MidpointQuotients lattice_{1, 1};
};

// ---- The checks ----

void CheckDoubleOperation(DoubleLaneOp op, std::uint64_t pairs, Rng& rng, Checker& checker)
{
    std::vector<double> a(kBlock), b(kBlock);
    std::vector<Ext80Parts> got(kBlock);
    std::vector<std::uint8_t> open(kBlock);
    InBlocks(pairs, [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            do {
                if (op == DoubleLaneOp::Product)
                    DoubleProductPair(rng, a[i], b[i]);
                else
                    DoubleSumPair(rng, a[i], b[i]);
                if (op == DoubleLaneOp::Difference)
                    b[i] = -b[i];
            } while (!InRange(a[i]) || !InRange(b[i]));
        }
        DoubleLaneBatch(op, a.data(), b.data(), got.data(), open.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const long double x = a[i], y = b[i];
            const long double want = op == DoubleLaneOp::Product ? x * y : op == DoubleLaneOp::Sum ? x + y : x - y;
            // Products are never open.
            const bool wrong = (op == DoubleLaneOp::Product && open[i]) || (!open[i] && Value(got[i]) != want);
            checker.Record(open[i], wrong, [&] {
                return Hex(a[i]) + " " + Hex(b[i]) + " -> " + Hex(got[i]) + ", x87 " + Hex(want);
            });
        }
    });
}

void CheckStore(std::uint64_t pairs, Rng& rng, Checker& checker)
{
    std::vector<long double> v(kBlock);
    std::vector<Ext80Parts> parts(kBlock);
    std::vector<double> got(kBlock);
    std::vector<std::uint8_t> open(kBlock);
    InBlocks(pairs, [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            v[i] = StoreValue(rng);
            parts[i] = Split(v[i], RandomForm(rng));
        }
        StoreLaneBatch(parts.data(), got.data(), open.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const double want = static_cast<double>(v[i]);
            const bool wrong = open[i] != !InRange(want) || (!open[i] && got[i] != want);
            checker.Record(open[i], wrong, [&] {
                return Hex(parts[i]) + " -> " + Hex(got[i]) + (open[i] ? " open" : " decided") + ", x87 " +
                       Hex(want);
            });
        }
    });
}

template <class Generator>
void CheckQuotient(std::uint64_t pairs, Rng& rng, Checker& checker, Generator generate)
{
    std::vector<double> a(kBlock);
    std::vector<Ext80Parts> d(kBlock), got(kBlock);
    std::vector<std::uint8_t> open(kBlock);
    InBlocks(pairs, [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            long double divisor = 1;
            long double q = 1;
            do {
                generate(rng, a[i], divisor);
                q = std::fabs(a[i] / divisor);
            } while (!InRange(a[i]) || (a[i] != 0 && (q < 0x1p-800L || q > 0x1p800L)) ||
                     !(std::fabs(divisor) >= 0x1p-800L && std::fabs(divisor) <= 0x1p800L));
            d[i] = Split(divisor, RandomForm(rng));
        }
        QuotientLaneBatch(a.data(), d.data(), got.data(), open.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const long double want = static_cast<long double>(a[i]) / Value(d[i]);
            checker.Record(open[i], !open[i] && Value(got[i]) != want, [&] {
                return Hex(a[i]) + " / " + Hex(d[i]) + " -> " + Hex(got[i]) + ", x87 " + Hex(want);
            });
        }
    });
}

// The production thresholds of the comparisons.
long double ProductionThreshold(Rng& rng)
{
    switch (rng() % 3) {
    case 0: return EulerThresholds().lower;
    case 1: return EulerThresholds().upper;
    default: return NewtonSettleThreshold();
    }
}

// A complex number whose norm lies within a few units of the double grid of t.
TComplex NormNear(Rng& rng, long double t)
{
    const long double root = std::sqrt(t);
    const double re = static_cast<double>(root * std::ldexp(static_cast<long double>(rng() >> 11), -53));
    const double im = Nudge(static_cast<double>(std::sqrt(t - static_cast<long double>(re) * re)), Uniform(rng, -2, 2));
    return rng() % 2 ? TComplex{re, im} : TComplex{im, re};
}

// Above and Below: the lanes' own norms against thresholds on, one and a few
// units above and below them; the production thresholds against norms next to
// them; and extended values in every form against thresholds on either side,
// within and beyond a factor two.
void CheckComparisons(std::uint64_t pairs, Rng& rng, Checker& aboveChecker, Checker& belowChecker)
{
    std::vector<TComplex> z(kBlock);
    std::vector<Ext80Parts> v(kBlock), t(kBlock);
    std::vector<long double> value(kBlock), threshold(kBlock);
    std::vector<std::uint8_t> fromNorm(kBlock), open(kBlock), above(kBlock), below(kBlock);
    InBlocks(pairs, [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            fromNorm[i] = rng() % 4 != 3;
            if (rng() % 4 == 0 && fromNorm[i]) {
                threshold[i] = ProductionThreshold(rng);
                z[i] = NormNear(rng, threshold[i]);
                value[i] = ComplexNormExtended<FreeOrder>(z[i]);
            } else if (fromNorm[i]) {
                do
                    z[i] = NormOperand(rng);
                while (!InRange(z[i]));
                value[i] = ComplexNormExtended<FreeOrder>(z[i]);
                // (A zero norm against a production threshold: no extended
                // neighbour of 0 splits into doubles.)
                threshold[i] = value[i] == 0 ? ProductionThreshold(rng) : NudgeExtended(value[i], Uniform(rng, -3, 3));
            } else {
                z[i] = {1, 0};
                value[i] = RandomValue(rng, -60, 60);
                const long double near = std::ldexp(value[i], Uniform(rng, -2, 2));
                threshold[i] = rng() % 2 ? RandomValue(rng, -60, 60) : NudgeExtended(near, Uniform(rng, -3, 3));
            }
            t[i] = Split(threshold[i], rng() % 4 == 0 ? Form::TowardZero : Form::Nearest);
        }
        NormLaneBatch(z.data(), v.data(), open.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!fromNorm[i]) {
                open[i] = 0;
                v[i] = Split(value[i], RandomForm(rng));
            }
        }
        CompareLaneBatch(v.data(), t.data(), above.data(), below.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto describe = [&] {
                return Hex(z[i]) + ": " + Hex(v[i]) + " against " + Hex(t[i]) + " above " +
                       std::to_string(above[i]) + " below " + std::to_string(below[i]) + ", x87 " +
                       Hex(value[i]) + " against " + Hex(threshold[i]);
            };
            aboveChecker.Record(open[i], !open[i] && above[i] != (value[i] > threshold[i]), describe);
            belowChecker.Record(open[i], !open[i] && below[i] != (value[i] < threshold[i]), describe);
        }
    });
}

TComplex X87Complex(ComplexLaneOp op, const TComplex& a, const TComplex& b)
{
    switch (op) {
    case ComplexLaneOp::Mul: return ComplexMul<FreeOrder>(a, b);
    case ComplexLaneOp::ScaledBy: return ComplexMul<FreeOrder>(TComplex{a.re, 0.0}, b);
    case ComplexLaneOp::AddOf: return ComplexAdd<FreeOrder>(a, b);
    case ComplexLaneOp::SubOf: return ComplexSub<FreeOrder>(a, b);
    case ComplexLaneOp::Reciprocal: break;
    }
    return ComplexRecip<FreeOrder>(a);
}

void CheckComplex(ComplexLaneOp op, std::uint64_t pairs, Rng& rng, Checker& checker)
{
    std::vector<TComplex> a(kBlock), b(kBlock), got(kBlock);
    std::vector<std::uint8_t> open(kBlock);
    InBlocks(pairs, [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            switch (op) {
            case ComplexLaneOp::Mul: ComplexProductPair(rng, a[i], b[i]); break;
            case ComplexLaneOp::ScaledBy: ScaledPair(rng, a[i], b[i]); break;
            case ComplexLaneOp::AddOf: ComplexSumPair(rng, a[i], b[i], false); break;
            case ComplexLaneOp::SubOf: ComplexSumPair(rng, a[i], b[i], true); break;
            case ComplexLaneOp::Reciprocal: a[i] = ReciprocalOperand(rng); b[i] = {}; break;
            }
        }
        ComplexLaneBatch(op, a.data(), b.data(), got.data(), open.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const TComplex want = X87Complex(op, a[i], b[i]);
            // Decided lanes: x87's value, in range; a zero norm is open.
            const bool zeroNorm = op == ComplexLaneOp::Reciprocal && a[i].re == 0 && a[i].im == 0;
            const bool wrong = !open[i] && (!Same(got[i], want) || !InRange(got[i]) || zeroNorm);
            checker.Record(open[i], wrong, [&] {
                return Hex(a[i]) + " " + Hex(b[i]) + " -> " + Hex(got[i]) + ", x87 " + Hex(want);
            });
        }
    });
}

void CheckNorm(std::uint64_t pairs, Rng& rng, Checker& checker)
{
    std::vector<TComplex> z(kBlock);
    std::vector<Ext80Parts> got(kBlock);
    std::vector<std::uint8_t> open(kBlock);
    InBlocks(pairs, [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            z[i] = NormOperand(rng);
        NormLaneBatch(z.data(), got.data(), open.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const long double want = ComplexNormExtended<FreeOrder>(z[i]);
            checker.Record(open[i], !open[i] && Value(got[i]) != want, [&] {
                return Hex(z[i]) + " -> " + Hex(got[i]) + ", x87 " + Hex(want);
            });
        }
    });
}

// Values for the range check: zeros, the range's ends and their neighbours,
// subnormals, infinities, NaNs, the largest and smallest doubles, powers of
// two, in-range and out-of-range values, any bit pattern.
double RangeValue(Rng& rng)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    switch (rng() % 12) {
    case 0:
        return RandomSign(rng, 0.0);
    case 1:
        return RandomSign(rng, Nudge(kRangeLow, Uniform(rng, -4, 4)));
    case 2:
        return RandomSign(rng, Nudge(kRangeHigh, Uniform(rng, -4, 4)));
    case 3: // subnormal
        return std::bit_cast<double>((rng() & 0x800FFFFFFFFFFFFFull) | (rng() % 2 ? 1u : 0u));
    case 4:
        return RandomSign(rng, inf);
    case 5: { // NaN, quiet or signalling, any payload and sign
        const std::uint64_t payload = (rng() & 0x000FFFFFFFFFFFFFull) | (rng() % 2 ? 1u : 0x0008000000000000ull);
        return std::bit_cast<double>(payload | 0x7FF0000000000000ull | (rng() & 0x8000000000000000ull));
    }
    case 6: {
        const double edges[] = {std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                std::nextafter(std::numeric_limits<double>::min(), 0.0)};
        return RandomSign(rng, edges[rng() % 4]);
    }
    case 7:
        return RandomSign(rng, std::ldexp(1.0, Uniform(rng, -1074, 1023)));
    case 8:
        return RandomDouble(rng, -400, 399);
    case 9:
        return std::bit_cast<double>(rng());
    case 10:
        return rng() % 2 ? RandomDouble(rng, -420, -401) : RandomDouble(rng, 400, 420);
    default:
        return rng() % 2 ? RandomDouble(rng, -400, -395) : RandomDouble(rng, 395, 399);
    }
}

void CheckRangeDoubt(std::uint64_t pairs, Rng& rng, Checker& checker)
{
    constexpr std::size_t kMostPerLane = 3;
    std::vector<double> v(kBlock * kMostPerLane);
    std::vector<std::uint8_t> open(kBlock);
    std::size_t perLane = 0;
    InBlocks(pairs, [&](std::size_t n) {
        perLane = perLane % kMostPerLane + 1;
        for (std::size_t i = 0; i < n * perLane; ++i)
            v[i] = rng() % 2 ? RangeValue(rng) : RandomDouble(rng, -60, 60);
        RangeDoubtBatch(v.data(), perLane, open.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            bool outside = false;
            std::string values;
            for (std::size_t k = 0; k < perLane; ++k) {
                outside = outside || !InRange(v[i * perLane + k]);
                values += Hex(v[i * perLane + k]) + " ";
            }
            checker.Record(open[i], open[i] != outside,
                           [&] { return values + (open[i] ? "open" : "in range"); });
        }
    });
}

} // namespace

std::vector<Ext80CheckTally> RunComplexLaneCheck(std::uint64_t pairs, std::uint64_t seed)
{
    std::vector<Ext80CheckTally> tallies;
    std::uint64_t stream = 100; // apart from the extended operations' streams
    const auto seconds = [](std::clock_t start) {
        return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    };
    const auto run = [&](const char* name, auto check) {
        Rng rng(seed * 1000003u + stream++);
        Checker checker;
        checker.tally.operation = name;
        const std::clock_t start = std::clock();
        check(rng, checker);
        checker.tally.seconds = seconds(start);
        tallies.push_back(checker.tally);
    };
    run("product of doubles",
        [&](Rng& rng, Checker& c) { CheckDoubleOperation(DoubleLaneOp::Product, pairs, rng, c); });
    run("sum of doubles", [&](Rng& rng, Checker& c) { CheckDoubleOperation(DoubleLaneOp::Sum, pairs, rng, c); });
    run("difference of doubles",
        [&](Rng& rng, Checker& c) { CheckDoubleOperation(DoubleLaneOp::Difference, pairs, rng, c); });
    run("store", [&](Rng& rng, Checker& c) { CheckStore(pairs, rng, c); });
    run("quotient", [&](Rng& rng, Checker& c) { CheckQuotient(pairs, rng, c, QuotientPair); });
    run("quotient near ties", [&](Rng& rng, Checker& c) {
        NearTieQuotients nearTies;
        CheckQuotient(pairs, rng, c, [&](Rng& r, double& a, long double& d) { nearTies.Pair(r, a, d); });
    });
    {
        Rng rng(seed * 1000003u + stream++);
        Checker above, below;
        above.tally.operation = "above";
        below.tally.operation = "below";
        const std::clock_t start = std::clock();
        CheckComparisons(pairs, rng, above, below);
        above.tally.seconds = below.tally.seconds = seconds(start) / 2; // one pass for both
        tallies.push_back(above.tally);
        tallies.push_back(below.tally);
    }
    const struct {
        ComplexLaneOp op;
        const char* name;
    } complexOperations[] = {
        {ComplexLaneOp::Mul, "complex product"},  {ComplexLaneOp::ScaledBy, "complex scaled"},
        {ComplexLaneOp::AddOf, "complex sum"},    {ComplexLaneOp::SubOf, "complex difference"},
        {ComplexLaneOp::Reciprocal, "reciprocal"},
    };
    for (const auto& o : complexOperations)
        run(o.name, [&](Rng& rng, Checker& c) { CheckComplex(o.op, pairs, rng, c); });
    run("norm", [&](Rng& rng, Checker& c) { CheckNorm(pairs, rng, c); });
    run("doubt range", [&](Rng& rng, Checker& c) { CheckRangeDoubt(pairs, rng, c); });
    return tallies;
}

// The operand generators (tools/lane_check/lane_operands.h). Every random choice comes
// from the generator passed in, in a fixed order: changing the order changes
// the operands a seed names.
#include "tools/lane_check/lane_operands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/lanes/lane_range.h"

namespace lane_operands {

namespace {

// ±sig·2^(exp − 63): sig carries the full 64-bit significand (top bit set),
// exp is the binade.
long double Make(std::uint64_t sig, int exp, bool negative)
{
    const long double v = std::ldexp(static_cast<long double>(sig), exp - 63);
    return negative ? -v : v;
}

int Uniform(Rng& rng, int lo, int hi)
{
    return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
}

// Significands of the kinds that stress rounding: random, all ones, a power
// of two, short (few leading bits: exact products and exact ties), sparse
// (a few scattered bits: products near ties), runs of ones and zeros, and
// the neighbours of a power of two.
std::uint64_t Significand(Rng& rng)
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

long double RandomValue(Rng& rng, int expLo, int expHi)
{
    return Make(Significand(rng), Uniform(rng, expLo, expHi), rng() % 2);
}

// The same kinds for doubles: 53-bit significands (top bit 52).
std::uint64_t DoubleSignificand(Rng& rng)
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
std::uint64_t OddSignificand(Rng& rng, int bits)
{
    if (bits == 1)
        return 1;
    const std::uint64_t top = 1ull << (bits - 1);
    return ((rng() & (top - 1)) | top | 1u);
}

// ±sig·2^(exp − 52) for a double significand (top bit 52).
double MakeDouble(std::uint64_t sig, int exp, bool negative)
{
    const double v = std::ldexp(static_cast<double>(sig), exp - 52);
    return negative ? -v : v;
}

double RandomDouble(Rng& rng, int expLo, int expHi)
{
    return MakeDouble(DoubleSignificand(rng), Uniform(rng, expLo, expHi), rng() % 2);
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

// ---- The escape-time kernels' operands ----

// 0 or a magnitude within [kLaneRangeLow, kLaneRangeHigh] (the upper end
// included: the kernels leave 2^400 itself to x87, but the arithmetic is
// built for it too).
bool InExtendedRange(long double v)
{
    const long double a = std::fabs(v);
    return a == 0 || (a >= kLaneRangeLow && a <= kLaneRangeHigh);
}

// Operand pairs for sums: exponent gaps 0 to 70 (and a few far beyond),
// exact ties and near ties built into the smaller addend, cancellation to
// zero and near zero, carries and borrows across powers of two.
void SumPair(Rng& rng, long double& a, long double& b)
{
    const int ea = Uniform(rng, -60, 60);
    const int gap = rng() % 16 == 0 ? Uniform(rng, 71, 140) : Uniform(rng, 0, 70);
    switch (rng() % 6) {
    case 0:
    case 1: // plain: random kinds of significands at the gap
        a = Make(Significand(rng), ea, rng() % 2);
        b = Make(Significand(rng), ea - gap, rng() % 2);
        break;
    case 2: { // b puts the sum on a midpoint of a's grid (gaps 1 to 64), or next to it
        const int g = Uniform(rng, 1, 64);
        a = Make(Significand(rng), ea, rng() % 2);
        std::uint64_t sig = (rng() | (1ull << 63)) & ~((1ull << (g - 1)) - 1);
        sig |= 1ull << (g - 1);
        if (g == 64)
            sig = 1ull << 63;
        const int nudge = Uniform(rng, -2, 2);
        b = Make(sig, ea - g, rng() % 2);
        if (nudge != 0)
            b = std::nextafter(b, nudge > 0 ? 1e10L : -1e10L);
        break;
    }
    case 3: { // cancellation: b close to −a
        a = Make(Significand(rng), ea, rng() % 2);
        b = -a;
        for (int i = Uniform(rng, -3, 3); i != 0; i += i > 0 ? -1 : 1)
            b = std::nextafter(b, i > 0 ? 1e10L : -1e10L);
        if (rng() % 4 == 0) // or a part of a from a nearby binade
            b = -std::ldexp(static_cast<long double>(static_cast<double>(a)), Uniform(rng, -2, 0));
        break;
    }
    case 4: { // a power of two and a small term: borrows below it, carries above
        a = Make(rng() % 2 ? (1ull << 63) : ~0ull, ea, false);
        b = Make(Significand(rng), ea - gap, rng() % 2);
        if (rng() % 2)
            a = -a, b = -b;
        break;
    }
    default: // values just below a power of two whose sum reaches it
        a = Make(~0ull - (rng() % 8), ea, false);
        b = Make(Significand(rng), ea - Uniform(rng, 62, 66), false);
        break;
    }
}

// Operand pairs for products: random and special significands over exponents
// whose products stay in range; sparse and short significands (exact ties
// and near ties); a·b forced near a midpoint by division.
void ProductPair(Rng& rng, long double& a, long double& b)
{
    switch (rng() % 4) {
    case 0:
        a = RandomValue(rng, -60, 60);
        b = RandomValue(rng, -60, 60);
        break;
    case 1: // far apart binades, near the working range's ends
        a = RandomValue(rng, -399, -300);
        b = RandomValue(rng, -399, 399);
        if (rng() % 2)
            a = -std::ldexp(a, 700);
        break;
    case 2: { // 1 + sparse bits: products with exact and near ties
        auto sparse = [&rng] {
            std::uint64_t s = 1ull << 63;
            for (int i = Uniform(rng, 1, 3); i > 0; --i)
                s |= 1ull << Uniform(rng, 0, 45);
            return s;
        };
        a = Make(sparse(), Uniform(rng, -5, 5), rng() % 2);
        b = Make(sparse(), Uniform(rng, -5, 5), rng() % 2);
        break;
    }
    default: { // b = X(m / a) for a midpoint m of the grid: a·b near m
        a = RandomValue(rng, -20, 20);
        const int e = Uniform(rng, -20, 20);
        const long double m = Make(rng() | (1ull << 63), e, false) + std::ldexp(1.0L, e - 64);
        volatile long double q = m / a;
        b = q;
        break;
    }
    }
}

// Squares: the product operands, a with itself (short significands square to
// exact ties).
void SquareOperand(Rng& rng, long double& a)
{
    long double b = 0;
    ProductPair(rng, a, b);
}

// ---- The plotters' operands ----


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

} // namespace

// Operand pairs for the complex product: random parts with gaps 0 to 70,
// parts over the working range, exact and near cancellation of either part,
// short odd parts (products and their sums at ties), a product on a double
// midpoint with a far smaller second product (the stored part rounds twice),
// zero parts, all-ones and power-of-two parts, carries across a power of two.
Operands<TComplex> ComplexProductOperands(Rng& rng)
{
    TComplex a{}, b{};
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
    return {a, b};
}

// Operands of (k, 0)·z: products of k with both parts at ties, on double
// midpoints, over the range, the plotters' step sizes.
Operands<TComplex> ScaledOperands(Rng& rng)
{
    TComplex k{};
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
    return {k, rng() % 2 ? TComplex{re, im} : TComplex{im, re}};
}

// Operand pairs for the complex sum and difference: both parts from the
// double sum pairs (for a difference with b negated, so that the pair's
// cancellation, ties and carries hold for a − b).
Operands<TComplex> ComplexSumOperands(Rng& rng, bool difference)
{
    TComplex a{}, b{};
    DoubleSumPair(rng, a.re, b.re);
    DoubleSumPair(rng, a.im, b.im);
    if (difference)
        b = {-b.re, -b.im};
    return {a, b};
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

namespace {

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
        const double end = RandomSign(rng, rng() % 2 ? kLaneRangeLow : kLaneRangeHigh);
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

// One of the production thresholds of the comparisons.
long double ProductionThreshold(Rng& rng, std::span<const long double> production)
{
    return production[rng() % production.size()];
}

// A complex number whose norm lies within a few units of the double grid of t.
TComplex NormNear(Rng& rng, long double t)
{
    const long double root = std::sqrt(t);
    const double re = static_cast<double>(root * std::ldexp(static_cast<long double>(rng() >> 11), -53));
    const double im = Nudge(static_cast<double>(std::sqrt(t - static_cast<long double>(re) * re)), Uniform(rng, -2, 2));
    return rng() % 2 ? TComplex{re, im} : TComplex{im, re};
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
        return RandomSign(rng, Nudge(kLaneRangeLow, Uniform(rng, -4, 4)));
    case 2:
        return RandomSign(rng, Nudge(kLaneRangeHigh, Uniform(rng, -4, 4)));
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

} // namespace

// ---- Quotients near midpoints ----

using I128 = __int128;
using U128 = unsigned __int128;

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
MidpointQuotients::MidpointQuotients(std::uint64_t d, int bits)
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

bool MidpointQuotients::Next(Rng& rng, long double rho0, std::uint64_t& a) const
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

long double MidpointQuotients::Dot(const Point& u, const Point& v) const
{
    return weight_ * weight_ * static_cast<long double>(u.rho) * static_cast<long double>(v.rho) +
           static_cast<long double>(u.k) * static_cast<long double>(v.k);
}

MidpointQuotients::Point MidpointQuotients::Combine(I128 x, const Point& u, I128 y, const Point& v)
{
    return {x * u.rho + y * v.rho, x * u.k + y * v.k};
}

// Significands of d of 64 bits (a tail beyond the double) or of 30 to 63,
// distances 2^-16 to 2^-50 units of the last place (the lanes leave those
// within 2^-32 undecided; the quotient's error is stated to stay below
// 2^-39), exponents spread.
void NearTieQuotients::Pair(Rng& rng, double& a, long double& d)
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

// ---- The generators the table names ----

namespace {

// Draws pairs until both operands lie in range.
template <class T, class Draw, class InRange>
Operands<T> DrawInRange(Rng& rng, Draw draw, InRange inRange)
{
    Operands<T> o{};
    do
        draw(rng, o.a, o.b);
    while (!inRange(o.a) || !inRange(o.b));
    return o;
}

template <class Draw>
Operands<long double> ExtendedInRange(Rng& rng, Draw draw)
{
    return DrawInRange<long double>(rng, draw, InExtendedRange);
}

template <class Draw>
Operands<double> DoublesInRange(Rng& rng, Draw draw)
{
    return DrawInRange<double>(rng, draw, [](double v) { return InLaneRange(v); });
}

// The divisor's split is drawn once the pair is accepted.
template <class Draw>
Operands<double, Ext80Parts> Quotient(Rng& rng, Draw draw)
{
    double a = 1;
    long double divisor = 1;
    long double q = 1;
    do {
        draw(rng, a, divisor);
        q = std::fabs(a / divisor);
    } while (!InLaneRange(a) || (a != 0 && (q < 0x1p-800L || q > 0x1p800L)) ||
             !(std::fabs(divisor) >= 0x1p-800L && std::fabs(divisor) <= 0x1p800L));
    return {a, Split(divisor, RandomForm(rng))};
}

} // namespace

bool PartsInLaneRange(const TComplex& z)
{
    return InLaneRange(z.re) && InLaneRange(z.im);
}

Operands<long double> ProductOperands(Rng& rng)
{
    return ExtendedInRange(rng, ProductPair);
}

Operands<long double> SquareOperands(Rng& rng)
{
    return ExtendedInRange(rng, [](Rng& r, long double& a, long double& b) {
        SquareOperand(r, a);
        b = 0;
    });
}

// Halves of the product operands: the doubled value stays in range.
Operands<long double> TwiceOperands(Rng& rng)
{
    return ExtendedInRange(rng, [](Rng& r, long double& a, long double& b) {
        ProductPair(r, a, b);
        a = std::ldexp(a, -1);
    });
}

Operands<long double> SumOperands(Rng& rng)
{
    return ExtendedInRange(rng, SumPair);
}

// Squares a, b >= 0 whose sum lies near the threshold: a random split of a
// value a few grid steps around it, and random squares.
Operands<long double> EscapeOperands(Rng& rng, double threshold)
{
    Operands<long double> o{};
    if (rng() % 4 == 0) {
        o.a = std::fabs(RandomValue(rng, -70, 6));
        o.b = std::fabs(RandomValue(rng, -70, 6));
        return o;
    }
    // a few grid steps from the threshold, or near the edge of the band the
    // lanes leave undecided; a random split of it
    long double target = threshold;
    if (rng() % 2)
        target += std::ldexp(static_cast<long double>(static_cast<std::int64_t>(rng() % 4096) - 2048), -46);
    for (int k = Uniform(rng, -40, 40); k != 0; k += k > 0 ? -1 : 1)
        target = std::nextafter(target, k > 0 ? 100.0L : 0.0L);
    o.a = std::fabs(RandomValue(rng, -70, 3));
    if (o.a > target)
        o.a = std::ldexp(o.a, -2);
    volatile long double rest = target - o.a;
    o.b = rest;
    return o;
}

Operands<double> DoubleProductOperands(Rng& rng)
{
    return DoublesInRange(rng, DoubleProductPair);
}

Operands<double> DoubleSumOperands(Rng& rng)
{
    return DoublesInRange(rng, DoubleSumPair);
}

Operands<double> DoubleDifferenceOperands(Rng& rng)
{
    return DoublesInRange(rng, [](Rng& r, double& a, double& b) {
        DoubleSumPair(r, a, b);
        b = -b;
    });
}

Ext80Parts StoreOperand(Rng& rng)
{
    const long double v = StoreValue(rng);
    return Split(v, RandomForm(rng));
}

Operands<double, Ext80Parts> QuotientOperands(Rng& rng)
{
    return Quotient(rng, QuotientPair);
}

Operands<double, Ext80Parts> NearTieQuotients::operator()(Rng& rng)
{
    return Quotient(rng, [this](Rng& r, double& a, long double& d) { Pair(r, a, d); });
}

// The lanes' own norms against thresholds on, one and a few units above and
// below them; the production thresholds against norms next to them; and
// extended values in every form against thresholds on either side, within
// and beyond a factor two.
void ComparisonOperands::operator()(Rng& rng, std::span<ComparisonOperand> block) const
{
    for (ComparisonOperand& o : block) {
        o.fromNorm = rng() % 4 != 3;
        if (rng() % 4 == 0 && o.fromNorm) {
            o.threshold = ProductionThreshold(rng, production);
            o.z = NormNear(rng, o.threshold);
            o.value = ComplexNormExtended<FreeOrder>(o.z);
        } else if (o.fromNorm) {
            do
                o.z = NormOperand(rng);
            while (!PartsInLaneRange(o.z));
            o.value = ComplexNormExtended<FreeOrder>(o.z);
            // (A zero norm against a production threshold: no extended
            // neighbour of 0 splits into doubles.)
            o.threshold = o.value == 0 ? ProductionThreshold(rng, production) : NudgeExtended(o.value, Uniform(rng, -3, 3));
        } else {
            o.z = {1, 0};
            o.value = RandomValue(rng, -60, 60);
            const long double near = std::ldexp(o.value, Uniform(rng, -2, 2));
            o.threshold = rng() % 2 ? RandomValue(rng, -60, 60) : NudgeExtended(near, Uniform(rng, -3, 3));
        }
        o.lanesThreshold = Split(o.threshold, rng() % 4 == 0 ? Form::TowardZero : Form::Nearest);
        o.given = {};
    }
    for (ComparisonOperand& o : block) {
        if (!o.fromNorm)
            o.given = Split(o.value, RandomForm(rng));
    }
}

Operands<TComplex> ReciprocalOperands(Rng& rng)
{
    return {ReciprocalOperand(rng), {}};
}

void RangeOperands::operator()(Rng& rng, std::span<CheckedValues> block)
{
    const auto count = static_cast<std::uint8_t>(blocks_++ % CheckedValues::kMost + 1);
    for (CheckedValues& c : block) {
        c.count = count;
        for (std::size_t k = 0; k < count; ++k)
            c.values[k] = rng() % 2 ? RangeValue(rng) : RandomDouble(rng, -60, 60);
        for (std::size_t k = count; k < CheckedValues::kMost; ++k)
            c.values[k] = 0;
    }
}

} // namespace lane_operands

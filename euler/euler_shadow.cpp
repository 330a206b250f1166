// The shadow orbits of euler/euler_shadow.h, written once with Highway for
// every target (core/render/vector_targets.h). Every formula here is one of
// docs/proofs/euler_shadow.md, whose names the comments use: a value of the
// shadow is a ball, its centre W (the double orbit's value) and a radius e
// with N(w − W) <= e for the loop's value w, N(x) = |x.re| + |x.im|.
#include "euler/euler_shadow.h"

#include <cstddef>
#include <vector>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "euler/euler_shadow.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = decltype(hn::FirstN(D(), 0));

// The rounding coefficients of the proof ("The operations").
constexpr double kMulRound = 0x1p-51;   // a product: both orbits' roundings
constexpr double kAddRound = 0x1p-51;   // a sum or difference
constexpr double kRecipRound = 0x1p-50; // a reciprocal
constexpr double kTiny = 0x1p-1000;     // every underflow of a step's operations
constexpr double kInflate = 1 + 0x1p-40; // the bound's own roundings, once a step
constexpr double kSqrt2Up = 1.4142135623730951; // above √2
// The safe range ("No fault is skipped").
constexpr double kPartLimit = 0x1p22;
constexpr double kRecipLimit = 0x1p200;
constexpr double kDenominatorFloor = 0x1p-600;
// The tests on r² ("The tests").
constexpr double kLowerAbove = 1.000001e-12; // r² above it: r > 10^-6
constexpr double kLowerBelow = 0.999999e-12; // r² at most this: r <= 10^-6
constexpr double kUpper = 1e12;              // r² below it: r < 10^6; at or above: r >= 10^6

struct Ball {
    V re, im, n, e; // centre, its N (as formed), radius
};

HWY_INLINE V NormOne(V re, V im)
{
    return hn::Add(hn::Abs(re), hn::Abs(im));
}

HWY_INLINE Ball Exact(V re, V im)
{
    const D d;
    return {re, im, NormOne(re, im), hn::Zero(d)};
}

// a·b: e = e_a (N_b + e_b) + N_a e_b + kMulRound (N_a + e_a)(N_b + e_b) + kTiny.
HWY_INLINE Ball Mul(const Ball& a, const Ball& b)
{
    const D d;
    const V re = hn::Sub(hn::Mul(a.re, b.re), hn::Mul(a.im, b.im));
    const V im = hn::Add(hn::Mul(a.re, b.im), hn::Mul(a.im, b.re));
    const V aa = hn::Add(a.n, a.e);
    const V bb = hn::Add(b.n, b.e);
    const V e = hn::Add(hn::Add(hn::Mul(a.e, bb), hn::Mul(a.n, b.e)),
                        hn::Add(hn::Mul(hn::Mul(aa, bb), hn::Set(d, kMulRound)), hn::Set(d, kTiny)));
    return {re, im, NormOne(re, im), e};
}

// A sum or difference W of the two balls' parts: e = e_a + e_b + kAddRound (N_W + e_a + e_b).
HWY_INLINE Ball Summed(V re, V im, V ea, V eb)
{
    const D d;
    const V n = NormOne(re, im);
    const V carried = hn::Add(ea, eb);
    return {re, im, n, hn::Add(carried, hn::Mul(hn::Add(n, carried), hn::Set(d, kAddRound)))};
}

HWY_INLINE Ball AddBalls(const Ball& a, const Ball& b)
{
    return Summed(hn::Add(a.re, b.re), hn::Add(a.im, b.im), a.e, b.e);
}

HWY_INLINE Ball SubBalls(const Ball& a, const Ball& b)
{
    return Summed(hn::Sub(a.re, b.re), hn::Sub(a.im, b.im), a.e, b.e);
}

// 1/a, and in `safe` the lanes whose loop value is provably not zero and
// whose reciprocal stays below kRecipLimit.
HWY_INLINE Ball Recip(const Ball& a, M& safe)
{
    const D d;
    const V norm = hn::Add(hn::Mul(a.re, a.re), hn::Mul(a.im, a.im));
    const V inv = hn::Div(hn::Set(d, 1.0), norm);
    const V re = hn::Mul(a.re, inv);
    const V im = hn::Mul(hn::Neg(a.im), inv);
    // L <= |U|² − e|U| <= |u||U|.
    const V lower = hn::Mul(hn::Sub(hn::Mul(norm, hn::Set(d, 1 - 0x1p-49)),
                                    hn::Mul(hn::Mul(a.e, a.n), hn::Set(d, 1 + 0x1p-49))),
                            hn::Set(d, 1 - 0x1p-50));
    const V carried = hn::Mul(a.e, hn::Div(hn::Set(d, kSqrt2Up), lower));
    const V n = NormOne(re, im);
    const V e = hn::Add(hn::Add(carried, hn::Mul(hn::Add(n, carried), hn::Set(d, kRecipRound))), hn::Set(d, kTiny));
    safe = hn::And(safe, hn::And(hn::Gt(lower, hn::Set(d, kDenominatorFloor)),
                                 hn::Lt(hn::Add(n, e), hn::Set(d, kRecipLimit))));
    return {re, im, n, e};
}

struct Constants {
    V h, absH;
    V cRe, cIm; // 1/(2 + i)
};

// z + h f(z) with f the right-hand side A: e for every operation as the
// loop performs it (euler/euler.h, EulerRhsA).
HWY_INLINE Ball FOfA(const Ball& z, M& safe)
{
    const D d;
    const V one = hn::Set(d, 1.0);
    const Ball p2 = Mul(z, z);
    const Ball p3 = Mul(p2, z);
    const Ball num = SubBalls(p3, z);
    // 2iz and 2z are exact in both orbits: twice the radius.
    const V twoRe = hn::Add(z.re, z.re);
    const V twoIm = hn::Add(z.im, z.im);
    const V twoE = hn::Add(z.e, z.e);
    const Ball t2 = Summed(hn::Sub(one, twoIm), twoRe, twoE, hn::Zero(d)); // 2iz + 1
    const Ball t4 = Summed(hn::Add(twoRe, t2.re), hn::Add(twoIm, t2.im), twoE, t2.e);
    const Ball den = AddBalls(p2, t4);
    const Ball q = Recip(den, safe);
    return Mul(q, num);
}

// f the right-hand side B (EulerRhsB).
HWY_INLINE Ball FOfB(const Ball& z, const Constants& k, M& safe)
{
    const D d;
    const V one = hn::Set(d, 1.0);
    const V zero = hn::Zero(d);
    const Ball t1 = Summed(hn::Sub(z.re, one), z.im, z.e, zero);
    const Ball t2 = Mul(t1, Exact(k.cRe, k.cIm));
    const Ball t3 = Summed(hn::Sub(z.re, hn::Set(d, 2.0)), hn::Sub(z.im, one), z.e, zero);
    const Ball t4 = Mul(t3, t2);
    const Ball num = Mul(z, t4);
    const Ball p2 = Mul(z, z);
    const Ball s = Summed(hn::Add(p2.re, one), p2.im, p2.e, zero);
    const Ball q = Recip(s, safe);
    return Mul(q, num);
}

template <EulerRhs Rhs>
HWY_INLINE Ball Step(const Ball& z, const Constants& k, M& safe)
{
    const D d;
    Ball f;
    if constexpr (Rhs == EulerRhs::A)
        f = FOfA(z, safe);
    else
        f = FOfB(z, k, safe);
    // (h, 0)·f: e = |h| e_f + kMulRound |h| (N_f + e_f) + kTiny.
    const V gRe = hn::Mul(k.h, f.re);
    const V gIm = hn::Mul(k.h, f.im);
    const V ge = hn::Add(hn::Mul(k.absH, hn::Add(f.e, hn::Mul(hn::Add(f.n, f.e), hn::Set(d, kMulRound)))),
                         hn::Set(d, kTiny));
    Ball next = Summed(hn::Add(z.re, gRe), hn::Add(z.im, gIm), z.e, ge);
    next.e = hn::Mul(next.e, hn::Set(d, kInflate));
    return next;
}

// The bounds of the loop's r² from a ball: lo <= r² (or lo <= 0) and r² <= hi.
struct Square {
    V lo, hi;
};

HWY_INLINE Square SquareOf(const Ball& z)
{
    const D d;
    const V s = hn::Add(hn::Mul(z.re, z.re), hn::Mul(z.im, z.im));
    const V reach = hn::Mul(hn::Mul(z.e, z.n), hn::Set(d, 2 + 0x1p-47));
    const V lo = hn::Mul(hn::Mul(hn::Sub(hn::Mul(s, hn::Set(d, 1 - 0x1p-49)), reach), hn::Set(d, 1 - 0x1p-48)),
                         hn::Set(d, 1 - 0x1p-48));
    const V spread = hn::Mul(hn::Mul(z.e, hn::Add(hn::Add(z.n, z.n), z.e)), hn::Set(d, 1 + 0x1p-47));
    const V hi = hn::Add(hn::Mul(hn::Add(hn::Mul(s, hn::Set(d, 1 + 0x1p-49)), spread), hn::Set(d, 1 + 0x1p-47)),
                         hn::Set(d, kTiny));
    return {lo, hi};
}

// A group of pixels in one vector: its ball, the lanes still open, and the
// colour found (1 inside, 0 black, −1 given up or not yet found).
struct Group {
    Ball z;
    M open;
    V colour;
};

HWY_INLINE void StartGroup(Group& g, const double* re, const double* im)
{
    const D d;
    g.z = Exact(hn::LoadU(d, re), hn::LoadU(d, im));
    g.colour = hn::Set(d, -1.0);
    // The first step is always taken: its start must be in the safe range.
    g.open = hn::Lt(g.z.n, hn::Set(d, kPartLimit));
}

// Step `count` (1 ... 300) of the group's open lanes and the tests after it.
template <EulerRhs Rhs>
HWY_INLINE void Advance(Group& g, const Constants& k, int count)
{
    const D d;
    M safe = g.open;
    g.z = Step<Rhs>(g.z, k, safe);
    const Square sq = SquareOf(g.z);
    // A lane whose step may leave the safe range is given up.
    const M open = safe;
    if (count == kEulerStepCap) {
        const M inside = hn::And(open, hn::Lt(sq.hi, hn::Set(d, 1.0)));
        const M black = hn::And(open, hn::Ge(sq.lo, hn::Set(d, 1.0)));
        g.colour = hn::IfThenElse(inside, hn::Set(d, 1.0), hn::IfThenElse(black, hn::Zero(d), g.colour));
        g.open = hn::FirstN(d, 0);
        return;
    }
    const M nearOrigin = hn::And(open, hn::Le(sq.hi, hn::Set(d, kLowerBelow)));
    const M farAway = hn::And(open, hn::Ge(sq.lo, hn::Set(d, kUpper)));
    const M goesOn = hn::And(open, hn::And(hn::And(hn::Gt(sq.lo, hn::Set(d, kLowerAbove)), hn::Lt(sq.hi, hn::Set(d, kUpper))),
                                           hn::Lt(hn::Add(g.z.n, g.z.e), hn::Set(d, kPartLimit))));
    g.colour = hn::IfThenElse(nearOrigin, hn::Set(d, 1.0), hn::IfThenElse(farAway, hn::Zero(d), g.colour));
    g.open = goesOn;
}

template <EulerRhs Rhs>
void ShadowRows(const EulerShadowParams& p, const double* re, const double* im, std::size_t n, double* colours)
{
    const D d;
    const std::size_t lanes = hn::Lanes(d);
    const Constants k{hn::Set(d, p.h), hn::Set(d, p.h < 0 ? -p.h : p.h), hn::Set(d, p.recipTwoPlusI.re),
                      hn::Set(d, p.recipTwoPlusI.im)};
    // Two groups side by side: their chains are independent, so the
    // processor overlaps them. n is a multiple of 2 lanes.
    for (std::size_t first = 0; first < n; first += 2 * lanes) {
        Group a, b;
        StartGroup(a, re + first, im + first);
        StartGroup(b, re + first + lanes, im + first + lanes);
        for (int count = 1; count <= kEulerStepCap; ++count) {
            const bool aOpen = !hn::AllFalse(d, a.open);
            const bool bOpen = !hn::AllFalse(d, b.open);
            if (!(aOpen || bOpen))
                break;
            if (aOpen)
                Advance<Rhs>(a, k, count);
            if (bOpen)
                Advance<Rhs>(b, k, count);
        }
        hn::StoreU(a.colour, d, colours + first);
        hn::StoreU(b.colour, d, colours + first + lanes);
    }
}

void EulerShadowColumns(const EulerShadowParams& p, const double* re, const double* im, std::size_t n,
                        double* colours)
{
    if (p.rhs == EulerRhs::A)
        ShadowRows<EulerRhs::A>(p, re, im, n, colours);
    else
        ShadowRows<EulerRhs::B>(p, re, im, n, colours);
}

std::size_t EulerShadowLanes()
{
    return hn::Lanes(D());
}

} // namespace HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "core/render/vector_targets.h"

EulerShadowParams EulerShadowParamsOf(EulerRhs v, double h)
{
    EulerShadowParams p;
    p.rhs = v;
    p.h = h;
    p.recipTwoPlusI = ComplexRecip<FreeOrder>(TComplex{2.0, 1.0});
    return p;
}

void EulerShadowColours(const EulerShadowParams& params, const TComplex* points, int n, EulerShadow* found)
{
    if (n <= 0)
        return;
    const CpuTarget target = ActiveCpuTarget();
    const std::size_t group = 2 * PLANEPLOT_FOR_TARGET(target, EulerShadowLanes)();
    const std::size_t count = static_cast<std::size_t>(n);
    const std::size_t padded = (count + group - 1) / group * group;
    thread_local std::vector<double> re, im, colours;
    re.resize(padded);
    im.resize(padded);
    colours.resize(padded);
    for (std::size_t k = 0; k < count; ++k) {
        re[k] = points[k].re;
        im[k] = points[k].im;
    }
    // Idle lanes start from a harmless point; their colours are not read.
    for (std::size_t k = count; k < padded; ++k) {
        re[k] = 0.5;
        im[k] = 0.5;
    }
    PLANEPLOT_FOR_TARGET(target, EulerShadowColumns)(params, re.data(), im.data(), padded, colours.data());
    for (std::size_t k = 0; k < count; ++k)
        found[k] = colours[k] > 0.5 ? EulerShadow::Inside : colours[k] > -0.5 ? EulerShadow::Black : EulerShadow::GivenUp;
}

#endif // HWY_ONCE

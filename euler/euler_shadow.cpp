// The shadow orbits of euler/euler_shadow.h, written once with Highway for
// every target (core/render/vector_targets.h). Every formula here is one of
// docs/proofs/euler_shadow.md, whose names the comments use: a value of the
// shadow is a ball, its centre W (the double orbit's value) and a radius e
// with N(w − W) <= e for the loop's value w, N(x) = |x.re| + |x.im|.
#include "euler/euler_shadow.h"

#include <cstddef>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "euler/euler_shadow.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = decltype(hn::FirstN(D(), 0));

// The rounding coefficients of the proof ("The operations").
constexpr double kRound = 0x1p-50;       // every rounding of both orbits, relative
constexpr double kSumRound = 0x1.01p-52; // a sum's roundings, of N of its centre
constexpr double kSumSpread = 0x1p-51;   // ... and of its linear part's and remainder's reach
constexpr double kLinearRound = 0x1p-47; // the reciprocal's linear coefficient
constexpr double kTiny = 0x1p-1000;      // every underflow of an operation
constexpr double kInflate = 1 + 0x1p-40; // the bound's own roundings, once a step
// The safe range ("No fault is skipped").
constexpr double kPartLimit = 0x1p22;
constexpr double kRecipLimit = 0x1p200;
constexpr double kModulusFloor = 0x1p-299; // of N(W) of a reciprocal's argument
constexpr double kModulusCeiling = 0x1p100;
// The tests on r² ("The tests").
constexpr double kLowerAbove = 1.000001e-12; // r² above it: r > 10^-6
constexpr double kLowerBelow = 0.999999e-12; // r² at most this: r <= 10^-6
constexpr double kUpper = 1e12;              // r² below it: r < 10^6; at or above: r >= 10^6

// A value of the step as a function of the start z = Z + δ, |δ| <= E: the
// loop's value is w = W + A·δ + R with |R| <= r ("The model").
struct Model {
    V re, im; // W
    V ar, ai; // A
    V n, na;  // N(W), N(A)
    V r;
};

HWY_INLINE V NormOne(V re, V im)
{
    return hn::Add(hn::Abs(re), hn::Abs(im));
}

// M = N(W) + N(A)·E + r >= |w|.
HWY_INLINE V Size(const Model& m, V e)
{
    return hn::Add(hn::MulAdd(m.na, e, m.n), m.r);
}

HWY_INLINE Model Constant(V re, V im)
{
    const D d;
    const V zero = hn::Zero(d);
    return {re, im, zero, zero, NormOne(re, im), zero, zero};
}

HWY_INLINE Model Start(V re, V im)
{
    const D d;
    const V zero = hn::Zero(d);
    const V one = hn::Set(d, 1.0);
    return {re, im, one, zero, NormOne(re, im), one, zero};
}

HWY_INLINE Model Made(V re, V im, V ar, V ai, V r)
{
    return {re, im, ar, ai, NormOne(re, im), NormOne(ar, ai), r};
}

// a ± b: r = r_a + r_b + kRound (M_a + M_b + (N(A_a) + N(A_b)) E), every
// rounding against the sizes of the terms ("The operations").
template <bool Minus>
HWY_INLINE Model Sum(const Model& a, const Model& b, V e)
{
    const D d;
    const V re = Minus ? hn::Sub(a.re, b.re) : hn::Add(a.re, b.re);
    const V im = Minus ? hn::Sub(a.im, b.im) : hn::Add(a.im, b.im);
    const V ar = Minus ? hn::Sub(a.ar, b.ar) : hn::Add(a.ar, b.ar);
    const V ai = Minus ? hn::Sub(a.ai, b.ai) : hn::Add(a.ai, b.ai);
    const V rounding = hn::MulAdd(hn::Add(a.na, b.na), e, hn::Add(Size(a, e), Size(b, e)));
    return Made(re, im, ar, ai, hn::MulAdd(rounding, hn::Set(d, kRound), hn::Add(a.r, b.r)));
}

// a ± c for a constant c (A_c = 0, r_c = 0): the sum above with its zero
// terms left out (they add exact zeros to A and to the bound).
template <bool Minus>
HWY_INLINE Model SumConstant(const Model& a, const Model& c, V e)
{
    const D d;
    const V re = Minus ? hn::Sub(a.re, c.re) : hn::Add(a.re, c.re);
    const V im = Minus ? hn::Sub(a.im, c.im) : hn::Add(a.im, c.im);
    const V rounding = hn::MulAdd(a.na, e, hn::Add(Size(a, e), c.n));
    return {re, im, a.ar, a.ai, NormOne(re, im), a.na, hn::MulAdd(rounding, hn::Set(d, kRound), a.r)};
}

// a ± b again, r = r_a + r_b + kSumRound N(W) + kSumSpread (N(A) E + r_a + r_b)
// + kTiny: each orbit's own rounding of the parts of its sum, against the
// size of the sum ("The operations"). Tighter where the sum cancels (z − 1
// near 1) or one term is small (z + g), with a longer chain of operations.
template <bool Minus>
HWY_INLINE Model TightSum(const Model& a, const Model& b, V e)
{
    const D d;
    const V re = Minus ? hn::Sub(a.re, b.re) : hn::Add(a.re, b.re);
    const V im = Minus ? hn::Sub(a.im, b.im) : hn::Add(a.im, b.im);
    const V ar = Minus ? hn::Sub(a.ar, b.ar) : hn::Add(a.ar, b.ar);
    const V ai = Minus ? hn::Sub(a.ai, b.ai) : hn::Add(a.ai, b.ai);
    const V n = NormOne(re, im);
    const V na = NormOne(ar, ai);
    const V carried = hn::Add(a.r, b.r);
    const V spread = hn::MulAdd(na, e, carried);
    const V rounding =
        hn::MulAdd(n, hn::Set(d, kSumRound), hn::MulAdd(spread, hn::Set(d, kSumSpread), hn::Set(d, kTiny)));
    return {re, im, ar, ai, n, na, hn::Add(carried, rounding)};
}

// a·b: W = W_a W_b, A = W_a A_b + W_b A_a,
// r = N(A_a) N(A_b) E² + r_a M_b + r_b (N(W_a) + N(A_a) E)
//     + kRound (M_a M_b + (N(W_a) N(A_b) + N(W_b) N(A_a)) E) + kTiny.
HWY_INLINE Model Mul(const Model& a, const Model& b, V e)
{
    const D d;
    const V re = hn::MulSub(a.re, b.re, hn::Mul(a.im, b.im));
    const V im = hn::MulAdd(a.re, b.im, hn::Mul(a.im, b.re));
    const V ar = hn::Add(hn::MulSub(a.re, b.ar, hn::Mul(a.im, b.ai)), hn::MulSub(b.re, a.ar, hn::Mul(b.im, a.ai)));
    const V ai = hn::Add(hn::MulAdd(a.re, b.ai, hn::Mul(a.im, b.ar)), hn::MulAdd(b.re, a.ai, hn::Mul(b.im, a.ar)));
    const V ma = Size(a, e);
    const V mb = Size(b, e);
    const V naE = hn::Mul(a.na, e);
    const V second = hn::MulAdd(hn::Mul(naE, b.na), e, hn::MulAdd(a.r, mb, hn::Mul(b.r, hn::Add(a.n, naE))));
    const V rounding = hn::MulAdd(ma, mb, hn::Mul(hn::MulAdd(a.n, b.na, hn::Mul(b.n, a.na)), e));
    const V r = hn::MulAdd(rounding, hn::Set(d, kRound), hn::Add(second, hn::Set(d, kTiny)));
    return Made(re, im, ar, ai, r);
}

// a·c for a constant c (A_c = 0, r_c = 0, M_c = N(C)): the product above
// with its zero terms left out, A = C A_a,
// r = r_a N(C) + kRound (M_a N(C) + N(C) N(A_a) E) + kTiny.
HWY_INLINE Model MulConstant(const Model& a, const Model& c, V e)
{
    const D d;
    const V re = hn::MulSub(a.re, c.re, hn::Mul(a.im, c.im));
    const V im = hn::MulAdd(a.re, c.im, hn::Mul(a.im, c.re));
    const V ar = hn::MulSub(c.re, a.ar, hn::Mul(c.im, a.ai));
    const V ai = hn::MulAdd(c.re, a.ai, hn::Mul(c.im, a.ar));
    const V rounding = hn::Mul(hn::MulAdd(a.na, e, Size(a, e)), c.n);
    const V r = hn::MulAdd(rounding, hn::Set(d, kRound), hn::MulAdd(a.r, c.n, hn::Set(d, kTiny)));
    return Made(re, im, ar, ai, r);
}

// 1/a: W = 1/W_a as the double orbit forms it, A = −A_a W², with
// y = N(W)(1 + 2^-49) >= 1/|W_a|, s = N(A_a) E + r_a, x = s y >= s/|W_a|,
// q = y (1 + 2x) >= 1/|a| (x <= 1/2) and D+ = (1/|W_a|² as formed)(1 + 2^-47):
// r = (r_a + s² q) D+ + kRound (N(W) + q) + kLinearRound N(A) E + kTiny.
// One division. `safe` keeps the lanes with 2^-299 < N(W_a) < 2^100,
// x <= 0.49 and M < kRecipLimit.
HWY_INLINE Model Recip(const Model& a, V e, M& safe)
{
    const D d;
    const V norm = hn::MulAdd(a.re, a.re, hn::Mul(a.im, a.im));
    const V inv = hn::Div(hn::Set(d, 1.0), norm);
    const V re = hn::Mul(a.re, inv);
    const V im = hn::Mul(hn::Neg(a.im), inv);
    const V sqRe = hn::MulSub(re, re, hn::Mul(im, im));
    const V sqIm = hn::Mul(hn::Add(re, re), im);
    const V ar = hn::NegMulAdd(a.ar, sqRe, hn::Mul(a.ai, sqIm));
    const V ai = hn::NegMulSub(a.ar, sqIm, hn::Mul(a.ai, sqRe));
    const V spread = hn::MulAdd(a.na, e, a.r);
    const V n = NormOne(re, im);
    const V na = NormOne(ar, ai);
    const V y = hn::Mul(n, hn::Set(d, 1 + 0x1p-49));
    const V x = hn::Mul(spread, y);
    const V q = hn::MulAdd(hn::Add(x, x), y, y);
    const V invUp = hn::Mul(inv, hn::Set(d, 1 + 0x1p-47));
    const V r = hn::MulAdd(hn::MulAdd(hn::Mul(spread, spread), q, a.r), invUp,
                           hn::MulAdd(hn::Add(n, q), hn::Set(d, kRound),
                                      hn::MulAdd(hn::Mul(na, e), hn::Set(d, kLinearRound), hn::Set(d, kTiny))));
    const Model result{re, im, ar, ai, n, na, r};
    const M inRange = hn::And(hn::Gt(a.n, hn::Set(d, kModulusFloor)), hn::Lt(a.n, hn::Set(d, kModulusCeiling)));
    safe = hn::And(
        safe, hn::And(hn::And(inRange, hn::Le(x, hn::Set(d, 0.49))), hn::Lt(Size(result, e), hn::Set(d, kRecipLimit))));
    return result;
}

// 2·a, exact in both orbits.
HWY_INLINE Model Doubled(const Model& a)
{
    return {hn::Add(a.re, a.re), hn::Add(a.im, a.im), hn::Add(a.ar, a.ar), hn::Add(a.ai, a.ai),
            hn::Add(a.n, a.n), hn::Add(a.na, a.na), hn::Add(a.r, a.r)};
}

// i·a (exact: parts exchanged), for 2iz = i·(2z).
HWY_INLINE Model TimesI(const Model& a)
{
    return {hn::Neg(a.im), a.re, hn::Neg(a.ai), a.ar, a.n, a.na, a.r};
}

struct Constants {
    V h, absH;
    V cRe, cIm; // 1/(2 + i)
    bool nearOneGivesUp;
};

// f the right-hand side A, operation for operation as EulerRhsA forms it.
HWY_INLINE Model FOfA(const Model& z, V e, M& safe)
{
    const D d;
    const Model one = Constant(hn::Set(d, 1.0), hn::Zero(d));
    const Model p2 = Mul(z, z, e);
    const Model p3 = Mul(p2, z, e);
    const Model num = Sum<true>(p3, z, e);
    const Model t3 = Doubled(z);
    const Model t2 = SumConstant<false>(TimesI(t3), one, e); // 2iz + 1
    const Model t4 = Sum<false>(t3, t2, e);
    const Model den = Sum<false>(p2, t4, e);
    const Model q = Recip(den, e, safe);
    return Mul(q, num, e);
}

// f the right-hand side B (EulerRhsB).
HWY_INLINE Model FOfB(const Model& z, const Constants& k, V e, M& safe)
{
    const D d;
    const Model one = Constant(hn::Set(d, 1.0), hn::Zero(d));
    const Model twoPlusI = Constant(hn::Set(d, 2.0), hn::Set(d, 1.0));
    const Model t1 = TightSum<true>(z, one, e);
    const Model t2 = MulConstant(t1, Constant(k.cRe, k.cIm), e);
    const Model t3 = SumConstant<true>(z, twoPlusI, e);
    const Model t4 = Mul(t3, t2, e);
    const Model num = Mul(z, t4, e);
    const Model p2 = Mul(z, z, e);
    const Model s = SumConstant<false>(p2, one, e);
    const Model q = Recip(s, e, safe);
    return Mul(q, num, e);
}

// The next centre and radius from Z and E: E' = |A| E + r of z + h f(z).
template <EulerRhs Rhs>
HWY_INLINE void Step(V& zr, V& zi, V& e, const Constants& k, M& safe)
{
    const D d;
    const Model z = Start(zr, zi);
    Model f;
    if constexpr (Rhs == EulerRhs::A)
        f = FOfA(z, e, safe);
    else
        f = FOfB(z, k, e, safe);
    // (h, 0)·f: r = |h| r_f + kRound |h| (M_f + N(A_f) E) + kTiny.
    const V gr =
        hn::MulAdd(k.absH, hn::MulAdd(hn::MulAdd(f.na, e, Size(f, e)), hn::Set(d, kRound), f.r), hn::Set(d, kTiny));
    const Model g = Made(hn::Mul(k.h, f.re), hn::Mul(k.h, f.im), hn::Mul(k.h, f.ar), hn::Mul(k.h, f.ai), gr);
    const Model next = Rhs == EulerRhs::B ? TightSum<false>(z, g, e) : Sum<false>(z, g, e);
    const V linear =
        hn::Mul(hn::Sqrt(hn::MulAdd(next.ar, next.ar, hn::Mul(next.ai, next.ai))), hn::Set(d, 1 + 0x1p-50));
    zr = next.re;
    zi = next.im;
    e = hn::Mul(hn::MulAdd(linear, e, next.r), hn::Set(d, kInflate));
}

// The bounds of the loop's r² from Z and E: lo <= r² (or lo <= 0) and r² <= hi.
struct Square {
    V lo, hi;
};

HWY_INLINE Square SquareOf(V zr, V zi, V e)
{
    const D d;
    const V n = NormOne(zr, zi);
    const V s = hn::MulAdd(zr, zr, hn::Mul(zi, zi));
    const V reach = hn::Mul(hn::Mul(e, n), hn::Set(d, 2 + 0x1p-47));
    const V lo = hn::Mul(hn::Mul(hn::MulSub(s, hn::Set(d, 1 - 0x1p-49), reach), hn::Set(d, 1 - 0x1p-48)),
                         hn::Set(d, 1 - 0x1p-48));
    const V spread = hn::Mul(hn::Mul(e, hn::Add(hn::Add(n, n), e)), hn::Set(d, 1 + 0x1p-47));
    const V hi = hn::MulAdd(hn::MulAdd(s, hn::Set(d, 1 + 0x1p-49), spread), hn::Set(d, 1 + 0x1p-47), hn::Set(d, kTiny));
    return {lo, hi};
}

// Bounds of the loop's |z|² − 1 from Z and E, for the colour at the cap
// ("The tests"): lo < |z|² − 1 < hi, each within some 2^-50 of | |Z|² − 1 |
// and not of |Z|², from |Z|² − 1 = (Z.re − 1)(Z.re + 1) + Z.im².
struct NearOne {
    V lo, hi;
};

HWY_INLINE NearOne NearOneOf(V zr, V zi, V e)
{
    const D d;
    const V one = hn::Set(d, 1.0);
    const V product = hn::Mul(hn::Sub(zr, one), hn::Add(zr, one));
    const V im2 = hn::Mul(zi, zi);
    const V t = hn::Add(product, im2);
    const V n = NormOne(zr, zi);
    const V reach = hn::Mul(e, hn::Add(hn::Add(n, n), e));
    const V slack = hn::Add(
        hn::Mul(hn::Add(hn::Mul(hn::Add(hn::Abs(product), im2), hn::Set(d, 0x1p-50)), reach), hn::Set(d, 1 + 0x1p-48)),
        hn::Set(d, kTiny));
    return {hn::Sub(t, slack), hn::Add(t, slack)};
}

// A group of pixels in one vector: centre and radius, the lanes still open,
// and the colour found (1 inside, 0 black, −1 given up or not yet found).
struct Group {
    V zr, zi, e;
    M open;
    V colour;
};

HWY_INLINE void StartGroup(Group& g, const double* re, const double* im)
{
    const D d;
    g.zr = hn::LoadU(d, re);
    g.zi = hn::LoadU(d, im);
    g.e = hn::Zero(d);
    g.colour = hn::Set(d, -1.0);
    // The first step is always taken: its start must be in the safe range.
    g.open = hn::Lt(NormOne(g.zr, g.zi), hn::Set(d, kPartLimit));
}

struct Traps {
    V inside;  // ρ²·(1 − 2^-40), or 0
    V outside; // R²·(1 + 2^-40), or infinity
};

// Step `count` (1 ... 300) of the group's open lanes and the tests after it.
template <EulerRhs Rhs>
HWY_INLINE void Advance(Group& g, const Constants& k, const Traps& traps, int count)
{
    const D d;
    M safe = g.open;
    Step<Rhs>(g.zr, g.zi, g.e, k, safe);
    const Square sq = SquareOf(g.zr, g.zi, g.e);
    // A lane whose step may leave the safe range is given up.
    const M open = safe;
    const V one = hn::Set(d, 1.0);
    if (count == kEulerStepCap) {
        const NearOne near = NearOneOf(g.zr, g.zi, g.e);
        const M inside = hn::And(open, hn::Or(hn::Lt(sq.hi, one), hn::Lt(near.hi, hn::Set(d, -0x1p-52))));
        const M black = hn::And(open, hn::Or(hn::Ge(sq.lo, one), hn::Gt(near.lo, hn::Zero(d))));
        g.colour = hn::IfThenElse(inside, one, hn::IfThenElse(black, hn::Zero(d), g.colour));
        g.open = hn::FirstN(d, 0);
        return;
    }
    const M inside = hn::And(open, hn::Or(hn::Le(sq.hi, hn::Set(d, kLowerBelow)), hn::Le(sq.hi, traps.inside)));
    const M black = hn::And(open, hn::Or(hn::Ge(sq.lo, hn::Set(d, kUpper)), hn::Ge(sq.lo, traps.outside)));
    const M goesOn = hn::And(open, hn::And(hn::And(hn::Gt(sq.lo, hn::Set(d, kLowerAbove)), hn::Lt(sq.hi, hn::Set(d, kUpper))),
                                           hn::Lt(hn::Add(NormOne(g.zr, g.zi), g.e), hn::Set(d, kPartLimit))));
    g.colour = hn::IfThenElse(inside, one, hn::IfThenElse(black, hn::Zero(d), g.colour));
    g.open = hn::AndNot(hn::Or(inside, black), goesOn);
    if constexpr (Rhs == EulerRhs::B) {
        if (!k.nearOneGivesUp)
            return;
        // An orbit this close to B's fixed point 1 stays undecided to the
        // end (its modulus tends to 1): where the fixed point attracts fast
        // (h >= 0.5), it is given up at once, for the kernel, which reaches
        // the fixed point's certificate within some 30 to 150 more steps.
        const V dr = hn::Sub(g.zr, one);
        const V nearOne = hn::MulAdd(dr, dr, hn::Mul(g.zi, g.zi));
        g.open = hn::AndNot(hn::Lt(nearOne, hn::Set(d, 0x1p-60)), g.open);
    }
}

template <EulerRhs Rhs>
HWY_INLINE void ShadowRows(const EulerShadowParams& p, const double* re, const double* im, std::size_t n, double* colours)
{
    const D d;
    const std::size_t lanes = hn::Lanes(d);
    const Constants k{hn::Set(d, p.h), hn::Set(d, p.h < 0 ? -p.h : p.h), hn::Set(d, p.recipTwoPlusI.re),
                      hn::Set(d, p.recipTwoPlusI.im), p.h >= 0.5 && p.h <= 4};
    const Traps traps{hn::Set(d, p.insideTrap), hn::Set(d, p.outsideTrap)};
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
                Advance<Rhs>(a, k, traps, count);
            if (bOpen)
                Advance<Rhs>(b, k, traps, count);
        }
        hn::StoreU(a.colour, d, colours + first);
        hn::StoreU(b.colour, d, colours + first + lanes);
    }
}

void EulerShadowColumns(const EulerShadowParams& p, const double* re, const double* im, std::size_t n,
                        double* colours)
{
    // The two instances are inlined here: no copy of them is shared with
    // other objects (core/render/vector_targets.h).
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

namespace {

// Upper and lower roundings of the few double operations of the trap
// conditions: every one of them is off by at most 2^-53 relative, so a
// factor of 1 ± 2^-50 after each puts the result on the safe side.
constexpr double kUp = 1 + 0x1p-50;
constexpr double kDown = 1 - 0x1p-50;
constexpr double kSqrt2Up = 1.4142135623730951;  // above √2
constexpr double kSqrt10Up = 3.1622776601683795; // above √10
constexpr double kInvSqrt5Up = 0.4472135954999580; // above 1/√5 = |1/(2 + i)|
constexpr double kMargin = 0x1p-30;

} // namespace

EulerTraps EulerTrapsOf(EulerRhs v, double h)
{
    EulerTraps traps;
    if (!(h > 0) || !EulerShadowTakes(h))
        return traps;
    if (v == EulerRhs::A && h < 2) {
        // |1 − h g(z)| <= κ < 1 on |z| <= ρ, g = (1 − z²)/den.
        for (double rho = 0.25; rho >= 0x1p-10; rho /= 2) {
            const double below = (1 - 2 * kSqrt2Up * rho * kUp - rho * rho * kUp) * kDown * kDown;
            if (!(below > 0))
                continue;
            const double c = (2 * rho * rho + 2 * kSqrt2Up * rho) * kUp * kUp / below * kUp;
            const double kappa = (h * (1 + c) * kUp - 1 > 1 - h * (1 - c) * kDown ? h * (1 + c) * kUp - 1
                                                                                 : 1 - h * (1 - c) * kDown) * kUp;
            if (c < 1 && kappa <= 1 - kMargin) {
                traps.rho = rho;
                break;
            }
        }
    }
    // |z'| >= |z| on |z| >= R.
    const double radii[] = {2, 3, 4, 6, 8, 12, 16, 32, 64, 256, 4096};
    for (const double r : radii) {
        double growth;
        if (v == EulerRhs::A) {
            const double below = (r * r * kDown - 2 * kSqrt2Up * r * kUp - 1) * kDown * kDown;
            if (!(below > 0))
                continue;
            const double c = (2 * kSqrt2Up * r * kUp + 2) * kUp / below * kUp;
            if (!(c <= 1 - 0x1p-20))
                continue;
            growth = (1 + h * (1 - c * kUp) * kDown) * kDown;
        } else {
            const double below = (r * r - 1) * kDown;
            const double c = (kSqrt10Up * r * kUp + kSqrt2Up) * kUp / below * kUp;
            const double square = (1 + 0.4 * h * kDown) * (1 + 0.4 * h * kDown) * kDown;
            growth = (__builtin_sqrt(square) * kDown - kInvSqrt5Up * h * c * kUp * kUp) * kDown;
        }
        if (growth - 1 >= kMargin * (1 + h)) {
            traps.radius = r;
            break;
        }
    }
    return traps;
}

EulerShadowParams EulerShadowParamsOf(EulerRhs v, double h)
{
    EulerShadowParams p;
    p.rhs = v;
    p.h = h;
    p.recipTwoPlusI = ComplexRecip<FreeOrder>(TComplex{2.0, 1.0});
    const EulerTraps traps = EulerTrapsOf(v, h);
    // On r², with the margins of the tests: r² <= ρ²(1 − 2^-40) gives
    // |z| < ρ, r² >= R²(1 + 2^-40) gives |z| > R.
    p.insideTrap = traps.rho * traps.rho * (1 - 0x1p-40);
    p.outsideTrap = traps.radius * traps.radius * (1 + 0x1p-40);
    return p;
}

void EulerShadowColours(const EulerShadowParams& params, const TComplex* points, int n, EulerShadow* found)
{
    // Chunks of a multiple of every target's two groups, on the stack: this
    // object holds wide code, so it instantiates no library template.
    constexpr int kChunk = 256;
    alignas(64) double re[kChunk], im[kChunk], colours[kChunk];
    const CpuTarget target = ActiveCpuTarget();
    const int group = static_cast<int>(2 * PLANEPLOT_FOR_TARGET(target, EulerShadowLanes)());
    const auto columns = PLANEPLOT_FOR_TARGET(target, EulerShadowColumns);
    for (int first = 0; first < n; first += kChunk) {
        const int count = n - first < kChunk ? n - first : kChunk;
        const int padded = (count + group - 1) / group * group;
        for (int k = 0; k < count; ++k) {
            re[k] = points[first + k].re;
            im[k] = points[first + k].im;
        }
        // Idle lanes start from a harmless point; their colours are not read.
        for (int k = count; k < padded; ++k) {
            re[k] = 0.5;
            im[k] = 0.5;
        }
        columns(params, re, im, static_cast<std::size_t>(padded), colours);
        for (int k = 0; k < count; ++k)
            found[first + k] = colours[k] > 0.5    ? EulerShadow::Inside
                               : colours[k] > -0.5 ? EulerShadow::Black
                                                   : EulerShadow::GivenUp;
    }
}

#endif // HWY_ONCE

// The shadow orbits of newton/newton_shadow.h, written once with Highway
// (core/render/vector_targets.h) for AVX-512, AVX2 and one lane. Every
// constant and test is argued in docs/proofs/newton_shadow.md, under the
// name used here.
#include "newton/newton_shadow.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "newton/newton_shadow.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Internal, so that no template instance is a weak symbol the linker could
// take from another target's code.
namespace {

// The working range of a stepped shadow iterate, on its double sum of
// squares S: |Z| within [2^-245, 2^245] for variant A, [2^-120, 2^120] for
// B, so that |m·Z^p|² stays a normal double.
constexpr double kStepLowA = 0x1p-490;
constexpr double kStepHighA = 0x1p490;
constexpr double kStepLowB = 0x1p-240;
constexpr double kStepHighB = 0x1p240;
// z_n lies within |Z_n|/4 of Z_n when E_n² <= S_n·2^-5.
constexpr double kBoundShare = 0x1p-5;
// The tests' radii narrowed and widened by 2^-44 of them.
constexpr double kSettleLow = 1e-5 * (1 - 0x1p-44);
constexpr double kSettleHigh = 1e-5 * (1 + 0x1p-44);
constexpr double kMatchLow = 1e-6 * (1 - 0x1p-44);
constexpr double kMatchHigh = 1e-6 * (1 + 0x1p-44);
// The absolute term that covers every underflow.
constexpr double kTiny = 0x1p-1000;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

constexpr std::size_t kMaxLanes = HWY_MAX_BYTES / sizeof(double);

// The test of a distance |a − b| of two loop values against a radius, from
// the shadow difference (dx, dy) and the bound e of the loop's difference
// from it ("The tests"): `inside` where the loop's rounded modulus is
// certainly at most the radius, `outside` where certainly above.
struct Decided {
    M inside;
    M outside;
};

HWY_INLINE Decided Distance(D d, V dx, V dy, V bound, double low, double high)
{
    const V sd = dx * dx + dy * dy;
    const V e = bound * hn::Set(d, 1 + 0x1p-49) + hn::Set(d, kTiny);
    const V room = hn::Set(d, low) - e;
    const V reach = hn::Set(d, high) + e;
    const M inside = hn::And(room > hn::Zero(d), sd * hn::Set(d, 1 + 0x1p-47) < room * room);
    const M outside = sd * hn::Set(d, 1 - 0x1p-47) > reach * reach;
    return {inside, outside};
}

// Variant A's end from the shadow end Z with bound E: the code of the root
// NewtonEndColour picks (1 … 3, 0 for none), −1 where a test in its order
// is undecided.
HWY_INLINE V RootCode(D d, V x, V y, V bound)
{
    const Decided r1 =
        Distance(d, x - hn::Set(d, kNewtonRoot1.re), y - hn::Set(d, kNewtonRoot1.im), bound, kMatchLow, kMatchHigh);
    const Decided r2 =
        Distance(d, x - hn::Set(d, kNewtonRoot2.re), y - hn::Set(d, kNewtonRoot2.im), bound, kMatchLow, kMatchHigh);
    const Decided r3 =
        Distance(d, x - hn::Set(d, kNewtonRoot3.re), y - hn::Set(d, kNewtonRoot3.im), bound, kMatchLow, kMatchHigh);
    V code = hn::Set(d, -1.0);
    const M none = hn::And(hn::And(r1.outside, r2.outside), r3.outside);
    code = hn::IfThenElse(none, hn::Zero(d), code);
    code = hn::IfThenElse(hn::And(hn::And(r1.outside, r2.outside), r3.inside), hn::Set(d, 3.0), code);
    code = hn::IfThenElse(hn::And(r1.outside, r2.inside), hn::Set(d, 2.0), code);
    code = hn::IfThenElse(r1.inside, hn::Set(d, 1.0), code);
    return code;
}

// A group of Lanes(d) pixels: the shadow iterate, its bound, the iterate
// and bound before it, the end codes so far and the lanes still going.
struct Group {
    V x, y, bound;
    V px, py, pbound;
    V code;
    M active;
};

// The variant's constants.
template <int kPower>
struct Step {
    static constexpr bool kA = kPower == kNewtonPowerA;
    static constexpr double kFactor = kA ? kNewtonFactorA : kNewtonFactorB;
    static constexpr double kMultiplier = kA ? kNewtonMultiplierA : kNewtonDegreeB;
    // The second-order term's constant, 1.01 · p(p + 1)/2 · (4/3)^(p+2),
    // and the roundings' constants on f·|Z| and |R| ("The bound E_n").
    static constexpr double kCurve = kA ? 9.6 : 57.0;
    static constexpr double kRoundZ = 4.6 * 0x1p-53;
    static constexpr double kRoundR = (kA ? 16.0 : 33.0) * 0x1p-53;
    static constexpr double kStepLow = kA ? kStepLowA : kStepLowB;
    static constexpr double kStepHigh = kA ? kStepHighA : kStepHighB;
};

// The tests of z_k in the loop's order ("The tests of z_n"): decided lanes
// get their code and stop, undecided ones are given up; `s` is S_k.
template <int kPower>
HWY_INLINE V Tests(D d, const NewtonShadowRow& row, int k, Group& g)
{
    using C = Step<kPower>;
    const V s = g.x * g.x + g.y * g.y;
    // The bound small against |Z| and Z in the tests' range; else given up.
    g.active =
        hn::And(g.active, hn::And(s >= hn::Set(d, C::kStepLow), g.bound * g.bound <= s * hn::Set(d, kBoundShare)));
    if (k == kNewtonStepLimit) {
        // Settled or not, the loop ends here with z_256.
        const V end = C::kA ? RootCode(d, g.x, g.y, g.bound) : hn::Set(d, static_cast<double>(k));
        g.code = hn::IfThenElse(g.active, end, g.code);
        g.active = hn::FirstN(d, 0);
        return s;
    }
    if (k >= 1) {
        const Decided settle = Distance(d, g.px - g.x, g.py - g.y, g.pbound + g.bound, kSettleLow, kSettleHigh);
        const M settled = hn::And(g.active, settle.inside);
        if (!hn::AllFalse(d, settled)) {
            const V end = C::kA ? RootCode(d, g.x, g.y, g.bound) : hn::Set(d, static_cast<double>(k));
            g.code = hn::IfThenElse(settled, end, g.code);
        }
        g.active = hn::And(g.active, settle.outside);
    }
    const M far = hn::And(g.active, hn::And(s >= hn::Set(d, row.farSquare[k]), s <= hn::Set(d, row.farUpper)));
    g.code = hn::IfThenElse(far, hn::Set(d, C::kA ? 0.0 : static_cast<double>(kNewtonStepLimit)), g.code);
    g.active = hn::AndNot(far, hn::And(g.active, s <= hn::Set(d, C::kStepHigh)));
    return s;
}

// The step of the lanes still going, f·Z + 1/(m·Z^p) in double, and the
// bound ("The bound E_n"): K·E + the second-order term + the roundings of
// both orbits, inflated for its own rounding. Lanes that are done iterate
// from 1 harmlessly.
template <int kPower>
HWY_INLINE void Advance(D d, V s, Group& g)
{
    using C = Step<kPower>;
    const V factor = hn::Set(d, C::kFactor);
    const V one = hn::Set(d, 1.0);
    const V zero = hn::Zero(d);
    const V x = g.x, y = g.y, bound = g.bound;
    const V tx = factor * x;
    const V ty = factor * y;
    V powRe = x * x - y * y;
    V powIm = x * y + y * x;
    if constexpr (kPower == 4) {
        const V r2 = powRe * powRe - powIm * powIm;
        const V i2 = powRe * powIm + powIm * powRe;
        powRe = r2;
        powIm = i2;
    }
    const V qx = hn::Set(d, C::kMultiplier) * powRe;
    const V qy = hn::Set(d, C::kMultiplier) * powIm;
    const V qInverse = one / (qx * qx + qy * qy);
    const V rx = qx * qInverse;
    const V ry = hn::Neg(qy) * qInverse;

    const V sInverse = one / s;
    const V zx = x * sInverse;
    const V zy = hn::Neg(y) * sInverse;
    const V power = hn::Set(d, static_cast<double>(kPower));
    const V cx = power * (rx * zx - ry * zy);
    const V cy = power * (rx * zy + ry * zx);
    const V gx = factor - cx;
    const V slope = hn::Sqrt(gx * gx + cy * cy) * hn::Set(d, 1 + 0x1p-50) +
                    (hn::Abs(cx) + hn::Abs(cy)) * hn::Set(d, 0x1p-46) + hn::Set(d, kTiny);
    const V sizeR = hn::Abs(rx) + hn::Abs(ry);
    const V sizeZ = hn::Abs(x) + hn::Abs(y);
    const V curve = hn::Set(d, C::kCurve) * (bound * sInverse) * (bound * sizeR);
    const V rounding = hn::Set(d, C::kRoundZ) * (factor * sizeZ) + hn::Set(d, C::kRoundR) * sizeR + hn::Set(d, kTiny);
    const V next = (slope * bound + curve + rounding) * hn::Set(d, 1 + 0x1p-40);

    g.px = x;
    g.py = y;
    g.pbound = bound;
    g.x = hn::IfThenElse(g.active, tx + rx, one);
    g.y = hn::IfThenElse(g.active, ty + ry, zero);
    g.bound = hn::IfThenElse(g.active, next, zero);
}

// Groups stepped side by side: their chains of dependent operations (two
// quotients and a square root a step) are independent, so the processor
// overlaps them. A group takes the row's next pixels when none of its lanes
// is going (neighbouring pixels end at similar steps).
constexpr int kGroups = 4;

struct Slot {
    Group g;
    int k;     // the iterate the group holds
    int first; // its first pixel
    int real;  // its pixels (0: the slot is done)
};

struct Pixels {
    const NewtonShadowRow& row;
    double* out;
    int next;
};

HWY_INLINE void Load(D d, const double* partRe, const double* partIm, int from, int real, V& vx, V& vy)
{
    HWY_ALIGN double re[kMaxLanes];
    HWY_ALIGN double im[kMaxLanes];
    const int lanes = static_cast<int>(hn::Lanes(d));
    for (int i = 0; i < lanes; ++i) {
        re[i] = i < real ? partRe[from + i] : 1.0;
        im[i] = i < real ? partIm[from + i] : 0.0;
    }
    vx = hn::Load(d, re);
    vy = hn::Load(d, im);
}

// The slot's codes out, and the row's next pixels in.
HWY_INLINE void Take(D d, Slot& slot, Pixels& p)
{
    const int lanes = static_cast<int>(hn::Lanes(d));
    if (slot.real > 0) {
        HWY_ALIGN double codes[kMaxLanes];
        hn::Store(slot.g.code, d, codes);
        for (int i = 0; i < slot.real; ++i)
            p.out[slot.first + i] = codes[i];
    }
    slot.real = 0;
    if (p.next >= p.row.n)
        return;
    slot.first = p.next;
    slot.real = p.row.n - p.next < lanes ? p.row.n - p.next : lanes;
    p.next += slot.real;
    Group& g = slot.g;
    g.bound = hn::Zero(d);
    g.px = hn::Zero(d);
    g.py = hn::Zero(d);
    g.pbound = hn::Zero(d);
    g.code = hn::Set(d, -1.0);
    g.active = hn::FirstN(d, static_cast<std::size_t>(slot.real));
    Load(d, p.row.re, p.row.im, slot.first, slot.real, g.x, g.y);
    slot.k = 0;
    if (p.row.firstRe != nullptr) {
        // The loop's z_1 itself: E_1 = 0.
        g.px = g.x;
        g.py = g.y;
        Load(d, p.row.firstRe, p.row.firstIm, slot.first, slot.real, g.x, g.y);
        slot.k = 1;
    }
}

template <int kPower>
HWY_NOINLINE void Ends(const NewtonShadowRow& row, double* out)
{
    const D d;
    Pixels p{row, out, 0};
    Slot slots[kGroups];
    for (Slot& slot : slots) {
        slot.real = 0;
        Take(d, slot, p);
    }
    for (bool going = true; going;) {
        going = false;
        for (Slot& slot : slots) {
            if (slot.real == 0)
                continue;
            going = true;
            const V s = Tests<kPower>(d, row, slot.k, slot.g);
            if (hn::AllFalse(d, slot.g.active)) {
                Take(d, slot, p);
                continue;
            }
            Advance<kPower>(d, s, slot.g);
            ++slot.k;
        }
    }
}

} // namespace

void NewtonShadowEndsFor(const NewtonShadowRow& row, std::int32_t* codes)
{
    thread_local double out[4096];
    for (int first = 0; first < row.n; first += 4096) {
        NewtonShadowRow part = row;
        part.re += first;
        part.im += first;
        if (part.firstRe != nullptr) {
            part.firstRe += first;
            part.firstIm += first;
        }
        part.n = row.n - first < 4096 ? row.n - first : 4096;
        if (row.variant == NewtonVariant::A)
            Ends<kNewtonPowerA>(part, out);
        else
            Ends<kNewtonPowerB>(part, out);
        for (int i = 0; i < part.n; ++i)
            codes[first + i] = static_cast<std::int32_t>(out[i]);
    }
}

} // namespace HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "core/render/vector_targets.h"

void NewtonShadowEnds(const NewtonShadowRow& row, std::int32_t* codes)
{
    PLANEPLOT_FOR_ACTIVE_TARGET(NewtonShadowEndsFor)(row, codes);
}

#endif

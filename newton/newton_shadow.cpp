// The shadow orbits of newton/newton_shadow.h, written once with Highway
// (core/render/vector_targets.h) for AVX-512, AVX2 and one lane. Every
// constant and test is argued in docs/proofs/newton_shadow.md, under the
// name used here.
#include "newton/newton_shadow.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "newton/newton_shadow.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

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
    const M inside =
        hn::And(room > hn::Zero(d), sd * hn::Set(d, 1 + 0x1p-47) < room * room);
    const M outside = sd * hn::Set(d, 1 - 0x1p-47) > reach * reach;
    return {inside, outside};
}

// Variant A's end from the shadow end Z with bound E: the code of the root
// NewtonEndColour picks (1 … 3, 0 for none), −1 where a test in its order
// is undecided.
HWY_INLINE V RootCode(D d, V x, V y, V bound)
{
    const Decided r1 = Distance(d, x - hn::Set(d, kNewtonRoot1.re), y - hn::Set(d, kNewtonRoot1.im), bound,
                                kMatchLow, kMatchHigh);
    const Decided r2 = Distance(d, x - hn::Set(d, kNewtonRoot2.re), y - hn::Set(d, kNewtonRoot2.im), bound,
                                kMatchLow, kMatchHigh);
    const Decided r3 = Distance(d, x - hn::Set(d, kNewtonRoot3.re), y - hn::Set(d, kNewtonRoot3.im), bound,
                                kMatchLow, kMatchHigh);
    V code = hn::Set(d, -1.0);
    const M none = hn::And(hn::And(r1.outside, r2.outside), r3.outside);
    code = hn::IfThenElse(none, hn::Zero(d), code);
    code = hn::IfThenElse(hn::And(hn::And(r1.outside, r2.outside), r3.inside), hn::Set(d, 3.0), code);
    code = hn::IfThenElse(hn::And(r1.outside, r2.inside), hn::Set(d, 2.0), code);
    code = hn::IfThenElse(r1.inside, hn::Set(d, 1.0), code);
    return code;
}

// One group of Lanes(d) pixels from their starts to their ends.
template <int kPower>
HWY_INLINE void Group(D d, const NewtonShadowRow& row, int first, int count, double* out)
{
    constexpr bool kA = kPower == kNewtonPowerA;
    constexpr double kFactor = kA ? kNewtonFactorA : kNewtonFactorB;
    constexpr double kMultiplier = kA ? kNewtonMultiplierA : kNewtonDegreeB;
    // The second-order term's constant, 1.01 · p(p + 1)/2 · (4/3)^(p+2),
    // and the roundings' constants on f·|Z| and |R| ("The bound E_n").
    constexpr double kCurve = kA ? 9.6 : 57.0;
    constexpr double kRoundZ = 4.6 * 0x1p-53;
    constexpr double kRoundR = (kA ? 16.0 : 33.0) * 0x1p-53;
    constexpr double kStepLow = kA ? kStepLowA : kStepLowB;
    constexpr double kStepHigh = kA ? kStepHighA : kStepHighB;
    const V factor = hn::Set(d, kFactor);
    const V multiplier = hn::Set(d, kMultiplier);
    const V power = hn::Set(d, static_cast<double>(kPower));
    const V one = hn::Set(d, 1.0);
    const V zero = hn::Zero(d);

    HWY_ALIGN double re[kMaxLanes];
    HWY_ALIGN double im[kMaxLanes];
    const std::size_t lanes = hn::Lanes(d);
    const auto load = [&](const double* partRe, const double* partIm, V& vx, V& vy) {
        for (std::size_t i = 0; i < lanes; ++i) {
            const bool real = static_cast<int>(i) < count;
            re[i] = real ? partRe[first + static_cast<int>(i)] : 1.0;
            im[i] = real ? partIm[first + static_cast<int>(i)] : 0.0;
        }
        vx = hn::Load(d, re);
        vy = hn::Load(d, im);
    };
    V x = zero, y = zero;
    load(row.re, row.im, x, y);
    V bound = zero;
    V px = zero, py = zero, pbound = zero;
    int k = 0;
    if (row.firstRe != nullptr) {
        // The loop's z_1 itself: E_1 = 0.
        px = x;
        py = y;
        load(row.firstRe, row.firstIm, x, y);
        k = 1;
    }
    V code = hn::Set(d, -1.0);
    M active = hn::FirstN(d, static_cast<std::size_t>(count));

    for (;; ++k) {
        const V s = x * x + y * y;
        // The bound small against |Z| and Z in the tests' range; else given up.
        active = hn::And(active, hn::And(s >= hn::Set(d, kStepLow), bound * bound <= s * hn::Set(d, kBoundShare)));
        if (k == kNewtonStepLimit) {
            // Settled or not, the loop ends here with z_256.
            const V end = kA ? RootCode(d, x, y, bound) : hn::Set(d, static_cast<double>(k));
            code = hn::IfThenElse(active, end, code);
            break;
        }
        if (k >= 1) {
            const Decided settle = Distance(d, px - x, py - y, pbound + bound, kSettleLow, kSettleHigh);
            const M settled = hn::And(active, settle.inside);
            if (!hn::AllFalse(d, settled)) {
                const V end = kA ? RootCode(d, x, y, bound) : hn::Set(d, static_cast<double>(k));
                code = hn::IfThenElse(settled, end, code);
            }
            active = hn::And(active, settle.outside);
        }
        const M far = hn::And(active, hn::And(s >= hn::Set(d, row.farSquare[k]), s <= hn::Set(d, row.farUpper)));
        code = hn::IfThenElse(far, hn::Set(d, kA ? 0.0 : static_cast<double>(kNewtonStepLimit)), code);
        active = hn::AndNot(far, hn::And(active, s <= hn::Set(d, kStepHigh)));
        if (hn::AllFalse(d, active))
            break;

        // The step, f·Z + 1/(m·Z^p), in double.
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
        const V qx = multiplier * powRe;
        const V qy = multiplier * powIm;
        const V qInverse = one / (qx * qx + qy * qy);
        const V rx = qx * qInverse;
        const V ry = hn::Neg(qy) * qInverse;
        const V nx = tx + rx;
        const V ny = ty + ry;

        // The bound ("The bound E_n"): K·E + the second-order term + the
        // roundings of both orbits, inflated for its own rounding.
        const V sInverse = one / s;
        const V zx = x * sInverse;
        const V zy = hn::Neg(y) * sInverse;
        const V cx = power * (rx * zx - ry * zy);
        const V cy = power * (rx * zy + ry * zx);
        const V gx = factor - cx;
        const V slope = hn::Sqrt(gx * gx + cy * cy) * hn::Set(d, 1 + 0x1p-50) +
                        (hn::Abs(cx) + hn::Abs(cy)) * hn::Set(d, 0x1p-46) + hn::Set(d, kTiny);
        const V sizeR = hn::Abs(rx) + hn::Abs(ry);
        const V sizeZ = hn::Abs(x) + hn::Abs(y);
        const V curve = hn::Set(d, kCurve) * (bound / s) * (bound * sizeR);
        const V rounding = hn::Set(d, kRoundZ) * (factor * sizeZ) + hn::Set(d, kRoundR) * sizeR + hn::Set(d, kTiny);
        const V next = (slope * bound + curve + rounding) * hn::Set(d, 1 + 0x1p-40);

        px = x;
        py = y;
        pbound = bound;
        // Lanes that are done iterate from 1 harmlessly.
        x = hn::IfThenElse(active, nx, one);
        y = hn::IfThenElse(active, ny, zero);
        bound = hn::IfThenElse(active, next, zero);
    }
    HWY_ALIGN double codes[kMaxLanes];
    hn::Store(code, d, codes);
    for (int i = 0; i < count; ++i)
        out[first + i] = codes[i];
}

template <int kPower>
HWY_NOINLINE void Ends(const NewtonShadowRow& row, double* out)
{
    const D d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    for (int first = 0; first < row.n; first += lanes) {
        const int left = row.n - first;
        Group<kPower>(d, row, first, left < lanes ? left : lanes, out);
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

// Where the explicit Euler method z <- z + h * f(z) ends up from one start
// point: near the origin or inside the unit circle (a palette colour), or far
// away or on or outside the unit circle (black).
//
// Every complex operation rounds its result to double, so the operations are
// applied in exactly the order written here; a different grouping gives
// different bits and, near |z| = 1, different pictures.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/numbers/complex.h"
#include "platform/numtext.h"
#include "platform/picture.h"

// The right-hand side: A in euler_plot_a, B in euler_plot_b.
enum class EulerRhs : std::uint8_t { A, B };

inline constexpr std::int32_t kEulerStepCap = 300;
inline constexpr long double kEulerLowerBound = 1e-6L; // the extended value nearest 10^-6
inline constexpr double kEulerUpperBound = 1e6;

// f(z) = (z^3 - z) / (z^2 + (2 + 2i) z + 1), the denominator evaluated as
// z^2 + (2z + (2iz + 1)); a zero denominator gives the reciprocal 1.
template <class P>
inline TComplex EulerRhsA(TComplex z)
{
    const TComplex one{1.0, 0.0}, twoI{0.0, 2.0}, two{2.0, 0.0};
    const TComplex p3 = ComplexPower<P>(z, 3);
    const TComplex num = ComplexSub<P>(p3, z);
    const TComplex t1 = ComplexMul<P>(twoI, z);
    const TComplex t2 = ComplexAdd<P>(t1, one);
    const TComplex t3 = ComplexMul<P>(two, z);
    const TComplex t4 = ComplexAdd<P>(t3, t2);
    const TComplex p2 = ComplexPower<P>(z, 2);
    const TComplex den = ComplexAdd<P>(p2, t4);
    const TComplex q = ComplexRecip<P>(den);
    return ComplexMul<P>(q, num);
}

// f(z) = z (z - 1) (z - (2 + i)) / ((2 + i) (z^2 + 1)). At z = i and z = -i
// the guarded reciprocal of z^2 + 1 = 0 is 1, so f is the numerator there.
template <class P>
inline TComplex EulerRhsB(TComplex z)
{
    const TComplex one{1.0, 0.0}, twoPlusI{2.0, 1.0};
    const TComplex t1 = ComplexSub<P>(z, one);
    const TComplex c = ComplexRecip<P>(twoPlusI); // (0.4, -0.2), formed at every call
    const TComplex t2 = ComplexMul<P>(t1, c);
    const TComplex t3 = ComplexSub<P>(z, twoPlusI);
    const TComplex t4 = ComplexMul<P>(t3, t2);
    const TComplex num = ComplexMul<P>(z, t4);
    const TComplex p2 = ComplexPower<P>(z, 2);
    const TComplex s = ComplexAdd<P>(p2, one);
    const TComplex q = ComplexRecip<P>(s);
    return ComplexMul<P>(q, num);
}

// z + h f(z); h enters as the complex number (h, 0) through the full product.
template <class P, EulerRhs V>
inline TComplex EulerStep(TComplex z, double h)
{
    TComplex f;
    if constexpr (V == EulerRhs::A)
        f = EulerRhsA<P>(z);
    else
        f = EulerRhsB<P>(z);
    const TComplex g = ComplexMul<P>(TComplex{h, 0.0}, f);
    return ComplexAdd<P>(z, g);
}

// Runs the Euler steps from z0: before each step it stops at 300 steps, at
// a modulus <= 10^-6 or at a modulus >= 10^6. The tracked modulus starts at
// 1, so the first step is always taken. True when the final modulus is
// below 1.
// The test before each step: go on while fewer than 300 steps were taken and
// 10^-6 < r < 10^6.
inline bool EulerGoesOn(std::int32_t i, double r)
{
    return i < kEulerStepCap && static_cast<long double>(r) > kEulerLowerBound && r < kEulerUpperBound;
}

// Which test of EulerGoesOn stopped the steps, in the order it tests them
// (None while it goes on).
enum class EulerStop : std::uint8_t { None, StepCap, NearOrigin, FarAway };
inline EulerStop EulerStopOf(std::int32_t i, double r)
{
    if (!(i < kEulerStepCap))
        return EulerStop::StepCap;
    if (!(static_cast<long double>(r) > kEulerLowerBound))
        return EulerStop::NearOrigin;
    if (!(r < kEulerUpperBound))
        return EulerStop::FarAway;
    return EulerStop::None;
}

// The colour rule once the steps stopped: a final modulus below 1 is inside
// (the palette colour), any other black.
inline bool EulerInsideAt(double r)
{
    return r < 1.0;
}

// Where the steps stop: the last iterate, the steps taken, the last modulus.
struct EulerEnd {
    TComplex z;
    std::int32_t steps;
    double r;
};

// The steps themselves; `seen` is shown each iterate as soon as it is
// formed, before its modulus (see NoIterates).
template <class P, EulerRhs V, class Observer = NoIterates>
inline EulerEnd EulerRun(TComplex z0, double h, Observer&& seen = {})
{
    TComplex z = z0;
    std::int32_t i = 0;
    double r = 1.0;
    while (EulerGoesOn(i, r)) {
        z = EulerStep<P, V>(z, h);
        seen(z);
        r = ComplexAbs<P>(z);
        ++i;
    }
    return {z, i, r};
}

template <class P, EulerRhs V>
inline bool EulerEndsInside(TComplex z0, double h)
{
    return EulerInsideAt(EulerRun<P, V>(z0, h).r);
}

// Where the palette colour of a right-hand side sits in the strip.
struct EulerStripCell {
    int column;
    int row;
};
inline constexpr EulerStripCell EulerPaletteCell(EulerRhs v)
{
    return v == EulerRhs::A ? EulerStripCell{9, 1} : EulerStripCell{2, 1};
}

// The colour of a start point: the strip's palette colour when the iteration
// ends inside, black (0) otherwise.
template <class P, EulerRhs V>
inline TColor EulerPointColour(TComplex z0, double h, const Picture& strip)
{
    if (!EulerEndsInside<P, V>(z0, h))
        return clBlack;
    constexpr EulerStripCell cell = EulerPaletteCell(V);
    return StripLookup(strip, cell.column, cell.row);
}

// The step size of a step text: the text converted with the locale's
// separator and rounded to double. Throws EConvertError for a text that is no
// number and EOverflow for one beyond the double range (such as "1e400").
// (Inline: the plot window's draw in core uses it.)
inline double EulerStepSize(std::string_view text, char separator)
{
    const long double value = TextToFloat(text, separator);
    return RunChecked([&](auto p) { return StoreDouble<decltype(p)>(value); });
}

// Checked on their own, with the built-in strip.
TComplex EulerRhsA(TComplex z);
TComplex EulerRhsB(TComplex z);
TComplex EulerStep(EulerRhs v, TComplex z, double h);
TColor EulerPointColour(EulerRhs v, TComplex z0, double h);

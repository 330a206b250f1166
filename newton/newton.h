// Newton's method from one start point: for z^3 - 1 (variant A) coloured by
// the cube root of unity it reaches, for z^5 - 1 (variant B) coloured by the
// number of steps it takes to settle.
//
// Every complex operation rounds its result to double, so the operations are
// applied in exactly the order written here.
#pragma once

#include <bit>
#include <cstdint>

#include "core/numbers/complex.h"
#include "platform/picture.h"

enum class NewtonVariant : std::uint8_t {
    A, // z^3 - 1, coloured by root
    B, // z^5 - 1, coloured by step count
};

// Variant A's step factor: the double nearest 0.666666666, not 2/3; the
// iteration therefore settles about 6.7e-10 nearer the origin than the roots.
inline constexpr double kNewtonFactorA = std::bit_cast<double>(std::uint64_t{0x3FE5555554F9B516});
inline constexpr double kNewtonMultiplierA = 3.0;
inline constexpr std::int32_t kNewtonPowerA = 2;
// Variant B: the degree n = 5, the factor (n - 1) / n rounded to double
// (0.8) and the power n - 1 truncated to an integer.
inline constexpr double kNewtonDegreeB = 5.0;
inline constexpr double kNewtonFactorB = static_cast<double>((static_cast<long double>(kNewtonDegreeB) - 1.0L) /
                                                             static_cast<long double>(kNewtonDegreeB));
inline constexpr std::int32_t kNewtonPowerB = static_cast<std::int32_t>(kNewtonDegreeB - 1.0);

// Both are compared with extended values: the extended numbers nearest 1e-5 and 1e-6.
inline constexpr long double kNewtonSettleDistance = 1e-5L;
inline constexpr long double kNewtonMatchRadius = 1e-6L;
inline constexpr std::int32_t kNewtonStepLimit = 256;

// Variant A's roots as the program stores them: 0.866025 is the double
// nearest that six-decimal number, not sqrt(3)/2 (each root lies about
// 4.04e-7 from the true one, inside the match radius).
inline constexpr double kNewtonRootIm = std::bit_cast<double>(std::uint64_t{0x3FEBB67A0F9096BC});
inline constexpr TComplex kNewtonRoot1{1.0, 0.0};
inline constexpr TComplex kNewtonRoot2{-0.5, -kNewtonRootIm};
inline constexpr TComplex kNewtonRoot3{-0.5, kNewtonRootIm};

// One Newton step, factor * z + 1 / (multiplier * z^power); the origin maps
// to itself. 1/0 cannot happen for z != 0 unless the power underflows to
// zero, which is the invalid operation 0/0.
template <class P, NewtonVariant V>
inline TComplex NewtonStep(TComplex z)
{
    if (z.re == 0.0 && z.im == 0.0)
        return {0.0, 0.0};
    constexpr double factor = V == NewtonVariant::A ? kNewtonFactorA : kNewtonFactorB;
    constexpr double multiplier = V == NewtonVariant::A ? kNewtonMultiplierA : kNewtonDegreeB;
    constexpr std::int32_t power = V == NewtonVariant::A ? kNewtonPowerA : kNewtonPowerB;
    const TComplex t = ComplexMul<P>(TComplex{factor, 0.0}, z);
    const TComplex p = ComplexPower<P>(z, power);
    const TComplex q = ComplexMul<P>(TComplex{multiplier, 0.0}, p);
    const TComplex r = ComplexRecipUnguarded<P>(q);
    return ComplexAdd<P>(r, t);
}

// Where the iteration stops, and after how many steps (0 to 256).
struct NewtonEnd {
    TComplex z;
    std::int32_t count;
};

// Which test of NewtonStops stopped the steps, asked in its order of the
// same values (None while the steps go on). NewtonStops keeps its own tests
// so that the loops built on it compile as they always did; the tests make
// sure both answer alike.
enum class NewtonStop : std::uint8_t { None, Origin, Settled, StepLimit };

template <class P>
inline NewtonStop NewtonStopOf(TComplex z, TComplex previous, std::int32_t count)
{
    if (ComplexAbs<P>(z) == 0.0)
        return NewtonStop::Origin;
    if (count > 0 && static_cast<long double>(ComplexAbs<P>(ComplexSub<P>(previous, z))) <= kNewtonSettleDistance)
        return NewtonStop::Settled;
    return count >= kNewtonStepLimit ? NewtonStop::StepLimit : NewtonStop::None;
}

// The tests before each step, in order: z is the origin; a previous iterate
// exists and z moved no more than 1e-5 from it; 256 steps were taken.
template <class P>
inline bool NewtonStops(TComplex z, TComplex previous, std::int32_t count)
{
    if (ComplexAbs<P>(z) == 0.0)
        return true;
    if (count > 0 && static_cast<long double>(ComplexAbs<P>(ComplexSub<P>(previous, z))) <= kNewtonSettleDistance)
        return true;
    return count >= kNewtonStepLimit;
}

// Steps from z until it is the origin, until a step moved it no more than
// 1e-5, or until 256 steps. `seen` is shown each iterate as soon as it is
// formed (see NoIterates).
template <class P, NewtonVariant V, class Observer = NoIterates>
inline NewtonEnd NewtonIterate(TComplex z, Observer&& seen = {})
{
    std::int32_t count = 0;
    TComplex previous{0.0, 0.0};
    for (;;) {
        if (NewtonStops<P>(z, previous, count))
            break;
        ++count;
        previous = z;
        z = NewtonStep<P, V>(z);
        seen(z);
    }
    return {z, count};
}

template <class P>
inline bool NewtonNear(TComplex z, TComplex root)
{
    return static_cast<long double>(ComplexAbs<P>(ComplexSub<P>(z, root))) <= kNewtonMatchRadius;
}

// Which of variant A's roots an end point lies near: 1, 2 or 3 for
// kNewtonRoot1 to kNewtonRoot3, 0 at the origin and near none; the tests of
// NewtonEndColour in its order (kept apart from it like NewtonStopOf).
template <class P>
inline int NewtonRootOf(TComplex z)
{
    if (ComplexAbs<P>(z) == 0.0)
        return 0;
    if (NewtonNear<P>(z, kNewtonRoot1))
        return 1;
    if (NewtonNear<P>(z, kNewtonRoot2))
        return 2;
    if (NewtonNear<P>(z, kNewtonRoot3))
        return 3;
    return 0;
}

// Variant A: the strip colour of the root the iteration ends near, or black
// (0) at the origin and near no root. Variant B: the strip colour at column
// count - 1 of row 0; count 0 (the origin) looks outside the strip and gets
// the no-colour value, which paints black.
template <class P, NewtonVariant V>
inline TColor NewtonEndColour(const NewtonEnd& end, const Picture& strip)
{
    if constexpr (V == NewtonVariant::B) {
        return StripLookup(strip, end.count - 1, 0);
    } else {
        if (ComplexAbs<P>(end.z) == 0.0)
            return clBlack;
        if (NewtonNear<P>(end.z, kNewtonRoot1))
            return StripLookup(strip, 3, 0);
        if (NewtonNear<P>(end.z, kNewtonRoot2))
            return StripLookup(strip, 27, 0);
        if (NewtonNear<P>(end.z, kNewtonRoot3))
            return StripLookup(strip, 9, 0);
        return clBlack;
    }
}

template <class P, NewtonVariant V>
inline TColor NewtonPointColour(TComplex z0, const Picture& strip)
{
    return NewtonEndColour<P, V>(NewtonIterate<P, V>(z0), strip);
}

// Checked on their own, with the built-in strip.
TComplex NewtonStep(NewtonVariant v, TComplex z);
NewtonEnd NewtonIterate(NewtonVariant v, TComplex z);
TColor NewtonPointColour(NewtonVariant v, TComplex z0);

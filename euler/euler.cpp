/*
 * Evaluates the Euler templates for single points, with RunChecked supplying the type P through
 * the lambda's argument and the run-time right-hand side picking an instantiation.
 */
#include "euler/euler.h"

#include "core/image/builtin_strip.h"

TComplex EulerRhsA(TComplex z)
{
    return RunChecked([&](auto p) { return EulerRhsA<decltype(p)>(z); });
}

TComplex EulerRhsB(TComplex z)
{
    return RunChecked([&](auto p) { return EulerRhsB<decltype(p)>(z); });
}

TComplex EulerStep(EulerRhs v, TComplex z, double h)
{
    return RunChecked([&](auto p) {
        using P = decltype(p);
        return v == EulerRhs::A ? EulerStep<P, EulerRhs::A>(z, h) : EulerStep<P, EulerRhs::B>(z, h);
    });
}

TColor EulerPointColour(EulerRhs v, TComplex z0, double h)
{
    const Picture& strip = BuiltinStrip();
    return RunChecked([&](auto p) {
        using P = decltype(p);
        // For B, z0 = 1 makes f zero, so the modulus stays 1 until the 300-step cap and the colour
        // is black.
        return v == EulerRhs::A ? EulerPointColour<P, EulerRhs::A>(z0, h, strip)
                                : EulerPointColour<P, EulerRhs::B>(z0, h, strip);
    });
}

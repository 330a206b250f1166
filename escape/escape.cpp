/*
 * Runs the kernel templates under RunChecked; the type of the argument it passes to each lambda
 * selects the check policy.
 */
#include "escape/escape.h"

TExtComplex ExtSquare(TExtComplex z)
{
    // The explicit template argument selects the kernel; a plain ExtSquare(z) would call this
    // function again.
    return RunChecked([&](auto check) { return ExtSquare<decltype(check)>(z); });
}

TExtComplex ExtAdd(TExtComplex a, TExtComplex b)
{
    return RunChecked([&](auto check) { return ExtAdd<decltype(check)>(a, b); });
}

long double ExtModulus(TExtComplex z)
{
    return RunChecked([&](auto check) { return ExtModulus<decltype(check)>(z); });
}

int MandelCount(TExtComplex c)
{
    return RunChecked([&](auto check) { return MandelCount<decltype(check)>(c); });
}

int JuliaCount(TExtComplex c, TExtComplex z0)
{
    return RunChecked([&](auto check) { return JuliaCount<decltype(check)>(c, z0); });
}

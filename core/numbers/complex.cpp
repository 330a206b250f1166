/*
 * Runs each operation of the header on its own under RunChecked, which passes the lambda a policy
 * object used only for its type.
 */
#include "core/numbers/complex.h"

TComplex ComplexMul(TComplex a, TComplex b)
{
    // The explicit template argument selects the policy template; without it the call would
    // resolve to this plain overload and recurse.
    return RunChecked([&](auto p) { return ComplexMul<decltype(p)>(a, b); });
}

TComplex ComplexRecip(TComplex z)
{
    return RunChecked([&](auto p) { return ComplexRecip<decltype(p)>(z); });
}

TComplex ComplexRecipUnguarded(TComplex z)
{
    return RunChecked([&](auto p) { return ComplexRecipUnguarded<decltype(p)>(z); });
}

double ComplexAbs(TComplex z)
{
    return RunChecked([&](auto p) { return ComplexAbs<decltype(p)>(z); });
}

TComplex ComplexPower(TComplex z, std::int32_t n)
{
    return RunChecked([&](auto p) { return ComplexPower<decltype(p)>(z, n); });
}

TComplex ComplexAdd(TComplex a, TComplex b)
{
    return RunChecked([&](auto p) { return ComplexAdd<decltype(p)>(a, b); });
}

TComplex ComplexSub(TComplex a, TComplex b)
{
    return RunChecked([&](auto p) { return ComplexSub<decltype(p)>(a, b); });
}

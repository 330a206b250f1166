// Test inputs the compiler cannot see: read through volatile variables, so
// that nothing computed from them is folded at compile time, where no fault
// flag would be raised.
#pragma once

#include "core/numbers/complex.h"

namespace test_support {

inline TComplex Runtime(double re, double im)
{
    volatile double r = re, i = im;
    return {r, i};
}

} // namespace test_support

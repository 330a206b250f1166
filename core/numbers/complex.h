// Complex numbers of the plotters: two doubles, and the seven operations their
// iterations are built from.
//
// The rounding is part of the result, not an approximation of it: every
// operation loads its double operands exactly into the x87 extended format,
// computes every intermediate value (products, sums, quotients, the square
// root) in extended precision, and rounds to double once per result
// component, when the component is stored. The Euler plotters colour some
// points by whether a modulus within an ulp of 1 is below 1, so any other
// grouping or rounding paints a different picture.
//
// The operations are templates over the check policy of platform/fpenv.h, so
// that a whole pixel's computation can be composed from them and run under
// one RunChecked: every value passes through P::Op and every stored component
// through StoreDouble<P>. The plain overloads at the end run one operation
// checked on its own (for tests and one-off uses).
#pragma once

#include <cstdint>

#include "platform/fpenv.h"

struct TComplex {
    double re;
    double im;
};

inline bool operator==(const TComplex& a, const TComplex& b)
{
    return a.re == b.re && a.im == b.im;
}

// a * b. Commutative bit for bit: both products of each component are formed
// exactly in extended precision and then added or subtracted.
template <class P>
inline TComplex ComplexMul(TComplex a, TComplex b)
{
    const long double ar = a.re, ai = a.im, br = b.re, bi = b.im;
    const long double re = P::Op(P::Op(ar * br) - P::Op(ai * bi));
    const double storedRe = StoreDouble<P>(re);
    const long double im = P::Op(P::Op(ar * bi) + P::Op(ai * br));
    return {storedRe, StoreDouble<P>(im)};
}

// |z|^2 in extended precision. The square of a non-zero double never
// vanishes or overflows in the extended range.
template <class P>
inline long double ComplexNormExtended(TComplex z)
{
    const long double re = z.re, im = z.im;
    return P::Op(P::Op(re * re) + P::Op(im * im));
}

// (re/d, −im/d) for the extended norm d of z, each part rounded to double.
template <class P>
inline TComplex ComplexRecipOfNorm(TComplex z, long double d)
{
    const long double re = P::Op(static_cast<long double>(z.re) / d);
    const double storedRe = StoreDouble<P>(re);
    const long double im = P::Op(-static_cast<long double>(z.im) / d);
    return {storedRe, StoreDouble<P>(im)};
}

// 1/z without a guard: z = 0 is the invalid operation 0/0.
template <class P>
inline TComplex ComplexRecipUnguarded(TComplex z)
{
    return ComplexRecipOfNorm<P>(z, ComplexNormExtended<P>(z));
}

// 1/z, and exactly 1 for z = 0 (either part may be a negative zero).
template <class P>
inline TComplex ComplexRecip(TComplex z)
{
    const long double d = ComplexNormExtended<P>(z);
    if (d == 0.0L)
        return {1.0, 0.0};
    return ComplexRecipOfNorm<P>(z, d);
}

// |z|: the square root of the extended sum of squares, correctly rounded in
// extended precision, then rounded to double once.
template <class P>
inline double ComplexAbs(TComplex z)
{
    return StoreDouble<P>(P::Op(__builtin_sqrtl(ComplexNormExtended<P>(z))));
}

// z^n by repeated products with the running power on the left, each
// intermediate power stored (and so rounded) as a TComplex. n <= 1 gives z
// itself: no product is formed, for n = 0 and negative n too.
template <class P>
inline TComplex ComplexPower(TComplex z, std::int32_t n)
{
    TComplex r = z;
    for (std::int32_t k = 1; k < n; ++k)
        r = ComplexMul<P>(r, z);
    return r;
}

template <class P>
inline TComplex ComplexAdd(TComplex a, TComplex b)
{
    const double re = StoreDouble<P>(P::Op(static_cast<long double>(a.re) + static_cast<long double>(b.re)));
    return {re, StoreDouble<P>(P::Op(static_cast<long double>(a.im) + static_cast<long double>(b.im)))};
}

template <class P>
inline TComplex ComplexSub(TComplex a, TComplex b)
{
    const double re = StoreDouble<P>(P::Op(static_cast<long double>(a.re) - static_cast<long double>(b.re)));
    return {re, StoreDouble<P>(P::Op(static_cast<long double>(a.im) - static_cast<long double>(b.im)))};
}

// One operation on its own, checked: a fault throws EInvalidOp, EZeroDivide
// or EOverflow instead of giving an infinity or a NaN.
TComplex ComplexMul(TComplex a, TComplex b);
TComplex ComplexRecip(TComplex z);
TComplex ComplexRecipUnguarded(TComplex z);
double ComplexAbs(TComplex z);
TComplex ComplexPower(TComplex z, std::int32_t n);
TComplex ComplexAdd(TComplex a, TComplex b);
TComplex ComplexSub(TComplex a, TComplex b);

// Escape-time iteration in 80-bit extended precision: the counts that colour
// every pixel of the explorer's Mandelbrot and Julia pictures.
//
// Each operation exists twice:
//  * as a kernel template over the check policy of platform/fpenv.h
//    (`MandelCount<P>(c)`), where every computed value passes through
//    `P::Op` and every rounding to double through `StoreDouble<P>`; renders
//    put these inside their own `RunChecked`;
//  * as a plain function (`MandelCount(c)`) that runs the kernel checked and
//    throws the first floating-point fault (EOverflow in practice). The plain
//    functions are the reference every faster path is measured against.
//
// Rounding: every step is rounded to extended, nearest with ties to even; the
// only rounding to double is the escape test of MandelCount.
#pragma once

#include "core/numbers/ext_complex.h"
#include "platform/fpenv.h"

// Highest count: the 255th iterate still below the escape radius.
inline constexpr int kMaxEscapeCount = 255;

// z²: re' = (re·re) − (im·im), im' = (re·2)·im; not (re+im)(re−im).
template <class P>
inline TExtComplex ExtSquare(TExtComplex z)
{
    const long double reSquared = P::Op(z.re * z.re);
    const long double imSquared = P::Op(z.im * z.im);
    const long double re = P::Op(reSquared - imSquared);
    const long double reDoubled = P::Op(z.re * 2);
    const long double im = P::Op(reDoubled * z.im);
    return {re, im};
}

template <class P>
inline TExtComplex ExtAdd(TExtComplex a, TExtComplex b)
{
    const long double re = P::Op(a.re + b.re);
    const long double im = P::Op(a.im + b.im);
    return {re, im};
}

// |z| itself (not its square): sqrt(re·re + im·im), each step in extended.
template <class P>
inline long double ExtModulus(TExtComplex z)
{
    const long double reSquared = P::Op(z.re * z.re);
    const long double imSquared = P::Op(z.im * z.im);
    const long double sum = P::Op(reSquared + imSquared);
    return P::Op(__builtin_sqrtl(sum));
}

// The iteration both counts share: z ← z² + c from `z`, counting the iterates
// before the first one whose modulus `escaped` says reaches 4. The 256th
// iterate and its modulus are still computed (their faults count), but not
// tested. `seen` is shown each iterate as soon as it is formed, before its
// modulus (see NoIterates).
template <class P, class EscapeTest, class Observer = NoIterates>
inline int EscapeCount(TExtComplex z, TExtComplex c, EscapeTest escaped, Observer&& seen = {})
{
    int n = -1;
    for (;;) {
        z = ExtAdd<P>(ExtSquare<P>(z), c);
        seen(z);
        const long double m = ExtModulus<P>(z);
        ++n;
        if (n == kMaxEscapeCount)
            return kMaxEscapeCount;
        if (escaped(m))
            return n;
    }
}

// Mandelbrot: from z = 0; the modulus is rounded to double before the test,
// so a modulus beyond the double range overflows there.
template <class P, class Observer = NoIterates>
inline int MandelCount(TExtComplex c, Observer&& seen = {})
{
    return EscapeCount<P>(TExtComplex{0, 0}, c, [](long double m) { return !(StoreDouble<P>(m) < 4.0); },
                          seen);
}

// Julia: from z0 with parameter c; the extended modulus is tested.
template <class P, class Observer = NoIterates>
inline int JuliaCount(TExtComplex c, TExtComplex z0, Observer&& seen = {})
{
    return EscapeCount<P>(z0, c, [](long double m) { return !(m < 4.0L); }, seen);
}

// The plain operations: checked, throwing the first floating-point fault.
TExtComplex ExtSquare(TExtComplex z);
TExtComplex ExtAdd(TExtComplex a, TExtComplex b);
long double ExtModulus(TExtComplex z);
int MandelCount(TExtComplex c);
int JuliaCount(TExtComplex c, TExtComplex z0);

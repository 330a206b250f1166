// The plain loops: what a program computing these pictures would look like
// without any of the programs' machinery. Nothing here is shared with the
// kernels except the colour lookups and the few constants that define the
// pictures (the Newton roots and factor as the programs store them).
//
// Every complex operation works on doubles loaded into long double, computes
// in long double and rounds each component to double once, when it is
// stored: that is simply what `(double)(a * b - c * d)` does on x86-64,
// where long double is the x87 extended format.
#include "bench/plain_loops.h"

#include <cmath>
#include <cstdint>

#include "core/image/builtin_strip.h"
#include "newton/newton.h"

namespace {

// ---- Escape-time pictures ---------------------------------------------------

TColor CountColourOf(const Picture& strip, int count)
{
    return PaintedColour(StripLookup(strip, count, 0));
}

// The counts: z <- z^2 + c from z, the number of iterates before the first
// one whose modulus reaches 4, at most 255. The Mandelbrot picture tests the
// modulus rounded to double, the Julia picture the extended one.
int MandelCount(long double cr, long double ci)
{
    long double zr = 0, zi = 0;
    for (int n = 0;; ++n) {
        const long double re = zr * zr - zi * zi + cr;
        const long double im = zr * 2 * zi + ci;
        zr = re;
        zi = im;
        const long double modulus = std::sqrt(zr * zr + zi * zi);
        if (n == 255)
            return 255;
        if (!(static_cast<double>(modulus) < 4.0))
            return n;
    }
}

int JuliaCount(long double cr, long double ci, long double zr, long double zi)
{
    for (int n = 0;; ++n) {
        const long double re = zr * zr - zi * zi + cr;
        const long double im = zr * 2 * zi + ci;
        zr = re;
        zi = im;
        const long double modulus = std::sqrt(zr * zr + zi * zi);
        if (n == 255)
            return 255;
        if (!(modulus < 4.0L))
            return n;
    }
}

// ---- Complex numbers of the plotters ----------------------------------------

struct Complex {
    double re;
    double im;
};

Complex Mul(Complex a, Complex b)
{
    const long double ar = a.re, ai = a.im, br = b.re, bi = b.im;
    return {static_cast<double>(ar * br - ai * bi), static_cast<double>(ar * bi + ai * br)};
}

Complex Add(Complex a, Complex b)
{
    return {static_cast<double>(static_cast<long double>(a.re) + b.re),
            static_cast<double>(static_cast<long double>(a.im) + b.im)};
}

Complex Sub(Complex a, Complex b)
{
    return {static_cast<double>(static_cast<long double>(a.re) - b.re),
            static_cast<double>(static_cast<long double>(a.im) - b.im)};
}

long double NormSquared(Complex z)
{
    const long double re = z.re, im = z.im;
    return re * re + im * im;
}

double Abs(Complex z)
{
    return static_cast<double>(std::sqrt(NormSquared(z)));
}

Complex Recip(Complex z)
{
    const long double d = NormSquared(z);
    return {static_cast<double>(z.re / d), static_cast<double>(-static_cast<long double>(z.im) / d)};
}

// 1/z, and 1 for z = 0 (the Euler right-hand sides).
Complex GuardedRecip(Complex z)
{
    const long double d = NormSquared(z);
    if (d == 0)
        return {1.0, 0.0};
    return {static_cast<double>(z.re / d), static_cast<double>(-static_cast<long double>(z.im) / d)};
}

// z^n as n - 1 products, the running power on the left.
Complex Power(Complex z, int n)
{
    Complex r = z;
    for (int k = 1; k < n; ++k)
        r = Mul(r, z);
    return r;
}

// ---- Euler ------------------------------------------------------------------

// (z^3 - z) / (z^2 + (2z + (2iz + 1)))
Complex RhsA(Complex z)
{
    const Complex num = Sub(Power(z, 3), z);
    const Complex den = Add(Power(z, 2), Add(Mul({2, 0}, z), Add(Mul({0, 2}, z), {1, 0})));
    return Mul(GuardedRecip(den), num);
}

// z (z - 1) (z - (2 + i)) / ((2 + i) (z^2 + 1)), as z ((z - (2+i)) ((z - 1) / (2+i)))
Complex RhsB(Complex z)
{
    const Complex twoPlusI{2, 1};
    const Complex t2 = Mul(Sub(z, {1, 0}), GuardedRecip(twoPlusI));
    const Complex num = Mul(z, Mul(Sub(z, twoPlusI), t2));
    return Mul(GuardedRecip(Add(Power(z, 2), {1, 0})), num);
}

// Up to 300 steps z <- z + h f(z) while 10^-6 < |z| < 10^6; inside when the
// last modulus is below 1.
template <Complex (*Rhs)(Complex)>
bool EulerEndsInside(Complex z, double h)
{
    double r = 1.0;
    for (int i = 0; i < 300 && r > 1e-6L && r < 1e6; ++i) {
        z = Add(z, Mul({h, 0}, Rhs(z)));
        r = Abs(z);
    }
    return r < 1.0;
}

// ---- Newton -----------------------------------------------------------------

// z <- factor z + 1 / (multiplier z^N) until z is 0, moved no more than
// 10^-5 or took 256 steps. (z is never 0 where a step is taken, so the
// reciprocal needs no guard.)
struct NewtonResult {
    Complex z;
    int steps;
};

template <int N>
NewtonResult NewtonIterate(Complex z, double factor, double multiplier)
{
    Complex previous{0, 0};
    int steps = 0;
    while (Abs(z) != 0 && !(steps > 0 && Abs(Sub(previous, z)) <= 1e-5L) && steps < 256) {
        ++steps;
        previous = z;
        z = Add(Recip(Mul({multiplier, 0}, Power(z, N))), Mul({factor, 0}, z));
    }
    return {z, steps};
}

bool Near(Complex z, TComplex root)
{
    return Abs(Sub(z, {root.re, root.im})) <= 1e-6L;
}

TColor NewtonAColour(Complex z0, const Picture& strip)
{
    const Complex z = NewtonIterate<kNewtonPowerA>(z0, kNewtonFactorA, kNewtonMultiplierA).z;
    if (Abs(z) == 0)
        return clBlack;
    if (Near(z, kNewtonRoot1))
        return StripLookup(strip, 3, 0);
    if (Near(z, kNewtonRoot2))
        return StripLookup(strip, 27, 0);
    if (Near(z, kNewtonRoot3))
        return StripLookup(strip, 9, 0);
    return clBlack;
}

TColor NewtonBColour(Complex z0, const Picture& strip)
{
    return StripLookup(strip, NewtonIterate<kNewtonPowerB>(z0, kNewtonFactorB, kNewtonDegreeB).steps - 1, 0);
}

// ---- The pixel loops ----------------------------------------------------------

// One coordinate of a plotter's pixel: ((2 h) (numerator / size) + centre) - h.
double PlotCoordinate(double h, double centre, long double numerator, int size)
{
    return static_cast<double>(2.0L * h * (numerator / size) + centre - h);
}

template <class PointColour>
void PlotLoop(const TPlotView& view, bool bottomUp, Picture& picture, PointColour colour)
{
    const int w = picture.width, ht = picture.height;
    for (int y = 0; y < ht; ++y) {
        const double im = PlotCoordinate(view.HalfWidth, view.CenterIm, bottomUp ? ht - y + 1 : y, ht);
        for (int x = 0; x < w; ++x) {
            const double re = PlotCoordinate(view.HalfWidth, view.CenterRe, x, w);
            picture.pixels[static_cast<std::size_t>(y) * w + x] = PaintedColour(colour(Complex{re, im}));
        }
    }
}

} // namespace

void PlainMandelPicture(const TPaneView& view, const Picture& strip, Picture& picture)
{
    const long double h = view.HalfWidth;
    const int w = picture.width, ht = picture.height;
    for (int y = 0; y < ht; ++y) {
        const long double ci = h * 2 / ht * y - h + view.CenterIm;
        for (int x = 0; x < w; ++x) {
            const long double cr = h * 2 / w * x - h + view.CenterRe;
            picture.pixels[static_cast<std::size_t>(y) * w + x] = CountColourOf(strip, MandelCount(cr, ci));
        }
    }
}

void PlainJuliaPicture(TExtComplex c, const TPaneView& view, const Picture& strip, Picture& picture)
{
    const long double h = view.HalfWidth;
    const int w = picture.width, ht = picture.height;
    for (int y = 0; y < ht; ++y) {
        const long double zi = h * 2 / ht * y - h + view.CenterIm;
        for (int x = 0; x < w; ++x) {
            const long double zr = h * 2 / w * x - h + view.CenterRe;
            picture.pixels[static_cast<std::size_t>(y) * w + x] =
                CountColourOf(strip, JuliaCount(c.re, c.im, zr, zi));
        }
    }
}

void PlainPlotPicture(PlotVariant variant, double step, const TPlotView& view, Picture& picture)
{
    const Picture& strip = BuiltinStrip();
    const bool bottomUp = VariantInfo(variant).mapping == rmBottomUp;
    switch (variant) {
    case PlotVariant::EulerA:
        PlotLoop(view, bottomUp, picture, [&](Complex z) {
            return EulerEndsInside<RhsA>(z, step) ? StripLookup(strip, 9, 1) : clBlack;
        });
        break;
    case PlotVariant::EulerB:
        PlotLoop(view, bottomUp, picture, [&](Complex z) {
            return EulerEndsInside<RhsB>(z, step) ? StripLookup(strip, 2, 1) : clBlack;
        });
        break;
    case PlotVariant::NewtonA:
        PlotLoop(view, bottomUp, picture, [&](Complex z) { return NewtonAColour(z, strip); });
        break;
    case PlotVariant::NewtonB:
        PlotLoop(view, bottomUp, picture, [&](Complex z) { return NewtonBColour(z, strip); });
        break;
    }
}

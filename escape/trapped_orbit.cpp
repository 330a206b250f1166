#include "escape/trapped_orbit.h"

#include <cmath>

namespace {

// Every disk stays within this modulus (far below the escape radius 4).
constexpr double kTrapModulus = 3.5;
// The largest |c.re|, |c.im| for which the loop's error bound holds.
constexpr double kTrapParameter = 4.0;
// What the extended loop's roundings add to an iterate per step.
constexpr double kLoopError = 0x1p-56;
// Inflation of every computed upper bound (covers seven roundings of 2^-53).
constexpr double kUp = 1 + 0x1p-49;
// Absolute slack for products that may be subnormal.
constexpr double kTiny = 0x1p-500;
// The smallest radius tried: far above the loop's error per step, so that
// it never decides a certificate.
constexpr double kTrapMinRadius = 0x1p-36;
// The largest |(F^j)'| tried, and the largest disk radius tried relative
// to the contraction 1 − |(F^j)'| (with |(F^j)''| about 2 for j = 1, the
// square's curvature takes about 2r² of the room (1 − |(F^j)'|)·r).
constexpr double kTrapSlope = 0.95;
constexpr double kTryShare = 0.25;

// -bound <= v <= bound, compared quietly: a NaN is simply not within (and
// raises no invalid-operation flag of its own).
bool Within(long double v, double bound)
{
    return std::isgreaterequal(v, -bound) && std::islessequal(v, bound);
}

struct Disk {
    double re;
    double im;
    double radius;
    double modulus; // an upper bound of |(re, im)|
};

// An upper bound of |(re, im)|.
double ModulusAbove(double re, double im)
{
    return std::sqrt(re * re + im * im) * kUp + kTiny;
}

// An upper bound of |re − centreRe| + |im − centreIm|: how far an extended
// value lies from its double centre.
double CentreDistance(long double re, long double im, double centreRe, double centreIm)
{
    // Exact in extended: a value minus its own rounding to double.
    const long double dre = re - centreRe;
    const long double dim = im - centreIm;
    const long double sum = (dre < 0 ? -dre : dre) + (dim < 0 ? -dim : dim);
    return static_cast<double>(sum) * kUp + kTiny;
}

// D_{j+1} from D_j: the image of the disk under w² + c for every c within
// `parameterError` of (cr, ci), plus the loop's rounding. False when the new
// disk reaches kTrapModulus.
bool StepDisk(Disk& d, double cr, double ci, double parameterError)
{
    const double re2 = d.re * d.re;
    const double im2 = d.im * d.im;
    const double re = (re2 - im2) + cr;
    const double im = (d.re + d.re) * d.im + ci;
    const double centreError = 0x1p-50 * (re2 + im2 + std::fabs(re) + std::fabs(im)) + kTiny;
    const double radius =
        (d.radius * (2 * d.modulus + d.radius) + parameterError + centreError + kLoopError) * kUp;
    d = {re, im, radius, ModulusAbove(re, im)};
    return d.modulus + radius <= kTrapModulus;
}

// The rigorous part: D_0 = (re, im, radius) with the disks of `period` steps.
bool DiskMapsIntoItself(double re, double im, double radius, int period, double cr, double ci,
                        double parameterError)
{
    const Disk start{re, im, radius, ModulusAbove(re, im)};
    if (!(start.modulus + start.radius <= kTrapModulus))
        return false;
    Disk d = start;
    for (int j = 0; j < period; ++j) {
        if (!StepDisk(d, cr, ci, parameterError))
            return false;
    }
    const double distance = ModulusAbove(d.re - start.re, d.im - start.im);
    return (distance + d.radius) * kUp <= start.radius;
}

} // namespace

bool OrbitTrapped(TExtComplex z, TExtComplex c, int longestPeriod)
{
    // Decided in extended, before anything is rounded to double (which
    // could overflow and raise the loop's flag).
    if (!(Within(c.re, kTrapParameter) && Within(c.im, kTrapParameter) && Within(z.re, kTrapModulus) &&
          Within(z.im, kTrapModulus)))
        return false;
    const double cr = static_cast<double>(c.re);
    const double ci = static_cast<double>(c.im);
    const double parameterError = CentreDistance(c.re, c.im, cr, ci);
    const double re0 = static_cast<double>(z.re);
    const double im0 = static_cast<double>(z.im);
    if (!(ModulusAbove(re0, im0) < kTrapModulus))
        return false;
    const double startError = CentreDistance(z.re, z.im, re0, im0);

    // The centre's orbit w_j with (F^j)' at w_0, up to the first return
    // close enough to w_0 to be tried.
    double re = re0, im = im0;
    double slopeRe = 1, slopeIm = 0;
    for (int j = 1; j <= longestPeriod; ++j) {
        const double nSlopeRe = 2 * (re * slopeRe - im * slopeIm);
        const double nSlopeIm = 2 * (re * slopeIm + im * slopeRe);
        slopeRe = nSlopeRe;
        slopeIm = nSlopeIm;
        const double nre = (re * re - im * im) + cr;
        const double nim = 2 * re * im + ci;
        re = nre;
        im = nim;
        const double backSquare = (re - re0) * (re - re0) + (im - im0) * (im - im0);
        const double slopeSquare = slopeRe * slopeRe + slopeIm * slopeIm;
        // Worth a try: an attracting return whose disk, 4|w_j − w_0| / (1 −
        // |(F^j)'|) wide, is small beside the contraction (else the square's
        // curvature breaks it): 16·back² ≤ (kTryShare·(1 − slope)²)².
        if (slopeSquare < kTrapSlope * kTrapSlope) {
            const double slope = std::sqrt(slopeSquare);
            const double contraction = 1 - slope;
            const double room = kTryShare * contraction * contraction;
            if (16 * backSquare <= room * room) {
                // One try per look: when the disks do not close, the orbit
                // is simply iterated on.
                double radius = 4 * std::sqrt(backSquare) / contraction;
                if (radius < kTrapMinRadius)
                    radius = kTrapMinRadius;
                if (radius < 2 * startError)
                    radius = 2 * startError;
                return DiskMapsIntoItself(re0, im0, radius, j, cr, ci, parameterError);
            }
        }
        if (!(re * re + im * im < kTrapModulus * kTrapModulus))
            return false;
    }
    return false;
}

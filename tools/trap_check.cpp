// The long randomized check of the explorer's decided pixels: for random
// points, mostly next to the boundaries of the Mandelbrot set's main
// components and of Julia sets whose parameter lies there, and next to the
// escape threshold, the plain one-pixel loop's count (or fault) against
// everything the rows decide without it:
//  * every certificate the rows could give on the way (escape/trapped_orbit.h:
//    a Mandelbrot pixel's first iterate, the searches at each checkpoint for
//    the iterate there and the one after it, where the vector and the x87
//    kernels pause, and a Julia parameter's disks at every iterate), and a
//    run of pixels around a Mandelbrot point decided at its first iterate
//    (its ends and points between): a certificate must mean count 255
//    without a fault;
//  * the point's shadow orbit (escape/shadow_orbit.h, where the processor
//    has the vector kernels; a Mandelbrot point with its own cycle disks as
//    traps, a Julia point with its parameter's disks when there are at most
//    four, as in the rows): a count it gives must be the plain loop's.
//
//   trap_check [--points N] [--seed S] [--threads T]
//
// Prints how many points were checked, certified and counted by shadows,
// and every disagreement; exit status 1 when there is one.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "escape/escape.h"
#include "escape/escape_x87.h"
#include "escape/shadow_orbit.h"
#include "escape/trapped_orbit.h"
#include "platform/cpu_features.h"
#include "platform/errors.h"
#include "platform/fpenv.h"

namespace {

struct Point {
    bool julia;
    TExtComplex c;
    TExtComplex z0;
};

// The plain loop's outcome: the count, or −1 for a fault.
int PlainOutcome(const Point& p)
{
    try {
        return p.julia ? JuliaCount(p.c, p.z0) : MandelCount(p.c);
    } catch (const EMathError&) {
        return -1;
    }
}

// Where on the boundary of the main cardioid (multiplier e^{iθ}) or of the
// period-2 disk a point is put, and how far off it.
TExtComplex NearBoundary(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double theta = 2 * std::numbers::pi * unit(rng);
    TExtComplex b;
    switch (rng() % 4) {
    case 0:
    case 1: // main cardioid: c = e^{iθ}/2 − e^{2iθ}/4
        b = {std::cos(theta) / 2 - std::cos(2 * theta) / 4, std::sin(theta) / 2 - std::sin(2 * theta) / 4};
        break;
    case 2: // period-2 disk: c = −1 + e^{iθ}/4
        b = {-1 + std::cos(theta) / 4, std::sin(theta) / 4};
        break;
    default: // anywhere in the picture of the start view
        return {-2.5L + 3 * static_cast<long double>(unit(rng)), -1.5L + 3 * static_cast<long double>(unit(rng))};
    }
    const double distance = std::pow(10.0, -1 - 11 * unit(rng));
    const double phi = 2 * std::numbers::pi * unit(rng);
    return {b.re + static_cast<long double>(distance * std::cos(phi)),
            b.im + static_cast<long double>(distance * std::sin(phi))};
}

// |z_k|² of the orbit of 0 under z² + c in extended (k ≥ 1).
long double SquareAt(TExtComplex c, int k)
{
    using P = FloatCheck::None;
    TExtComplex z{0, 0};
    for (int j = 0; j < k; ++j)
        z = ExtAdd<P>(ExtSquare<P>(z), c);
    return z.re * z.re + z.im * z.im;
}

// A Mandelbrot point whose k-th iterate (k ≤ 4) lies a few units of the
// last place from modulus 4, where the escape test is closest to a tie: on
// a ray from 0, the radius where |z_k|² crosses 16 (bisection from a point
// that stays inside to one that escapes at k), moved by a few ulps.
TExtComplex NearThreshold(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int k = 1 + static_cast<int>(rng() % 4);
    const long double phi = 2 * std::numbers::pi_v<long double> * static_cast<long double>(unit(rng));
    const long double dre = std::cos(phi);
    const long double dim = std::sin(phi);
    long double low = 2.1L;
    long double high = 4.0L;
    if (!(SquareAt({low * dre, low * dim}, k) < 16 && SquareAt({high * dre, high * dim}, k) >= 16))
        return {high * dre, high * dim};
    for (int step = 0; step < 80; ++step) {
        const long double middle = (low + high) / 2;
        (SquareAt({middle * dre, middle * dim}, k) < 16 ? low : high) = middle;
    }
    TExtComplex c{high * dre, high * dim};
    if (rng() % 2 == 0) {
        const int ulps = static_cast<int>(rng() % 9) - 4;
        for (int j = 0; j < std::abs(ulps); ++j) {
            c.re = std::nextafter(c.re, ulps > 0 ? 8.0L : -8.0L);
            if (rng() % 2 == 0)
                c.im = std::nextafter(c.im, ulps > 0 ? 8.0L : -8.0L);
        }
    } else {
        // Farther, up to where the shadows' margins end (about 2^-44 of 16).
        const long double scale =
            1 + (rng() % 2 == 0 ? 1 : -1) * static_cast<long double>(std::pow(10.0, -8 - 10 * unit(rng)));
        c = {c.re * scale, c.im * scale};
    }
    return c;
}

// A point of a deep view of the boundary: within 10^-3 ... 10^-16 of a
// point of the spiral that the benchmarks zoom into 40 times, where orbits
// stay long near the boundary and their derivatives grow large.
TExtComplex NearSpiral(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const long double distance = static_cast<long double>(std::pow(10.0, -3 - 13 * unit(rng)));
    const long double phi = 2 * std::numbers::pi_v<long double> * static_cast<long double>(unit(rng));
    return {-0.743643887037151L + distance * std::cos(phi), 0.131825904205330L + distance * std::sin(phi)};
}

Point RandomPoint(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Point p{};
    const unsigned kind = static_cast<unsigned>(rng() % 8);
    p.c = kind == 0 ? NearThreshold(rng) : kind == 1 ? NearSpiral(rng) : NearBoundary(rng);
    p.julia = rng() % 4 == 0;
    if (p.julia) {
        const double r = 2 * std::sqrt(unit(rng));
        const double phi = 2 * std::numbers::pi * unit(rng);
        p.z0 = {static_cast<long double>(r * std::cos(phi)), static_cast<long double>(r * std::sin(phi))};
    }
    return p;
}

struct Tally {
    std::uint64_t points = 0;
    std::uint64_t certified = 0;
    std::uint64_t shadowed = 0;
    std::uint64_t disagreements = 0;
};

// The point's shadow count (escape/shadow_orbit.h), as the rows ask for it:
// a Mandelbrot pixel from z_0 = 0, a Julia pixel from its z_1 formed in
// extended. −1: given up.
int ShadowCount(const Point& p)
{
    using P = FloatCheck::None;
    const double cre = ShadowPart(p.c.re);
    const double cim = ShadowPart(p.c.im);
    ShadowRow row;
    row.cRe = &cre;
    row.cIm = &cim;
    double zre = 0;
    double zim = 0;
    if (p.julia) {
        const TExtComplex z1 = ExtAdd<P>(ExtSquare<P>(p.z0), p.c);
        zre = ShadowPart(z1.re);
        zim = ShadowPart(z1.im);
        row.zRe = &zre;
        row.zIm = &zim;
        row.firstIterate = 1;
    }
    row.threshold = p.julia ? kJuliaEscapeSquare : kMandelEscapeSquare;
    // A Mandelbrot pixel's own cycle disks are its traps, as in the rows, and
    // so are a Julia parameter's disks when there are at most
    // kSharedShadowTraps.
    const CycleDisks own = p.julia ? CycleDisks{} : MandelCycleDisks(p.c.re, p.c.im);
    const ParameterTrap parameter = p.julia ? FindParameterTrap(p.c) : ParameterTrap{};
    if (parameter.period > kSharedShadowTraps)
        return -1; // the rows ask no shadow then
    double trap[3][kShadowTraps] = {};
    for (int t = 0; t < kShadowTraps && !p.julia; ++t) {
        if (t < own.period) {
            trap[0][t] = own.disks[t].re;
            trap[1][t] = own.disks[t].im;
            trap[2][t] = own.disks[t].radius;
        }
        row.trapRe[t] = &trap[0][t];
        row.trapIm[t] = &trap[1][t];
        row.trapRadius[t] = &trap[2][t];
    }
    for (int t = 0; t < parameter.period; ++t) {
        row.sharedTrapRe[t] = parameter.disks[t].re;
        row.sharedTrapIm[t] = parameter.disks[t].im;
        row.sharedTrapRadius[t] = parameter.disks[t].radius;
    }
    row.sharedTraps = parameter.period;
    std::int32_t count = -1;
    ShadowCounts(row, 1, &count);
    ClearFloatFlags();
    return count;
}

void Disagree(const Point& p, const char* what, int outcome, Tally& tally)
{
    ++tally.disagreements;
    std::printf("DISAGREE %s c=%La%+La z0=%La%+La: %s, plain loop %d\n", p.julia ? "julia" : "mandel", p.c.re,
                p.c.im, p.z0.re, p.z0.im, what, outcome);
}

// A run of a row's real parts around a Mandelbrot point (the row's
// c.im), up to 64 pixels of a random spacing, decided at its first iterate
// or not; when it is, its ends and a few points between must count 255.
bool CheckSpan(const Point& p, std::mt19937_64& rng, Tally& tally)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const long double spacing = static_cast<long double>(std::pow(10.0, -1 - 9 * unit(rng)));
    const int pixels = 1 + static_cast<int>(rng() % 64);
    const long double a = p.c.re;
    const long double b = a + spacing * pixels;
    if (!FirstIteratesTrapped(a, b, p.c.im))
        return false;
    for (int j = 0; j < 4; ++j) {
        const long double t = j == 0 ? a : j == 1 ? b : a + (b - a) * static_cast<long double>(unit(rng));
        const Point q{false, {t, p.c.im}, {}};
        const int outcome = PlainOutcome(q);
        if (outcome != kMaxEscapeCount)
            Disagree(q, "in a run decided at its first iterate", outcome, tally);
    }
    return true;
}

// The first certificate the rows could give for p (escape/trapped_orbit.h):
// true when one was given. Reports it when the plain loop contradicts it.
bool CheckPoint(const Point& p, Tally& tally)
{
    const int at = FirstCertifiedIterate(p.julia, p.c, p.z0);
    if (at == 0)
        return false;
    const int outcome = PlainOutcome(p);
    if (outcome != kMaxEscapeCount)
        Disagree(p, "certified", outcome, tally);
    return true;
}

// The shadow's count, where it gives one, against the plain loop's.
bool CheckShadow(const Point& p, Tally& tally)
{
    const int count = ShadowCount(p);
    if (count < 0)
        return false;
    const int outcome = PlainOutcome(p);
    if (outcome != count) {
        char what[40];
        std::snprintf(what, sizeof what, "shadow count %d", count);
        Disagree(p, what, outcome, tally);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t points = 1000000;
    std::uint64_t seed = 1;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--points") == 0)
            points = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--threads") == 0)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
        else {
            std::fprintf(stderr, "usage: trap_check [--points N] [--seed S] [--threads T]\n");
            return 2;
        }
    }
    std::atomic<std::uint64_t> certified{0};
    std::atomic<std::uint64_t> shadowed{0};
    std::atomic<std::uint64_t> disagreements{0};
    const bool shadows = CpuHasAvx512Kernels();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            SetFloatEnvironment();
            std::mt19937_64 rng(seed * 1000003u + t);
            Tally tally;
            for (std::uint64_t i = t; i < points; i += threads) {
                const Point p = RandomPoint(rng);
                tally.certified += CheckPoint(p, tally) ? 1 : 0;
                if (!p.julia)
                    tally.certified += CheckSpan(p, rng, tally) ? 1 : 0;
                if (shadows)
                    tally.shadowed += CheckShadow(p, tally) ? 1 : 0;
            }
            certified += tally.certified;
            shadowed += tally.shadowed;
            disagreements += tally.disagreements;
        });
    }
    for (std::thread& w : workers)
        w.join();
    std::printf("%llu points, %llu certified, %llu counted by shadows%s, %llu disagreements\n",
                static_cast<unsigned long long>(points), static_cast<unsigned long long>(certified.load()),
                static_cast<unsigned long long>(shadowed.load()), shadows ? "" : " (no vector kernels here)",
                static_cast<unsigned long long>(disagreements.load()));
    return disagreements.load() == 0 ? 0 : 1;
}

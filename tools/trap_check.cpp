// The long randomized check of the explorer's decided pixels, through the
// rows the pictures run: random rows of up to 64 pixels, mostly next to the
// boundaries of the Mandelbrot set's main components and of Julia sets whose
// parameter lies there, next to the escape threshold and in a deep view of
// the boundary, are counted by the product's rows (CountEscapeRow) with the
// plans that take every way (escape/escape_plan.h: MandelPlanOfEveryWay,
// JuliaPlanOfEveryWay, no gates; half of them without the shadows, as a
// processor where they do not pay plans), on the x87 kernel or the vector
// lanes at random (x87 alone without AVX-512); every pixel's count must be
// the checked one-pixel loop's, and a row that raised a fault flag must hold
// a pixel where that loop faults.
//
//   trap_check [--points N] [--seed S] [--threads T] [--cpu-target=NAME]
//
// N counts pixels. NAME (baseline, avx2, avx512) holds the kernels and the
// shadows to that target, as PLANEPLOT_CPU caps them (the shadows are built
// for each). Prints how many pixels each way decided and every
// disagreement; exit status 1 when there is one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <mutex>
#include <thread>
#include <vector>

#include "core/render/row_kernel_choice.h"
#include "escape/escape.h"
#include "escape/escape_plan.h"
#include "escape/escape_rows.h"
#include "core/render/render_switches.h"
#include "platform/cpu_features.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "tools/check_options.h"

namespace {

struct Point {
    bool julia;
    TExtComplex c;
    TExtComplex z0;
};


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

// A row to check: the picture's plan, a view around the point (c for the
// Mandelbrot set, z0 for a Julia set) and the row through it.
struct RowCase {
    EscapePlan plan;
    TPaneView view;
    int width;
    int height;
    int y;
};

RowCase RandomRow(std::mt19937_64& rng, const Point& p)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    RowCase row;
    // Half the rows without the shadows, so that the certificates see the
    // pixels the shadows decide.
    const bool shadows = rng() % 2 == 0;
    row.plan = p.julia ? JuliaPlanOfEveryWay(p.c, shadows) : MandelPlanOfEveryWay(shadows);
    const TExtComplex centre = p.julia ? p.z0 : p.c;
    // Pixels 10^-1 ... 10^-12 apart, or within a few units of the last place
    // of each other (where a point next to the escape threshold has
    // neighbours on both sides of it).
    const long double spacing = rng() % 4 == 0 ? std::fabs(centre.re) * 0x1p-61L + 0x1p-1000L
                                               : static_cast<long double>(std::pow(10.0, -1 - 11 * unit(rng)));
    row.width = 8 + static_cast<int>(rng() % 57);
    row.height = row.width;
    row.y = static_cast<int>(rng() % static_cast<unsigned>(row.height));
    row.view = {centre.re, centre.im, spacing * row.width / 2};
    return row;
}

// The checked loop's outcome at a pixel: its count, or −1 for a fault.
int LoopOutcome(const RowCase& row, int x)
{
    try {
        return RunChecked([&](auto check) {
            using P = decltype(check);
            const TExtComplex point = PixelToPoint<P>(row.view, x, row.y, row.width, row.height);
            return row.plan.julia ? JuliaCount<P>(row.plan.c, point) : MandelCount<P>(point);
        });
    } catch (const EMathError&) {
        ClearFloatFlags();
        return -1;
    }
}

struct Tally {
    std::uint64_t pixels = 0;
    std::uint64_t byWay[kEscapeWays + 1] = {};
    std::uint64_t disagreements = 0;

    void Add(const Tally& other)
    {
        pixels += other.pixels;
        for (int w = 0; w <= kEscapeWays; ++w)
            byWay[w] += other.byWay[w];
        disagreements += other.disagreements;
    }
};

void Disagree(const RowCase& row, int x, const char* what, int count, int outcome, Tally& tally)
{
    ++tally.disagreements;
    std::printf("DISAGREE %s c=%La%+La view=(%La, %La, %La) pixel (%d, %d) of %dx%d: %s %d, checked loop %d\n",
                row.plan.julia ? "julia" : "mandel", row.plan.c.re, row.plan.c.im, row.view.CenterRe,
                row.view.CenterIm, row.view.HalfWidth, x, row.y, row.width, row.height, what, count, outcome);
}

// Counts the row by the product's rows and compares every pixel.
void CheckRow(const RowCase& row, RowKernel kernel, Tally& tally)
{
    RowKernelChoice choice(kernel, row.plan.julia ? RowFamily::Julia : RowFamily::Mandelbrot);
    std::vector<int> counts(static_cast<std::size_t>(row.width));
    std::vector<EscapeWay> ways(static_cast<std::size_t>(row.width));
    const bool counted = CountEscapeRow(row.plan, row.view, row.y, row.width, row.height, choice, counts, ways);
    bool loopFaults = false;
    for (int x = 0; x < row.width; ++x) {
        const int outcome = LoopOutcome(row, x);
        loopFaults = loopFaults || outcome < 0;
        const EscapeWay way = ways[static_cast<std::size_t>(x)];
        ++tally.pixels;
        ++tally.byWay[static_cast<int>(way)];
        if (counted && counts[static_cast<std::size_t>(x)] != outcome)
            Disagree(row, x, EscapeWayName(way), counts[static_cast<std::size_t>(x)], outcome, tally);
    }
    if (!counted && !loopFaults)
        Disagree(row, 0, "a fault flag in a row without a fault:", 0, 0, tally);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<CheckOptions> options =
        ReadCheckOptions(argc, argv, {1000000, 1, std::max(1u, std::thread::hardware_concurrency())}, true);
    if (!options)
        return 2;
    const std::uint64_t points = options->points;
    const std::uint64_t seed = options->seed;
    const unsigned threads = options->threads;
    const bool lanes = CpuHasAvx512Kernels();
    const CpuTarget target = ActiveCpuTarget();
    const bool shadows = ShadowOrbitsPay(target);
    std::mutex totalMutex;
    Tally total;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            SetFloatEnvironment();
            std::mt19937_64 rng(seed * 1000003u + t);
            Tally tally;
            const std::uint64_t share = points / threads + (t < points % threads ? 1 : 0);
            while (tally.pixels < share) {
                const RowCase row = RandomRow(rng, RandomPoint(rng));
                // Both kernels: they pause at different iterates (escape/escape_x87.h).
                CheckRow(row, lanes && rng() % 2 == 0 ? RowKernel::Vector : RowKernel::X87, tally);
            }
            const std::lock_guard<std::mutex> lock(totalMutex);
            total.Add(tally);
        });
    }
    for (std::thread& w : workers)
        w.join();
    std::printf("%llu pixels as %s%s; by way:", static_cast<unsigned long long>(total.pixels),
                CpuTargetName(target), shadows ? "" : " (no shadows on this target)");
    for (int w = 1; w <= kEscapeWays; ++w)
        std::printf(" %s %llu%s", EscapeWayName(static_cast<EscapeWay>(w)),
                    static_cast<unsigned long long>(total.byWay[w]), w < kEscapeWays ? "," : "");
    std::printf("; %llu disagreements\n", static_cast<unsigned long long>(total.disagreements));
    return total.disagreements == 0 ? 0 : 1;
}

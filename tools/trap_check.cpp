// The long randomized check of the explorer's proven interiors: for random
// points, mostly next to the boundaries of the Mandelbrot set's main
// components and of Julia sets whose parameter lies there, the plain
// one-pixel loop's count (or fault) against every certificate the rows could
// give on the way (escape/trapped_orbit.h: a Mandelbrot pixel's first
// iterate, the searches at each checkpoint for the iterate there and the one
// after it, where the vector and the x87 kernels pause, and a Julia
// parameter's disks at every iterate): a certificate must mean count 255
// without a fault.
//
//   trap_check [--points N] [--seed S] [--threads T]
//
// Prints how many points were checked and certified, and every disagreement;
// exit status 1 when there is one.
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
#include "escape/trapped_orbit.h"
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

Point RandomPoint(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Point p{};
    p.c = NearBoundary(rng);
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
    std::uint64_t disagreements = 0;
};

// The first certificate the rows could give for p (escape/trapped_orbit.h):
// true when one was given. Reports it when the plain loop contradicts it.
bool CheckPoint(const Point& p, Tally& tally)
{
    const int at = FirstCertifiedIterate(p.julia, p.c, p.z0);
    if (at == 0)
        return false;
    const int outcome = PlainOutcome(p);
    if (outcome != kMaxEscapeCount) {
        ++tally.disagreements;
        std::printf("DISAGREE %s c=%La%+La z0=%La%+La: certified at %d, plain loop %d\n", p.julia ? "julia" : "mandel",
                    p.c.re, p.c.im, p.z0.re, p.z0.im, at, outcome);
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
    std::atomic<std::uint64_t> disagreements{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            SetFloatEnvironment();
            std::mt19937_64 rng(seed * 1000003u + t);
            Tally tally;
            for (std::uint64_t i = t; i < points; i += threads)
                tally.certified += CheckPoint(RandomPoint(rng), tally) ? 1 : 0;
            certified += tally.certified;
            disagreements += tally.disagreements;
        });
    }
    for (std::thread& w : workers)
        w.join();
    std::printf("%llu points, %llu certified, %llu disagreements\n", static_cast<unsigned long long>(points),
                static_cast<unsigned long long>(certified.load()),
                static_cast<unsigned long long>(disagreements.load()));
    return disagreements.load() == 0 ? 0 : 1;
}

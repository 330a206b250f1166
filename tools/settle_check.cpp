// Checks the Newton plans' ways (newton/newton_plan.h: shadow orbits, far
// orbits, the kernels) against the checked one-pixel loop over random start
// points:
//     build/tools/settle_check --points 100000000 [--seed N] [--cpu-target=baseline|avx2|avx512]
// (PLANEPLOT_CPU caps the target too.) Rows of 64 start points share a
// variant and a kind: uniform over the start view; deep views (half-widths
// 2^-20 … 2^-45) at the points where the basins meet (where the stored step
// factors make N(z) = 0) and at the pole 0; the pole's neighbourhood (moduli
// 10^-1 … 10^-110, with faults); consecutive points along a segment across
// a change of the loop's end (the step count or root), where the move of a
// step crosses the settle distance 1e-5 within an ulp; the same across
// variant A's ends at the match radius 1e-6 from a root (orbits from near
// the pole that reach a root at the last step: the only ends that come
// near that radius); points at 1e-5 and 1e-6 from the roots and the fixed
// points, within a few ulps; huge moduli (10^0 … 10^310, with faults), and zeros. Every row
// goes through the product's row (NewtonPlanOfEveryWay, NewtonPointsRow) on
// x87, one pixel at a time and in the vector lanes (where the processor has
// them), which must give the loop's colours and raise a fault flag exactly
// when a point of the row faults. Prints the points, the faulting ones, the
// share the shadows decided and the disagreements; exits 1 on any.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/builtin_strip.h"
#include "core/render/render_switches.h"
#include "core/render/row_kernel_choice.h"
#include "newton/newton.h"
#include "newton/newton_plan.h"
#include "newton/newton_rows.h"
#include "platform/cpu_features.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "tools/check_options.h"

namespace {

constexpr int kRowPoints = 64;

// The variants' meeting points, where the stored step factor makes N(z) = 0.
constexpr double kMeetingA = -0.7937005262486666;
constexpr double kMeetingB = -0.757858283255199;

struct LoopEnd {
    TColor colour;
    bool faulted;
};

LoopEnd CheckedEnd(NewtonVariant v, TComplex z0)
{
    try {
        return {NewtonPointColour(v, z0), false};
    } catch (const EMathError&) {
        ClearFloatFlags();
        return {0, true};
    }
}

// The loop's end as a value to bisect on: the count and the root.
std::int64_t EndKey(NewtonVariant v, TComplex z0)
{
    try {
        const NewtonEnd end = NewtonIterate(v, z0);
        const int root =
            v == NewtonVariant::A ? RunChecked([&](auto p) { return NewtonRootOf<decltype(p)>(end.z); }) : 0;
        return end.count * 4 + root;
    } catch (const EMathError&) {
        ClearFloatFlags();
        return -1;
    }
}

struct Tally {
    std::uint64_t points = 0, faulted = 0, rows = 0, faultRows = 0, kernelPixels = 0, pixelsRun = 0, disagreements = 0;
    std::string first;

    void Disagree(const std::string& what)
    {
        if (disagreements++ == 0)
            first = what;
    }
};

std::string Describe(NewtonVariant v, TComplex z0, const char* kernel)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s z0=(%a, %a) on %s", v == NewtonVariant::A ? "A" : "B", z0.re, z0.im, kernel);
    return text;
}

class Sampler {
public:
    explicit Sampler(std::uint64_t seed) : random_(seed) {}

    NewtonVariant Variant() { return Index(2) == 0 ? NewtonVariant::A : NewtonVariant::B; }

    // A row of start points of one kind.
    void Row(NewtonVariant v, std::vector<TComplex>& row)
    {
        const double u = Uniform(0, 1);
        if (u < 0.25) {
            for (TComplex& z : row)
                z = {Uniform(-2, 2), Uniform(-2, 2)};
        } else if (u < 0.55) {
            // A deep view: its centre and half-width, the points on its pixels'
            // grid of a 480 x 480 picture (as a render forms them) or anywhere.
            const double centres[] = {v == NewtonVariant::A ? kMeetingA : kMeetingB,
                                      v == NewtonVariant::A ? kMeetingB : kMeetingA, 0.0};
            const double centre = centres[Index(3)];
            const double half = std::ldexp(1.0, -(20 + Index(26)));
            const int y = Index(480);
            const int x0 = Index(480 - kRowPoints);
            for (int k = 0; k < kRowPoints; ++k) {
                if (Index(2) == 0)
                    row[static_cast<std::size_t>(k)] = {centre + half * Uniform(-1, 1), half * Uniform(-1, 1)};
                else
                    row[static_cast<std::size_t>(k)] = {centre + half * ((x0 + k) - 240) / 240.0,
                                                        half * (240 - y) / 240.0};
            }
        } else if (u < 0.65) {
            // The pole's neighbourhood: variant B faults below about 4e-20,
            // A below about 1e-100.
            const double deepest = v == NewtonVariant::A ? 110 : 22;
            for (TComplex& z : row)
                z = Polar(std::pow(10.0, -Uniform(1, deepest)));
        } else if (u < 0.83) {
            Across(v, row);
        } else if (u < 0.85 && v == NewtonVariant::A) {
            AtMatchRadius(row);
        } else if (u < 0.95) {
            AtRadius(v, row);
        } else {
            for (TComplex& z : row) {
                const double w = Uniform(0, 1);
                if (w < 0.1)
                    z = {Index(2) ? 0.0 : -0.0, Index(2) ? 0.0 : -0.0};
                else
                    z = Polar(std::pow(10.0, Uniform(0, 310)));
            }
        }
    }

private:
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    int Index(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    TComplex Polar(double modulus)
    {
        const double angle = Uniform(0, 6.283185307179586);
        return {modulus * std::cos(angle), modulus * std::sin(angle)};
    }
    TComplex Anywhere(NewtonVariant v)
    {
        const double w = Uniform(0, 1);
        if (w < 0.5)
            return {Uniform(-2, 2), Uniform(-2, 2)};
        const double centre = w < 0.75 ? (v == NewtonVariant::A ? kMeetingA : kMeetingB) : 0.0;
        const double half = std::ldexp(1.0, -Index(46));
        return {centre + half * Uniform(-1, 1), half * Uniform(-1, 1)};
    }

    // Consecutive points along a segment from a to b across a point where
    // the loop's end changes (found by bisection on the segment's
    // parameter), the change in the middle of the row.
    void Across(NewtonVariant v, std::vector<TComplex>& row)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const TComplex a = Anywhere(v);
            const double scale = std::ldexp(1.0, -Index(40));
            const TComplex b{a.re + scale * Uniform(-1, 1), a.im + scale * Uniform(-1, 1)};
            if (Bisect(v, a, b, row))
                return;
        }
        for (TComplex& z : row)
            z = Anywhere(v);
    }

    // Variant A's ends within ulps of the match radius: orbits from the
    // pole's neighbourhood that reach a root at the last step, z_256 about
    // 1e-6 from it; consecutive points across the change from that root's
    // colour to black.
    void AtMatchRadius(std::vector<TComplex>& row)
    {
        const NewtonVariant v = NewtonVariant::A;
        for (int attempt = 0; attempt < 20000; ++attempt) {
            const double modulus = std::pow(10.0, -Uniform(20, 25));
            const TComplex a = Polar(modulus);
            const std::int64_t key = EndKey(v, a);
            if (key / 4 != kNewtonStepLimit || key % 4 == 0)
                continue;
            for (int k = 8; k <= 40; k += 2) {
                const double scale = modulus * std::ldexp(1.0, -k);
                const TComplex b{a.re + scale * Uniform(-1, 1), a.im + scale * Uniform(-1, 1)};
                if (EndKey(v, b) != kNewtonStepLimit * 4)
                    continue;
                // The change found must be the one from the root to black.
                if (Bisect(v, a, b, row) && EndKey(v, row[kRowPoints / 2 + 1]) == kNewtonStepLimit * 4 &&
                    EndKey(v, row[kRowPoints / 2]) == key)
                    return;
            }
        }
        AtRadius(NewtonVariant::A, row);
    }

    // When the loop's ends at a and b differ: the row's points along the
    // segment from a to b around where they change, the change in the
    // middle.
    static bool Bisect(NewtonVariant v, TComplex a, TComplex b, std::vector<TComplex>& row)
    {
        const auto at = [&](double t) { return TComplex{a.re + t * (b.re - a.re), a.im + t * (b.im - a.im)}; };
        double lo = 0, hi = 1;
        const std::int64_t keyLo = EndKey(v, at(lo));
        if (keyLo == EndKey(v, at(hi)))
            return false;
        while (std::nextafter(lo, hi) < hi) {
            const double mid = lo + (hi - lo) / 2;
            if (mid <= lo || mid >= hi)
                break;
            (EndKey(v, at(mid)) == keyLo ? lo : hi) = mid;
        }
        double t = lo;
        for (int k = 0; k < kRowPoints / 2; ++k)
            t = std::nextafter(t, -1.0);
        for (TComplex& z : row) {
            z = at(t);
            t = std::nextafter(t, 2.0);
        }
        return true;
    }

    // Points at 1e-5 or 1e-6 from a root or a fixed point of the iteration,
    // the distance within a few ulps.
    void AtRadius(NewtonVariant v, std::vector<TComplex>& row)
    {
        TComplex centre = kNewtonRoot1;
        if (v == NewtonVariant::A) {
            const TComplex roots[] = {kNewtonRoot1, kNewtonRoot2, kNewtonRoot3};
            centre = roots[Index(3)];
            if (Index(2) == 0)
                centre = NewtonIterate(v, centre).z; // the fixed point the loop settles on
        } else {
            const double angle = 6.283185307179586 * Index(5) / 5;
            centre = NewtonIterate(v, TComplex{std::cos(angle), std::sin(angle)}).z;
        }
        const double radius = Index(2) == 0 ? 1e-5 : 1e-6;
        for (TComplex& z : row) {
            double r = radius;
            for (int k = Index(9) - 4; k != 0; k += k > 0 ? -1 : 1)
                r = std::nextafter(r, k > 0 ? 1.0 : 0.0);
            const double angle = Uniform(0, 6.283185307179586);
            z = {centre.re + r * std::cos(angle), centre.im + r * std::sin(angle)};
        }
    }

    std::mt19937_64 random_;
};

void CheckRow(NewtonVariant v, const std::vector<TComplex>& points, bool vector, Tally& tally)
{
    // The plan that takes every way, as the pictures' rows take theirs
    // (newton/newton_rows.cpp).
    const NewtonPlan plan = NewtonPlanOfEveryWay(v);
    const Picture& strip = BuiltinStrip();
    std::vector<LoopEnd> ends;
    bool rowFaults = false;
    for (const TComplex z0 : points) {
        ends.push_back(CheckedEnd(v, z0));
        rowFaults = rowFaults || ends.back().faulted;
        ++tally.points;
        tally.faulted += ends.back().faulted ? 1 : 0;
    }
    ++tally.rows;
    tally.faultRows += rowFaults ? 1 : 0;
    std::vector<TColor> out(points.size());
    const struct {
        LaneKernel kernel;
        const char* name;
    } kernels[] = {{LaneKernel::X87, "x87"}, {LaneKernel::Sequential, "one at a time"}, {LaneKernel::Vector, "lanes"}};
    for (const auto& k : kernels) {
        if (k.kernel == LaneKernel::Vector && !vector)
            continue;
        ClearFloatFlags();
        const NewtonRowRun run =
            NewtonPointsRow(plan, strip, points.data(), static_cast<int>(points.size()), out.data(), k.kernel);
        const bool flags = FloatFaultPending();
        ClearFloatFlags();
        tally.kernelPixels += static_cast<std::uint64_t>(run.pixels);
        tally.pixelsRun += points.size();
        if (flags != rowFaults) {
            tally.Disagree(Describe(v, points.front(), k.name) + " (row): the flags and the loop's faults differ");
            continue;
        }
        if (rowFaults)
            continue;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (out[i] != ends[i].colour) {
                char colours[64];
                std::snprintf(colours, sizeof colours, ": colour %06X, the loop's %06X", out[i], ends[i].colour);
                tally.Disagree(Describe(v, points[i], k.name) + colours);
            }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<CheckOptions> options = ReadCheckOptions(argc, argv, {100000});
    if (!options)
        return 2;
    const std::uint64_t points = options->points;
    const std::uint64_t seed = options->seed;
    SetFloatEnvironment();
    const bool vector = CpuHasAvx512Kernels();
    const auto start = std::chrono::steady_clock::now();
    Sampler sampler(seed);
    Tally tally;
    std::vector<TComplex> row(kRowPoints);
    while (tally.points < points) {
        const NewtonVariant v = sampler.Variant();
        sampler.Row(v, row);
        CheckRow(v, row, vector, tally);
    }
    const double decided = tally.pixelsRun > 0 ? 100.0 * static_cast<double>(tally.pixelsRun - tally.kernelPixels) /
                                                     static_cast<double>(tally.pixelsRun)
                                               : 0.0;
    std::printf("target %s: points %llu, faulted %llu (rows %llu of %llu); shadows decided %.1f %%; "
                "disagreements %llu; %.0f s\n",
                CpuTargetName(ActiveCpuTarget()), static_cast<unsigned long long>(tally.points),
                static_cast<unsigned long long>(tally.faulted), static_cast<unsigned long long>(tally.faultRows),
                static_cast<unsigned long long>(tally.rows), decided,
                static_cast<unsigned long long>(tally.disagreements),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (tally.disagreements != 0)
        std::printf("first: %s\n", tally.first.c_str());
    return tally.disagreements == 0 ? 0 : 1;
}

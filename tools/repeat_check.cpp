// Checks the Euler rows' shortcuts against the checked one-pixel loop over
// random start points and step sizes, through the plan that takes every way
// (euler/euler_plan.h, EulerPlanOfEveryWay):
//     build-rep/tools/repeat_check --points 100000000 [--seed N] [--cpu-target=avx2]
// stopping the pixels whose iterate repeats (core/render/plot_rows.h, "Exact
// repetition"), the colours of the shadow orbits (euler/euler_shadow.h) and
// the end on B's fixed point 1 (euler/fixed_point_one.h) and on the band
// next to it (euler/near_one_band.h).
// Rows of 64 start points share a right-hand side and a step size: the step
// sizes of the list and their negatives, random ones up to 5 (the fixed
// point's range ends at 4), zero, tiny steps (10^-12 to 10^-125, where
// h·f(z) vanishes against z) and huge ones (faults); the start points
// uniform over the start view, close to the fixed points ±1, 0, 2 + i and to
// ±i (offsets 2^-1074 to 1), on and near the unit circle, on the line re = 1
// around the fixed point's bound 2^-60, and of extreme moduli (10^-310 to
// 10^110); and a quarter of the rows B at a step of the list with points
// drawn to its fixed point 1 (10^-4 to 1 from it), which end within some
// ulps of the unit circle; and a quarter of the rows B at a step near the
// band next to the fixed point 1 (euler/near_one_band.h: 0.66, 0.75, 1.40,
// the band's step limits and their neighbours, random steps to 1.5), their
// points on and around the band (re = 1 − k·2^-53 or 1 + k·2^-52, im around
// −(re − 1)/3) or drawn to 1 from 10^-3 to 10^-12 away. Every point goes through the x87 kernel, which must end on the
// loop's last iterate (bit for bit; on the fixed point 1 its modulus), step
// count and modulus, and raise a fault flag exactly when the loop faults;
// every row goes through the shadows of the active target (--cpu-target
// holds it lower, PLANEPLOT_CPU caps it), whose every colour given must be
// the loop's, on a point where the loop raises no fault; every row with a
// step size the lanes take also goes through the vector lanes (on a
// processor with AVX-512), which must give the loop's colours and raise a
// flag exactly when a point of the row faults. Prints the points, how many
// faulted, repeated (the kernel took fewer steps than the loop), ended on
// the fixed point, ended on the band and were decided by the shadows, and the disagreements;
// exits 1 on any.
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

#include "core/lanes/lane_range.h"
#include "core/render/plot_rows.h"
#include "euler/euler.h"
#include "euler/euler_lanes.h"
#include "euler/euler_plan.h"
#include "euler/euler_rows.h"
#include "euler/euler_shadow.h"
#include "euler/near_one_band.h"
#include "platform/cpu_features.h"
#include "core/render/render_switches.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "tools/check_options.h"

namespace {

constexpr int kRowPoints = 64;
constexpr TColor kInside = 1;

// The checked loop's end for one point; `faulted` when it raises an error.
struct LoopEnd {
    TComplex z;
    std::int32_t i;
    double r;
    bool faulted;
};

template <EulerRhs V>
LoopEnd CheckedLoopEnd(TComplex z0, double h)
{
    try {
        return RunChecked([&](auto p) {
            using P = decltype(p);
            LoopEnd end{z0, 0, 1.0, false};
            while (EulerGoesOn(end.i, end.r)) {
                end.z = EulerStep<P, V>(end.z, h);
                end.r = ComplexAbs<P>(end.z);
                ++end.i;
            }
            return end;
        });
    } catch (const EMathError&) {
        ClearFloatFlags();
        return {z0, 0, 0.0, true};
    }
}

struct Tally {
    std::uint64_t points = 0, faulted = 0, repeated = 0, certified = 0, banded = 0, shadowed = 0, laneRows = 0,
                  disagreements = 0;
    std::string first;

    void Disagree(const std::string& what)
    {
        if (disagreements++ == 0)
            first = what;
    }
};

std::string Describe(EulerRhs v, double h, TComplex z0)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s h=%a z0=(%a, %a)", v == EulerRhs::A ? "A" : "B", h, z0.re, z0.im);
    return text;
}

class Sampler {
public:
    explicit Sampler(std::uint64_t seed) : random_(seed) {}

    EulerRhs Rhs() { return Uniform(0, 1) < 0.5 ? EulerRhs::A : EulerRhs::B; }

    double StepSize()
    {
        const double pick = ListStep();
        const double u = Uniform(0, 1);
        if (u < 0.4)
            return pick;
        if (u < 0.5)
            return -pick;
        if (u < 0.65)
            return Uniform(0, 5);
        if (u < 0.68)
            return Index(2) == 0 ? 4.0 : std::nextafter(4.0, 5.0);
        if (u < 0.7)
            return 0.0;
        if (u < 0.95)
            return std::pow(10.0, -Uniform(12, 125));
        return std::pow(10.0, Uniform(200, 308));
    }

    TComplex StartPoint(EulerRhs v)
    {
        const double u = Uniform(0, 1);
        if (u < 0.3)
            return {Uniform(-2.5, 2.5), Uniform(-2.5, 2.5)};
        if (u < 0.7) {
            static const TComplex fixedA[] = {{1, 0}, {-1, 0}, {0, 0}, {-1.25, -0.25}, {0, 1}, {0, -1}};
            static const TComplex fixedB[] = {{1, 0}, {2, 1}, {0, 0}, {0, 1}, {0, -1}};
            const TComplex centre = v == EulerRhs::A ? fixedA[Index(6)] : fixedB[Index(5)];
            return {centre.re + Offset(), centre.im + Offset()};
        }
        if (u < 0.8) {
            // On the unit circle, or a few ulps or 2^-k off it.
            const double angle = Uniform(0, 6.283185307179586);
            const double modulus = Index(2) == 0 ? 1.0 + Offset() : 1.0 + Index(9) * 0x1p-53 - 0x1p-51;
            return {modulus * std::cos(angle), modulus * std::sin(angle)};
        }
        if (u < 0.85) {
            // The line re = 1 around the fixed point's bound.
            const double y = std::ldexp(1.0 + Uniform(-0.01, 0.01), -60 + Index(5) - 2);
            return {Index(4) == 0 ? std::nextafter(1.0, 2.0) : 1.0, Index(2) == 0 ? y : -y};
        }
        const double modulus = std::pow(10.0, Uniform(-310, 110));
        const double angle = Uniform(0, 6.283185307179586);
        return {modulus * std::cos(angle), modulus * std::sin(angle)};
    }

    // A row of B at a step of the list, its points drawn around the fixed
    // point 1 at distances 10^-4 to 1: most are drawn to 1 and end within
    // some ulps of the unit circle, where the colour is the side they end
    // on and the shadows' bound must be tight without being wrong.
    bool NearOneRow() { return Uniform(0, 1) < 0.25; }
    double ListStep() { return kList[Index(8)]; }
    TComplex NearFixedPointOne()
    {
        const double distance = std::pow(10.0, -Uniform(0, 4));
        const double angle = Uniform(0, 6.283185307179586);
        return {1.0 + distance * std::cos(angle), distance * std::sin(angle)};
    }

    // A row of B at a step near the band's: its points on the band, next to
    // it (offsets and im just outside what the test takes), or drawn to 1.
    bool BandRow() { return Uniform(0, 1) < 0.33; }
    double BandStep()
    {
        static const double steps[] = {
            0.66, 0.75, 1.40, 1.45, std::nextafter(1.45, 2.0), 0.72, std::nextafter(0.72, 1.0), 0x1p-10, 1.0, 0.33};
        const int pick = Index(12);
        return pick < 10 ? steps[pick] : Uniform(0, 1.5);
    }
    TComplex NearBand()
    {
        if (Index(3) == 0) {
            const double distance = std::pow(10.0, -Uniform(3, 12));
            const double angle = Uniform(0, 6.283185307179586);
            return {1.0 + distance * std::cos(angle), distance * std::sin(angle)};
        }
        const int k = Index(4) + 1;
        const double d = Index(2) == 0 ? -k * 0x1p-53 : k * 0x1p-52;
        const double spread = Index(2) == 0 ? 0.07 : 1.0;
        return {1.0 + d, -d / 3.0 * (1.0 + Uniform(-spread, spread)) + (Index(4) == 0 ? Uniform(-1, 1) * d : 0.0)};
    }

private:
    static constexpr double kList[] = {2.3, 1.8, 1.4, 0.75, 0.66, 0.33, 0.2, 0.05};
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    int Index(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // 0, or ±2^-k·(1 + a random fraction) for k in 0 … 60, now and then
    // up to 1074.
    double Offset()
    {
        if (Index(4) == 0)
            return 0.0;
        const int k = Index(8) == 0 ? Index(1075) : Index(61);
        const double magnitude = std::ldexp(1.0 + Uniform(0, 1), -k);
        return Index(2) == 0 ? magnitude : -magnitude;
    }

    std::mt19937_64 random_;
};

template <EulerRhs V>
void CheckRow(const std::vector<TComplex>& points, double h, bool lanes, Tally& tally)
{
    // The plan that takes every way, as the pictures' rows build their kernel
    // from theirs (euler/euler_rows.cpp).
    const EulerPlan plan = EulerPlanOfEveryWay(V, h);
    EulerRowKernel<V> kernel{plan.h, kInside, plan.repetition};
    kernel.fixedPointOne = plan.fixedPointOne;
    std::vector<LoopEnd> ends;
    bool rowFaults = false;
    for (const TComplex z0 : points) {
        const LoopEnd plain = CheckedLoopEnd<V>(z0, h);
        ends.push_back(plain);
        rowFaults = rowFaults || plain.faulted;
        ++tally.points;
        tally.faulted += plain.faulted ? 1 : 0;

        ClearFloatFlags();
        typename EulerRowKernel<V>::State st = kernel.Start(z0);
        int steps = 0;
        while (kernel.GoesOn(st)) {
            kernel.Step(st);
            ++steps;
        }
        const TColor colour = kernel.Colour(st);
        const bool kernelFaulted = FloatFaultPending();
        ClearFloatFlags();
        if (kernelFaulted != plain.faulted) {
            tally.Disagree(Describe(V, h, z0) + ": the kernel's flags and the loop's fault differ");
            continue;
        }
        if (plain.faulted)
            continue;
        tally.repeated += steps < plain.i ? 1 : 0;
        // Ended on B's fixed point 1, the kernel holds an earlier iterate
        // of the same modulus 1.
        // On the band next to it (euler/near_one_band.h), an earlier iterate
        // of the same modulus.
        const bool onOne = OnFixedPointOne(st.z);
        const bool certified = kernel.fixedPointOne && (onOne || OnNearOneBand(st.z, kernel.band)) &&
                               st.i == kEulerStepCap && !SameBits(st.z, plain.z);
        tally.certified += certified && onOne ? 1 : 0;
        tally.banded += certified && !onOne ? 1 : 0;
        if ((!certified && !SameBits(st.z, plain.z)) || st.i != plain.i || ModulusOfSquare(st.s) != plain.r ||
            colour != (plain.r < 1.0 ? kInside : clBlack))
            tally.Disagree(Describe(V, h, z0) + ": the kernel ends elsewhere (step " + std::to_string(st.i) +
                           ", loop " + std::to_string(plain.i) + ")");
    }
    if (plan.shadows) {
        std::vector<EulerShadow> found(points.size());
        ClearFloatFlags();
        EulerShadowColours(EulerShadowParamsOf(V, h), points.data(), static_cast<int>(points.size()), found.data());
        if (FloatFaultPending())
            tally.Disagree(Describe(V, h, points.front()) + " (row): the shadows raised an x87 flag");
        ClearFloatFlags();
        for (std::size_t k = 0; k < points.size(); ++k) {
            if (found[k] == EulerShadow::GivenUp)
                continue;
            ++tally.shadowed;
            if (ends[k].faulted)
                tally.Disagree(Describe(V, h, points[k]) + ": the shadow coloured a point where the loop faults");
            else if ((found[k] == EulerShadow::Inside) != (ends[k].r < 1.0))
                tally.Disagree(Describe(V, h, points[k]) + ": the shadow's colour differs");
        }
    }
    if (!lanes)
        return;
    ++tally.laneRows;
    const KernelLaneSteps<EulerRowKernel<V>> scalar(kernel);
    std::vector<TColor> out(points.size());
    ClearFloatFlags();
    EulerLaneRow(EulerLaneParamsOf(V, h, plan.repetition, plan.fixedPointOne), scalar, points.data(), static_cast<int>(points.size()), out.data());
    const bool laneFlags = FloatFaultPending();
    ClearFloatFlags();
    if (laneFlags != rowFaults) {
        tally.Disagree(Describe(V, h, points.front()) + " (row): the lanes' flags and the loop's faults differ");
        return;
    }
    if (rowFaults)
        return;
    for (std::size_t k = 0; k < points.size(); ++k)
        if (out[k] != (ends[k].r < 1.0 ? kInside : clBlack))
            tally.Disagree(Describe(V, h, points[k]) + ": the lanes' colour differs");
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
        const bool band = sampler.BandRow();
        const bool nearOne = !band && sampler.NearOneRow();
        const EulerRhs v = band || nearOne ? EulerRhs::B : sampler.Rhs();
        const double h = band ? sampler.BandStep() : nearOne ? sampler.ListStep() : sampler.StepSize();
        for (TComplex& z0 : row)
            z0 = band ? sampler.NearBand() : nearOne ? sampler.NearFixedPointOne() : sampler.StartPoint(v);
        const bool lanes = vector && InLaneRange(h);
        if (v == EulerRhs::A)
            CheckRow<EulerRhs::A>(row, h, lanes, tally);
        else
            CheckRow<EulerRhs::B>(row, h, lanes, tally);
    }
    std::printf("target %s; points %llu, faulted %llu, repeated %llu, on the fixed point 1 %llu, on the band %llu, "
                "decided by the shadows %llu; rows through the lanes %llu%s; disagreements %llu; %.0f s\n",
                CpuTargetName(ActiveCpuTarget()), static_cast<unsigned long long>(tally.points),
                static_cast<unsigned long long>(tally.faulted), static_cast<unsigned long long>(tally.repeated),
                static_cast<unsigned long long>(tally.certified), static_cast<unsigned long long>(tally.banded),
                static_cast<unsigned long long>(tally.shadowed), static_cast<unsigned long long>(tally.laneRows),
                vector ? "" : " (no AVX-512)", static_cast<unsigned long long>(tally.disagreements),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (tally.disagreements != 0)
        std::printf("first: %s\n", tally.first.c_str());
    return tally.disagreements == 0 ? 0 : 1;
}

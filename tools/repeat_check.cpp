// Checks that stopping the Euler pixels whose iterate repeats (core/render/plot_rows.h,
// "Exact repetition") changes nothing, against the checked one-pixel loop
// over random start points and step sizes:
//     build-rep/tools/repeat_check --points 10000000 [--seed N]
// Rows of 64 start points share a right-hand side and a step size: the step
// sizes of the list and their negatives, zero, tiny steps (10^-12 to
// 10^-125, where h·f(z) vanishes against z) and huge ones (faults); the
// start points uniform over the start view, close to the fixed points and
// to ±i (offsets 2^-60 to 1), and of extreme moduli (10^-310 to 10^110).
// Every point goes through the x87 kernel with repetition on, which must
// end on the loop's last iterate (bit for bit), step count and modulus, and
// raise a fault flag exactly when the loop faults; every row with a step
// size the lanes take also goes through the vector lanes (on a processor
// with AVX-512), which must give the loop's colours and raise a flag
// exactly when a point of the row faults. Prints the points, how many
// faulted and how many repeated (the kernel took fewer steps than the
// loop), and the disagreements; exits 1 on any.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/lanes/lane_range.h"
#include "core/render/plot_rows.h"
#include "euler/euler.h"
#include "euler/euler_lanes.h"
#include "euler/euler_plan.h"
#include "euler/euler_rows.h"
#include "core/render/render_switches.h"
#include "platform/errors.h"
#include "platform/fpenv.h"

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
    std::uint64_t points = 0, faulted = 0, repeated = 0, laneRows = 0, disagreements = 0;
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
        static const double list[] = {2.3, 1.8, 1.4, 0.75, 0.66, 0.33, 0.2, 0.05};
        const double pick = list[Index(8)];
        const double u = Uniform(0, 1);
        if (u < 0.45)
            return pick;
        if (u < 0.55)
            return -pick;
        if (u < 0.6)
            return 0.0;
        if (u < 0.95)
            return std::pow(10.0, -Uniform(12, 125));
        return std::pow(10.0, Uniform(200, 308));
    }

    TComplex StartPoint(EulerRhs v)
    {
        const double u = Uniform(0, 1);
        if (u < 0.4)
            return {Uniform(-2.5, 2.5), Uniform(-2.5, 2.5)};
        if (u < 0.85) {
            static const TComplex fixedA[] = {{1, 0}, {-1, 0}, {-1.25, -0.25}};
            static const TComplex fixedB[] = {{1, 0}, {2, 1}, {0, 1}, {0, -1}};
            const TComplex centre = v == EulerRhs::A ? fixedA[Index(3)] : fixedB[Index(4)];
            return {centre.re + Offset(), centre.im + Offset()};
        }
        const double modulus = std::pow(10.0, Uniform(-310, 110));
        const double angle = Uniform(0, 6.283185307179586);
        return {modulus * std::cos(angle), modulus * std::sin(angle)};
    }

private:
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    int Index(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // 0, or ±2^-k·(1 + a random fraction) for k in 0 … 60.
    double Offset()
    {
        if (Index(4) == 0)
            return 0.0;
        const double magnitude = std::ldexp(1.0 + Uniform(0, 1), -Index(61));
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
    const EulerRowKernel<V> kernel{plan.h, kInside, plan.repetition};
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
        if (!SameBits(st.z, plain.z) || st.i != plain.i || ModulusOfSquare(st.s) != plain.r ||
            colour != (plain.r < 1.0 ? kInside : clBlack))
            tally.Disagree(Describe(V, h, z0) + ": the kernel ends elsewhere (step " + std::to_string(st.i) +
                           ", loop " + std::to_string(plain.i) + ")");
    }
    if (!lanes)
        return;
    ++tally.laneRows;
    const KernelLaneSteps<EulerRowKernel<V>> scalar(kernel);
    std::vector<TColor> out(points.size());
    ClearFloatFlags();
    EulerLaneRow(EulerLaneParamsOf(V, h, plan.repetition), scalar, points.data(), static_cast<int>(points.size()), out.data());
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
    std::uint64_t points = 100000;
    std::uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--points") == 0 && i + 1 < argc)
            points = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: %s [--points N] [--seed S]\n", argv[0]);
            return 2;
        }
    }
    SetFloatEnvironment();
    const bool vector = CpuHasAvx512Kernels();
    const auto start = std::chrono::steady_clock::now();
    Sampler sampler(seed);
    Tally tally;
    std::vector<TComplex> row(kRowPoints);
    while (tally.points < points) {
        const EulerRhs v = sampler.Rhs();
        const double h = sampler.StepSize();
        for (TComplex& z0 : row)
            z0 = sampler.StartPoint(v);
        const bool lanes = vector && InLaneRange(h);
        if (v == EulerRhs::A)
            CheckRow<EulerRhs::A>(row, h, lanes, tally);
        else
            CheckRow<EulerRhs::B>(row, h, lanes, tally);
    }
    std::printf("points %llu, faulted %llu, repeated %llu; rows through the lanes %llu%s; disagreements %llu; %.0f s\n",
                static_cast<unsigned long long>(tally.points), static_cast<unsigned long long>(tally.faulted),
                static_cast<unsigned long long>(tally.repeated), static_cast<unsigned long long>(tally.laneRows),
                vector ? "" : " (no AVX-512)", static_cast<unsigned long long>(tally.disagreements),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (tally.disagreements != 0)
        std::printf("first: %s\n", tally.first.c_str());
    return tally.disagreements == 0 ? 0 : 1;
}

#include "newton/newton_far.h"

#include <limits>

namespace {

// The constants of one variant's step, f·z + 1/(m·z^p).
struct FarStep {
    long double factor;
    long double multiplier;
    int power;
};

FarStep StepOf(NewtonVariant v)
{
    if (v == NewtonVariant::A)
        return {kNewtonFactorA, kNewtonMultiplierA, kNewtonPowerA};
    return {kNewtonFactorB, kNewtonDegreeB, kNewtonPowerB};
}

// The radii T_k (docs/proofs/newton_far.md, "The table"): T_256 = 2 and
// T_k = (T_{k+1} + c / T_{k+1}^p) / f' · (1 + 2^-50) with
// f' = f·(1 − 2^-50) and c = (1 + 2^-47) / m, so that L(T_k) >= T_{k+1}
// for the lower bound L(r) = f'·r − c / r^p of one step.
struct Radii {
    long double r[kNewtonStepLimit + 1];
};

Radii RadiiOf(NewtonVariant v)
{
    const FarStep step = StepOf(v);
    const long double fPrime = step.factor * (1.0L - 0x1p-50L);
    const long double c = (1.0L + 0x1p-47L) / step.multiplier;
    Radii radii{};
    radii.r[kNewtonStepLimit] = 2.0L;
    for (int k = kNewtonStepLimit - 1; k >= 0; --k) {
        const long double y = radii.r[k + 1];
        long double power = y;
        for (int j = 1; j < step.power; ++j)
            power *= y;
        radii.r[k] = (y + c / power) / fPrime * (1.0L + 0x1p-50L);
    }
    return radii;
}

NewtonFarTable TableOf(NewtonVariant v)
{
    const Radii radii = RadiiOf(v);
    NewtonFarTable t{};
    // U = 2^250 for B (5·U^4 stays below the double range), 2^500 for A.
    t.upper = v == NewtonVariant::A ? 0x1p999L : 0x1p499L;
    t.laneUpper = static_cast<double>(t.upper * (1.0L - 0x1p-49L));
    // |z| <= (5/4)·|Z| stays below U.
    t.shadowUpper = v == NewtonVariant::A ? 0x1p990 : 0x1p480;
    for (int k = 0; k < kNewtonStepLimit; ++k) {
        const long double square = radii.r[k] * radii.r[k];
        t.square[k] = square * (1.0L + 0x1p-56L);
        t.laneSquare[k] = static_cast<double>(t.square[k] * (1.0L + 0x1p-49L));
        const long double inner = 0.75L;
        t.shadowSquare[k] = static_cast<double>(square / (inner * inner) * (1.0L + 0x1p-49L));
    }
    const long double inf = std::numeric_limits<long double>::infinity();
    t.square[kNewtonStepLimit] = inf;
    t.laneSquare[kNewtonStepLimit] = std::numeric_limits<double>::infinity();
    t.shadowSquare[kNewtonStepLimit] = std::numeric_limits<double>::infinity();
    return t;
}

NewtonFarTable NeverTable()
{
    NewtonFarTable t{};
    for (int k = 0; k <= kNewtonStepLimit; ++k) {
        t.square[k] = std::numeric_limits<long double>::infinity();
        t.laneSquare[k] = std::numeric_limits<double>::infinity();
        t.shadowSquare[k] = std::numeric_limits<double>::infinity();
    }
    return t;
}

} // namespace

double NewtonFarRadius(NewtonVariant v, int k)
{
    static const Radii a = RadiiOf(NewtonVariant::A);
    static const Radii b = RadiiOf(NewtonVariant::B);
    return static_cast<double>((v == NewtonVariant::A ? a : b).r[k]);
}

const NewtonFarTable& NewtonFarOf(NewtonVariant v)
{
    static const NewtonFarTable a = TableOf(NewtonVariant::A);
    static const NewtonFarTable b = TableOf(NewtonVariant::B);
    return v == NewtonVariant::A ? a : b;
}

const NewtonFarTable& NewtonNeverFar()
{
    static const NewtonFarTable never = NeverTable();
    return never;
}

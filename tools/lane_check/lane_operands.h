// Operand generators of the lanes' operand check (tools/lane_check/lane_check.cpp):
// operands of the kinds that stress what the lanes could get wrong — values
// on and next to rounding ties, exponent gaps, cancellation, carries across
// powers of two, all-ones and power-of-two significands, the working range's
// ends. Each draws from the generator it is given and from nothing else, so
// that a seed names the same operands on every run.
#pragma once

#include <cstdint>
#include <random>
#include <span>

#include "tools/lane_check/lane_values.h"
#include "core/numbers/complex.h"

namespace lane_operands {

using Rng = std::mt19937_64;

inline long double Value(const Ext80Parts& p)
{
    return static_cast<long double>(p.h) + p.l; // exact for the lanes' forms
}

// Both parts 0 or of magnitude within [kLaneRangeLow, kLaneRangeHigh].
bool PartsInLaneRange(const TComplex& z);

// The escape-time kernels' extended arithmetic: operands 0 or of magnitude
// within [kLaneRangeLow, kLaneRangeHigh] (square and twice read only a).
Operands<long double> ProductOperands(Rng& rng);
Operands<long double> SquareOperands(Rng& rng);
Operands<long double> TwiceOperands(Rng& rng);
Operands<long double> SumOperands(Rng& rng); // also for differences
Operands<long double> EscapeOperands(Rng& rng, double threshold);

// The plotters' double-level operations (doubles in the lanes' range).
Operands<double> DoubleProductOperands(Rng& rng);
Operands<double> DoubleSumOperands(Rng& rng);
Operands<double> DoubleDifferenceOperands(Rng& rng);
Ext80Parts StoreOperand(Rng& rng);
Operands<double, Ext80Parts> QuotientOperands(Rng& rng);

// Quotients a/d within a chosen distance of a midpoint of the extended grid
// (the construction is explained in lane_operands.cpp).
class MidpointQuotients {
public:
    MidpointQuotients(std::uint64_t d, int bits);

    // A (below 2^53) of a point with ρ near `rho0` and K near a random
    // target; false when the lattice offers no usable point there.
    bool Next(Rng& rng, long double rho0, std::uint64_t& a) const;

private:
    struct Point {
        __int128 rho;
        __int128 k;
    };

    long double Dot(const Point& u, const Point& v) const;
    long double Norm(const Point& u) const { return Dot(u, u); }
    static Point Combine(__int128 x, const Point& u, __int128 y, const Point& v);

    std::uint64_t d_;
    int shift_;
    long double weight_;
    Point b1_{}, b2_{};
};

// Division operands whose quotients lie 2^-16 to 2^-50 units of the last
// place from a midpoint, several per lattice: it keeps the current one from
// call to call.
class NearTieQuotients {
public:
    Operands<double, Ext80Parts> operator()(Rng& rng);

private:
    void Pair(Rng& rng, double& a, long double& d);

    int left_ = 0;
    int bits_ = 64;
    std::uint64_t d_ = 1;
    MidpointQuotients lattice_{1, 1};
};

// A value against a threshold (Above and Below): the value is the lanes'
// own norm of z or, where fromNorm is false, any extended value handed to
// the lanes in one of their forms.
struct ComparisonOperand {
    bool fromNorm;
    TComplex z;
    long double value; // x87's: the norm of z, or the given value
    long double threshold;
    Ext80Parts given; // value as the lanes get it, where not from the norm
    Ext80Parts lanesThreshold;
};

// A whole block at once: the given values' forms are drawn after the
// block's other operands. `production` holds the thresholds the plotters'
// rows compare with (at least one).
struct ComparisonOperands {
    std::span<const long double> production;
    void operator()(Rng& rng, std::span<ComparisonOperand> block) const;
};

// The plotters' complex operations (reciprocal: b is unused).
Operands<TComplex> ComplexProductOperands(Rng& rng);
Operands<TComplex> ScaledOperands(Rng& rng);
Operands<TComplex> ComplexSumOperands(Rng& rng, bool difference);
Operands<TComplex> ReciprocalOperands(Rng& rng);
TComplex NormOperand(Rng& rng);

// Values for the doubt's range check. Every lane of a block checks the same
// number of values, as a step checks the same state in every lane; the
// number changes from block to block.
class RangeOperands {
public:
    void operator()(Rng& rng, std::span<CheckedValues> block);

private:
    std::size_t blocks_ = 0;
};

} // namespace lane_operands

// The operand check as one table: a row per operation, naming its operands'
// generator, the lanes' computation (through the batch adapters), x87's and
// the verdict on each lane; one driver runs every row the same way.
#include "tools/lane_check/lane_check.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "tools/lane_check/complex_batch.h"
#include "tools/lane_check/ext80_batch.h"
#include "tools/lane_check/lane_operands.h"
#include "core/lanes/lane_range.h"
#include "core/numbers/complex.h"

namespace {

using namespace lane_operands;

// ---- A mismatch in words: operands and results in hex ----

std::string Text(long double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%La", v);
    return text;
}

std::string Text(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

std::string Text(bool v)
{
    return v ? "true" : "false";
}

std::string Text(std::uint8_t v)
{
    return std::to_string(v);
}

std::string Text(const TComplex& z)
{
    return "(" + Text(z.re) + ", " + Text(z.im) + ")";
}

std::string Text(const Ext80Parts& p)
{
    return Text(p.h) + "+" + Text(p.l) + " (" + Text(Value(p)) + ")";
}

std::string Text(const ComparisonOperand& o)
{
    return (o.fromNorm ? "norm of " + Text(o.z) : "given " + Text(o.given)) + " = " + Text(o.value) + " against " +
           Text(o.lanesThreshold);
}

std::string Text(const CheckedValues& c)
{
    std::string text;
    for (std::size_t k = 0; k < c.count; ++k) {
        if (k > 0)
            text += ' ';
        text += Text(c.values[k]);
    }
    return text;
}

// The comparisons' lanes: the value they compared, and what they decided.
struct LaneComparisonResult {
    Ext80Parts value;
    std::uint8_t open;
    LaneComparison decided;
};

std::string Text(const LaneComparisonResult& r)
{
    return Text(r.value) + " above " + Text(r.decided.above) + " below " + Text(r.decided.below) +
           (r.open ? " (open)" : "");
}

template <class A, class B>
std::string Text(const Operands<A, B>& o)
{
    return Text(o.a) + ", " + Text(o.b);
}

template <class T>
std::string Text(const LaneResult<T>& r)
{
    return Text(r.value) + (r.open ? " (open)" : "");
}

// ---- The driver ----

// What one lane's result means: an open one is counted, not compared; a
// wrong one is a mismatch (its operation's verdict says which those are).
struct Verdict {
    bool open;
    bool wrong;
};

struct Row {
    LaneCheckRows family;
    const char* name;
    // Each row draws from its own stream of the seed, so that its operands
    // depend on the seed alone; above and below share one: they judge the
    // same lanes' comparisons.
    std::uint64_t stream;
    std::function<void(std::uint64_t pairs, Rng& rng, LaneCheckTally& tally)> check;
};

constexpr std::size_t kBlock = 4096;
constexpr LaneCheckRows kEscapeTime = LaneCheckRows::EscapeTime;
constexpr LaneCheckRows kPlotters = LaneCheckRows::Plotters;

// A row: blocks of operands from `generate` (an operand per call, or a whole
// block), the lanes' results from `lanes(operands, results, n)`, each
// judged against x87's result by `judge(operand, result, x87)`.
template <class Operand, class Result, class Generate, class Lanes, class X87, class Judge>
Row MakeRow(LaneCheckRows family, const char* name, std::uint64_t stream, Generate generate, Lanes lanes, X87 x87,
            Judge judge)
{
    return {family, name, stream, [=](std::uint64_t pairs, Rng& rng, LaneCheckTally& tally) {
                Generate draw = generate; // a fresh copy for each run: generators may keep state
                std::vector<Operand> operands(kBlock);
                std::vector<Result> results(kBlock);
                for (std::uint64_t done = 0; done < pairs;) {
                    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, pairs - done));
                    const std::span<Operand> block(operands.data(), n);
                    if constexpr (std::is_invocable_v<Generate&, Rng&, std::span<Operand>>) {
                        draw(rng, block);
                    } else {
                        for (Operand& o : block)
                            o = draw(rng);
                    }
                    lanes(operands.data(), results.data(), n);
                    for (std::size_t i = 0; i < n; ++i) {
                        const auto want = x87(operands[i]);
                        const Verdict verdict = judge(operands[i], results[i], want);
                        ++tally.pairs;
                        tally.open += verdict.open;
                        if (verdict.wrong && tally.mismatches++ == 0)
                            tally.firstMismatch = Text(operands[i]) + " -> " + Text(results[i]) + ", x87 " + Text(want);
                    }
                    done += n;
                }
            }};
}

// ---- Lanes, x87 and verdicts ----

// An adapter's batch function with its operation bound.
template <class Op, class Batch>
auto Bound(Op op, Batch batch)
{
    return [op, batch](const auto* operands, auto* results, std::size_t n) { batch(op, operands, results, n); };
}

long double Exact(long double v)
{
    return v;
}

long double Exact(const Ext80Parts& p)
{
    return Value(p);
}

// The usual verdict: an open lane is not compared; a decided one must give
// x87's value.
const auto kLikeX87UnlessOpen = [](const auto&, const auto& got, const auto& want) {
    return Verdict{got.open != 0, !got.open && Exact(got.value) != want};
};

auto X87Extended(Ext80Op op)
{
    return [op](const Operands<long double>& o) {
        // (volatile: each operation on x87 from the operands in memory)
        volatile long double x = o.a;
        volatile long double y = o.b;
        switch (op) {
        case Ext80Op::Mul: return x * y;
        case Ext80Op::Square: return x * x;
        case Ext80Op::Twice: return x * 2;
        case Ext80Op::Add: return x + y;
        case Ext80Op::Sub: break;
        }
        return x - y;
    };
}

// The escape test's three answers: 1 escaped, 0 inside, 2 undecided.
Row EscapeRow(const char* name, std::uint64_t stream, double threshold)
{
    return MakeRow<Operands<long double>, std::uint8_t>(
        kEscapeTime, name, stream, [threshold](Rng& rng) { return EscapeOperands(rng, threshold); },
        [threshold](const Operands<long double>* squares, std::uint8_t* decision, std::size_t n) {
            Ext80EscapeBatch(squares, threshold, decision, n);
        },
        [threshold](const Operands<long double>& o) {
            volatile long double x = o.a;
            volatile long double y = o.b;
            const long double s = x + y;
            return !(s < threshold);
        },
        [](const auto&, std::uint8_t decision, bool escaped) {
            return Verdict{decision == 2, decision != 2 && (decision == 1) != escaped};
        });
}

auto X87Doubles(DoubleLaneOp op)
{
    return [op](const Operands<double>& o) {
        const long double x = o.a, y = o.b;
        return op == DoubleLaneOp::Product ? x * y : op == DoubleLaneOp::Sum ? x + y : x - y;
    };
}

// Products of doubles are exact: never open.
const auto kExactProduct = [](const auto&, const LaneResult<Ext80Parts>& got, long double want) {
    return Verdict{got.open != 0, got.open || Value(got.value) != want};
};

// A stored value is open exactly where it lies outside the lanes' range.
const auto kStoredLikeX87 = [](const auto&, const LaneResult<double>& got, double want) {
    return Verdict{got.open != 0, (got.open != 0) != !InLaneRange(want) || (!got.open && got.value != want)};
};

// The value compared: the lanes' own norm of z, or the given value.
void CompareInLanes(const ComparisonOperand* in, LaneComparisonResult* out, std::size_t n)
{
    std::vector<TComplex> z(n);
    std::vector<LaneResult<Ext80Parts>> norms(n);
    std::vector<Operands<Ext80Parts>> compared(n);
    std::vector<LaneComparison> decided(n);
    for (std::size_t i = 0; i < n; ++i)
        z[i] = in[i].z;
    NormLaneBatch(z.data(), norms.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i].value = in[i].fromNorm ? norms[i].value : in[i].given;
        out[i].open = in[i].fromNorm && norms[i].open;
        compared[i] = {out[i].value, in[i].lanesThreshold};
    }
    CompareLaneBatch(compared.data(), decided.data(), n);
    for (std::size_t i = 0; i < n; ++i)
        out[i].decided = decided[i];
}

template <class X87, class Lane>
Row ComparisonRow(const char* name, std::uint64_t stream, std::span<const long double> production, X87 x87, Lane lane)
{
    return MakeRow<ComparisonOperand, LaneComparisonResult>(
        kPlotters, name, stream, ComparisonOperands{production}, CompareInLanes, x87,
        [lane](const auto&, const LaneComparisonResult& got, bool want) {
            return Verdict{got.open != 0, !got.open && (lane(got.decided) != 0) != want};
        });
}

auto X87Complex(ComplexLaneOp op)
{
    return [op](const Operands<TComplex>& o) {
        switch (op) {
        case ComplexLaneOp::Mul: return ComplexMul<FreeOrder>(o.a, o.b);
        case ComplexLaneOp::ScaledBy: return ComplexMul<FreeOrder>(TComplex{o.a.re, 0.0}, o.b);
        case ComplexLaneOp::AddOf: return ComplexAdd<FreeOrder>(o.a, o.b);
        case ComplexLaneOp::SubOf: return ComplexSub<FreeOrder>(o.a, o.b);
        case ComplexLaneOp::Reciprocal: break;
        }
        return ComplexRecip<FreeOrder>(o.a);
    };
}

// Decided lanes: x87's value (zeros compared by value), in range; 1/0 is
// always open.
auto ComplexVerdict(ComplexLaneOp op)
{
    return [op](const Operands<TComplex>& o, const LaneResult<TComplex>& got, const TComplex& want) {
        const bool zeroNorm = op == ComplexLaneOp::Reciprocal && o.a.re == 0 && o.a.im == 0;
        return Verdict{got.open != 0, !got.open && (!(got.value == want) || !PartsInLaneRange(got.value) || zeroNorm)};
    };
}

template <class Generate>
Row ComplexRow(const char* name, std::uint64_t stream, ComplexLaneOp op, Generate generate)
{
    return MakeRow<Operands<TComplex>, LaneResult<TComplex>>(kPlotters, name, stream, generate,
                                                               Bound(op, ComplexLaneBatch), X87Complex(op),
                                                               ComplexVerdict(op));
}

std::vector<Row> Table(std::span<const long double> production)
{
    using L = long double;
    const auto extended = [](const char* name, std::uint64_t stream, Ext80Op op, auto generate) {
        return MakeRow<Operands<L>, LaneResult<L>>(kEscapeTime, name, stream, generate, Bound(op, Ext80Batch),
                                                   X87Extended(op), kLikeX87UnlessOpen);
    };
    const auto doubles = [](const char* name, std::uint64_t stream, DoubleLaneOp op, auto generate,
                            auto judge) {
        return MakeRow<Operands<double>, LaneResult<Ext80Parts>>(kPlotters, name, stream, generate,
                                                                 Bound(op, DoubleLaneBatch), X87Doubles(op), judge);
    };
    const auto quotient = [](const char* name, std::uint64_t stream, auto generate) {
        return MakeRow<Operands<double, Ext80Parts>, LaneResult<Ext80Parts>>(
            kPlotters, name, stream, generate, QuotientLaneBatch,
            [](const Operands<double, Ext80Parts>& o) { return static_cast<long double>(o.a) / Value(o.b); },
            kLikeX87UnlessOpen);
    };
    return {
        // The escape-time kernels' extended arithmetic.
        extended("product", 0, Ext80Op::Mul, ProductOperands),
        extended("square", 1, Ext80Op::Square, SquareOperands),
        extended("twice", 2, Ext80Op::Twice, TwiceOperands),
        extended("sum", 3, Ext80Op::Add, SumOperands),
        extended("difference", 4, Ext80Op::Sub, SumOperands),
        EscapeRow("escape test 16", 5, 16.0),
        EscapeRow("escape test 16-2^-49", 6, 16.0 - 0x1p-49),
        // The plotters' operations: first the double-level ones the complex
        // ones are built from.
        doubles("product of doubles", 100, DoubleLaneOp::Product, DoubleProductOperands, kExactProduct),
        doubles("sum of doubles", 101, DoubleLaneOp::Sum, DoubleSumOperands, kLikeX87UnlessOpen),
        doubles("difference of doubles", 102, DoubleLaneOp::Difference, DoubleDifferenceOperands,
                kLikeX87UnlessOpen),
        MakeRow<Ext80Parts, LaneResult<double>>(
            kPlotters, "store", 103, StoreOperand, StoreLaneBatch,
            [](const Ext80Parts& v) { return static_cast<double>(Value(v)); }, kStoredLikeX87),
        quotient("quotient", 104, QuotientOperands),
        quotient("quotient near ties", 105, NearTieQuotients{}),
        ComparisonRow(
            "above", 106, production, [](const ComparisonOperand& o) { return o.value > o.threshold; },
            [](const LaneComparison& c) { return c.above; }),
        ComparisonRow(
            "below", 106, production, [](const ComparisonOperand& o) { return o.value < o.threshold; },
            [](const LaneComparison& c) { return c.below; }),
        ComplexRow("complex product", 107, ComplexLaneOp::Mul, ComplexProductOperands),
        ComplexRow("complex scaled", 108, ComplexLaneOp::ScaledBy, ScaledOperands),
        ComplexRow("complex sum", 109, ComplexLaneOp::AddOf, [](Rng& rng) { return ComplexSumOperands(rng, false); }),
        ComplexRow("complex difference", 110, ComplexLaneOp::SubOf,
                   [](Rng& rng) { return ComplexSumOperands(rng, true); }),
        ComplexRow("reciprocal", 111, ComplexLaneOp::Reciprocal, ReciprocalOperands),
        MakeRow<TComplex, LaneResult<Ext80Parts>>(
            kPlotters, "norm", 112, NormOperand, NormLaneBatch,
            [](const TComplex& z) { return ComplexNormExtended<FreeOrder>(z); }, kLikeX87UnlessOpen),
        // Open exactly where a checked value lies outside the range.
        MakeRow<CheckedValues, std::uint8_t>(
            kPlotters, "doubt range", 113, RangeOperands{}, RangeDoubtBatch,
            [](const CheckedValues& c) {
                bool outside = false;
                for (std::size_t k = 0; k < c.count; ++k)
                    outside = outside || !InLaneRange(c.values[k]);
                return outside;
            },
            [](const auto&, std::uint8_t open, bool outside) { return Verdict{open != 0, (open != 0) != outside}; }),
    };
}

} // namespace

std::vector<LaneCheckTally> RunLaneCheck(std::uint64_t pairs, std::uint64_t seed, LaneCheckRows rows,
                                         std::span<const long double> productionThresholds,
                                         const std::function<void(const LaneCheckTally&)>& done)
{
    if (rows != LaneCheckRows::EscapeTime && productionThresholds.empty())
        throw std::invalid_argument("the plotters' operations are checked against their production thresholds");
    std::vector<LaneCheckTally> tallies;
    for (const Row& row : Table(productionThresholds)) {
        if (rows != LaneCheckRows::All && row.family != rows)
            continue;
        LaneCheckTally tally;
        tally.operation = row.name;
        Rng rng(seed * 1000003u + row.stream);
        const std::clock_t start = std::clock();
        row.check(pairs, rng, tally);
        tally.seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        if (done)
            done(tally);
        tallies.push_back(std::move(tally));
    }
    return tallies;
}

#include "tools/ext80_check_lib.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "core/ext80_batch.h"
#include "tools/ext80_operands.h"

namespace {

using namespace ext80_operands;

// Operand pairs for sums: exponent gaps 0 to 70 (and a few far beyond),
// exact ties and near ties built into the smaller addend, cancellation to
// zero and near zero, carries and borrows across powers of two.
void SumPair(Rng& rng, long double& a, long double& b)
{
    const int ea = Uniform(rng, -60, 60);
    const int gap = rng() % 16 == 0 ? Uniform(rng, 71, 140) : Uniform(rng, 0, 70);
    switch (rng() % 6) {
    case 0:
    case 1: // plain: random kinds of significands at the gap
        a = Make(Significand(rng), ea, rng() % 2);
        b = Make(Significand(rng), ea - gap, rng() % 2);
        break;
    case 2: { // b puts the sum on a midpoint of a's grid (gaps 1 to 64), or next to it
        const int g = Uniform(rng, 1, 64);
        a = Make(Significand(rng), ea, rng() % 2);
        std::uint64_t sig = (rng() | (1ull << 63)) & ~((1ull << (g - 1)) - 1);
        sig |= 1ull << (g - 1);
        if (g == 64)
            sig = 1ull << 63;
        const int nudge = Uniform(rng, -2, 2);
        b = Make(sig, ea - g, rng() % 2);
        if (nudge != 0)
            b = std::nextafter(b, nudge > 0 ? 1e10L : -1e10L);
        break;
    }
    case 3: { // cancellation: b close to −a
        a = Make(Significand(rng), ea, rng() % 2);
        b = -a;
        for (int i = Uniform(rng, -3, 3); i != 0; i += i > 0 ? -1 : 1)
            b = std::nextafter(b, i > 0 ? 1e10L : -1e10L);
        if (rng() % 4 == 0) // or a part of a from a nearby binade
            b = -std::ldexp(static_cast<long double>(static_cast<double>(a)), Uniform(rng, -2, 0));
        break;
    }
    case 4: { // a power of two and a small term: borrows below it, carries above
        a = Make(rng() % 2 ? (1ull << 63) : ~0ull, ea, false);
        b = Make(Significand(rng), ea - gap, rng() % 2);
        if (rng() % 2)
            a = -a, b = -b;
        break;
    }
    default: // values just below a power of two whose sum reaches it
        a = Make(~0ull - (rng() % 8), ea, false);
        b = Make(Significand(rng), ea - Uniform(rng, 62, 66), false);
        break;
    }
}

// Operand pairs for products: random and special significands over exponents
// whose products stay in range; sparse and short significands (exact ties
// and near ties); a·b forced near a midpoint by division.
void ProductPair(Rng& rng, long double& a, long double& b)
{
    switch (rng() % 4) {
    case 0:
        a = RandomValue(rng, -60, 60);
        b = RandomValue(rng, -60, 60);
        break;
    case 1: // far apart binades, near the working range's ends
        a = RandomValue(rng, -399, -300);
        b = RandomValue(rng, -399, 399);
        if (rng() % 2)
            a = -std::ldexp(a, 700);
        break;
    case 2: { // 1 + sparse bits: products with exact and near ties
        auto sparse = [&rng] {
            std::uint64_t s = 1ull << 63;
            for (int i = Uniform(rng, 1, 3); i > 0; --i)
                s |= 1ull << Uniform(rng, 0, 45);
            return s;
        };
        a = Make(sparse(), Uniform(rng, -5, 5), rng() % 2);
        b = Make(sparse(), Uniform(rng, -5, 5), rng() % 2);
        break;
    }
    default: { // b = X(m / a) for a midpoint m of the grid: a·b near m
        a = RandomValue(rng, -20, 20);
        const int e = Uniform(rng, -20, 20);
        const long double m = Make(rng() | (1ull << 63), e, false) + std::ldexp(1.0L, e - 64);
        volatile long double q = m / a;
        b = q;
        break;
    }
    }
}

// Squares: the product operands, a with itself (short significands square to
// exact ties).
void SquareOperand(Rng& rng, long double& a)
{
    long double b = 0;
    ProductPair(rng, a, b);
}

struct Checker {
    Ext80CheckTally tally;

    template <class Format>
    void Compare(long double got, long double want, std::uint8_t open, Format describe)
    {
        ++tally.pairs;
        if (open) {
            ++tally.open;
            return;
        }
        if (got != want) {
            if (tally.mismatches == 0)
                tally.firstMismatch = describe();
            ++tally.mismatches;
        }
    }
};

constexpr std::size_t kBlock = 4096;

void CheckOperation(Ext80Op op, std::uint64_t pairs, Rng& rng, Checker& checker)
{
    std::vector<long double> a(kBlock), b(kBlock), got(kBlock);
    std::vector<std::uint8_t> open(kBlock);
    for (std::uint64_t done = 0; done < pairs;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, pairs - done));
        for (std::size_t i = 0; i < n; ++i) {
            do {
                if (op == Ext80Op::Add || op == Ext80Op::Sub)
                    SumPair(rng, a[i], b[i]);
                else if (op == Ext80Op::Square)
                    SquareOperand(rng, a[i]);
                else
                    ProductPair(rng, a[i], b[i]);
                if (op == Ext80Op::Twice)
                    a[i] = std::ldexp(a[i], -1);
            } while (!Ext80InRange(a[i]) || !Ext80InRange(b[i]));
        }
        Ext80Batch(op, a.data(), b.data(), got.data(), open.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            volatile long double x = a[i];
            volatile long double y = b[i];
            long double want = 0;
            switch (op) {
            case Ext80Op::Mul: want = x * y; break;
            case Ext80Op::Square: want = x * x; break;
            case Ext80Op::Twice: want = x * 2; break;
            case Ext80Op::Add: want = x + y; break;
            case Ext80Op::Sub: want = x - y; break;
            }
            checker.Compare(got[i], want, open[i], [&] {
                return Hex(a[i]) + " " + Hex(b[i]) + " -> " + Hex(got[i]) + ", x87 " + Hex(want);
            });
        }
        done += n;
    }
}

// Squares p1, p2 whose sum lies near the threshold: a random split of a
// value a few grid steps around it, and random squares.
void CheckEscape(double threshold, std::uint64_t pairs, Rng& rng, Checker& checker)
{
    std::vector<long double> p1(kBlock), p2(kBlock);
    std::vector<std::uint8_t> decision(kBlock);
    for (std::uint64_t done = 0; done < pairs;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, pairs - done));
        for (std::size_t i = 0; i < n; ++i) {
            if (rng() % 4 == 0) {
                p1[i] = std::fabs(RandomValue(rng, -70, 6));
                p2[i] = std::fabs(RandomValue(rng, -70, 6));
            } else {
                // a few grid steps from the threshold, or near the edge of
                // the band the lanes leave undecided
                long double target = threshold;
                if (rng() % 2)
                    target += std::ldexp(static_cast<long double>(static_cast<std::int64_t>(rng() % 4096) - 2048), -46);
                for (int k = Uniform(rng, -40, 40); k != 0; k += k > 0 ? -1 : 1)
                    target = std::nextafter(target, k > 0 ? 100.0L : 0.0L);
                p1[i] = std::fabs(RandomValue(rng, -70, 3));
                if (p1[i] > target)
                    p1[i] = std::ldexp(p1[i], -2);
                volatile long double rest = target - p1[i];
                p2[i] = rest;
            }
        }
        Ext80EscapeBatch(p1.data(), p2.data(), threshold, decision.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            volatile long double x = p1[i];
            volatile long double y = p2[i];
            const long double s = x + y;
            const bool escaped = !(s < threshold);
            checker.Compare(decision[i] == 1 ? 1.0L : 0.0L, escaped ? 1.0L : 0.0L, decision[i] == 2, [&] {
                return Hex(p1[i]) + " " + Hex(p2[i]) + " decided " + std::to_string(decision[i]);
            });
        }
        done += n;
    }
}

} // namespace

std::vector<Ext80CheckTally> RunExt80Check(std::uint64_t pairs, std::uint64_t seed)
{
    std::vector<Ext80CheckTally> tallies;
    const struct {
        Ext80Op op;
        const char* name;
    } operations[] = {
        {Ext80Op::Mul, "product"}, {Ext80Op::Square, "square"}, {Ext80Op::Twice, "twice"},
        {Ext80Op::Add, "sum"},     {Ext80Op::Sub, "difference"},
    };
    std::uint64_t stream = 0;
    for (const auto& o : operations) {
        Rng rng(seed * 1000003u + stream++);
        Checker checker;
        checker.tally.operation = o.name;
        const std::clock_t start = std::clock();
        CheckOperation(o.op, pairs, rng, checker);
        checker.tally.seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        tallies.push_back(checker.tally);
    }
    for (double threshold : {16.0, 16.0 - 0x1p-49}) {
        Rng rng(seed * 1000003u + stream++);
        Checker checker;
        checker.tally.operation = threshold == 16.0 ? "escape test 16" : "escape test 16-2^-49";
        const std::clock_t start = std::clock();
        CheckEscape(threshold, pairs, rng, checker);
        checker.tally.seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        tallies.push_back(checker.tally);
    }
    return tallies;
}

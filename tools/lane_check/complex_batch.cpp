// Its code is built for AVX-512 (core/lanes/avx512_target.h). Like every vector
// translation unit it calls no inline function shared with the x87 code:
// a copy built for AVX-512 could be the one the linker keeps. (The helpers
// below live in an unnamed namespace: every copy of them is this file's own.)
#include "tools/lane_check/complex_batch.h"

#include "core/lanes/complex_avx512.h"

// Runs the lanes' double-level and complex operations over plain arrays, so that a caller can
// compare them value by value. Each batch function walks its input in blocks of up to eight,
// gathers the operands into vectors, applies one ext80 operation and writes back one result per
// operand. Where an operation can leave a lane undecided, a Doubt made fresh for the block
// collects this, and its mask becomes the `open` flags. A last, shorter block is padded with
// harmless values, and its padding lanes are computed but never written out.
PLANEPLOT_AVX512_BEGIN

namespace {

using ext80::CVec;
using ext80::Doubt;
using ext80::Vec;

constexpr std::size_t kLanes = 8;

// Needs i < n, which the callers' loops ensure: the subtraction is unsigned and would wrap for a
// larger i. With n = 20 the blocks starting at 0, 8 and 16 get 8, 8 and 4 lanes.
std::size_t LanesFrom(std::size_t i, std::size_t n)
{
    return n - i < kLanes ? n - i : kLanes;
}

// Lane j gets part(v[j]); the lanes past `count` get `fill`, a value that
// keeps them harmless; their results are not written.
template <class T, class Part>
__m512d Load(const T* v, std::size_t count, Part part, double fill)
{
    // The aligned load below requires a 64-byte boundary.
    alignas(64) double b[kLanes];
    // The test on `count` comes before the access, so v is not read past its end in a short block.
    for (std::size_t j = 0; j < kLanes; ++j)
        b[j] = j < count ? part(v[j]) : fill;
    return _mm512_load_pd(b);
}

// Padding lanes hold 1.0 + 0.0, so a divisor loaded this way is not zero there.
template <class T, class Part>
Vec LoadParts(const T* v, std::size_t count, Part part)
{
    return {Load(v, count, [&](const T& x) { return part(x).h; }, 1.0),
            Load(v, count, [&](const T& x) { return part(x).l; }, 0.0)};
}

// Padding lanes hold 1 + 1i, which is nonzero and so can also stand as the operand of a
// reciprocal.
template <class T, class Part>
CVec LoadComplex(const T* v, std::size_t count, Part part)
{
    return {Load(v, count, [&](const T& x) { return part(x).re; }, 1.0),
            Load(v, count, [&](const T& x) { return part(x).im; }, 1.0)};
}

// Bit j of the mask belongs to lane j: with open = 0b101 and count = 4 the flags become 1, 0, 1,
// 0. Bits from `count` upwards are dropped.
template <class T>
void StoreOpen(__mmask8 open, LaneResult<T>* out, std::size_t count)
{
    for (std::size_t j = 0; j < count; ++j)
        out[j].open = (open >> j) & 1u;
}

void Store(__m512d v, __mmask8 open, LaneResult<double>* out, std::size_t count)
{
    alignas(64) double b[kLanes];
    _mm512_store_pd(b, v);
    for (std::size_t j = 0; j < count; ++j)
        out[j].value = b[j];
    StoreOpen(open, out, count);
}

void Store(const Vec& v, __mmask8 open, LaneResult<Ext80Parts>* out, std::size_t count)
{
    alignas(64) double h[kLanes];
    alignas(64) double l[kLanes];
    _mm512_store_pd(h, v.h);
    _mm512_store_pd(l, v.l);
    for (std::size_t j = 0; j < count; ++j)
        out[j].value = {h[j], l[j]};
    StoreOpen(open, out, count);
}

void Store(const CVec& z, __mmask8 open, LaneResult<TComplex>* out, std::size_t count)
{
    alignas(64) double re[kLanes];
    alignas(64) double im[kLanes];
    _mm512_store_pd(re, z.re);
    _mm512_store_pd(im, z.im);
    for (std::size_t j = 0; j < count; ++j)
        out[j].value = {re[j], im[j]};
    StoreOpen(open, out, count);
}

// Selectors for the loaders' `part`: they return references, so an operand is picked out of its
// pair without a copy.
const auto kFirst = [](const auto& o) -> const auto& { return o.a; };
const auto kSecond = [](const auto& o) -> const auto& { return o.b; };
const auto kItself = [](const auto& v) -> const auto& { return v; };

} // namespace

void DoubleLaneBatch(DoubleLaneOp op, const Operands<double>* operands, LaneResult<Ext80Parts>* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const __m512d va = Load(operands + i, count, kFirst, 1.0);
        const __m512d vb = Load(operands + i, count, kSecond, 1.0);
        // Made anew for each block, so doubt raised in one block cannot mark lanes of the next.
        Doubt doubt;
        Vec r{};
        switch (op) {
        // A product is not handed the doubt, so it has no way to open a lane.
        case DoubleLaneOp::Product: r = ext80::ProductOf(va, vb); break;
        case DoubleLaneOp::Sum: r = ext80::SumOf(va, vb, doubt); break;
        case DoubleLaneOp::Difference: r = ext80::DifferenceOf(va, vb, doubt); break;
        }
        Store(r, doubt.Lanes(), out + i, count);
    }
}

void StoreLaneBatch(const Ext80Parts* v, LaneResult<double>* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        Doubt doubt;
        // ext80::Store rounds the pairs to doubles and notes doubt; the Store of this file then
        // only copies the lanes to the array.
        const __m512d stored = ext80::Store(LoadParts(v + i, count, kItself), doubt);
        Store(stored, doubt.Lanes(), out + i, count);
    }
}

void QuotientLaneBatch(const Operands<double, Ext80Parts>* operands, LaneResult<Ext80Parts>* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const Vec vd = LoadParts(operands + i, count, kSecond);
        // Only the high part of the divisor goes into the reciprocal; QuotientOf still gets the
        // full pair along with it.
        const __m512d reciprocalHigh = _mm512_div_pd(ext80::Broadcast(1.0), vd.h);
        Doubt doubt;
        const Vec q = ext80::QuotientOf(Load(operands + i, count, kFirst, 1.0), vd, reciprocalHigh, doubt);
        Store(q, doubt.Lanes(), out + i, count);
    }
}

void CompareLaneBatch(const Operands<Ext80Parts>* operands, LaneComparison* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const Vec v = LoadParts(operands + i, count, kFirst);
        const Vec t = LoadParts(operands + i, count, kSecond);
        const __mmask8 above = ext80::Above(v, t.h, t.l);
        const __mmask8 below = ext80::Below(v, t.h, t.l);
        for (std::size_t j = 0; j < count; ++j)
            out[i + j] = {static_cast<std::uint8_t>((above >> j) & 1u), static_cast<std::uint8_t>((below >> j) & 1u)};
    }
}

void ComplexLaneBatch(ComplexLaneOp op, const Operands<TComplex>* operands, LaneResult<TComplex>* out,
                      std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const CVec va = LoadComplex(operands + i, count, kFirst);
        Doubt doubt;
        CVec r{};
        // Handled apart from the others so that b is neither loaded nor range-checked: a value
        // there must not open a lane that doesn't use it.
        if (op == ComplexLaneOp::Reciprocal) {
            doubt.RangeCheck(va);
            r = ext80::Reciprocal(va, doubt);
        } else {
            const CVec vb = LoadComplex(operands + i, count, kSecond);
            doubt.RangeCheck(vb);
            if (op == ComplexLaneOp::ScaledBy) {
                // Only the real part is checked, since a.im takes no part; checking all of va
                // could open lanes for an unused value.
                doubt.RangeCheck(va.re);
                r = ext80::ScaledBy(va.re, vb, doubt);
            } else {
                doubt.RangeCheck(va);
                switch (op) {
                case ComplexLaneOp::Mul: r = ext80::Mul(va, vb, doubt); break;
                case ComplexLaneOp::AddOf: r = ext80::AddOf(va, vb, doubt); break;
                // Reached by SubOf alone, as Reciprocal and ScaledBy have been dealt with above.
                default: r = ext80::SubOf(va, vb, doubt); break;
                }
            }
        }
        Store(r, doubt.Lanes(), out + i, count);
    }
}

void NormLaneBatch(const TComplex* z, LaneResult<Ext80Parts>* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const CVec vz = LoadComplex(z + i, count, kItself);
        Doubt doubt;
        doubt.RangeCheck(vz);
        const Vec norm = ext80::NormOf(vz, doubt);
        Store(norm, doubt.Lanes(), out + i, count);
    }
}

void RangeDoubtBatch(const CheckedValues* v, std::uint8_t* open, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        // The largest number of values in any lane of the block sets the number of rounds. Counts
        // of 1, 3 and 2 give three rounds, and in the third the first and last of these lanes
        // check 1.0.
        std::size_t checks = 0;
        for (std::size_t j = 0; j < count; ++j)
            checks = v[i + j].count > checks ? v[i + j].count : checks;
        // A lane with fewer values checks 1.0, in range, for the rest.
        Doubt doubt;
        // One Doubt takes all the rounds, so a lane's final bit covers each of its values. The
        // test k < c.count keeps entries past a lane's own count from being read.
        for (std::size_t k = 0; k < checks; ++k)
            doubt.RangeCheck(Load(v + i, count, [k](const CheckedValues& c) { return k < c.count ? c.values[k] : 1.0; },
                                  1.0));
        const __mmask8 lanes = doubt.Lanes();
        for (std::size_t j = 0; j < count; ++j)
            open[i + j] = (lanes >> j) & 1u;
    }
}

PLANEPLOT_AVX512_END

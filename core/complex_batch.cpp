// Compiled for AVX-512 (see core/CMakeLists.txt). Like every vector
// translation unit it calls no inline function shared with the x87 code:
// a copy built for AVX-512 could be the one the linker keeps.
#include "core/complex_batch.h"

#include "core/complex_avx512.h"

namespace {

using ext80::CVec;
using ext80::Doubt;
using ext80::Vec;

// Doubles in one 512-bit register, and so also the number of bits in each __mmask8.
constexpr std::size_t kLanes = 8;

// Elements in the block that starts at i: n = 19 gives 8, 8 and 3 for i = 0, 8 and 16. Requires i
// < n, as the callers' loops ensure, because the unsigned difference would wrap otherwise.
std::size_t LanesFrom(std::size_t i, std::size_t n)
{
    return n - i < kLanes ? n - i : kLanes;
}

// The lanes past `count` get `fill`, a value that keeps them harmless; their
// results are not written.
__m512d LoadDoubles(const double* v, std::size_t count, double fill)
{
    // _mm512_load_pd needs 64-byte alignment. Going through this buffer lets v have any alignment
    // and keeps reads within its first count elements.
    alignas(64) double b[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j)
        b[j] = j < count ? v[j] : fill;
    return _mm512_load_pd(b);
}

// Idle lanes become 1 + 0, so they divide by one when the parts serve as a divisor.
Vec LoadParts(const Ext80Parts* v, std::size_t count)
{
    alignas(64) double h[kLanes];
    alignas(64) double l[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
        h[j] = j < count ? v[j].h : 1.0;
        l[j] = j < count ? v[j].l : 0.0;
    }
    return {_mm512_load_pd(h), _mm512_load_pd(l)};
}

// Idle lanes become 1 + 1i, whose norm is 2, so Reciprocal never meets a zero norm in them.
CVec LoadComplex(const TComplex* z, std::size_t count)
{
    alignas(64) double re[kLanes];
    alignas(64) double im[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
        re[j] = j < count ? z[j].re : 1.0;
        im[j] = j < count ? z[j].im : 1.0;
    }
    return {_mm512_load_pd(re), _mm512_load_pd(im)};
}

// Spills the full register but copies only count values, so out needs room for no more than the
// caller's n elements.
void StoreDoubles(__m512d v, double* out, std::size_t count)
{
    alignas(64) double b[kLanes];
    _mm512_store_pd(b, v);
    for (std::size_t j = 0; j < count; ++j)
        out[j] = b[j];
}

void StoreParts(const Vec& v, Ext80Parts* out, std::size_t count)
{
    alignas(64) double h[kLanes];
    alignas(64) double l[kLanes];
    _mm512_store_pd(h, v.h);
    _mm512_store_pd(l, v.l);
    for (std::size_t j = 0; j < count; ++j)
        out[j] = {h[j], l[j]};
}

void StoreComplex(const CVec& z, TComplex* out, std::size_t count)
{
    alignas(64) double re[kLanes];
    alignas(64) double im[kLanes];
    _mm512_store_pd(re, z.re);
    _mm512_store_pd(im, z.im);
    for (std::size_t j = 0; j < count; ++j)
        out[j] = {re[j], im[j]};
}

// Bit j belongs to lane j: mask 00000101 with count 3 writes 1, 0, 1. Bits of idle lanes are
// dropped.
void StoreMask(__mmask8 mask, std::uint8_t* out, std::size_t count)
{
    for (std::size_t j = 0; j < count; ++j)
        out[j] = (mask >> j) & 1u;
}

} // namespace

void DoubleLaneBatch(DoubleLaneOp op, const double* a, const double* b, Ext80Parts* out, std::uint8_t* open,
                     std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const __m512d va = LoadDoubles(a + i, count, 1.0);
        const __m512d vb = LoadDoubles(b + i, count, 1.0);
        // A fresh Doubt per block, since its flags only accumulate and would otherwise carry over
        // into the next block. No RangeCheck is made here, and the starting extremes flag nothing,
        // so open reports only undecided roundings and stays 0 for Product.
        Doubt doubt;
        Vec r{};
        switch (op) {
        case DoubleLaneOp::Product: r = ext80::ProductOf(va, vb); break;
        case DoubleLaneOp::Sum: r = ext80::SumOf(va, vb, doubt); break;
        case DoubleLaneOp::Difference: r = ext80::DifferenceOf(va, vb, doubt); break;
        }
        StoreParts(r, out + i, count);
        StoreMask(doubt.Lanes(), open + i, count);
    }
}

// The open flags come only from the range of the rounded double; a zero result passes.
void StoreLaneBatch(const Ext80Parts* v, double* out, std::uint8_t* open, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        Doubt doubt;
        // Store records its range check in doubt, so this must come before Lanes() is read.
        StoreDoubles(ext80::Store(LoadParts(v + i, count), doubt), out + i, count);
        StoreMask(doubt.Lanes(), open + i, count);
    }
}

void QuotientLaneBatch(const double* a, const Ext80Parts* d, Ext80Parts* out, std::uint8_t* open, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const Vec vd = LoadParts(d + i, count);
        // Only scales the correction term inside QuotientOf; the leading quotient there comes from
        // a division of its own.
        const __m512d reciprocalHigh = _mm512_div_pd(ext80::Broadcast(1.0), vd.h);
        Doubt doubt;
        StoreParts(ext80::QuotientOf(LoadDoubles(a + i, count, 1.0), vd, reciprocalHigh, doubt), out + i, count);
        StoreMask(doubt.Lanes(), open + i, count);
    }
}

// Needs no Doubt because the comparisons leave nothing undecided. Equal values give 0 in both
// above and below.
void CompareLaneBatch(const Ext80Parts* v, const Ext80Parts* t, std::uint8_t* above, std::uint8_t* below,
                      std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const Vec vv = LoadParts(v + i, count);
        const Vec vt = LoadParts(t + i, count);
        StoreMask(ext80::Above(vv, vt.h, vt.l), above + i, count);
        StoreMask(ext80::Below(vv, vt.h, vt.l), below + i, count);
    }
}

// b is not read for Reciprocal, and ScaledBy takes only the real part of a as its factor.
void ComplexLaneBatch(ComplexLaneOp op, const TComplex* a, const TComplex* b, TComplex* out, std::uint8_t* open,
                      std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const CVec va = LoadComplex(a + i, count);
        Doubt doubt;
        CVec r{};
        if (op == ComplexLaneOp::Reciprocal) {
            // The operations range-check only what they store, so the operands are checked here.
            // The checks accumulate, so their order relative to the operation does not matter.
            doubt.RangeCheck(va);
            r = ext80::Reciprocal(va, doubt);
        } else {
            const CVec vb = LoadComplex(b + i, count);
            doubt.RangeCheck(vb);
            if (op == ComplexLaneOp::ScaledBy) {
                // The imaginary part of a does not enter the result, so it must not open the lane.
                doubt.RangeCheck(va.re);
                r = ext80::ScaledBy(va.re, vb, doubt);
            } else {
                doubt.RangeCheck(va);
                switch (op) {
                case ComplexLaneOp::Mul: r = ext80::Mul(va, vb, doubt); break;
                case ComplexLaneOp::AddOf: r = ext80::AddOf(va, vb, doubt); break;
                // Stands for SubOf: Reciprocal and ScaledBy have already branched off above.
                default: r = ext80::SubOf(va, vb, doubt); break;
                }
            }
        }
        StoreComplex(r, out + i, count);
        StoreMask(doubt.Lanes(), open + i, count);
    }
}

// The norm stays extended and never passes through Store, so open covers the range of the inputs
// and the rounding of the sum, not the range of the result.
void NormLaneBatch(const TComplex* z, Ext80Parts* out, std::uint8_t* open, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        const CVec vz = LoadComplex(z + i, count);
        Doubt doubt;
        doubt.RangeCheck(vz);
        StoreParts(ext80::NormOf(vz, doubt), out + i, count);
        StoreMask(doubt.Lanes(), open + i, count);
    }
}

// v holds n groups of perLane consecutive doubles, one group per lane. All values of a group feed
// the same Doubt, so a single one out of range opens the group. With perLane = 3, group 9 sits in
// lane 1 of the second block and its last value is v[29].
void RangeDoubtBatch(const double* v, std::size_t perLane, std::uint8_t* open, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLanes) {
        const std::size_t count = LanesFrom(i, n);
        Doubt doubt;
        for (std::size_t k = 0; k < perLane; ++k) {
            alignas(64) double b[kLanes];
            for (std::size_t j = 0; j < kLanes; ++j)
                b[j] = j < count ? v[(i + j) * perLane + k] : 1.0;
            doubt.RangeCheck(_mm512_load_pd(b));
        }
        StoreMask(doubt.Lanes(), open + i, count);
    }
}

// Its code is built for AVX-512 (core/lanes/avx512_target.h). Like every vector
// translation unit it calls no inline function shared with the x87 code:
// a copy built for AVX-512 could be the one the linker keeps.
#include "tools/lane_check/ext80_batch.h"

#include "core/lanes/ext80_avx512.h"

PLANEPLOT_AVX512_BEGIN

namespace {

using ext80::Vec;

// An in-range extended value as h + l: h its value rounded to double, l the
// rest (at most 11 bits, exact).
void Split(long double v, double& h, double& l)
{
    h = static_cast<double>(v);
    l = static_cast<double>(v - h);
}

struct Block {
    alignas(64) double h[8];
    alignas(64) double l[8];
};

// The first (or second) operands of `count` lanes; the lanes past them hold 0.
Vec LoadBlock(const Operands<long double>* v, std::size_t count, bool second)
{
    Block b{};
    for (std::size_t i = 0; i < count; ++i)
        Split(second ? v[i].b : v[i].a, b.h[i], b.l[i]);
    return {_mm512_load_pd(b.h), _mm512_load_pd(b.l)};
}

void StoreBlock(const Vec& v, __mmask8 open, LaneResult<long double>* out, std::size_t count)
{
    Block b;
    _mm512_store_pd(b.h, v.h);
    _mm512_store_pd(b.l, v.l);
    for (std::size_t i = 0; i < count; ++i) {
        out[i].value = static_cast<long double>(b.h[i]) + b.l[i]; // exact: an extended value
        out[i].open = (open >> i) & 1u;
    }
}

} // namespace

void Ext80Batch(Ext80Op op, const Operands<long double>* operands, LaneResult<long double>* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t count = n - i < 8 ? n - i : 8;
        const Vec va = LoadBlock(operands + i, count, false);
        const bool binary = op == Ext80Op::Mul || op == Ext80Op::Add || op == Ext80Op::Sub;
        const Vec vb = binary ? LoadBlock(operands + i, count, true) : va;
        Vec result;
        __mmask8 open = 0;
        switch (op) {
        case Ext80Op::Mul: {
            const ext80::Rounded r = ext80::Mul(va, vb);
            result = r.v;
            open = ext80::NearTie(r);
            break;
        }
        case Ext80Op::Square: {
            const ext80::Rounded r = ext80::Square(va);
            result = r.v;
            open = ext80::NearTie(r);
            break;
        }
        case Ext80Op::Twice:
            result = ext80::Twice(va);
            break;
        case Ext80Op::Add:
        case Ext80Op::Sub: {
            const ext80::RoundedSum s = op == Ext80Op::Add ? ext80::Add(va, vb) : ext80::Sub(va, vb);
            result = s.r.v;
            open = ext80::NearTie(s);
            break;
        }
        }
        StoreBlock(result, open, out + i, count);
    }
}

void Ext80EscapeBatch(const Operands<long double>* squares, double threshold, std::uint8_t* decision,
                      std::size_t n)
{
    const __m512d escapedFrom = _mm512_set1_pd(threshold + ext80::kEscapeMargin);
    const __m512d insideBelow = _mm512_set1_pd(threshold - ext80::kEscapeMargin);
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t count = n - i < 8 ? n - i : 8;
        const ext80::EscapeDecision d =
            ext80::DecideEscape(LoadBlock(squares + i, count, false), LoadBlock(squares + i, count, true),
                                escapedFrom, insideBelow);
        for (std::size_t j = 0; j < count; ++j)
            decision[i + j] = (d.escaped >> j) & 1u ? 1 : ((d.inside >> j) & 1u ? 0 : 2);
    }
}

PLANEPLOT_AVX512_END

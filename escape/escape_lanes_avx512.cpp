#include "escape/escape_lanes.h"

#include <cstring>
#include <new>

#include "core/lanes/ext80_avx512.h"
#include "core/lanes/lane_range.h"

PLANEPLOT_AVX512_BEGIN

namespace {

using ext80::Vec;

// Groups of 8 lanes stepped together; their chains are independent, so the
// processor overlaps them.
constexpr int kGroups = 3;
// The step count of a lane without a pixel: it never reaches 256. Such a
// lane iterates z² + ci from 0 (ci is the row's); whatever it computes is
// masked off.
constexpr long long kIdleStep = -(1ll << 40);
// Entries after the row's pixels, for the refills beyond its end.
constexpr std::size_t kPadding = 8 * kGroups + 8;

// A growable array of a trivial type, private to this file. The standard
// containers' out-of-line members would be compiled here for AVX-512 as weak
// functions, and the linker could keep that copy for the whole program (see
// tests/layers/check_vector_objects.py). New elements are zero.
template <class T>
class LaneArray {
public:
    LaneArray() = default;
    LaneArray(const LaneArray&) = delete;
    LaneArray& operator=(const LaneArray&) = delete;
    ~LaneArray() { ::operator delete(data_); }

    std::size_t size() const { return size_; }
    void resize(std::size_t n)
    {
        if (n <= size_)
            return;
        T* grown = static_cast<T*>(::operator new(n * sizeof(T)));
        if (size_ > 0)
            std::memcpy(grown, data_, size_ * sizeof(T));
        std::memset(grown + size_, 0, (n - size_) * sizeof(T));
        ::operator delete(data_);
        data_ = grown;
        size_ = n;
    }
    T* data() { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// The row's pixels that run in lanes, as double pairs, the index k of the
// iterate they start from and their columns (−1 for the padding). Per
// thread, grown once.
struct RowWork {
    LaneArray<double> crh, crl, xh, xl, yh, yl;
    LaneArray<long long> k, column;

    void Reserve(std::size_t n)
    {
        crh.resize(n);
        crl.resize(n);
        xh.resize(n);
        xl.resize(n);
        yh.resize(n);
        yl.resize(n);
        k.resize(n);
        column.resize(n);
    }
};

RowWork& ThreadRowWork(std::size_t n)
{
    thread_local RowWork work;
    work.Reserve(n);
    return work;
}

struct Group {
    Vec x;
    Vec y;
    Vec cr;
    __m512i k;      // the index of the iterate z_k the lanes hold
    __m512i k0;     // the index each lane's pixel started from
    __m512i column; // the pixel's column, −1 for an idle lane
    __mmask8 live;  // the lanes with a pixel
};

// What the row shares.
struct RowConstants {
    Vec ci;
    __m512d escapedFrom;
    __m512d insideBelow;
    __m512i pauseAt; // the lanes at z_pauseAt pause (256: none)
    __m512i firstStep; // k of a fresh pixel: 0 from zero, 1 from z1
    bool fromZero;
    bool sharedCr; // every pixel has the same c.re (Julia): set once, never refilled
};

struct StepResult {
    Vec x;
    Vec y;
    __mmask8 finished; // z_k escaped or k = 256
    __mmask8 onX87;    // not finished, and the step is left to x87
};

// One step of every lane: tests z_k and forms z_{k+1}, as the x87 kernel
// (P1 = x·x, P2 = y·y, s = P1 + P2; y' = (x + x)·y + ci, x' = (P1 − P2) + cr).
inline __attribute__((always_inline)) StepResult Step(const Group& g, const RowConstants& row)
{
    using namespace ext80;
    const Vec x2 = Twice(g.x);
    const Rounded p1 = Square(g.x, x2.l);
    const Rounded p2 = Square(g.y);
    const EscapeDecision test = DecideEscape(p1.v, p2.v, row.escapedFrom, row.insideBelow);
    // z256 is not tested; a lane at z_pauseAt pauses there untested. One
    // compare does for both: pauseAt is at most 256, and every lane starts a
    // row's run below it (the rows' checkpoints grow by more than the one
    // step an x87 pause goes past its checkpoint), so a lane meets its pause
    // first, and with no pause (256) z256.
    const __mmask8 full = _mm512_cmpeq_epi64_mask(g.k, row.pauseAt);
    const Rounded q = Mul(x2, g.y);
    const RoundedSum d = Sub(p1.v, p2.v);
    const RoundedSum nx = Add(d.r.v, g.cr);
    const RoundedSum ny = Add(q.v, row.ci);
    const __mmask8 open = static_cast<__mmask8>(
        NearTie(p1) | NearTie(p2) | NearTie(q) | NearTie(d) | NearTie(nx) | NearTie(ny) |
        TinyNonZero(nx.r.v.h) | TinyNonZero(ny.r.v.h) | static_cast<__mmask8>(~(test.escaped | test.inside)));
    const __mmask8 finished = static_cast<__mmask8>((full | test.escaped) & g.live);
    return {nx.r.v, ny.r.v, finished, static_cast<__mmask8>(open & ~finished & g.live)};
}

// A group's lanes in memory, for the rare per-lane work.
struct Lanes8 {
    alignas(64) double xh[8], xl[8], yh[8], yl[8], crh[8], crl[8];
    alignas(64) double nxh[8], nxl[8], nyh[8], nyl[8];
    alignas(64) long long k[8], k0[8], column[8];
};

// The lanes in `onX87` take their step on x87 from the old state (x, y);
// the pixels that finish get their counts and are returned as a mask; the
// others get the new iterate in (nx, ny).
__attribute__((noinline)) unsigned StepOnX87(Lanes8& o, unsigned onX87, EscapeLane* lanes,
                                             const EscapeLaneSteps& x87, LaneStats& stats)
{
    unsigned done = 0;
    for (unsigned bits = onX87; bits != 0; bits &= bits - 1) {
        const int b = __builtin_ctz(bits);
        EscapeScalarLane s{static_cast<long double>(o.xh[b]) + o.xl[b], static_cast<long double>(o.yh[b]) + o.yl[b],
                           static_cast<long double>(o.crh[b]) + o.crl[b], o.k[b]};
        int count = 0;
        ++stats.x87Steps;
        bool finished = x87.Step(s, count);
        if (!finished && !(InLaneRange(s.x) && InLaneRange(s.y))) {
            // Iterated on x87, step by step like every other count, to its
            // end or to the row's pause.
            ++stats.x87Pixels;
            count = x87.Finish(s, stats.x87Steps);
            finished = true;
        }
        if (finished) {
            EscapeLane& lane = lanes[o.column[b]];
            if (count == kPausedCount)
                PauseLane(lane, s.x, s.y, s.k);
            else
                lane.count = count;
            stats.laneSteps += static_cast<std::uint64_t>(s.k - o.k0[b] + 1);
            done |= 1u << b;
        } else {
            SplitExtended(s.x, o.nxh[b], o.nxl[b]);
            SplitExtended(s.y, o.nyh[b], o.nyl[b]);
        }
    }
    return done;
}

// What the lanes in `finished` leave in their entries: the count from
// their k, or, at z_pauseAt, the paused state (z_k from xh + xl, yh + yl,
// exact in extended).
struct FinishedLanes {
    alignas(64) long long k[8], k0[8], column[8];
    alignas(64) double xh[8], xl[8], yh[8], yl[8];
};

template <bool Resumes>
inline void WriteCounts(const FinishedLanes& f, unsigned finished, EscapeLane* lanes, long long pauseAt,
                        LaneStats& stats)
{
    for (unsigned bits = finished; bits != 0; bits &= bits - 1) {
        const int b = __builtin_ctz(bits);
        EscapeLane& lane = lanes[f.column[b]];
        if (Resumes && f.k[b] == pauseAt && pauseAt != kLastIterate) {
            PauseLane(lane, static_cast<long double>(f.xh[b]) + f.xl[b],
                      static_cast<long double>(f.yh[b]) + f.yl[b], f.k[b]);
        } else {
            lane.count = f.k[b] == 256 ? 255 : static_cast<int>(f.k[b] - 1);
        }
        stats.laneSteps += static_cast<std::uint64_t>(f.k[b] - f.k0[b] + 1);
    }
}

// Puts the next pixels of the work list into the lanes of `free`.
//
// Resumes: whether a pixel of the row may start from a paused state or
// pause itself. Rows that do neither (every pixel fresh, no pause: all
// rows with the shortcuts off, and Julia rows whose parameter has no proven
// disks) run the variant without the per-lane start index: every pixel
// starts from the row's first step, and a Mandelbrot row's from zero
// without loading its iterate. The steps are the same either way.
template <bool Resumes>
inline __attribute__((always_inline)) void Refill(Group& g, __mmask8 free, const RowWork& work, std::size_t& next,
                                                  const RowConstants& row)
{
    if (!row.sharedCr) {
        g.cr.h = _mm512_mask_expandloadu_pd(g.cr.h, free, &work.crh[next]);
        g.cr.l = _mm512_mask_expandloadu_pd(g.cr.l, free, &work.crl[next]);
    }
    if (!Resumes && row.fromZero) {
        const __m512d zero = _mm512_setzero_pd();
        g.x = {_mm512_mask_mov_pd(g.x.h, free, zero), _mm512_mask_mov_pd(g.x.l, free, zero)};
        g.y = {_mm512_mask_mov_pd(g.y.h, free, zero), _mm512_mask_mov_pd(g.y.l, free, zero)};
    } else {
        g.x.h = _mm512_mask_expandloadu_pd(g.x.h, free, &work.xh[next]);
        g.x.l = _mm512_mask_expandloadu_pd(g.x.l, free, &work.xl[next]);
        g.y.h = _mm512_mask_expandloadu_pd(g.y.h, free, &work.yh[next]);
        g.y.l = _mm512_mask_expandloadu_pd(g.y.l, free, &work.yl[next]);
    }
    g.column = _mm512_mask_expandloadu_epi64(g.column, free, &work.column[next]);
    g.live = _mm512_cmpge_epi64_mask(g.column, _mm512_setzero_si512());
    if (Resumes) {
        const __m512i k = _mm512_mask_expandloadu_epi64(g.k, free, &work.k[next]);
        g.k = _mm512_mask_blend_epi64(g.live, _mm512_set1_epi64(kIdleStep), k);
        g.k0 = k;
    } else {
        g.k = _mm512_mask_mov_epi64(g.k, free,
                                    _mm512_mask_blend_epi64(g.live, _mm512_set1_epi64(kIdleStep), row.firstStep));
    }
    next += static_cast<std::size_t>(__builtin_popcount(free));
}

// What a row's loop needs besides the groups.
struct RowState {
    EscapeLane* lanes;
    const EscapeLaneSteps* x87;
    const RowWork* work;
    std::size_t next;
    std::size_t remaining;
    long long pauseAt;
    LaneStats* tally;
};

// Takes a group from its step's result to the next state: finished pixels
// counted and replaced, steps left to x87 done there. Inline, so that the
// group's registers never need an address.
template <bool Resumes>
inline __attribute__((always_inline)) void Advance(Group& g, StepResult r, RowState& st, const RowConstants& row)
{
    unsigned free = r.finished;
    if (__builtin_expect(r.onX87 != 0, 0)) {
        Lanes8 o;
        _mm512_store_pd(o.xh, g.x.h);
        _mm512_store_pd(o.xl, g.x.l);
        _mm512_store_pd(o.yh, g.y.h);
        _mm512_store_pd(o.yl, g.y.l);
        _mm512_store_pd(o.crh, g.cr.h);
        _mm512_store_pd(o.crl, g.cr.l);
        _mm512_store_pd(o.nxh, r.x.h);
        _mm512_store_pd(o.nxl, r.x.l);
        _mm512_store_pd(o.nyh, r.y.h);
        _mm512_store_pd(o.nyl, r.y.l);
        _mm512_store_si512(o.k, g.k);
        _mm512_store_si512(o.k0, Resumes ? g.k0 : row.firstStep);
        _mm512_store_si512(o.column, g.column);
        const unsigned done = StepOnX87(o, r.onX87, st.lanes, *st.x87, *st.tally);
        r.x = {_mm512_load_pd(o.nxh), _mm512_load_pd(o.nxl)};
        r.y = {_mm512_load_pd(o.nyh), _mm512_load_pd(o.nyl)};
        st.remaining -= static_cast<std::size_t>(__builtin_popcount(done));
        free |= done;
    }
    if (r.finished != 0) {
        FinishedLanes f;
        _mm512_store_si512(f.k, g.k);
        _mm512_store_si512(f.k0, Resumes ? g.k0 : row.firstStep);
        _mm512_store_si512(f.column, g.column);
        if (Resumes) {
            _mm512_store_pd(f.xh, g.x.h);
            _mm512_store_pd(f.xl, g.x.l);
            _mm512_store_pd(f.yh, g.y.h);
            _mm512_store_pd(f.yl, g.y.l);
        }
        WriteCounts<Resumes>(f, r.finished, st.lanes, st.pauseAt, *st.tally);
        st.remaining -= static_cast<std::size_t>(__builtin_popcount(r.finished));
    }
    g.x = r.x;
    g.y = r.y;
    g.k = _mm512_add_epi64(g.k, _mm512_set1_epi64(1));
    if (free != 0)
        Refill<Resumes>(g, static_cast<__mmask8>(free), *st.work, st.next, row);
}

// The groups' loop over the row's work list. The state and the constants
// are its own copies, so that they stay in registers.
template <bool Resumes>
void RunGroups(RowState st, const RowConstants rowConstants, const RowWork& work)
{
    const RowConstants row = rowConstants;
    const __m512d zero = _mm512_setzero_pd();
    Group idle{{zero, zero},
               {zero, zero},
               {zero, zero},
               _mm512_set1_epi64(kIdleStep),
               _mm512_set1_epi64(kIdleStep),
               _mm512_set1_epi64(-1),
               0};
    if (row.sharedCr)
        idle.cr = {_mm512_set1_pd(work.crh[0]), _mm512_set1_pd(work.crl[0])};
    // The groups in separate variables (an array of them ends up in memory).
    Group g0 = idle;
    Group g1 = idle;
    Group g2 = idle;
    Refill<Resumes>(g0, 0xFF, work, st.next, row);
    Refill<Resumes>(g1, 0xFF, work, st.next, row);
    Refill<Resumes>(g2, 0xFF, work, st.next, row);
    while (st.remaining > 0) {
        const StepResult r0 = Step(g0, row);
        const StepResult r1 = Step(g1, row);
        const StepResult r2 = Step(g2, row);
        Advance<Resumes>(g0, r0, st, row);
        Advance<Resumes>(g1, r1, st, row);
        Advance<Resumes>(g2, r2, st, row);
    }
}

void RowVector(EscapeLane* lanes, int width, const EscapeRowParams& params, const EscapeLaneSteps& x87,
               LaneStats& tally);

} // namespace

LaneStats EscapeRowVector(EscapeLane* lanes, int width, const EscapeRowParams& params, const EscapeLaneSteps& x87)
{
    LaneStats row;
    RowVector(lanes, width, params, x87, row);
    AddToLaneTotals(row);
    return row;
}

namespace {

void RowVector(EscapeLane* lanes, int width, const EscapeRowParams& params, const EscapeLaneSteps& x87,
               LaneStats& tally)
{
    if (width <= 0)
        return;
    if (!InLaneRangeAt(&params.ci)) {
        EscapeRowX87(lanes, width, params);
        tally.x87Pixels += static_cast<std::uint64_t>(width);
        return;
    }

    // The work list: pixels with in-range inputs; the others on x87 now.
    RowWork& work = ThreadRowWork(static_cast<std::size_t>(width) + kPadding);
    std::size_t count = 0;
    double* const crh = work.crh.data();
    double* const crl = work.crl.data();
    double* const xh = work.xh.data();
    double* const xl = work.xl.data();
    double* const yh = work.yh.data();
    double* const yl = work.yl.data();
    long long* const column = work.column.data();
    long long* const k = work.k.data();
    bool resumes = params.pauseAt != kLastIterate;
    for (int i = 0; i < width; ++i) {
        EscapeLane& lane = lanes[i];
        resumes = resumes || lane.k != 0;
        const long long first = FirstIterateIndex(lane, params);
        const bool zero = first == 0;
        if (InLaneRangeAt(&lane.cr) && (zero || (InLaneRangeAt(&lane.x) && InLaneRangeAt(&lane.y)))) {
            SplitExtended(lane.cr, crh[count], crl[count]);
            if (zero) {
                xh[count] = xl[count] = yh[count] = yl[count] = 0;
            } else {
                SplitExtended(lane.x, xh[count], xl[count]);
                SplitExtended(lane.y, yh[count], yl[count]);
            }
            k[count] = first;
            column[count] = i;
            ++count;
        } else {
            EscapeRowSequential(&lane, 1, params);
            ++tally.x87Pixels;
        }
    }
    bool sharedCr = true;
    for (std::size_t i = 1; i < count && sharedCr; ++i)
        sharedCr = crh[i] == crh[0] && crl[i] == crl[0];
    for (std::size_t i = count; i < count + kPadding; ++i) {
        work.crh[i] = work.crl[i] = work.xh[i] = work.xl[i] = work.yh[i] = work.yl[i] = 0;
        work.k[i] = 0;
        work.column[i] = -1;
    }
    if (count == 0)
        return;

    RowConstants row;
    double cih = 0;
    double cil = 0;
    SplitExtended(params.ci, cih, cil);
    row.ci = {_mm512_set1_pd(cih), _mm512_set1_pd(cil)};
    row.escapedFrom = _mm512_set1_pd(params.escapeSquare + ext80::kEscapeMargin);
    row.insideBelow = _mm512_set1_pd(params.escapeSquare - ext80::kEscapeMargin);
    row.pauseAt = _mm512_set1_epi64(params.pauseAt);
    row.firstStep = _mm512_set1_epi64(params.fromZero ? 0 : 1);
    row.fromZero = params.fromZero;
    row.sharedCr = sharedCr;

    RowState st{lanes, &x87, &work, 0, count, params.pauseAt, &tally};
    if (resumes)
        RunGroups<true>(st, row, work);
    else
        RunGroups<false>(st, row, work);
}

} // namespace

PLANEPLOT_AVX512_END

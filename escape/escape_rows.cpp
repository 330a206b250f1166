#include "escape/escape_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "core/lanes/lane_range.h"
#include "core/view/same_bits.h"
#include "escape/count_colour.h"
#include "escape/escape_lanes.h"
#include "escape/escape_x87.h"
#include "escape/shadow_orbit.h"
#include "escape/trapped_orbit.h"
#include "platform/fpenv.h"

namespace {

// Work-list entries are cleared and moved as bytes. Assigned member by
// member, their long doubles go through the x87 unit, whose 80-bit loads
// wait for the 80-bit stores just made: that alone cost a third of the time
// of a Julia picture whose interior is proven early.
static_assert(std::is_trivially_copyable_v<EscapeLane>);

void ClearLanes(EscapeLane* lanes, std::size_t n)
{
    std::memset(static_cast<void*>(lanes), 0, n * sizeof(EscapeLane)); // all-zero bits are 0.0L and 0
}

void MoveLane(EscapeLane& to, const EscapeLane& from)
{
    std::memcpy(static_cast<void*>(&to), &from, sizeof(EscapeLane));
}

// A row's work list: lanes[0 .. pending) are the pixels still to count,
// columns[i] the column of lanes[i] (i itself while inPlace, and columns
// is then not written), and lanes[pending] the zero entry the kernels need
// after them; counts[column] takes each pixel's count and, where the caller
// asks, ways[column] the way that decided it (escape/escape_plan.h; Kernel
// until another decides). A row starts with every pixel in its own column
// and its entry made fresh by the loop that writes its point. The vectors
// are the worker's, grown once and reused.
struct RowWork {
    std::vector<EscapeLane>& lanes;
    std::vector<int>& columns;
    std::vector<int>& counts;
    std::span<EscapeWay> ways;
    int pending = 0;
    // Whether every pending pixel is still fresh (k = 0: no kernel ran yet).
    bool fresh = true;
    // Whether every pixel's entry is still at its column (nothing decided or
    // moved yet): a row that ran to its end in place keeps its counts in
    // the entries, and `counts` is not needed.
    bool inPlace = true;

    int ColumnOf(int i) const { return inPlace ? i : columns[static_cast<std::size_t>(i)]; }

    int CountAt(int column) const
    {
        const std::size_t x = static_cast<std::size_t>(column);
        return inPlace ? lanes[x].count : counts[x];
    }

    void Decide(int column, int count, EscapeWay way)
    {
        counts[static_cast<std::size_t>(column)] = count;
        if (!ways.empty())
            ways[static_cast<std::size_t>(column)] = way;
    }
};

// What a decider's test answers for a pixel it does not decide.
constexpr EscapeWay kUndecided{};

// Makes an entry fresh: no iterate reached yet (k = 0). Its point fields are
// the caller's to write; x and y are not read when the row starts from zero.
void FreshLane(EscapeLane& lane)
{
    lane.count = 0;
    lane.k = 0;
}

// The row's work list in the worker's vectors.
struct WorkVectors {
    std::vector<EscapeLane> lanes;
    std::vector<int> columns;
    std::vector<int> counts;
};

RowWork StartRow(WorkVectors& vectors, int width, std::span<EscapeWay> ways)
{
    // The entries are made fresh as the row's points are written into them
    // (FreshLane): clearing all 64 bytes of each first cost a tenth of a
    // quick picture.
    vectors.lanes.resize(static_cast<std::size_t>(width) + 1);
    vectors.columns.resize(static_cast<std::size_t>(width));
    vectors.counts.resize(static_cast<std::size_t>(width));
    std::fill(ways.begin(), ways.end(), EscapeWay::Kernel);
    return {vectors.lanes, vectors.columns, vectors.counts, ways};
}

// Whether a thread's rows look for trapped orbits: certificates are tried
// while enough of them succeed. Where they keep failing (a view of the
// boundary, whose interior pixels have long periods or multipliers near 1),
// each failure costs about as much as 20 to 40 steps, so the rows run
// without checkpoints and only a probe row now and then tries again: after
// kFirstPause rows, and twice as many after each probe that fails too, up
// to kLongestPause. A success saves well over a hundred steps, so one in
// kWorthwhileShare tries pays. The counts never depend on it.
class TrapGate {
public:
    // `gated` false (the long checks): always open.
    bool Open(bool gated = true) const { return !gated || closedRows_ == 0; }
    void Tried(bool trapped)
    {
        ++tried_;
        trapped_ += trapped ? 1 : 0;
    }
    // After each row: a row whose tries mostly failed closes the gate.
    void RowDone()
    {
        if (closedRows_ > 0) {
            --closedRows_;
        } else if (tried_ >= kFewestTries && trapped_ * kWorthwhileShare < tried_) {
            closedRows_ = pause_;
            pause_ = pause_ * 2 > kLongestPause ? kLongestPause : pause_ * 2;
        } else if (tried_ > 0) {
            pause_ = kFirstPause;
        }
        tried_ = 0;
        trapped_ = 0;
    }

private:
    static constexpr int kFirstPause = 15;
    static constexpr int kLongestPause = 63;
    static constexpr int kFewestTries = 8;
    static constexpr int kWorthwhileShare = 10;
    int closedRows_ = 0;
    int pause_ = kFirstPause;
    int tried_ = 0;
    int trapped_ = 0;
};

// Runs the row on the kernel `choice` picks and tells it what the row cost.
void RunKernel(RowKernelChoice& choice, std::vector<EscapeLane>& lanes, int width, const EscapeRowParams& params,
               bool fresh)
{
    // The steps the kernel takes, the same for every kernel: from each
    // pixel's first iterate to its end (count + 1) or its pause (k). A fresh
    // pixel is counted from 0, as before there were pauses.
    std::uint64_t before = 0;
    for (int x = 0; x < width && !fresh; ++x)
        before += static_cast<std::uint64_t>(lanes[static_cast<std::size_t>(x)].k);
    const LaneKernel kernel = choice.Pick();
    const std::int64_t start = RowClockNanoseconds();
    LaneStats stats;
    switch (kernel) {
    case LaneKernel::Vector:
        stats = EscapeRowVector(lanes.data(), width, params, EscapeX87Steps(params));
        break;
    case LaneKernel::X87:
        EscapeRowX87(lanes.data(), width, params);
        break;
    case LaneKernel::Sequential:
        EscapeRowSequential(lanes.data(), width, params);
        break;
    }
    const std::int64_t elapsed = RowClockNanoseconds() - start;
    std::uint64_t after = 0;
    for (int x = 0; x < width; ++x) {
        const EscapeLane& lane = lanes[static_cast<std::size_t>(x)];
        after += static_cast<std::uint64_t>(lane.count == kPausedCount ? lane.k : lane.count + 1);
    }
    choice.Record(kernel, elapsed, after - before, width, stats);
    if constexpr (kKernelRunCounters)
        AddKernelRun(kernel == LaneKernel::Vector, static_cast<int>(params.pauseAt),
                     {static_cast<std::uint64_t>(elapsed), after - before, static_cast<std::uint64_t>(width)});
}

// After a kernel run: a finished pixel's count goes to its column; a
// paused one that `decided(lane, column)` proves trapped (the way that did,
// or kUndecided) gets 255; the rest move to the front of the list (and
// their columns with them).
template <class Decided>
void KeepUndecided(RowWork& work, Decided decided)
{
    const bool inPlace = work.inPlace;
    work.inPlace = false;
    int kept = 0;
    for (int i = 0; i < work.pending; ++i) {
        const EscapeLane& lane = work.lanes[static_cast<std::size_t>(i)];
        const int column = inPlace ? i : work.columns[static_cast<std::size_t>(i)]; // ColumnOf before the move
        if (lane.count != kPausedCount) {
            work.Decide(column, lane.count, EscapeWay::Kernel);
            continue;
        }
        if (const EscapeWay way = decided(lane, column); way != kUndecided) {
            work.Decide(column, kMaxEscapeCount, way);
            continue;
        }
        if (kept != i)
            MoveLane(work.lanes[static_cast<std::size_t>(kept)], lane);
        work.columns[static_cast<std::size_t>(kept)] = column;
        ++kept;
    }
    work.pending = kept;
}

// The paused pixel's iterate and parameter, copied as bytes (see above).
TrapQuery QueryOf(const EscapeLane& lane, const long double& ci)
{
    static_assert(std::is_trivially_copyable_v<TrapQuery>);
    TrapQuery query;
    std::memcpy(static_cast<void*>(&query.z.re), &lane.x, sizeof(long double));
    std::memcpy(static_cast<void*>(&query.z.im), &lane.y, sizeof(long double));
    std::memcpy(static_cast<void*>(&query.c.re), &lane.cr, sizeof(long double));
    std::memcpy(static_cast<void*>(&query.c.im), &ci, sizeof(long double));
    return query;
}

// KeepUndecided for fresh pixels, before any kernel ran: marked paused,
// they are decided like paused ones, and the others are fresh again after.
template <class Decided>
void DecideFresh(RowWork& work, Decided decided)
{
    for (int i = 0; i < work.pending; ++i)
        work.lanes[static_cast<std::size_t>(i)].count = kPausedCount;
    KeepUndecided(work, decided);
    for (int i = 0; i < work.pending; ++i)
        work.lanes[static_cast<std::size_t>(i)].count = 0;
}

// Runs the pending pixels to `pauseAt` (kLastIterate: to their ends).
void RunPending(RowKernelChoice& choice, RowWork& work, EscapeRowParams& params, int pauseAt)
{
    params.pauseAt = pauseAt;
    ClearLanes(&work.lanes[static_cast<std::size_t>(work.pending)], 1);
    RunKernel(choice, work.lanes, work.pending, params, work.fresh);
    work.fresh = false;
}

// The proven disks of the attracting cycles of a Mandelbrot row's pixels
// that their first iterate did not decide (MandelCycleDisks), by column:
// at the checkpoints such a pixel is tested against them instead of being
// searched. The worker's, grown once; `has` is cleared for a row only when
// it keeps disks.
class PixelDisks {
public:
    PixelDisks& ForRow(int width)
    {
        width_ = static_cast<std::size_t>(width);
        any_ = false;
        if (disks_.size() < width_) {
            disks_.resize(width_);
            has_.resize(width_);
        }
        return *this;
    }
    void Keep(int column, const CycleDisks& disks)
    {
        if (!any_) {
            std::memset(has_.data(), 0, width_);
            any_ = true;
        }
        disks_[static_cast<std::size_t>(column)] = disks;
        has_[static_cast<std::size_t>(column)] = 1;
    }
    bool Any() const { return any_; }
    bool Has(int column) const { return any_ && has_[static_cast<std::size_t>(column)] != 0; }
    const CycleDisks& At(int column) const { return disks_[static_cast<std::size_t>(column)]; }

private:
    std::vector<CycleDisks> disks_;
    std::vector<unsigned char> has_;
    std::size_t width_ = 0;
    bool any_ = false;
};

// The checkpoint before the searched ones for rows with pixels of their own
// disks. Of the cardioid's and the period-2 disk's pixels that their first
// iterate does not decide, about a third enter their disks by iterate 8 and
// half by 16 (start view, counted); on the start view at 1600² a pause at
// 16 paid best of 6, 10, 16 and 24 (4 % faster than none).
constexpr int kOwnDisksCheckpoint = 16;

// What the searches of a worker's rows keep: the paused pixels' queries and
// answers, and the gate of its certificates.
struct SearchScratch {
    std::vector<TrapQuery> queries;
    std::vector<unsigned char> trapped;
    TrapGate gate;
};

// Counts the work list's pixels with their orbits searched (ways 7 and 8):
// with the certificates in the plan and the worker's gate open, the kernel
// runs from checkpoint to checkpoint, and a paused pixel whose orbit is
// proven trapped gets 255 at once; the others go on from where they paused.
// Pixels with disks of their own (`disks`) are tested against them instead.
void CountSearching(RowKernelChoice& choice, RowWork& work, EscapeRowParams params, const PixelDisks& disks,
                    const EscapePlan& plan, SearchScratch& search)
{
    TrapGate& gate = search.gate;
    std::vector<TrapQuery>& queries = search.queries;
    std::vector<unsigned char>& trapped = search.trapped;
    const bool certify = plan.certificates && gate.Open(plan.gated);
    // A row with pixels of their own disks pauses early too: their test
    // costs a few operations, no search (longestPeriod 0 searches nothing).
    constexpr std::size_t kSearched = std::size(kTrapCheckpoints);
    TrapCheckpoint checkpoints[kSearched + 1] = {{kOwnDisksCheckpoint, 0}};
    std::copy(std::begin(kTrapCheckpoints), std::end(kTrapCheckpoints), checkpoints + 1);
    const bool early = disks.Any();
    for (const TrapCheckpoint& checkpoint : std::span(checkpoints + (early ? 0 : 1), kSearched + (early ? 1 : 0))) {
        if (work.pending == 0)
            break;
        RunPending(choice, work, params, certify ? checkpoint.iterate : kLastIterate);
        if (params.pauseAt == kLastIterate && work.inPlace)
            break;
        // The paused pixels' orbits are looked at together (much cheaper per
        // orbit than one at a time).
        queries.clear();
        const auto ownDisks = [&disks](int column) { return disks.Has(column); };
        for (int i = 0; i < work.pending; ++i) {
            const EscapeLane& lane = work.lanes[static_cast<std::size_t>(i)];
            if (lane.count == kPausedCount && !ownDisks(work.ColumnOf(i)) && checkpoint.longestPeriod > 0)
                queries.push_back(QueryOf(lane, params.ci));
        }
        trapped.assign(queries.size(), 0);
        if (!queries.empty())
            OrbitsTrapped(queries, checkpoint.longestPeriod, trapped);
        std::size_t query = 0;
        KeepUndecided(work, [&](const EscapeLane& lane, int column) {
            const bool own = ownDisks(column);
            if (!own && checkpoint.longestPeriod == 0)
                return kUndecided;
            // The gate weighs the pixels tested against their own disks too:
            // their successes are what make this row's pauses pay.
            const bool orbitTrapped = own ? InCycleDisks(disks.At(column), lane.x, lane.y) : trapped[query++] != 0;
            gate.Tried(orbitTrapped);
            return orbitTrapped ? (own ? EscapeWay::OwnDisks : EscapeWay::Certificate) : kUndecided;
        });
        if (params.pauseAt == kLastIterate)
            break;
    }
    gate.RowDone();
}

// Counts the work list's pixels without pauses.
void CountToTheEnd(RowKernelChoice& choice, RowWork& work, EscapeRowParams params)
{
    if (work.pending == 0)
        return;
    RunPending(choice, work, params, kLastIterate);
    if (!work.inPlace)
        KeepUndecided(work, [](const EscapeLane&, int) { return kUndecided; });
}

// Counts the work list's pixels of a Julia row whose parameter has proven
// disks (those whose first iterate lay in them are decided already): they
// are tested against the disks at each of Julia's checkpoints.
void CountInTrap(RowKernelChoice& choice, RowWork& work, EscapeRowParams params, const ParameterTrap& trap)
{
    for (const int checkpoint : kParameterTrapCheckpoints) {
        if (work.pending == 0)
            break;
        RunPending(choice, work, params, checkpoint);
        KeepUndecided(work, [&](const EscapeLane& lane, int) {
            return InParameterTrap(trap, lane.x, lane.y) ? EscapeWay::ParameterDisks : kUndecided;
        });
    }
}

// The points and first iterates of a row, as the reference forms them (the
// same operations on the same operands, so the same values and flags): a
// point is (((h·2)/W)·x − h) + centre per axis, z1 = ExtAdd(ExtSquare(z0), c).
// What is the same for every pixel of the row is formed once.
struct RowInputs {
    TPaneView view;
    TExtComplex c; // Julia's parameter
};

// Copies the inputs through memory after the flags were cleared, so that
// the compiler forms nothing from them before.
RowInputs FencedInputs(const TPaneView& view, TExtComplex c)
{
    RowInputs inputs{view, c};
    ReadBackAfterHere(inputs);
    return inputs;
}

long double RowImaginary(const TPaneView& v, int y, int height)
{
    const long double h = v.HalfWidth;
    return (((h * 2) / height) * y - h) + v.CenterIm;
}

// The real-axis spacing (h·2)/W, the same for every pixel.
long double ColumnSpacing(const TPaneView& v, int width)
{
    return (v.HalfWidth * 2) / width;
}

long double ColumnReal(const TPaneView& v, long double spacing, int x)
{
    return (spacing * x - v.HalfWidth) + v.CenterRe;
}

// The real parts of a row's points (Mandelbrot or Julia) depend on the
// view's centre and half-width and on the width only, so every row of a
// picture has the same: a worker forms them once per picture and its rows copy them as
// bytes (forming them, three x87 operations and an 80-bit store per pixel,
// was a twentieth of the start view's time). Values whose forming raised a
// fault flag are not kept: each row forms them again and raises the same
// flags for its own fault check, as without the copy. Values kept raised
// none, and forming them again would raise none either.
class ColumnReals {
public:
    const ColumnReals& Of(const TPaneView& view, const long double& spacing, int width)
    {
        For(view, spacing, width);
        return *this;
    }

    const long double* Extended() const { return reals_.data(); }
    // Each value rounded to the nearest double, or a NaN where its magnitude
    // is 2^20 or more (or it is not finite): what the shadow orbits take.
    const double* Doubles() const { return doubles_.data(); }

private:
    void For(const TPaneView& view, const long double& spacing, int width)
    {
        if (!(kept_ && width == width_ && SameBits(view.CenterRe, centre_) && SameBits(view.HalfWidth, half_))) {
            reals_.resize(static_cast<std::size_t>(width));
            doubles_.resize(static_cast<std::size_t>(width));
            for (int x = 0; x < width; ++x)
                reals_[static_cast<std::size_t>(x)] = ColumnReal(view, spacing, x);
            kept_ = !FloatFaultPending();
            for (int x = 0; x < width; ++x)
                doubles_[static_cast<std::size_t>(x)] = ShadowPart(reals_[static_cast<std::size_t>(x)]);
            width_ = width;
            std::memcpy(static_cast<void*>(&centre_), &view.CenterRe, sizeof(long double));
            std::memcpy(static_cast<void*>(&half_), &view.HalfWidth, sizeof(long double));
        }
    }

    std::vector<long double> reals_;
    std::vector<double> doubles_;
    long double centre_ = 0;
    long double half_ = 0;
    int width_ = 0;
    bool kept_ = false;
};

// Double estimates of a Mandelbrot row's c = (left + spacing·x, im), which
// choose the pixels FirstIterateTrapped is asked about (no rigour needed).
// None when a number of the view is beyond 2^64 (or not finite): no double
// estimate is needed there, and none may overflow.
struct RowEstimate {
    bool valid = false;
    double left = 0;
    double spacing = 0;
    double im = 0;
    double Real(int x) const { return left + spacing * x; }
};

bool Estimable(const long double& v)
{
    return ExtendedExponentField(&v) < kExtendedExponentBias + 64;
}

RowEstimate EstimateRow(const TPaneView& v, const long double& spacing, const long double& im)
{
    if (!(Estimable(v.CenterRe) && Estimable(v.HalfWidth) && Estimable(spacing) && Estimable(im)))
        return {};
    const double centre = static_cast<double>(v.CenterRe);
    const double half = static_cast<double>(v.HalfWidth);
    return {true, centre - half, static_cast<double>(spacing), static_cast<double>(im)};
}

// Runs of a fresh row's pixels decided at their first iterate together
// (FirstIteratesTrapped): one proof for a run instead of one per pixel.
// Runs of kSpan pixels from the first likely one are tried where the
// estimate makes both ends likely, and halves of those that fail, down to
// kShortestSpan (measured on the start view at 1600²: 32 and 8 decide four
// fifths of the pixels the one-pixel proofs decide, with a proof for every
// three and a half of them).
constexpr int kSpan = 32;
constexpr int kShortestSpan = 8;

void MarkSpan(const RowWork& work, const long double& ci, int from, int to, std::vector<unsigned char>& inSpan)
{
    if (to - from + 1 < kShortestSpan)
        return;
    if (FirstIteratesTrapped(work.lanes[static_cast<std::size_t>(from)].cr,
                             work.lanes[static_cast<std::size_t>(to)].cr, ci)) {
        std::memset(&inSpan[static_cast<std::size_t>(from)], 1, static_cast<std::size_t>(to - from + 1));
        return;
    }
    const int middle = from + (to - from) / 2;
    MarkSpan(work, ci, from, middle, inSpan);
    MarkSpan(work, ci, middle + 1, to, inSpan);
}

// Per column, whether its pixel lies in a run proven trapped (the row's
// work list still fresh and in place).
const std::vector<unsigned char>& MarkTrappedSpans(const RowWork& work, const RowEstimate& estimate,
                                                   const long double& ci, int first,
                                                   std::vector<unsigned char>& inSpan)
{
    inSpan.assign(static_cast<std::size_t>(work.pending), 0);
    for (int from = first; from < work.pending; from += kSpan) {
        const int to = std::min(from + kSpan, work.pending) - 1;
        if (FirstIterateLikely(estimate.Real(from), estimate.im) && FirstIterateLikely(estimate.Real(to), estimate.im))
            MarkSpan(work, ci, from, to, inSpan);
    }
    return inSpan;
}

// Decides the fresh Mandelbrot pixels whose first iterate is proven
// trapped (ways 3 and 4: in a run proven at once, or in their
// MandelCycleDisks, asked only where the estimate of c makes them likely)
// and takes them out of the work list; the others with proven disks keep
// them in `disks`. `inSpan` is the worker's.
void DecideFirstIterates(RowWork& work, const RowEstimate& estimate, const long double& ci, PixelDisks& disks,
                         std::vector<unsigned char>& inSpan)
{
    if (!(estimate.valid && FirstIterateLikelyInRow(estimate.im)))
        return;
    int first = -1;
    for (int x = 0; x < work.pending && first < 0; ++x)
        if (FirstIterateLikely(estimate.Real(x), estimate.im))
            first = x;
    if (first < 0)
        return;
    MarkTrappedSpans(work, estimate, ci, first, inSpan);
    DecideFresh(work, [&](const EscapeLane& lane, int x) {
        if (inSpan[static_cast<std::size_t>(x)] != 0)
            return EscapeWay::FirstIterateRun;
        if (x < first || !FirstIterateLikely(estimate.Real(x), estimate.im))
            return kUndecided;
        const CycleDisks cycle = MandelCycleDisks(lane.cr, ci);
        if (cycle.period == 0)
            return kUndecided;
        // z1 = c (see FirstIterateTrapped).
        if (InCycleDisks(cycle, lane.cr, ci))
            return EscapeWay::FirstIterate;
        disks.Keep(x, cycle);
        return kUndecided;
    });
}

// The per-pixel inputs of a row's shadows (escape/shadow_orbit.h), their
// counts, and the gates of a worker's Mandelbrot and Julia rows. The
// worker's, grown once.
struct ShadowScratch {
    std::vector<double> zRe, zIm, cRe;
    std::vector<double> trapRe[kShadowTraps], trapIm[kShadowTraps], trapRadius[kShadowTraps];
    std::vector<std::int32_t> counts;
    TrapGate mandelGate;
    TrapGate juliaGate;

    ShadowScratch& ForRow(int n)
    {
        const std::size_t size = static_cast<std::size_t>(n);
        zRe.resize(size);
        zIm.resize(size);
        cRe.resize(size);
        return *this;
    }

    // The pending pixels' own cycle disks as the shadows' traps (radius 0
    // where a pixel has none).
    void TakeTraps(const RowWork& work, const PixelDisks& disks, ShadowRow& pixels)
    {
        const std::size_t size = static_cast<std::size_t>(work.pending);
        for (int t = 0; t < kShadowTraps; ++t) {
            trapRe[t].resize(size);
            trapIm[t].resize(size);
            trapRadius[t].resize(size);
            pixels.trapRe[t] = trapRe[t].data();
            pixels.trapIm[t] = trapIm[t].data();
            pixels.trapRadius[t] = trapRadius[t].data();
        }
        for (int i = 0; i < work.pending; ++i) {
            const int column = work.ColumnOf(i);
            const int count = disks.Has(column) ? disks.At(column).period : 0;
            for (int t = 0; t < kShadowTraps; ++t) {
                const std::size_t at = static_cast<std::size_t>(i);
                const bool has = t < count;
                trapRe[t][at] = has ? disks.At(column).disks[t].re : 0;
                trapIm[t][at] = has ? disks.At(column).disks[t].im : 0;
                trapRadius[t][at] = has ? disks.At(column).disks[t].radius : 0;
            }
        }
    }
};
static_assert(kShadowTraps == kMaxCycleDisks);

// Counts the pending fresh pixels by their shadow orbits (way 6) and takes
// those decided out of the work list. A worker whose rows give most shadows
// up (a deep view near the boundary) stops trying for a while, as the
// certificates' gate does (`gate`, one per worker and family of rows): a
// shadow given up costs a sixth of the loop's steps it followed, a shadow
// that decides saves five sixths.
void DecideByShadows(RowWork& work, const ShadowRow& pixels, TrapGate& gate, bool gated,
                     std::vector<std::int32_t>& counts)
{
    if (work.pending == 0)
        return;
    if (!gate.Open(gated)) {
        gate.RowDone();
        return;
    }
    counts.resize(static_cast<std::size_t>(work.pending));
    ShadowCounts(pixels, work.pending, counts.data());
    // The counted pixels go to their columns, the others to the front of
    // the list, still fresh (as KeepUndecided moves them).
    const bool inPlace = work.inPlace;
    work.inPlace = false;
    int kept = 0;
    for (int i = 0; i < work.pending; ++i) {
        const int column = inPlace ? i : work.columns[static_cast<std::size_t>(i)];
        const int count = counts[static_cast<std::size_t>(i)];
        gate.Tried(count >= 0);
        if (count >= 0) {
            work.Decide(column, count, EscapeWay::Shadow);
            continue;
        }
        if (kept != i)
            MoveLane(work.lanes[static_cast<std::size_t>(kept)], work.lanes[static_cast<std::size_t>(i)]);
        work.columns[static_cast<std::size_t>(kept)] = column;
        ++kept;
    }
    work.pending = kept;
    gate.RowDone();
}

// Everything a worker keeps between its rows: one value per worker thread,
// made on its first row and reused by every row and render after.
struct EscapeWorker {
    WorkVectors work;
    PixelDisks disks;
    SearchScratch search;
    ColumnReals reals;
    std::vector<unsigned char> inSpan;
    ShadowScratch shadows;

    static EscapeWorker& OfThisThread()
    {
        thread_local EscapeWorker worker;
        return worker;
    }
};

// Row y of a Mandelbrot picture by `plan` (ways 3, 4, 6, 7, 8 and 10) in the
// worker's work list, with cleared flags before it: the caller reads them.
RowWork CountMandelRow(const EscapePlan& plan, const TPaneView& view, int y, int width, int height,
                       RowKernelChoice& choice, EscapeWorker& worker, std::span<EscapeWay> ways)
{
    RowWork work = StartRow(worker.work, width, ways);
    ClearFloatFlags();
    const RowInputs in = FencedInputs(view, {});
    const long double ci = RowImaginary(in.view, y, height);
    const long double spacing = ColumnSpacing(in.view, width);
    // The kernel starts from z0 = 0 and forms z1 itself.
    const ColumnReals& columnReals = worker.reals.Of(in.view, spacing, width);
    const long double* reals = columnReals.Extended();
    for (int x = 0; x < width; ++x) {
        EscapeLane& lane = work.lanes[static_cast<std::size_t>(x)];
        std::memcpy(static_cast<void*>(&lane.cr), &reals[x], sizeof(long double));
        FreshLane(lane);
    }
    work.pending = width;
    PixelDisks& disks = worker.disks.ForRow(width);
    if (plan.firstIterates)
        DecideFirstIterates(work, EstimateRow(in.view, spacing, ci), ci, disks, worker.inSpan);
    if (plan.shadows && work.pending > 0) {
        ShadowScratch& inputs = worker.shadows.ForRow(work.pending);
        const double* columnRe = columnReals.Doubles();
        if (!work.inPlace) {
            for (int i = 0; i < work.pending; ++i)
                inputs.cRe[static_cast<std::size_t>(i)] = columnRe[work.ColumnOf(i)];
        }
        ShadowRow pixels;
        pixels.cRe = work.inPlace ? columnRe : inputs.cRe.data();
        pixels.cImShared = ShadowPart(ci);
        pixels.threshold = kMandelEscapeSquare;
        if (disks.Any())
            inputs.TakeTraps(work, disks, pixels);
        DecideByShadows(work, pixels, inputs.mandelGate, plan.gated, inputs.counts);
    }
    EscapeRowParams params;
    params.ci = ci;
    params.escapeSquare = kMandelEscapeSquare;
    params.roundModulus = true;
    params.fromZero = true;
    CountSearching(choice, work, params, disks, plan, worker.search);
    return work;
}

// Row y of a Julia picture by `plan` (ways 5, 6, 9 and 10), like
// CountMandelRow.
RowWork CountJuliaRow(const EscapePlan& plan, const TPaneView& view, int y, int width, int height,
                      RowKernelChoice& choice, EscapeWorker& worker, std::span<EscapeWay> ways)
{
    RowWork work = StartRow(worker.work, width, ways);
    ClearFloatFlags();
    const RowInputs in = FencedInputs(view, plan.c);
    const long double im = RowImaginary(in.view, y, height);
    const long double spacing = ColumnSpacing(in.view, width);
    const long double imSquared = im * im;
    const ParameterTrap* trap = plan.trap.period > 0 ? &plan.trap : nullptr;
    // The shadows test the parameter's disks at z1 themselves.
    const bool shadows = plan.shadows && worker.shadows.juliaGate.Open(plan.gated);
    ShadowScratch& inputs = worker.shadows.ForRow(width);
    // The same real parts as every row of the picture (see ColumnReals).
    const long double* reals = worker.reals.Of(in.view, spacing, width).Extended();
    for (int x = 0; x < width; ++x) {
        const long double re = reals[x];
        // ExtSquare: (re·re − im·im, (re·2)·im), then ExtAdd with c.
        const long double squareRe = re * re - imSquared;
        const long double squareIm = (re * 2) * im;
        EscapeLane& lane = work.lanes[static_cast<std::size_t>(x)];
        const long double zRe = squareRe + in.c.re;
        const long double zIm = squareIm + in.c.im;
        lane.x = zRe;
        lane.y = zIm;
        lane.cr = in.c.re;
        FreshLane(lane);
        if (shadows) {
            inputs.zRe[static_cast<std::size_t>(x)] = ShadowPartOf(zRe);
            inputs.zIm[static_cast<std::size_t>(x)] = ShadowPartOf(zIm);
        }
    }
    work.pending = width;
    // z1 ... z256 are what the kernel tests: a z1 in the disks decides the
    // pixel.
    if (trap != nullptr && !shadows)
        DecideFresh(work, [&](const EscapeLane& lane, int) {
            return InParameterTrap(*trap, lane.x, lane.y) ? EscapeWay::ParameterDisksAtZ1 : kUndecided;
        });
    if (plan.shadows && work.pending > 0) {
        ShadowRow pixels;
        pixels.zRe = inputs.zRe.data();
        pixels.zIm = inputs.zIm.data();
        pixels.cReShared = ShadowPart(in.c.re);
        pixels.cImShared = ShadowPart(in.c.im);
        pixels.firstIterate = 1;
        pixels.threshold = kJuliaEscapeSquare;
        for (int t = 0; trap != nullptr && t < trap->period; ++t) {
            pixels.sharedTrapRe[t] = trap->disks[t].re;
            pixels.sharedTrapIm[t] = trap->disks[t].im;
            pixels.sharedTrapRadius[t] = trap->disks[t].radius;
        }
        pixels.sharedTraps = trap != nullptr ? trap->period : 0;
        DecideByShadows(work, pixels, inputs.juliaGate, plan.gated, inputs.counts);
    }
    EscapeRowParams params;
    params.ci = in.c.im;
    params.escapeSquare = kJuliaEscapeSquare;
    params.roundModulus = false;
    // Without the parameter's disks the rows search no orbit of their own:
    // a pixel's search would look for the same attracting cycle, which the
    // orbit of 0 did not settle on, and would cost its probe rows in vain.
    if (trap != nullptr)
        CountInTrap(choice, work, params, *trap);
    else
        CountToTheEnd(choice, work, params);
    return work;
}

RowWork CountRow(const EscapePlan& plan, const TPaneView& view, int y, int width, int height,
                 RowKernelChoice& choice, std::span<EscapeWay> ways)
{
    EscapeWorker& worker = EscapeWorker::OfThisThread();
    return plan.julia ? CountJuliaRow(plan, view, y, width, height, choice, worker, ways)
                      : CountMandelRow(plan, view, y, width, height, choice, worker, ways);
}

// The checked loop's count of pixel x (way 11), throwing its fault.
int ReferenceCount(const EscapePlan& plan, const TPaneView& view, int x, int y, int width, int height)
{
    return RunChecked([&](auto check) {
        using P = decltype(check);
        const TExtComplex point = PixelToPoint<P>(view, x, y, width, height);
        return plan.julia ? JuliaCount<P>(plan.c, point) : MandelCount<P>(point);
    });
}

} // namespace

void RenderEscapeRow(const EscapePlan& plan, const TPaneView& view, int y, int width, int height,
                     const Picture& strip, std::span<TColor> row, int& done, RowKernelChoice& choice)
{
    if (width <= 0)
        return;
    const RowWork work = CountRow(plan, view, y, width, height, choice, {});
    if (__builtin_expect(FloatFaultPending(), 0)) {
        ClearFloatFlags();
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x)] = CountColour(strip, ReferenceCount(plan, view, x, y, width, height));
            done = x + 1;
        }
        return;
    }
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x)] = CountColour(strip, work.CountAt(x));
    done = width;
}

bool CountEscapeRow(const EscapePlan& plan, const TPaneView& view, int y, int width, int height,
                    RowKernelChoice& choice, std::span<int> counts, std::span<EscapeWay> ways)
{
    if (width <= 0)
        return true;
    const RowWork work = CountRow(plan, view, y, width, height, choice, ways);
    if (__builtin_expect(FloatFaultPending(), 0)) {
        ClearFloatFlags();
        std::fill(ways.begin(), ways.end(), EscapeWay::FaultReference);
        return false;
    }
    for (int x = 0; x < width; ++x)
        counts[static_cast<std::size_t>(x)] = work.CountAt(x);
    return true;
}

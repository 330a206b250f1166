#include "escape/escape_rows.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "core/decided_pixels.h"
#include "escape/escape_lanes.h"
#include "escape/escape_x87.h"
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

// The row's work list, one entry per pixel and the zero entry after them.
std::vector<EscapeLane>& RowLanes(int width)
{
    thread_local std::vector<EscapeLane> lanes;
    lanes.resize(static_cast<std::size_t>(width) + 1);
    ClearLanes(lanes.data(), lanes.size());
    return lanes;
}

// The columns of the pixels still in the work list.
std::vector<int>& RowColumns(int width)
{
    thread_local std::vector<int> columns;
    columns.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = x;
    return columns;
}

// The row's counts by column.
std::vector<int>& RowCounts()
{
    thread_local std::vector<int> counts;
    return counts;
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
    bool Open() const { return closedRows_ == 0; }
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

TrapGate& ThreadTrapGate()
{
    thread_local TrapGate gate;
    return gate;
}

// Runs the row on the kernel `choice` picks and tells it what the row cost.
void RunKernel(RowKernelChoice& choice, std::vector<EscapeLane>& lanes, int width, const EscapeRowParams& params)
{
    // The steps the kernel takes, the same for every kernel: from each
    // pixel's first iterate to its end (count + 1) or its pause (k). A fresh
    // pixel is counted from 0, as before there were pauses.
    std::uint64_t before = 0;
    for (int x = 0; x < width; ++x)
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
    case LaneKernel::Plain:
        EscapeRowPlain(lanes.data(), width, params);
        break;
    }
    const std::int64_t elapsed = RowClockNanoseconds() - start;
    std::uint64_t after = 0;
    for (int x = 0; x < width; ++x) {
        const EscapeLane& lane = lanes[static_cast<std::size_t>(x)];
        after += static_cast<std::uint64_t>(lane.count == kPausedCount ? lane.k : lane.count + 1);
    }
    choice.Record(kernel, elapsed, after - before, width, stats);
}

// The pixels of the work list still pending after a look at the paused
// ones: a finished pixel's count goes to its column; a paused one that
// `decided(lane)` proves trapped gets 255; the rest move to the front of the
// list (and their columns with them). Returns how many are left.
template <class Decided>
int KeepUndecided(std::vector<EscapeLane>& lanes, std::vector<int>& columns, int pending, std::vector<int>& counts,
                  Decided decided)
{
    int kept = 0;
    for (int i = 0; i < pending; ++i) {
        const EscapeLane& lane = lanes[static_cast<std::size_t>(i)];
        const int column = columns[static_cast<std::size_t>(i)];
        if (lane.count != kPausedCount) {
            counts[static_cast<std::size_t>(column)] = lane.count;
            continue;
        }
        if (decided(lane, i)) {
            counts[static_cast<std::size_t>(column)] = kMaxEscapeCount;
            continue;
        }
        if (kept != i)
            MoveLane(lanes[static_cast<std::size_t>(kept)], lane);
        columns[static_cast<std::size_t>(kept)] = column;
        ++kept;
    }
    return kept;
}

// KeepUndecided for the fresh pixels of a row, before any step.
template <class Decided>
int KeepUndecidedFresh(std::vector<EscapeLane>& lanes, std::vector<int>& columns, int width, std::vector<int>& counts,
                       Decided decided)
{
    for (int i = 0; i < width; ++i)
        lanes[static_cast<std::size_t>(i)].count = kPausedCount;
    const int pending = KeepUndecided(lanes, columns, width, counts, decided);
    for (int i = 0; i < pending; ++i)
        lanes[static_cast<std::size_t>(i)].count = 0;
    return pending;
}

// Runs the pending pixels to `pauseAt` (kLastIterate: to their ends).
void RunPending(RowKernelChoice& choice, std::vector<EscapeLane>& lanes, int pending, EscapeRowParams& params,
                int pauseAt)
{
    params.pauseAt = pauseAt;
    ClearLanes(&lanes[static_cast<std::size_t>(pending)], 1);
    RunKernel(choice, lanes, pending, params);
}

// Counts the row's pixels into counts[0 .. width) with its orbits searched
// one by one: with the shortcuts on and the thread's gate open, the kernel
// runs from checkpoint to checkpoint, and a paused pixel whose orbit is
// proven trapped gets 255 at once; the others go on from where they paused.
void CountRowSearching(RowKernelChoice& choice, std::vector<EscapeLane>& lanes, int width, EscapeRowParams params,
                       std::vector<int>& counts)
{
    std::vector<int>& columns = RowColumns(width);
    TrapGate& gate = ThreadTrapGate();
    thread_local std::vector<TrapQuery> queries;
    thread_local std::vector<unsigned char> trapped;
    const bool certify = DecidedPixelShortcuts() && gate.Open();
    int pending = width;
    if (params.fromZero && DecidedPixelShortcuts())
        pending = KeepUndecidedFresh(lanes, columns, width, counts, [&](const EscapeLane& lane, int) {
            return FirstIterateTrapped(lane.cr, params.ci);
        });
    for (const TrapCheckpoint& checkpoint : kTrapCheckpoints) {
        RunPending(choice, lanes, pending, params, certify ? checkpoint.iterate : kLastIterate);
        // The paused pixels' orbits are looked at together (much cheaper per
        // orbit than one at a time).
        queries.clear();
        for (int i = 0; i < pending; ++i) {
            const EscapeLane& lane = lanes[static_cast<std::size_t>(i)];
            if (lane.count == kPausedCount)
                queries.push_back({{lane.x, lane.y}, {lane.cr, params.ci}});
        }
        trapped.assign(queries.size(), 0);
        OrbitsTrapped(queries, checkpoint.longestPeriod, trapped);
        std::size_t query = 0;
        pending = KeepUndecided(lanes, columns, pending, counts, [&](const EscapeLane&, int) {
            const bool orbitTrapped = trapped[query++] != 0;
            gate.Tried(orbitTrapped);
            return orbitTrapped;
        });
        if (pending == 0 || params.pauseAt == kLastIterate)
            break;
    }
    gate.RowDone();
}

// Counts a Julia row whose parameter has proven disks: a pixel whose first
// iterate already lies in them is decided before any step, the others are
// tested at each of Julia's checkpoints.
void CountRowInTrap(RowKernelChoice& choice, std::vector<EscapeLane>& lanes, int width, EscapeRowParams params,
                    const ParameterTrap& trap, std::vector<int>& counts)
{
    std::vector<int>& columns = RowColumns(width);
    const auto inTrap = [&](const EscapeLane& lane, int) { return InParameterTrap(trap, lane.x, lane.y); };
    // The fresh entries hold z1, and z1 ... z256 are what the kernel tests.
    int pending = KeepUndecidedFresh(lanes, columns, width, counts, inTrap);
    for (const int checkpoint : kParameterTrapCheckpoints) {
        if (pending == 0)
            break;
        RunPending(choice, lanes, pending, params, checkpoint);
        pending = KeepUndecided(lanes, columns, pending, counts, inTrap);
    }
}

// Counts the row's pixels into counts[0 .. width). c = (lane.cr, params.ci)
// in both pictures; `trap` is the Julia parameter's proven disks, or null.
void CountRow(RowKernelChoice& choice, std::vector<EscapeLane>& lanes, int width, const EscapeRowParams& params,
              const ParameterTrap* trap, std::vector<int>& counts)
{
    counts.resize(static_cast<std::size_t>(width));
    if (trap != nullptr && trap->period > 0 && DecidedPixelShortcuts())
        CountRowInTrap(choice, lanes, width, params, *trap, counts);
    else
        CountRowSearching(choice, lanes, width, params, counts);
}

// Whether two parameters have the same bits (the ten bytes of each
// extended number; compared as bytes, so no x87 compare touches the flags).
bool SameParameter(const TExtComplex& a, const TExtComplex& b)
{
    return std::memcmp(&a.re, &b.re, 10) == 0 && std::memcmp(&a.im, &b.im, 10) == 0;
}

// The proven disks of a Julia parameter, found once per thread and
// parameter (the rows of one picture share them).
const ParameterTrap& TrapOfParameter(TExtComplex c)
{
    thread_local TExtComplex parameter{};
    thread_local ParameterTrap trap = FindParameterTrap(parameter);
    if (!SameParameter(parameter, c)) {
        parameter = c;
        trap = FindParameterTrap(c);
    }
    return trap;
}

// Colours the row from the counts, or, when the row raised a fault flag,
// recomputes it pixel by pixel with `referenceCount(x)` (checked, throwing
// the first fault).
template <class ReferenceCount>
void FinishRow(const std::vector<int>& counts, const Picture& strip, std::span<TColor> row, int& done,
               ReferenceCount referenceCount)
{
    const int width = static_cast<int>(row.size());
    if (__builtin_expect(FloatFaultPending(), 0)) {
        ClearFloatFlags();
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x)] = CountColour(strip, referenceCount(x));
            done = x + 1;
        }
        return;
    }
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x)] = CountColour(strip, counts[static_cast<std::size_t>(x)]);
    done = width;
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
    asm volatile("" : "+m"(inputs));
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

} // namespace

void RenderMandelRow(const TPaneView& view, int y, int width, int height, const Picture& strip,
                     std::span<TColor> row, int& done, RowKernelChoice& choice)
{
    if (width <= 0)
        return;
    std::vector<EscapeLane>& lanes = RowLanes(width);
    ClearFloatFlags();
    const RowInputs in = FencedInputs(view, {});
    const long double ci = RowImaginary(in.view, y, height);
    const long double spacing = ColumnSpacing(in.view, width);
    // The kernel starts from z0 = 0 and forms z1 itself.
    for (int x = 0; x < width; ++x)
        lanes[static_cast<std::size_t>(x)].cr = ColumnReal(in.view, spacing, x);
    EscapeRowParams params;
    params.ci = ci;
    params.escapeSquare = kMandelEscapeSquare;
    params.roundModulus = true;
    params.fromZero = true;
    std::vector<int>& counts = RowCounts();
    CountRow(choice, lanes, width, params, nullptr, counts);
    FinishRow(counts, strip, row, done, [&](int x) {
        return RunChecked([&](auto check) {
            using P = decltype(check);
            return MandelCount<P>(PixelToPoint<P>(view, x, y, width, height));
        });
    });
}

void RenderJuliaRow(TExtComplex c, const TPaneView& view, int y, int width, int height, const Picture& strip,
                    std::span<TColor> row, int& done, RowKernelChoice& choice)
{
    if (width <= 0)
        return;
    std::vector<EscapeLane>& lanes = RowLanes(width);
    ClearFloatFlags();
    const RowInputs in = FencedInputs(view, c);
    const long double im = RowImaginary(in.view, y, height);
    const long double spacing = ColumnSpacing(in.view, width);
    const long double imSquared = im * im;
    for (int x = 0; x < width; ++x) {
        const long double re = ColumnReal(in.view, spacing, x);
        // ExtSquare: (re·re − im·im, (re·2)·im), then ExtAdd with c.
        const long double squareRe = re * re - imSquared;
        const long double squareIm = (re * 2) * im;
        EscapeLane& lane = lanes[static_cast<std::size_t>(x)];
        lane.x = squareRe + in.c.re;
        lane.y = squareIm + in.c.im;
        lane.cr = in.c.re;
    }
    EscapeRowParams params;
    params.ci = in.c.im;
    params.escapeSquare = kJuliaEscapeSquare;
    params.roundModulus = false;
    std::vector<int>& counts = RowCounts();
    CountRow(choice, lanes, width, params, &TrapOfParameter(in.c), counts);
    FinishRow(counts, strip, row, done, [&](int x) {
        return RunChecked([&](auto check) {
            using P = decltype(check);
            return JuliaCount<P>(c, PixelToPoint<P>(view, x, y, width, height));
        });
    });
}

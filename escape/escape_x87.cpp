#include "escape/escape_x87.h"

#include "platform/fpenv.h"

namespace {

using FloatCheck::Materialize;

// D(√s): the Mandelbrot test's rounding of the escaping modulus, performed
// for its overflow flag only.
inline void RoundModulusToDouble(long double s)
{
    long double m = __builtin_sqrtl(s);
    Materialize(m);
    double d = static_cast<double>(m);
    Materialize(d);
}

// One step of the row kernels' loop: tests z_k and forms z_{k+1}. True with
// the pixel's count when it is finished (z_k escaped, or k = 256: the 256th
// iterate is not tested).
inline bool StepOnX87(EscapeScalarLane& s, long double ci, long double threshold, bool roundModulus, int& count)
{
    const long double xx = s.x * s.x;
    const long double yy = s.y * s.y;
    const long double sum = xx + yy;
    if (s.k == 256) {
        count = 255;
        return true;
    }
    if (!(sum < threshold)) {
        if (roundModulus)
            RoundModulusToDouble(sum);
        count = static_cast<int>(s.k - 1);
        return true;
    }
    // z² + c as ExtSquare and ExtAdd form it: (re·re − im·im) + c.re,
    // ((re·2)·im) + c.im; re + re is re·2 exactly.
    const long double twoX = s.x + s.x;
    s.y = twoX * s.y + ci;
    s.x = (xx - yy) + s.cr;
    ++s.k;
    return false;
}

// Where a pixel of the work list starts: its paused state, or a fresh start
// (see FirstIterateIndex).
EscapeScalarLane StartOf(const EscapeLane& lane, const EscapeRowParams& params)
{
    const long long k = FirstIterateIndex(lane, params);
    if (k == 0)
        return {0.0L, 0.0L, lane.cr, 0};
    return {lane.x, lane.y, lane.cr, k};
}

// Steps the pixel to its end (its count) or, like the x87 kernel, until it
// was tested inside at z_pauseAt and holds the next iterate (kPausedCount).
// `steps` counts the steps taken.
int StepToEndOrPause(EscapeScalarLane& s, const EscapeRowParams& params, std::uint64_t& steps)
{
    int count = 0;
    do {
        ++steps;
        if (StepOnX87(s, params.ci, params.escapeSquare, params.roundModulus, count))
            return count;
    } while (s.k != params.pauseAt + 1);
    return kPausedCount;
}

} // namespace

void EscapeRowSequential(EscapeLane* lanes, int width, const EscapeRowParams& params)
{
    std::uint64_t steps = 0;
    for (int i = 0; i < width; ++i) {
        EscapeLane& lane = lanes[i];
        EscapeScalarLane s = StartOf(lane, params);
        lane.count = StepToEndOrPause(s, params, steps);
        if (lane.count == kPausedCount)
            PauseLane(lane, s.x, s.y, s.k);
    }
}

EscapeX87Steps::EscapeX87Steps(const EscapeRowParams& params) : params_(params) {}

bool EscapeX87Steps::Step(EscapeScalarLane& lane, int& count) const
{
    return StepOnX87(lane, params_.ci, params_.escapeSquare, params_.roundModulus, count);
}

int EscapeX87Steps::Finish(EscapeScalarLane& lane, std::uint64_t& steps) const
{
    return StepToEndOrPause(lane, params_, steps);
}

// The two-lane kernel.
//
// The x87 register stack at the top of each lane's block holds
//     st0 = x, st1 = y        the lane being stepped (z_k)
//     st2, st3                the other lane's x and y
//     st4 = ci, st5 = the escape threshold
// and one block steps the lane from z_k to z_{k+1}, leaving the two lanes
// swapped ([other x, other y, x', y', ci, threshold]), so the same code
// steps the other lane next. The two dependency chains are independent, so
// the processor overlaps them.
//
// One step, with P1 = x·x, P2 = y·y, s = P1 + P2:
//     y' = (x + x)·y + ci          (in a fresh register)
//     P2, P1 squared in place; s into a copy, compared with the threshold
//     x' = (P1 − P2) + cr          (cr loaded from the lane's entry)
// Only st0-destination arithmetic is used for the non-commutative
// subtraction (AT&T syntax swaps the meaning of fsub/fsubr when st(i) is the
// destination).
//
// Integer registers: per lane the byte offset of its entry (o) and its k;
// `next` is the offset of the next pixel, `end` that of the zero entry after
// the row. A lane that finds no pixel left takes the zero entry (offset
// `end`); when the other lane already has it, the row is done.
//
// Stack depth: 6 at each block's start, at most 8 inside; on leaving, the 4
// values left are popped, so the stack is empty again (an unbalanced stack
// would raise the invalid-operation flag and corrupt later results).

#define PLANEPLOT_LANE_STEP(O, K, L)                                                      \
    "fld %%st(0)\n\t"                 /* [x, x, y, o1, o2, ci, T]        */              \
    "fadd %%st(0), %%st\n\t"          /* 2x                              */              \
    "fmul %%st(2), %%st\n\t"          /* 2x·y                            */              \
    "fadd %%st(5), %%st\n\t"          /* y' = 2x·y + ci                  */              \
    "fxch %%st(2)\n\t"                /* [y, x, y', ...]                 */              \
    "fmul %%st(0), %%st\n\t"          /* P2                              */              \
    "fxch %%st(1)\n\t"                /* [x, P2, y', ...]                */              \
    "fmul %%st(0), %%st\n\t"          /* [P1, P2, y', o1, o2, ci, T]     */              \
    "fld %%st(0)\n\t"                                                                     \
    "fadd %%st(2), %%st\n\t"          /* [s, P1, P2, y', o1, o2, ci, T]  */              \
    "fcomip %%st(7), %%st\n\t"        /* s against T; pops s             */              \
    "jae .Lescape" L "%=\n\t"         /* s >= T (unordered goes on)      */              \
    "cmpq %[pause], %[" K "]\n\t"   /* z_k at the pause or z256       */              \
    "je .Lfull" L "%=\n\t"                                                                \
    "incq %[" K "]\n\t"                                                                   \
    "fsub %%st(1), %%st\n\t"          /* [P1 − P2, P2, y', ...]          */              \
    "fxch %%st(2)\n\t"                /* [y', P2, d, ...]                */              \
    "fstp %%st(1)\n\t"                /* [y', d, o1, o2, ci, T]          */              \
    "fldt 32(%[base],%[" O "])\n\t"   /* [cr, y', d, ...]                */              \
    "faddp %%st, %%st(2)\n\t"         /* [y', x', o1, o2, ci, T]         */              \
    "fxch %%st(3)\n\t"                /* [o2, x', o1, y']                */              \
    "fxch %%st(1)\n\t"                /* [x', o2, o1, y']                */              \
    "fxch %%st(2)\n\t"                /* [o1, o2, x', y', ci, T]         */              \
    ".Lnext" L "%=:\n\t"

// Loads a lane's start (FirstIterateIndex): a paused pixel's iterate and k
// from its entry; else z1 from its entry (k = 1), or z0 = 0 (k = 0) when the
// row starts from zero. Pushes [x, y].
#define PLANEPLOT_LANE_LOAD(O, K, L)                                                      \
    "movslq 52(%[base],%[" O "]), %[" K "]\n\t" /* a paused pixel: its k    */        \
    "testq %[" K "], %[" K "]\n\t"                                                        \
    "jne .Lentry" L "%=\n\t"                                                               \
    "cmpb $0, %[zero]\n\t"                                                                \
    "jne .Lzero" L "%=\n\t"                                                                \
    "movq $1, %[" K "]\n\t"                                                               \
    ".Lentry" L "%=:\n\t"                                                                  \
    "fldt 16(%[base],%[" O "])\n\t"                                                       \
    "fldt (%[base],%[" O "])\n\t"                                                         \
    "jmp .Lloaded" L "%=\n\t"                                                              \
    ".Lzero" L "%=:\n\t"                                                                   \
    "fldz\n\t"                                                                            \
    "fldz\n\t"                                                                            \
    "movq $0, %[" K "]\n\t"                                                               \
    ".Lloaded" L "%=:\n\t"

// A lane's pixel is finished: write its count, take the next pixel (or the
// zero entry) and continue after the lane's block. Entered with
// [P1, P2, y', o1, o2, ci, T].
#define PLANEPLOT_LANE_FINISH(O, K, OTHER, L)                                             \
    ".Lescape" L "%=:\n\t"                                                                \
    "cmpq $256, %[" K "]\n\t"         /* z256 escaping counts as 255     */              \
    "je .Lfull" L "%=\n\t"                                                                \
    "cmpb $0, %[round]\n\t"                                                               \
    "je .Lcount" L "%=\n\t"                                                               \
    "fld %%st(0)\n\t"                 /* s again, then D(√s) for its    */              \
    "fadd %%st(2), %%st\n\t"          /* overflow flag                   */              \
    "fsqrt\n\t"                                                                           \
    "fstpl %[sink]\n\t"                                                                   \
    ".Lcount" L "%=:\n\t"                                                                 \
    "leaq -1(%[" K "]), %[count]\n\t"                                                     \
    "jmp .Ldone" L "%=\n\t"                                                               \
    ".Lfull" L "%=:\n\t"                                                                  \
    "cmpq $256, %[" K "]\n\t"                                                             \
    "je .Lall" L "%=\n\t"                                                                 \
    "fsub %%st(1), %%st\n\t"          /* the pause: z_{k+1} as a step    */              \
    "fxch %%st(2)\n\t"                /* forms it, into the entry with   */              \
    "fstp %%st(1)\n\t"                /* k + 1 and the paused count      */              \
    "fldt 32(%[base],%[" O "])\n\t"   /* [cr, y', d, ...]                */              \
    "faddp %%st, %%st(2)\n\t"         /* [y', x', o1, o2, ci, T]         */              \
    "fstpt 16(%[base],%[" O "])\n\t"                                                      \
    "fstpt (%[base],%[" O "])\n\t"    /* [o1, o2, ci, T]                 */              \
    "incq %[" K "]\n\t"                                                                   \
    "movl %k[" K "], 52(%[base],%[" O "])\n\t"                                            \
    "movq $-1, %[count]\n\t"                                                              \
    "jmp .Lstore" L "%=\n\t"                                                              \
    ".Lall" L "%=:\n\t"                                                                   \
    "movq $255, %[count]\n\t"                                                             \
    ".Ldone" L "%=:\n\t"                                                                  \
    "fstp %%st(0)\n\t"                                                                    \
    "fstp %%st(0)\n\t"                                                                    \
    "fstp %%st(0)\n\t"                /* [o1, o2, ci, T]                 */              \
    ".Lstore" L "%=:\n\t"                                                                 \
    "movl %k[count], 48(%[base],%[" O "])\n\t"                                            \
    "cmpq %[end], %[next]\n\t"                                                            \
    "jae .Lnomore" L "%=\n\t"                                                             \
    "movq %[next], %[" O "]\n\t"                                                          \
    "addq $64, %[next]\n\t"                                                               \
    ".Lload" L "%=:\n\t"                                                                  \
    PLANEPLOT_LANE_LOAD(O, K, "R" L)  /* [x, y, o1, o2, ci, T]           */              \
    "fxch %%st(2)\n\t"                                                                    \
    "fxch %%st(1)\n\t"                                                                    \
    "fxch %%st(3)\n\t"                                                                    \
    "fxch %%st(1)\n\t"                /* [o1, o2, x, y, ci, T]           */              \
    "jmp .Lnext" L "%=\n\t"                                                               \
    ".Lnomore" L "%=:\n\t"                                                                \
    "cmpq %[end], %[" OTHER "]\n\t"   /* the other lane idles: done      */              \
    "je .Lexit%=\n\t"                                                                     \
    "movq %[end], %[" O "]\n\t"                                                           \
    "jmp .Lload" L "%=\n\t"

void EscapeRowX87(EscapeLane* lanes, int width, const EscapeRowParams& params)
{
    if (width <= 0)
        return;
    constexpr long stride = static_cast<long>(sizeof(EscapeLane));
    const long end = static_cast<long>(width) * stride;
    long offsetA = 0;
    long offsetB = width >= 2 ? stride : end;
    long next = 2 * stride;
    long stepsA = 0;
    long stepsB = 0;
    long count = 0;
    double sink = 0;
    const char round = params.roundModulus ? 1 : 0;
    const char zero = params.fromZero ? 1 : 0;
    const long pauseAt = static_cast<long>(params.pauseAt);

    asm volatile(
        "fldl %[threshold]\n\t"
        "fldt %[ci]\n\t"
        PLANEPLOT_LANE_LOAD("oB", "kB", "IB")
        PLANEPLOT_LANE_LOAD("oA", "kA", "IA") // [xA, yA, xB, yB, ci, T]
        ".Lloop%=:\n\t"
        PLANEPLOT_LANE_STEP("oA", "kA", "A")
        PLANEPLOT_LANE_STEP("oB", "kB", "B")
        "jmp .Lloop%=\n\t"
        PLANEPLOT_LANE_FINISH("oA", "kA", "oB", "A")
        PLANEPLOT_LANE_FINISH("oB", "kB", "oA", "B")
        ".Lexit%=:\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        : [oA] "+r"(offsetA), [oB] "+r"(offsetB), [kA] "+r"(stepsA), [kB] "+r"(stepsB), [next] "+r"(next),
          [count] "+r"(count), [sink] "=m"(sink)
        : [base] "r"(lanes), [end] "r"(end), [round] "m"(round), [zero] "m"(zero), [pause] "r"(pauseAt), [ci] "m"(params.ci),
          [threshold] "m"(params.escapeSquare)
        : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory", "cc");
}

#undef PLANEPLOT_LANE_STEP
#undef PLANEPLOT_LANE_FINISH
#undef PLANEPLOT_LANE_LOAD

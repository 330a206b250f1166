// The escape-time loop of a whole picture row, fast, with exactly the counts
// of MandelCount and JuliaCount (escape/escape.h).
//
// What it offers: the x87 row kernel EscapeRowX87, which iterates two pixels
// of a row at once, and its sequential C++ twin EscapeRowSequential; the work list they
// share (EscapeLane, EscapeRowParams), with pauses at an iterate for the
// certificates of escape/trapped_orbit.h; the escape thresholds of the sum of
// squares; the x87 steps that the vector lanes leave open (EscapeX87Steps).
//
// What it guarantees: the kernels compute every operation the reference
// computes for a pixel and never throw; when they raise no fault flag, the
// reference raises none either and the counts are the same; when they raise
// one, the caller recomputes the row with the reference kernel.
//
// Why the kernels are faster, why they decide and fault as the reference
// does, and the proof of the thresholds that replace the square root: "Why
// this is fast and exact" at the end of this header.
#pragma once

#include <cstdint>

// The extended sum of squares from which on an iterate has escaped: decides
// exactly as the reference's modulus test (the proof: "Thresholds" at the
// end of this header).
inline constexpr double kJuliaEscapeSquare = 16.0;
inline constexpr double kMandelEscapeSquare = 16.0 - 0x1p-49;

// One pixel of a row kernel's work list. The caller fills x, y (the first
// iterate; not needed when starting from zero) and cr (the real part of c);
// the kernel writes count. A pixel paused at the row's pauseAt (below) gets
// count kPausedCount, and x, y and k hold the iterate z_k it had reached,
// z_1 ... z_{k-1} having been tested inside; given back to a kernel in that
// state, the pixel goes on from z_k as if it had never stopped. k = 0 means
// a fresh pixel. The layout (offsets 0, 16, 32, 48, 52; 64 bytes) is relied
// on by the x87 kernel.
struct alignas(16) EscapeLane {
    long double x = 0;
    long double y = 0;
    long double cr = 0;
    std::int32_t count = 0;
    std::int32_t k = 0;
};
static_assert(sizeof(EscapeLane) == 64 && alignof(EscapeLane) == 16);

// The count of a paused pixel.
inline constexpr std::int32_t kPausedCount = -1;
// The index of the last iterate computed; pauseAt = kLastIterate: no pause.
inline constexpr int kLastIterate = 256;

// What a row shares: the imaginary part of c (the same for every pixel of a
// Mandelbrot row, and for every pixel of a Julia picture), the escape
// threshold of the sum of squares, and whether the escaping modulus is
// rounded to double (the Mandelbrot test).
struct EscapeRowParams {
    long double ci = 0;
    double escapeSquare = kJuliaEscapeSquare;
    bool roundModulus = false;
    // The lanes start from z0 = 0 + 0i instead of their x and y (which are
    // then not read): the Mandelbrot iteration. Its z1 = (0·0 − 0·0 + cr,
    // (0·2)·0 + ci) is then formed by the kernel's own first step, with the
    // reference's operations; the sum of squares of z0 is 0 and never
    // escapes, so testing it changes nothing.
    bool fromZero = false;
    // A pixel that reaches z_pauseAt (pauseAt < 256) inside is paused there
    // (its count kPausedCount, its state in the entry), so that the caller
    // can look at it before it goes on; 256: every pixel runs to its end.
    long long pauseAt = kLastIterate;
};

// The index k of the iterate a pixel of the work list starts from: a paused
// pixel's own; a fresh one's 0 (z0 = 0) when the row starts from zero, else
// 1 (z1 in its entry).
inline long long FirstIterateIndex(const EscapeLane& lane, const EscapeRowParams& params)
{
    if (lane.k != 0)
        return lane.k;
    return params.fromZero ? 0 : 1;
}

// Leaves a pixel paused at z_k = (x, y) (see EscapeLane).
inline void PauseLane(EscapeLane& lane, long double x, long double y, long long k)
{
    lane.x = x;
    lane.y = y;
    lane.k = static_cast<std::int32_t>(k);
    lane.count = kPausedCount;
}

struct EscapeScalarLane;

// The steps the vector lanes leave to x87: one step from z_k (true with the
// pixel's count when it is finished there, z_k escaped or k = 256), or the
// pixel iterated step by step to its end (its count; the steps are added to
// `steps`) or to the row's pause (kPausedCount, the lane left at the
// iterate after z_pauseAt, like the x87 kernel pauses).
class EscapeLaneSteps {
public:
    virtual bool Step(EscapeScalarLane& lane, int& count) const = 0;
    virtual int Finish(EscapeScalarLane& lane, std::uint64_t& steps) const = 0;

protected:
    ~EscapeLaneSteps() = default;
};

// Counts lanes[0 .. width). lanes[width] must exist and be all zero: a lane
// without a pixel left iterates it while the other finishes (its count, or
// its pause, is written there and means nothing). Fault flags are left
// raised, never cleared; the caller clears them before and tests them after.
//
// Pauses (params.pauseAt < 256): a pixel whose z_pauseAt is tested inside
// forms z_{pauseAt+1}, as its next step would, and leaves it in its entry
// with k = pauseAt + 1 and the count kPausedCount; the vector lanes leave
// z_pauseAt untested with k = pauseAt. Either state is one the loop passes
// through, so a pixel given back goes on exactly as if it had not stopped,
// and the operations computed are still those of the reference.
void EscapeRowX87(EscapeLane* lanes, int width, const EscapeRowParams& params);

// The same in sequential C++, one pixel at a time: the reference the x87 kernel
// is tested against (and a portable fallback).
void EscapeRowSequential(EscapeLane* lanes, int width, const EscapeRowParams& params);

// One pixel between single steps, as the vector lanes hand it to x87:
// z_k = (x, y), the real part of c, and k.
struct EscapeScalarLane {
    long double x;
    long double y;
    long double cr;
    long long k;
};

// The x87 side of the vector lanes (escape/escape_lanes.h): the plain
// kernel's step, reached through virtual calls from code built for AVX-512
// (see core/lanes/plot_lane.h for why). Its functions are defined in
// escape_x87.cpp only.
class EscapeX87Steps final : public EscapeLaneSteps {
public:
    explicit EscapeX87Steps(const EscapeRowParams& params);
    bool Step(EscapeScalarLane& lane, int& count) const override;
    int Finish(EscapeScalarLane& lane, std::uint64_t& steps) const override;

private:
    EscapeRowParams params_;
};

// ---- Why this is fast and exact -------------------------------------------
//
// Why it is faster than the one-pixel kernel:
//  * no square root: the modulus test is done on the sum of squares with a
//    threshold proven equivalent (below);
//  * the squares of z that the test needs are the squares the next iterate is
//    built from (the same products of the same operands, so the same
//    rounding), so each iteration forms them once;
//  * one iteration is a chain of about three dependent x87 operations of
//    several cycles each, so a single pixel leaves the unit mostly idle. The
//    x87 kernel iterates two pixels of the row at once, and a lane that
//    finishes takes the row's next pixel at once.
//
// Counts and fault flags. The row kernels start from the first iterate
// z1 = z0² + c, which the caller computes with the reference arithmetic
// (ExtSquare, ExtAdd), or, for the Mandelbrot iteration, from z0 = 0 itself;
// the kernels compute the iterates up to z256 and the sums of squares of
// z1 ... z256, test those of z1 ... z255, and write each pixel's count. They
// never throw: a floating-point fault leaves its flag in the x87 status word.
// They compute every operation the reference computes for a pixel (and a few
// more after a pixel has escaped), so when they raise no fault flag, the
// reference raises none either and the counts are the same; when they do raise
// one, the caller recomputes the row with the reference kernel, which finds
// the first fault. The Mandelbrot count's rounding of the modulus to double
// can overflow (a modulus beyond the double range); the kernels perform that
// very rounding of the square root of the sum of squares of the escaping
// iterate, so its overflow raises the same flag.
//
// Thresholds. Let s be the extended sum of squares of an iterate and
// m = X(√s) the reference's modulus, correctly rounded to extended (64-bit
// significand, nearest, ties to even).
//
//  * Julia tests m < 4. Claim: m < 4 exactly when s < 16.
//    If s ≥ 16 then √s ≥ 4 and, rounding being monotone and 4 representable,
//    m ≥ 4. If s < 16 then s ≤ 16 − 2⁻⁶⁰ (the extended spacing in [8, 16) is
//    2⁻⁶⁰), so √s ≤ 4·√(1 − 2⁻⁶⁴) < 4 − 2⁻⁶³, which lies below the midpoint
//    4 − 2⁻⁶³ between 4 and its predecessor 4 − 2⁻⁶² (spacing 2⁻⁶² in
//    [2, 4)); so m ≤ 4 − 2⁻⁶² < 4.
//
//  * Mandelbrot tests D(m) < 4, D rounding to double (nearest, ties to
//    even). Claim: D(m) < 4 exactly when s < 16 − 2⁻⁴⁹ (a double: 2⁴ times
//    the largest double below 1).
//    The double below 4 is 4 − 2⁻⁵¹; the midpoint 4 − 2⁻⁵² is a tie whose
//    even neighbour is 4 (4 − 2⁻⁵¹ has an odd significand). So D(m) < 4
//    exactly when m < 4 − 2⁻⁵², i.e. (m being extended) m ≤ a with
//    a = 4 − 2⁻⁵² − 2⁻⁶². Rounding to nearest, m ≤ a exactly when √s lies
//    below the midpoint a + 2⁻⁶³ (√s never equals a midpoint: the midpoint
//    has 65 significant bits and its square is no extended number). So the
//    condition is s < (4 − δ)² with δ = 2⁻⁵² + 2⁻⁶³, and
//    (4 − δ)² = 16 − 8δ + δ² = 16 − 2⁻⁴⁹ − 2⁻⁶⁰ + δ²,
//    which lies strictly between the extended neighbours 16 − 2⁻⁴⁹ − 2⁻⁶⁰
//    and 16 − 2⁻⁴⁹ (δ² < 2⁻¹⁰³). So s < (4 − δ)² exactly when
//    s ≤ 16 − 2⁻⁴⁹ − 2⁻⁶⁰, that is s < 16 − 2⁻⁴⁹.
//
// Both claims are checked exhaustively near their boundaries by the tests.

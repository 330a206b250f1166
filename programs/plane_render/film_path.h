// The views of a zoom film from view A to view B: N frames whose half-width
// changes by the same factor every frame, and whose centre moves so that the
// one point of the plane that the similarity taking A onto B leaves in place
// stays at the same place of the picture throughout.
//
// Mathematically, with q = (w_B / w_A)^(1 / (N - 1)):
//   w_k = w_A * q^k
//   c_k = P + (c_A - P) * (w_k / w_A),  P = (c_A * w_B - c_B * w_A) / (w_B - w_A)
// which is the same as c_k = c_B + (c_A - c_B) * (w_k - w_B) / (w_A - w_B).
// That form, with the fraction written as a ratio of sums (step 4), is the
// one computed: its error at each frame is a small part of that frame's own
// width, also at the deep end, where P would carry the rounding of a large
// centre into a tiny view.
//
// The computation, so that a film can be remade bit for bit on any x86-64
// machine: only additions, subtractions, multiplications and divisions in
// the x87 extended format (round to nearest, ties to even), one operation
// at a time in the order written below, no library function whose result
// could differ between processors or library versions. Centre parts are
// computed the same way for the real and the imaginary part.
//  1. r = w_B / w_A.
//  2. q = the (N - 1)-th root of r (FilmRoot): r = m * 2^E exactly
//     (0.5 <= m < 1); E = (N - 1) * a + b with 0 <= b < N - 1; y = m * 2^b
//     exactly; x = the root of y by Newton's method from x = 2,
//     x <- x - (x^(N-1) - y) / ((N - 1) * x^(N-2)), as long as x still
//     decreases; q = x * 2^a exactly. Equal half-widths give q = 1 exactly.
//  3. p_j = q^j by square and multiply (FilmPower: from the lowest bit of j
//     up, the result multiplied by the running square where the bit is set,
//     then the square squared); w_k = w_A * p_k.
//  4. G_0 = 0, G_(j+1) = G_j + p_j (so G_m = 1 + q + ... + q^(m-1)), summed
//     in this order; t_k = (p_k * G_(N-1-k)) / G_(N-1), which is
//     (w_k - w_B) / (w_A - w_B) without the cancellation of that difference
//     when q is near 1; d = c_A - c_B; c_k = c_B + d * t_k.
//     Equal half-widths at both ends (no zoom) make a pan: q = 1 exactly, so
//     w_k = w_A and t_k = (N - 1 - k) / (N - 1): the centre moves on a
//     straight line at the same speed.
//  5. Frame 0 is A and frame N - 1 is B exactly (their views as given); one
//     frame (N = 1) is A. Every value is stored as the view stores its
//     numbers: the plotters' views round w_k and c_k to double once, the
//     explorer's keep them in extended.
// An overflow or another fault of the arithmetic throws its EMathError.
#pragma once

#include <vector>

#include "core/view/view_record.h"

// The most frames a film may have.
inline constexpr int kMaxFilmFrames = 10000;

// The half-width and centre of every frame from a to b, in extended, before
// they are stored (steps 1 to 4; frames 0 and N - 1 as computed, not yet
// replaced by a and b). `frames` from 1 to kMaxFilmFrames; both half-widths
// above 0.
std::vector<TPaneView> FilmViews(const TPaneView& a, const TPaneView& b, int frames);

// The records of the frames from record a to record b, all of a's program
// (and picture, for the explorer), each at `size` pixels: a's record with the
// view that zooms replaced by the frame's (the plotter's view; the explorer's
// pane of the picture, its other pane and its parameter staying a's), stored
// as the record stores it (step 5).
std::vector<ViewRecord> FilmFrames(const ViewRecord& a, const ViewRecord& b, int frames, int size);

// The view that zooms in a record: the plotter's view, or the explorer's
// pane that its picture shows.
TPaneView ZoomedView(const ViewRecord& record);

// The root and the power of step 2 and 3 (n >= 1, r > 0).
long double FilmRoot(long double r, int n);
long double FilmPower(long double q, int k);

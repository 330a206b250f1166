// Rows drawn as the mirror images of rows already drawn.
//
// The escape-time loop commutes with complex conjugation. With c and z0
// replaced by their conjugates, every iterate is the conjugate of the
// original, bit for bit: x² − y² and the sum of squares x² + y² are the same
// operations on the same operands; (x·2)·y and its sum with the imaginary
// part of c only change sign, as rounding to nearest is symmetric about 0.
// (Where a part is zero its sign may differ, which no later magnitude,
// comparison or flag sees.) So the count of the conjugate point is the same.
//
// A Mandelbrot picture's row whose imaginary part is the exact negation of
// an earlier row's (its mirror in the real axis, row H − y) therefore has
// that row's counts, and so has a Julia picture's when c is real (c's
// imaginary part zero). On a view centred on the real axis only some rows
// find such a partner, as the rounding of ((h·2)/H)·y − h decides: about two
// in five below the axis at the usual sizes; the others are computed.
//
// Only views that cannot fault (EscapeRenderMayFail) are mirrored, so no
// error can be hidden or moved, and a row is copied only once its partner
// is finished; else it is simply computed.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "core/view/pane_view.h"
#include "escape/escape.h"
#include "platform/picture.h"

class MirrorRows {
public:
    // For a picture of `view` (drawn in place in `picture`) whose plan
    // mirrors rows (`mirrored`: its counts are the same at conjugate points
    // and the view cannot fault, escape/escape_plan.h); with `mirrored`
    // false it mirrors nothing.
    MirrorRows(const TPaneView& view, bool mirrored, const Picture& picture);

    // Copies row y from its finished partner: true when it did.
    bool TryCopy(int y, std::span<TColor> row, int& done) const;

    // Row y is drawn.
    void Finished(int y);

private:
    const Picture& picture_;
    std::vector<int> partner_; // per row: the earlier row it mirrors, or -1
    std::unique_ptr<std::atomic<bool>[]> finished_;
};

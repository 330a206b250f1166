// Drawing a whole picture row by row, on all cores, with the result and the
// error behaviour of a plain one-pixel-at-a-time loop over rows (outer) and
// columns (inner):
//  * every pixel gets the colour the row function computes for it;
//  * when a pixel fails (its row function throws), the error reported is that
//    of the first failing pixel in row order, the pixels before it show the
//    new picture and all pixels from it on keep their old colours.
// Rows are handed out to the workers one at a time, so uneven work balances.
// The rows are drawn in place. The workers run at most some rows ahead of the
// lowest unfinished row (about 2^17 pixels per worker) and keep the old
// colours of the rows in flight, so that on a failure everything from the
// failing pixel on, also rows another worker already finished, gets its old
// colours back: memory per worker is those rows, whatever the picture's
// height.
#pragma once

#include <functional>
#include <span>

#include "core/render/row_kernel_choice.h"
#include "platform/picture.h"

// Computes the pixels of row y from left to right into row[0..width) and
// counts each finished pixel in `done`; throws at a failing pixel (leaving
// `done` at its column). Called concurrently for different rows.
using RowFunction = std::function<void(int y, std::span<TColor> row, int& done)>;

// Number of threads a render uses when the caller does not say: all the
// processors the process may run on, unless changed (plane_render's
// --threads).
int DefaultRenderThreads();
void SetDefaultRenderThreads(int threads);

// Watches renders from outside, for a progress display (plane_render on a
// terminal); the pictures and errors do not depend on it. For each render:
// Started on the thread that called RenderRows; RowsDone from the workers,
// never two calls at once, with the rows finished so far (a call may be
// skipped while another is running); Finished on the calling thread once
// every worker has ended, also when the render failed.
class RenderProgress {
public:
    virtual ~RenderProgress() = default;
    virtual void Started(int rows) = 0;
    virtual void RowsDone(int done, int rows) = 0;
    virtual void Finished() = 0;
};

// Installs the observer of all later renders; nullptr (the default) for none.
// It must live as long as it is installed.
void SetRenderProgress(RenderProgress* progress);

// Renders every row of `target` (which keeps its size) with `rowFunction`.
// threads <= 0 means DefaultRenderThreads(). Rethrows the first failure in
// row order after committing the pixels before it.
void RenderRows(Picture& target, const RowFunction& rowFunction, int threads = 0);

// The same for fast rows: each row also gets the render's RowKernelChoice
// (core/render/row_kernel_choice.h), one per render, shared by its workers, for
// rows of `family`.
using ChosenRowFunction = std::function<void(int y, std::span<TColor> row, int& done, RowKernelChoice& choice)>;
void RenderChosenRows(Picture& target, const ChosenRowFunction& rowFunction, int threads = 0,
                      RowFamily family = RowFamily::Other);

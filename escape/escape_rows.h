// One row of a Mandelbrot or Julia picture, fast, with the pixels, the error
// and the failing pixel of the checked one-pixel loop: the row takes the
// ways of its picture's plan (escape/escape_plan.h, the table of how a
// pixel gets its count) and counts the rest on the kernel its render's
// RowKernelChoice picks (core/render/row_kernel_choice.h).
//
// A row runs with cleared fault flags: the points, the first iterates, the
// deciders and the kernel. If no flag is raised, no pixel of the row faults
// in the checked loop either, and the counts are the loop's. If a flag is
// raised, the row is computed again one pixel at a time by the checked loop
// (way 11), which throws the first fault at its pixel (`done` then counts
// the pixels before it), exactly like the plain loop.
//
// Memory: each worker thread keeps one row's work list and the deciders'
// scratch (grown once, then reused).
#pragma once

#include <span>

#include "core/render/row_kernel_choice.h"
#include "core/view/pane_view.h"
#include "escape/escape.h"
#include "escape/escape_plan.h"
#include "platform/picture.h"

// Row y of a width x height picture of `view` by `plan`, coloured with
// `strip` as the renders colour (CountColour). Not for a plan of the
// reference loops (its renders run those themselves).
void RenderEscapeRow(const EscapePlan& plan, const TPaneView& view, int y, int width, int height,
                     const Picture& strip, std::span<TColor> row, int& done, RowKernelChoice& choice);

// The same row's counts, and where `ways` is not empty (width entries) the
// way that decided each pixel: what the long checks compare with the
// checked loop. False when the row raised a fault flag: its counts are then
// the checked loop's to give, pixel by pixel (ways: FaultReference), and
// `counts` is not written.
bool CountEscapeRow(const EscapePlan& plan, const TPaneView& view, int y, int width, int height,
                    RowKernelChoice& choice, std::span<int> counts, std::span<EscapeWay> ways = {});

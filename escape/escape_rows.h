// One row of a Mandelbrot or Julia picture, fast: the row's counts come from
// the two-lane x87 kernel (escape/escape_x87.h) or its AVX-512 twin
// (escape/escape_lanes.h), whichever the render's RowKernelChoice picks
// (core/render/row_kernel_choice.h), with the pixels, the error and the failing
// pixel of the one-pixel reference loop.
//
// A row runs with cleared fault flags: the points, the first iterates and the
// kernel. If no flag is raised, no pixel of the row faults in the reference
// either and the counts are the reference's. If a flag is raised, the row is
// computed again one pixel at a time with the checked reference kernels,
// which throw the first fault at its pixel (`done` then counts the pixels
// before it), exactly like the plain loop.
//
// Memory: a per-thread work list of one row (grown once, then reused).
#pragma once

#include <span>

#include "core/render/row_kernel_choice.h"
#include "core/view/pane_view.h"
#include "escape/escape.h"
#include "platform/picture.h"

// Row y of a width x height Mandelbrot picture of `view`, coloured with
// `strip` as the renders colour (CountColour).
void RenderMandelRow(const TPaneView& view, int y, int width, int height, const Picture& strip,
                     std::span<TColor> row, int& done, RowKernelChoice& choice);

// Row y of a Julia picture of `view` for the parameter c.
void RenderJuliaRow(TExtComplex c, const TPaneView& view, int y, int width, int height, const Picture& strip,
                    std::span<TColor> row, int& done, RowKernelChoice& choice);

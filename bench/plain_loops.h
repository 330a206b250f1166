// The pictures as a straightforward program computes them: one thread, rows
// outer and columns inner, one pixel after the other, the arithmetic written
// out plainly in `long double` and `double` and compiled at -O2 like any
// program (bench/CMakeLists.txt), with no ordering barriers and no test of
// the floating-point flags. It is the baseline the benchmarks measure the
// programs' renders against (speed_bench, plain_render).
//
// The order of the operations and the roundings to double are the ones the
// pictures are defined by, so the pictures are the programs' own to the bit
// wherever the programs' renders do not fail (the benchmarks check that).
// A picture whose computation raises a fault is not the programs' picture:
// they stop there with an error, these loops carry on with infinities.
#pragma once

#include "core/view/pane_view.h"
#include "core/view/plot_view.h"
#include "platform/picture.h"
#include "plotter/plot_draw.h"

// The Mandelbrot and Julia pictures of `view` (the picture's own size),
// coloured with `strip` like the explorer's.
void PlainMandelPicture(const TPaneView& view, const Picture& strip, Picture& picture);
void PlainJuliaPicture(TExtComplex c, const TPaneView& view, const Picture& strip, Picture& picture);

// A plotter's picture of `view`, coloured with the built-in strip; `step` is
// the Euler step size (ignored by the Newton plotters).
void PlainPlotPicture(PlotVariant variant, double step, const TPlotView& view, Picture& picture);

// Panning a view by whole pixels: the arrow keys move the picture's content
// by dx columns and dy rows of the screen (dx > 0: what was right of the
// centre comes to it; dy > 0: what was below).
//
// A gesture counts its pixels from the view it started at, the base, so that
// each axis is rounded once whatever the number of presses, and going back
// and forth by the same pixels leads back to the base exactly. With h the
// base's half-width, c its centre and n the pixels along an axis:
//
//   plotters   c + (2 · h) · (n / W)       extended, each operation rounded
//                                          (2 · h exact), stored to double
//                                          once; the imaginary part with −n
//                                          under rmBottomUp, whose rows grow
//                                          upwards
//   panes      c + ((h · 2) / W) · n       extended, each operation rounded:
//                                          the pixel spacing as the render
//                                          forms it, times n
//
// An axis with n = 0 is left exactly as it was (a −0 stays −0); the half-width never changes.
// Arithmetic faults (an overflow) throw, and the view is then not changed.
#pragma once

#include "core/view/pane_view.h"
#include "core/view/plot_view.h"

TPlotView PannedView(const TPlotView& base, int dx, int dy, int width, int height, TRowMapping mapping);
TPaneView PannedView(const TPaneView& base, int dx, int dy, int width, int height);

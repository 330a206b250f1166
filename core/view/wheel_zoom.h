// The mouse wheel's zoom about the pointer, for both kinds of view.
//
// A gesture counts its eighths of a notch (core/view/zoom_steps.h) from the
// view it started at, the base, with the pointer over the base's pixel
// (x, y); `eighths` > 0 zooms in. The new view is, with p the point the
// base's picture shows at (x, y) (the plotters' PixelToPoint under their
// row mapping, the panes' PixelToPoint), h the base's half-width and c its
// centre:
//
//   HalfWidth = ZoomedHalfWidth(h, eighths)       h · 2^(−eighths/32), rounded once
//   ratio     = HalfWidth / h                      extended, rounded
//   centre    = p + (c − p) · ratio                extended, one operation at a
//                                                  time: c − p rounded, the
//                                                  product rounded, the sum
//                                                  rounded
//
// and the centre is stored once: to double in the plotters (as the designed
// zoom stores its fields), as the extended sum in the panes. So pixel
// (x, y) of the new picture shows p again up to the rounding of the
// pictures' own mapping: c' + HalfWidth·(2x/W − 1) with c' − p = (c − p) ·
// HalfWidth / h = HalfWidth·(1 − 2x/W). Four notches (32 eighths) halve the
// half-width exactly; over the picture's centre pixel (where p = c) the
// centre stays exactly.
//
// Arithmetic faults (an overflow) throw as the platform's errors do, and
// the view is then not changed. A base with a zero half-width does not
// change.
#pragma once

#include "core/view/pane_view.h"
#include "core/view/plot_view.h"

TPlotView WheelZoomedView(const TPlotView& base, int x, int y, int width, int height, TRowMapping mapping,
                          int eighths);
TPaneView WheelZoomedView(const TPaneView& base, int x, int y, int width, int height, int eighths);

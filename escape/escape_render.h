// Whole Mandelbrot and Julia pictures of a view.
//
// Every render walks the whole picture (its own width W and height H), rows
// outer and columns inner, sets each pixel to CountColour of its count, and
// behaves exactly like that one-pixel loop on failure: the first failing
// pixel in row order is reported, the pixels before it are set, the rest
// keep their colours. `threads` <= 0 means all cores; the picture is the
// same for any number.
#pragma once

#include "core/view/pane_view.h"
#include "escape/escape.h"
#include "platform/picture.h"

// The renders run each row through the fast row kernels of
// escape/escape_rows.h (the kernel core/render/row_kernel_choice.h picks); the
// ...Reference twins run the plain one-pixel loop with the reference counts,
// as the renders do too when the checked reference loops are chosen. Both
// give the same pictures and errors.
void RenderMandelView(const TPaneView& view, const Picture& strip, Picture& picture, int threads = 0);
void RenderJuliaView(TExtComplex c, const TPaneView& view, const Picture& strip, Picture& picture,
                     int threads = 0);
void RenderMandelViewReference(const TPaneView& view, const Picture& strip, Picture& picture, int threads = 0);
void RenderJuliaViewReference(TExtComplex c, const TPaneView& view, const Picture& strip, Picture& picture,
                              int threads = 0);

// Whether a render of `view` (at any size) with the parameter c (0 for a
// Mandelbrot render) could raise a fault. False only where it provably cannot:
// the half-width, the centre and c within ±2^64 in each part. A render that
// cannot fail changes nothing but its picture, so it may be left out where
// nobody looks at that picture.
bool EscapeRenderMayFail(const TPaneView& view, TExtComplex c);

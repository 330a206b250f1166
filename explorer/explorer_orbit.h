// What the explorer's windows show of one pixel of an escape-time picture:
// the point it stands for, as text, and the orbit of that point as the
// render computes it, with its count in words.
#pragma once

#include <optional>

#include "platform/pixel_orbit.h"
#include "core/view/pane_view.h"
#include "platform/point_text.h"

// A picture of the explorer: a view over width x height pixels, of the
// Mandelbrot set (no parameter: the pixel's point is c) or of the Julia set
// of `parameter` (the pixel's point is z0), the parameter as the render uses
// it (the clamped copy in the right pane, the stored value in the XXL window).
struct EscapePicture {
    TPaneView view;
    std::optional<TExtComplex> parameter;
    int width = 0;
    int height = 0;
};

// The point of pixel (x, y), exactly as the render forms it, as the two
// lines of the pointer's box. Throws what the render throws for that point.
PointLines EscapePointText(const EscapePicture& picture, int x, int y, char separator);

// The orbit of pixel (x, y): z0 (0 for the Mandelbrot set, the point for a
// Julia set) and its iterates up to the one that decided the count, placed on
// the picture, and the outcome: "Zählwert 37" with the iterate that reached 4,
// or "bleibt (255)". A fault of the iteration ends the path at the last
// iterate before it and is named in the outcome and in `fault`. Throws for a
// point that cannot be formed, as the render does.
PixelOrbit EscapePixelOrbit(const EscapePicture& picture, int x, int y);

// The position on the picture of any point of the plane: the inverse of the
// render's mapping.
PixelPosition EscapePosition(const EscapePicture& picture, TExtComplex z);

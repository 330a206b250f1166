// What the plot window shows of one pixel: the point it stands for, as text,
// and the orbit of that start point as the draw computes it, with its
// outcome in words.
#pragma once

#include <string_view>

#include "platform/pixel_orbit.h"
#include "core/view/plot_view.h"
#include "core/view/program_table.h"
#include "platform/point_text.h"

// The point of pixel (x, y) of the width x height picture of `view`, exactly
// as the draw forms it, as the two lines of the pointer's box. Throws what
// the draw throws for that pixel's point (EOverflow).
PointLines PlotPointText(PlotVariant variant, const TPlotView& view, int x, int y, int width, int height,
                         char separator);

// The orbit of pixel (x, y): the path from its point through the iterates of
// the variant's iteration (the Euler plotters with the step of `stepText`,
// converted as the draw converts it), positioned on the picture of `view`,
// and the outcome:
//  * Euler: the steps and the test that stopped them, the last modulus and
//    the rule that decided the colour ("300 Schritte: Höchstzahl erreicht",
//    "|z| = 0,99999999999999989 < 1: Palettenfarbe");
//  * Newton A: the root reached ("Wurzel 2 nach 14 Schritten") or why none;
//  * Newton B: the steps, which the colour shows, and why they stopped.
// A fault of the iteration ends the path at the last iterate before it and
// is named in the outcome and in `fault`. Throws for a step text that is no
// number (EConvertError) and for a point that cannot be formed (EOverflow),
// as the draw does.
PixelOrbit PlotPixelOrbit(PlotVariant variant, const TPlotView& view, std::string_view stepText, char separator,
                          int x, int y, int width, int height);

// The position on the picture of `view` of any point of the plane: the
// inverse of the draw's mapping under the variant's row mapping.
PixelPosition PlotPosition(PlotVariant variant, const TPlotView& view, TComplex z, int width, int height);

// The draw of the plot window without a window: every pixel of a picture, row
// by row, mapped to its point of the view and coloured by the variant's point
// colour; and the four plotter variants.
//
// Each pixel's whole computation, mapping and classification, runs under one
// RunChecked, so a floating-point fault is reported as the first one in
// operation order. A failing pixel ends the draw: the pixels before it (all
// earlier rows and the earlier columns of its row) show the new picture, the
// rest keep their colours. The rows are shared out over several threads with
// the same result as the plain loop.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/view/plot_view.h"
#include "core/view/program_table.h"
#include "platform/picture.h"

// The step list's items, largest first, and a variant's starting step text
// ("0,33" for Euler A, "1,80" for Euler B, empty for the Newton plotters;
// core/view/program_table.h), all written with the given decimal separator so
// that they are numbers under the locale they are shown in.
std::vector<std::string> StepListItems(char separator);
std::string StartingStepText(PlotVariant variant, char separator);

// Draws a variant's picture of `view` into `target` with the fast rows, or
// with the reference loop below where the checked reference loops are
// chosen (core/render/row_kernel_choice.h). The step text (Euler only; ignored otherwise) is
// converted with `separator` once, before any pixel: a text that is no
// number throws EConvertError and one beyond the double range EOverflow, and
// the picture is unchanged.
void DrawVariant(PlotVariant variant, Picture& target, const TPlotView& view, std::string_view stepText,
                 char separator, int threads = 0);

// The same picture and errors through the plain one-pixel loop (DrawPlot)
// with the checked kernels: the reference of the fast rows that DrawVariant
// uses (euler/euler_rows.h, newton/newton_rows.h), for tests and benchmarks.
void DrawVariantReference(PlotVariant variant, Picture& target, const TPlotView& view, std::string_view stepText,
                          char separator, int threads = 0);

// The same for an image control whose picture may not exist yet: `canvas`
// gives its width x height picture, creating it white on first use. It is
// asked for only once the first pixel's colour is known, so a draw that fails
// before its first pixel leaves a control without a picture without one.
void DrawVariant(PlotVariant variant, const std::function<Picture&()>& canvas, int width, int height,
                 const TPlotView& view, std::string_view stepText, char separator, int threads = 0);

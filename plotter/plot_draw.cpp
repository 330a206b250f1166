/*
 * Draws a picture for one of the four plot variants. The drawing entry points end in Draw, which
 * turns the run-time variant into compile-time template arguments, builds the variant's plan and
 * calls DrawInto. There the picture is filled either by the plain loop DrawPlot or by the fast
 * rows through RenderChosenRows. Step text and first pixel are tried before the canvas is asked
 * for, so an error in them leaves the picture untouched.
 */
#include "plotter/plot_draw.h"

#include "core/image/builtin_strip.h"
#include "core/render/plot_rows.h"
#include "core/render/row_kernel_choice.h"
#include "euler/euler_rows.h"
#include "newton/newton_rows.h"
#include "platform/numtext.h"

namespace {

// Colour of one point, as a functor for the first-pixel trial and the plain loop. The unnamed
// first argument carries only its type, from which P is deduced; its value is not read.
template <EulerRhs V>
struct EulerColour {
    double h;
    const Picture* strip;
    template <class P>
    TColor operator()(P, TComplex z) const
    {
        return EulerPointColour<P, V>(z, h, *strip);
    }
};

template <NewtonVariant V>
struct NewtonColour {
    const Picture* strip;
    template <class P>
    TColor operator()(P, TComplex z) const
    {
        return NewtonPointColour<P, V>(z, *strip);
    }
};

// How a draw computes its rows: the fast rows or the plain reference loop.
enum class DrawPath : std::uint8_t { Fast, Reference };

// The first pixel is computed before the canvas is asked for, so that a
// draw failing there never creates the picture. `fastRow(y, width, height,
// row, done, choice)` computes a row of the production path.
// `referenceLoops`: the picture's plan runs the reference loops.
template <class Colour, class FastRow>
void DrawInto(const std::function<Picture&()>& canvas, int width, int height, const TPlotView& view,
              TRowMapping mapping, const Colour& colour, const FastRow& fastRow, DrawPath path, bool referenceLoops,
              int threads, RowFamily family)
{
    // The colour is thrown away: the call matters for the exception it may raise, and the drawing
    // below computes this pixel again. A picture without pixels has no pixel (0, 0) to try.
    if (width > 0 && height > 0)
        PlotPixelColour(view, 0, 0, width, height, mapping, colour);
    Picture& target = canvas();
    // Either condition is enough: a draw asked for as Fast still takes the plain loop when its
    // plan says so.
    if (path == DrawPath::Reference || referenceLoops) {
        DrawPlot(target, view, mapping, colour, threads);
        return;
    }
    // The rows go by the picture's own size. The width and height parameters served only the trial
    // above, so the canvas function must give a picture of that size.
    const int targetWidth = target.width;
    const int targetHeight = target.height;
    RenderChosenRows(
        target,
        [&](int y, std::span<TColor> row, int& done, RowKernelChoice& choice) {
            fastRow(y, targetWidth, targetHeight, row, done, choice);
        },
        threads, family);
}

void Draw(PlotVariant variant, const std::function<Picture&()>& canvas, int width, int height,
          const TPlotView& view, std::string_view stepText, char separator, DrawPath path, int threads)
{
    const Picture& strip = BuiltinStrip();
    const TRowMapping mapping = VariantInfo(variant).mapping;
    // The picture's plan (euler/euler_plan.h, newton/newton_plan.h), built
    // once for all its rows.
    const auto eulerRow = [&](const EulerPlan& plan) {
        // The returned function holds its own copy of the plan, but the strip, view and mapping by
        // reference, so it must not be kept after Draw returns.
        return [&, plan](int y, int w, int ht, std::span<TColor> row, int& done, RowKernelChoice& choice) {
            FastEulerRow(plan, strip, view, mapping, y, w, ht, row, done, choice);
        };
    };
    const auto newtonRow = [&](const NewtonPlan& plan) {
        return [&, plan](int y, int w, int ht, std::span<TColor> row, int& done, RowKernelChoice& choice) {
            FastNewtonRow(plan, strip, view, mapping, y, w, ht, row, done, choice);
        };
    };
    switch (variant) {
    case PlotVariant::EulerA: {
        // The step text is converted here, ahead of DrawInto, so a bad text throws before any
        // pixel is computed. The functor and the fast rows then share this one plan.
        const EulerPlan plan = EulerPlanOf(EulerRhs::A, EulerStepSize(stepText, separator));
        DrawInto(canvas, width, height, view, mapping, EulerColour<EulerRhs::A>{plan.h, &strip}, eulerRow(plan),
                 path, plan.referenceLoops, threads, RowFamily::EulerA);
        break;
    }
    case PlotVariant::EulerB: {
        const EulerPlan plan = EulerPlanOf(EulerRhs::B, EulerStepSize(stepText, separator));
        DrawInto(canvas, width, height, view, mapping, EulerColour<EulerRhs::B>{plan.h, &strip}, eulerRow(plan),
                 path, plan.referenceLoops, threads, RowFamily::EulerB);
        break;
    }
    case PlotVariant::NewtonA: {
        const NewtonPlan plan = NewtonPlanOf(NewtonVariant::A);
        DrawInto(canvas, width, height, view, mapping, NewtonColour<NewtonVariant::A>{&strip}, newtonRow(plan), path,
                 plan.referenceLoops, threads, RowFamily::NewtonA);
        break;
    }
    case PlotVariant::NewtonB: {
        const NewtonPlan plan = NewtonPlanOf(NewtonVariant::B);
        DrawInto(canvas, width, height, view, mapping, NewtonColour<NewtonVariant::B>{&strip}, newtonRow(plan), path,
                 plan.referenceLoops, threads, RowFamily::NewtonB);
        break;
    }
    }
}

} // namespace

std::vector<std::string> StepListItems(char separator)
{
    std::vector<std::string> items;
    for (const char* item : kStepListTexts)
        items.push_back(WithDecimalSeparator(item, separator));
    return items;
}

std::string StartingStepText(PlotVariant variant, char separator)
{
    return WithDecimalSeparator(VariantInfo(variant).startStep, separator);
}

void DrawVariant(PlotVariant variant, const std::function<Picture&()>& canvas, int width, int height,
                 const TPlotView& view, std::string_view stepText, char separator, int threads)
{
    Draw(variant, canvas, width, height, view, stepText, separator, DrawPath::Fast, threads);
}

void DrawVariant(PlotVariant variant, Picture& target, const TPlotView& view, std::string_view stepText,
                 char separator, int threads)
{
    // The picture exists already, so the canvas function just returns it, and passing its own size
    // makes the first-pixel trial match the rows.
    Draw(variant, [&]() -> Picture& { return target; }, target.width, target.height, view, stepText, separator,
         DrawPath::Fast, threads);
}

void DrawVariantReference(PlotVariant variant, Picture& target, const TPlotView& view, std::string_view stepText,
                          char separator, int threads)
{
    // Only the path differs from DrawVariant; step conversion, first-pixel trial and plan are the
    // same, so the two results can be compared.
    Draw(variant, [&]() -> Picture& { return target; }, target.width, target.height, view, stepText, separator,
         DrawPath::Reference, threads);
}

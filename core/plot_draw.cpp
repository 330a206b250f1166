/*
 * Draws a plot variant by pairing its iteration with a point-colour functor and running that over
 * the picture. DrawVariant picks the functor and row mapping, and DrawInto tries one pixel before
 * it asks the callback for the canvas and fills it. The Euler variants also need a step size, read
 * from text whose decimal separator the caller names; the list and starting texts here are
 * produced with that same separator.
 */
#include "core/plot_draw.h"

#include <array>

#include "core/builtin_strip.h"
#include "euler/euler.h"
#include "newton/newton.h"

namespace {

// Indexed by the numeric value of PlotVariant, so the entries must stay in the enumerators' order.
const std::array<PlotVariantInfo, 4> kVariants{{
    {"Eulerverfahren Konvergenz", rmBottomUp, true},
    {"Eulerverfahren Konvergenz", rmBottomUp, true},
    {"Newtonverfahren Einzugsbereich", rmTopDown, false},
    {"Newtonverfahren Einzugsbereich", rmTopDown, false},
}};

// The built-in texts are written with a decimal comma; shown under another
// separator they would not be numbers.
std::string WithSeparator(std::string_view commaText, char separator)
{
    std::string text(commaText);
    for (char& c : text)
        if (c == ',')
            c = separator;
    return text;
}

// P is the check policy that PlotPixelColour passes in, so the same functor serves every policy it
// is run with. The strip is borrowed and must outlive the drawing.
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

// The first pixel is computed before the canvas is asked for, so that a
// draw failing there never creates the picture.
template <class Colour>
void DrawInto(const std::function<Picture&()>& canvas, int width, int height, const TPlotView& view,
              TRowMapping mapping, const Colour& colour, int threads)
{
    // An empty picture has no pixel (0, 0) to try. The colour is discarded; the call matters only
    // for the exception it may throw.
    if (width > 0 && height > 0)
        PlotPixelColour(view, 0, 0, width, height, mapping, colour);
    // DrawPlot takes its size from the canvas, so the canvas must measure width x height for the
    // trial pixel to be the one drawn first.
    DrawPlot(canvas(), view, mapping, colour, threads);
}

} // namespace

const PlotVariantInfo& VariantInfo(PlotVariant variant)
{
    return kVariants[static_cast<std::size_t>(variant)];
}

std::vector<std::string> StepListItems(char separator)
{
    std::vector<std::string> items;
    for (const char* item : {"2,30", "1,80", "1,40", "0,75", "0,66", "0,33", "0,20", "0,05"})
        items.push_back(WithSeparator(item, separator));
    return items;
}

std::string StartingStepText(PlotVariant variant, char separator)
{
    // Both Euler texts also occur in StepListItems; the Newton variants take no step and get an
    // empty text.
    switch (variant) {
    case PlotVariant::EulerA:
        return WithSeparator("0,33", separator);
    case PlotVariant::EulerB:
        return WithSeparator("1,80", separator);
    case PlotVariant::NewtonA:
    case PlotVariant::NewtonB:
        break;
    }
    return {};
}

void DrawVariant(PlotVariant variant, const std::function<Picture&()>& canvas, int width, int height,
                 const TPlotView& view, std::string_view stepText, char separator, int threads)
{
    const Picture& strip = BuiltinStrip();
    const TRowMapping mapping = VariantInfo(variant).mapping;
    switch (variant) {
    case PlotVariant::EulerA:
        // The step text is converted while the arguments are built, so if that throws, the canvas
        // has not been requested.
        DrawInto(canvas, width, height, view, mapping,
                 EulerColour<EulerRhs::A>{EulerStepSize(stepText, separator), &strip}, threads);
        break;
    case PlotVariant::EulerB:
        DrawInto(canvas, width, height, view, mapping,
                 EulerColour<EulerRhs::B>{EulerStepSize(stepText, separator), &strip}, threads);
        break;
    case PlotVariant::NewtonA:
        DrawInto(canvas, width, height, view, mapping, NewtonColour<NewtonVariant::A>{&strip}, threads);
        break;
    case PlotVariant::NewtonB:
        DrawInto(canvas, width, height, view, mapping, NewtonColour<NewtonVariant::B>{&strip}, threads);
        break;
    }
}

void DrawVariant(PlotVariant variant, Picture& target, const TPlotView& view, std::string_view stepText,
                 char separator, int threads)
{
    // Passing the target's own size keeps the trial pixel and the drawing in agreement.
    DrawVariant(variant, [&]() -> Picture& { return target; }, target.width, target.height, view, stepText,
                separator, threads);
}

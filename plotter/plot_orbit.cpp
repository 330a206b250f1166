/*
 * Follows one pixel's iteration and describes it in words. PlotPixelOrbit forms the pixel's point,
 * traces the variant's orbit from it, lets PathOf place the orbit on the picture through
 * PlotPosition, and then picks the outcome text, or the fault text when the iteration failed. The
 * mapping to the plane and its inverse both take the row direction from VariantInfo and must stay
 * in step.
 */
#include "plotter/plot_orbit.h"

#include "euler/euler.h"
#include "euler/euler_orbit.h"
#include "newton/newton.h"
#include "newton/newton_orbit.h"
#include "platform/errors.h"
#include "platform/point_text.h"

namespace {

TComplex PixelPoint(PlotVariant variant, const TPlotView& view, int x, int y, int width, int height)
{
    return PixelToPoint(view, x, y, width, height, VariantInfo(variant).mapping);
}

// A pixel's width in the plane.
long double Spacing(const TPlotView& view, int width)
{
    // The view spans 2 · HalfWidth over all columns: a half-width of 2 on 400 columns gives 0.01.
    // The width must not be 0.
    return 2.0L * view.HalfWidth / width;
}

// A modulus with all the digits of its double, so that 0,99999999999999989
// and 1 read apart.
std::string ModulusText(double r, char separator)
{
    return CoordinateText(r, 0, PointPrecision::Double, separator);
}

std::vector<std::string> EulerOutcome(const EulerOrbit& orbit, char separator)
{
    std::string stop;
    switch (orbit.stop) {
    case EulerStop::StepCap:
        stop = StepsText(orbit.steps) + ": Höchstzahl erreicht";
        break;
    case EulerStop::NearOrigin:
        stop = StepsText(orbit.steps) + ": |z| \u2264 0" + std::string(1, separator) + "000001 (am Ursprung)";
        break;
    case EulerStop::FarAway:
        stop = StepsText(orbit.steps) + ": |z| \u2265 1000000 (entwichen)";
        break;
    case EulerStop::None:
        stop = StepsText(orbit.steps);
        break;
    }
    // The comparison shown follows orbit.inside; the printed modulus is not compared again here,
    // and the reason for stopping plays no part.
    const std::string rule = orbit.inside ? " < 1: Palettenfarbe" : " \u2265 1: schwarz";
    return {stop, "|z| = " + ModulusText(orbit.lastModulus, separator) + rule};
}

// The steps and the test that stopped them, "14 Schritte: steht still".
std::string NewtonStopText(const NewtonOrbit& orbit)
{
    std::string why;
    switch (orbit.stop) {
    case NewtonStop::Origin:
        why = ": z = 0";
        break;
    case NewtonStop::Settled:
        why = ": steht still";
        break;
    case NewtonStop::StepLimit:
        why = ": Höchstzahl erreicht";
        break;
    case NewtonStop::None:
        break;
    }
    return StepsText(orbit.end.count) + why;
}

std::vector<std::string> NewtonOutcome(PlotVariant variant, const NewtonOrbit& orbit)
{
    if (variant == PlotVariant::NewtonB)
        return {NewtonStopText(orbit), "Farbe nach der Schrittzahl"};
    // A value above 0 is printed as the root's number; otherwise no root was reached, and the
    // reason for stopping is given instead.
    if (orbit.root > 0)
        return {"Wurzel " + std::to_string(orbit.root) + " " + AfterStepsText(orbit.end.count)};
    return {"keine Wurzel: schwarz", NewtonStopText(orbit)};
}

std::vector<std::string> FaultOutcome(FloatFault fault, std::size_t iterates)
{
    return {FaultOutcomeText(fault, iterates)};
}

template <class Orbit>
PixelOrbit PathOf(PlotVariant variant, const TPlotView& view, const Orbit& orbit, int width, int height)
{
    PixelOrbit drawn =
        OrbitPath(orbit, [&](const TComplex& z) { return PlotPosition(variant, view, z, width, height); });
    // The marked pixel is the path's first position, computed by PlotPosition and not copied from
    // the x and y asked for. The path must not be empty, as front() would then be undefined.
    drawn.pixel = drawn.path.front();
    return drawn;
}

} // namespace

PointLines PlotPointText(PlotVariant variant, const TPlotView& view, int x, int y, int width, int height,
                         char separator)
{
    const TComplex p = PixelPoint(variant, view, x, y, width, height);
    return PointText(p.re, p.im, Spacing(view, width), PointPrecision::Double, separator);
}

PixelPosition PlotPosition(PlotVariant variant, const TPlotView& view, TComplex z, int width, int height)
{
    // The draw's point: value = (2h)·(n/size) + centre − h; so n = (value −
    // centre + h) / (2h) · size, and under rmBottomUp n is H − row + 1.
    const long double h = view.HalfWidth;
    // With centre 0, h = 2 and 400 columns, re = 1 gives (1 - 0 + 2) / 4 · 400 = column 300.
    const long double column = (z.re - static_cast<long double>(view.CenterRe) + h) / (2.0L * h) * width;
    const long double n = (z.im - static_cast<long double>(view.CenterIm) + h) / (2.0L * h) * height;
    // With centre 0, h = 2 and 300 rows, im = 1 gives n = 3 / 4 · 300 = 225, which under
    // rmBottomUp is row 300 + 1 - 225 = 76.
    const long double row = VariantInfo(variant).mapping == rmBottomUp ? height + 1.0L - n : n;
    return PositionOnPicture(column, row, width, height);
}

PixelOrbit PlotPixelOrbit(PlotVariant variant, const TPlotView& view, std::string_view stepText, char separator,
                          int x, int y, int width, int height)
{
    PixelOrbit drawn;
    switch (variant) {
    case PlotVariant::EulerA:
    case PlotVariant::EulerB: {
        // Converted before the point is formed, as in the draw, so a bad text is reported ahead of
        // a point that overflows.
        const double h = EulerStepSize(stepText, separator);
        const TComplex z0 = PixelPoint(variant, view, x, y, width, height);
        const EulerOrbit orbit = TraceEulerOrbit(variant == PlotVariant::EulerA ? EulerRhs::A : EulerRhs::B, z0, h);
        drawn = PathOf(variant, view, orbit, width, height);
        // Set after PathOf, whose result replaces drawn as a whole. On a fault a single line built
        // from the fault and the number of iterates stands in for the usual two.
        drawn.outcome = orbit.fault == FloatFault::None ? EulerOutcome(orbit, separator)
                                                        : FaultOutcome(orbit.fault, orbit.iterates.size());
        break;
    }
    case PlotVariant::NewtonA:
    case PlotVariant::NewtonB: {
        // The step text is not read in this case, so it cannot make a Newton orbit throw.
        const TComplex z0 = PixelPoint(variant, view, x, y, width, height);
        const NewtonOrbit orbit =
            TraceNewtonOrbit(variant == PlotVariant::NewtonA ? NewtonVariant::A : NewtonVariant::B, z0);
        drawn = PathOf(variant, view, orbit, width, height);
        drawn.outcome = orbit.fault == FloatFault::None ? NewtonOutcome(variant, orbit)
                                                        : FaultOutcome(orbit.fault, orbit.iterates.size());
        break;
    }
    }
    return drawn;
}

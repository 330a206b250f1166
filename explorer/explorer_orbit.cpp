/*
 * Answers what a pixel of an escape-time picture stands for and where its orbit runs. A pixel
 * becomes a point through PixelPoint, the point is traced as a Mandelbrot or Julia orbit, and
 * EscapePosition brings the iterates back onto the picture. No state is kept: all results follow
 * from the EscapePicture passed in.
 */
#include "explorer/explorer_orbit.h"

#include <string>

#include "escape/escape_orbit.h"

namespace {

TExtComplex PixelPoint(const EscapePicture& picture, int x, int y)
{
    return PixelToPoint(picture.view, x, y, picture.width, picture.height);
}

std::vector<std::string> CountOutcome(const EscapeOrbit& orbit)
{
    if (orbit.Stays())
        return {"bleibt (" + std::to_string(kMaxEscapeCount) + ")",
                "|z| < 4 bis z" + std::to_string(kMaxEscapeCount)};
    // The count is one less than the index of the deciding iterate: a count of 37 names |z38|.
    return {"Zählwert " + std::to_string(orbit.count), "|z" + std::to_string(orbit.count + 1) + "| \u2265 4"};
}

} // namespace

PointLines EscapePointText(const EscapePicture& picture, int x, int y, char separator)
{
    const TExtComplex p = PixelPoint(picture, x, y);
    const long double spacing = picture.view.HalfWidth * 2 / picture.width;
    return PointText(p.re, p.im, spacing, PointPrecision::Extended, separator);
}

PixelPosition EscapePosition(const EscapePicture& picture, TExtComplex z)
{
    // The render's point: value = ((2h)/size)·n − h + centre; so n = (value −
    // centre + h) / ((2h)/size).
    const TPaneView& v = picture.view;
    // Example: h = 2, centre -0.5 and width 380 put z.re = 0.5 at (0.5 + 0.5 + 2) / (4/380) =
    // column 285.
    const long double column = (z.re - v.CenterRe + v.HalfWidth) / (v.HalfWidth * 2 / picture.width);
    const long double row = (z.im - v.CenterIm + v.HalfWidth) / (v.HalfWidth * 2 / picture.height);
    return PositionOnPicture(column, row, picture.width, picture.height);
}

PixelOrbit EscapePixelOrbit(const EscapePicture& picture, int x, int y)
{
    const TExtComplex p = PixelPoint(picture, x, y);
    const EscapeOrbit orbit = picture.parameter ? TraceJuliaOrbit(*picture.parameter, p) : TraceMandelOrbit(p);
    PixelOrbit drawn = OrbitPath(orbit, [&picture](const TExtComplex& z) { return EscapePosition(picture, z); });
    // Set after OrbitPath, whose result replaces the whole of `drawn`.
    drawn.pixel = EscapePosition(picture, p);
    drawn.outcome =
        orbit.fault == FloatFault::None ? CountOutcome(orbit) : std::vector{FaultOutcomeText(orbit.fault, orbit.iterates.size())};
    return drawn;
}

// A point's orbit as the windows draw it over a picture: the start point and
// its iterates as positions on the picture, in pixels, and the outcome in
// words. The programs' folders form it from their tracers and views; the
// windows paint it.
#pragma once

#include <string>
#include <vector>

#include "platform/fpenv.h"

// A position on a picture in pixels: pixel (x, y) covers x to x + 1 and y to
// y + 1, so its centre lies at x + 0.5, y + 0.5.
struct PixelPosition {
    double x;
    double y;
};

struct PixelOrbit {
    // Where the pixel's own point lies (the centre of the pixel).
    PixelPosition pixel{0, 0};
    // z0, the iteration's start (the pixel's point, or 0 where the point is
    // the parameter, as in the Mandelbrot picture), then every iterate as
    // formed: path[i] is z_i.
    std::vector<PixelPosition> path;
    // The outcome in a line or two (German, as every text on screen).
    std::vector<std::string> outcome;
    // The fault that ended the iteration (the path stops before it), None
    // when it ran to its end.
    FloatFault fault = FloatFault::None;
};

// The path of an orbit as drawn: its start, then every iterate, each placed
// on the picture by `position(z)`, and the fault that ended it (`pixel` and
// `outcome` are the caller's). `Orbit` has `start`, `iterates` and `fault`,
// as the programs' tracers give them.
template <class Orbit, class Position>
PixelOrbit OrbitPath(const Orbit& orbit, const Position& position)
{
    PixelOrbit drawn;
    drawn.path.reserve(orbit.iterates.size() + 1);
    drawn.path.push_back(position(orbit.start));
    for (const auto& z : orbit.iterates)
        drawn.path.push_back(position(z));
    drawn.fault = orbit.fault;
    return drawn;
}

// The position of fractional pixel coordinates (column, row) on a width x
// height picture, the centre of pixel (column, row) being the point's own
// place. A position very far outside the picture is moved towards the
// picture's centre along the same line, to a distance that any drawing
// still handles and that lies far beyond the picture's edges: the path to it
// leaves the picture in the same direction.
PixelPosition PositionOnPicture(long double column, long double row, int width, int height);

// The outcome of an iteration that a fault ended after `steps` iterates:
// the fault's message (as the error box shows it) and the step it came in,
// "Gleitkommaüberlauf bei Schritt 13".
std::string FaultOutcomeText(FloatFault fault, std::size_t steps);

// A count of steps in words: "1 Schritt", "14 Schritten" after "nach", and
// so on; the German forms the outcomes use.
std::string StepsText(int steps);        // "1 Schritt", "300 Schritte"
std::string AfterStepsText(int steps);   // "nach 1 Schritt", "nach 14 Schritten"

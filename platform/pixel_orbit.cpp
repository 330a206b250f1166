#include "platform/pixel_orbit.h"

#include <cmath>

#include "platform/errors.h"

namespace {

// Farther from the picture's centre than this, in pixels, a position is
// moved in: beyond every screen, and well inside what a painter can draw.
constexpr long double kFarthest = 1e7L;

} // namespace

PixelPosition PositionOnPicture(long double column, long double row, int width, int height)
{
    const long double centreX = width / 2.0L;
    const long double centreY = height / 2.0L;
    long double dx = column + 0.5L - centreX;
    long double dy = row + 0.5L - centreY;
    const long double far = std::fmax(std::fabs(dx), std::fabs(dy));
    if (std::isfinite(far) && far > kFarthest) {
        dx = dx / far * kFarthest;
        dy = dy / far * kFarthest;
    }
    return {static_cast<double>(centreX + dx), static_cast<double>(centreY + dy)};
}

std::string StepsText(int steps)
{
    return std::to_string(steps) + (steps == 1 ? " Schritt" : " Schritte");
}

std::string AfterStepsText(int steps)
{
    return "nach " + std::to_string(steps) + (steps == 1 ? " Schritt" : " Schritten");
}

std::string FaultOutcomeText(FloatFault fault, std::size_t steps)
{
    std::string message;
    try {
        RaiseFloatFault(fault);
    } catch (const Exception& error) {
        message = error.Message();
    }
    return message + " bei Schritt " + std::to_string(steps + 1);
}

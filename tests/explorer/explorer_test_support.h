// What the explorer's tests share: the floating-point environment of the
// programs for every test of the executable, powers of two, and the outcome
// of a render (its picture and the fault it ended with, if any).
#pragma once

#include <cmath>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/fpenv.h"
#include "platform/picture.h"

namespace explorer_test {

class FloatEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetFloatEnvironment(); }
};
// Inline: one registration for the whole executable, whichever files include this.
inline const auto* const g_floatEnvironment = ::testing::AddGlobalTestEnvironment(new FloatEnvironment);

inline long double Pow2(int e)
{
    return std::ldexp(1.0L, e);
}

struct RenderOutcome {
    Picture picture;
    FloatFault fault = FloatFault::None;
};

// Runs `render` on a copy of `before`; a floating-point fault is kept as its
// kind, with the pixels the render set before it.
template <class Render>
RenderOutcome Outcome(const Picture& before, Render render)
{
    RenderOutcome outcome{before, FloatFault::None};
    try {
        render(outcome.picture);
    } catch (const EMathError& error) {
        outcome.fault = FaultOf(error);
        ClearFloatFlags(); // a fault leaves its flag raised on the failing thread
    }
    return outcome;
}

} // namespace explorer_test

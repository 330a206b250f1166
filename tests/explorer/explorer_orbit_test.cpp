#include <gtest/gtest.h>

#include <cmath>

#include "escape/escape_orbit.h"
#include "explorer/explorer_core.h"
#include "explorer/explorer_orbit.h"
#include "platform/numtext.h"

namespace {

class ExplorerOrbitTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

long double NumberOf(const std::string& line)
{
    return TextToFloat(line.substr(3), ',');
}

// Down to where neighbouring extended points are still apart, their texts
// differ, and each reads back as its point to within half a pixel.
TEST_F(ExplorerOrbitTest, PointTextsTellNeighboursApart)
{
    for (const int exponent : {1, -20, -40, -54}) {
        const TPaneView view{-0.743643887037158704752191506114774L, 0.131825904205311970493132056385139L,
                             std::ldexp(1.0L, exponent)};
        const EscapePicture picture{view, std::nullopt, kPaneSize, kPaneSize};
        const long double spacing = view.HalfWidth * 2 / kPaneSize;
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{190, 190}, std::pair{378, 100}}) {
            SCOPED_TRACE(testing::Message() << "2^" << exponent << " at " << x << ", " << y);
            const PointLines here = EscapePointText(picture, x, y, ',');
            EXPECT_NE(here.re, EscapePointText(picture, x + 1, y, ',').re);
            EXPECT_NE(here.im, EscapePointText(picture, x, y + 1, ',').im);
            const TExtComplex p = PixelToPoint(view, x, y, kPaneSize, kPaneSize);
            EXPECT_LE(std::fabs(NumberOf(here.re) - p.re), spacing / 2);
            EXPECT_LE(std::fabs(NumberOf(here.im) - p.im), spacing / 2);
        }
    }
}

// The Mandelbrot path runs from 0 through c (the pixel) and on; the Julia
// path from the pixel, with the parameter given.
TEST_F(ExplorerOrbitTest, PathIsTheTracersOrbitOnThePicture)
{
    const TExtComplex parameter{-1.0053L, -0.1053L};
    for (const std::optional<TExtComplex> c : {std::optional<TExtComplex>(), std::optional(parameter)}) {
        const EscapePicture picture{c ? kJuliaStartView : kMandelStartView, c, kPaneSize, kPaneSize};
        const TExtComplex p = PixelToPoint(picture.view, 150, 200, kPaneSize, kPaneSize);
        const EscapeOrbit orbit = c ? TraceJuliaOrbit(*c, p) : TraceMandelOrbit(p);
        const PixelOrbit drawn = EscapePixelOrbit(picture, 150, 200);
        ASSERT_EQ(drawn.path.size(), orbit.iterates.size() + 1);
        EXPECT_NEAR(drawn.pixel.x, 150.5, 1e-9);
        EXPECT_NEAR(drawn.pixel.y, 200.5, 1e-9);
        const PixelPosition z0 = EscapePosition(picture, orbit.start);
        EXPECT_EQ(drawn.path[0].x, z0.x);
        for (std::size_t i = 0; i < orbit.iterates.size(); ++i) {
            const PixelPosition expected = EscapePosition(picture, orbit.iterates[i]);
            EXPECT_EQ(drawn.path[i + 1].x, expected.x);
            EXPECT_EQ(drawn.path[i + 1].y, expected.y);
        }
    }
    // At the start view, 0 lies between the pixels 237 and 238 of row 190, and z1 is the pixel itself.
    const EscapePicture mandel{kMandelStartView, std::nullopt, kPaneSize, kPaneSize};
    const PixelOrbit drawn = EscapePixelOrbit(mandel, 100, 120);
    EXPECT_NEAR(drawn.path[0].x, 238.0, 1e-9);
    EXPECT_NEAR(drawn.path[1].x, 100.5, 1e-9);
    EXPECT_NEAR(drawn.path[1].y, 120.5, 1e-9);
}

TEST_F(ExplorerOrbitTest, CountsInWords)
{
    const EscapePicture mandel{kMandelStartView, std::nullopt, kPaneSize, kPaneSize};
    EXPECT_EQ(EscapePixelOrbit(mandel, 100, 120).outcome, (std::vector<std::string>{"Zählwert 3", "|z4| \u2265 4"}));
    const PixelOrbit stays = EscapePixelOrbit(mandel, 190, 190); // the centre, -0.5
    EXPECT_EQ(stays.outcome, (std::vector<std::string>{"bleibt (255)", "|z| < 4 bis z255"}));
    EXPECT_EQ(stays.path.size(), 257u);
}

// A parameter so large that the modulus of z1 overflows the extended range: the path up to
// the fault and its message.
TEST_F(ExplorerOrbitTest, FaultEndsThePath)
{
    const EscapePicture julia{kJuliaStartView, TExtComplex{1e2500L, 0}, kPaneSize, kPaneSize};
    const PixelOrbit drawn = EscapePixelOrbit(julia, 10, 10);
    EXPECT_EQ(drawn.fault, FloatFault::Overflow);
    ASSERT_EQ(drawn.outcome.size(), 1u);
    EXPECT_EQ(drawn.outcome.front().rfind("Gleitkommaüberlauf bei Schritt ", 0), 0u) << drawn.outcome.front();
    const EscapeOrbit orbit = TraceJuliaOrbit(*julia.parameter, PixelToPoint(julia.view, 10, 10, kPaneSize, kPaneSize));
    EXPECT_EQ(drawn.path.size(), orbit.iterates.size() + 1);
}

} // namespace

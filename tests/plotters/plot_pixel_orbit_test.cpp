#include <gtest/gtest.h>

#include <cmath>

#include "euler/euler_orbit.h"
#include "newton/newton_orbit.h"
#include "platform/numtext.h"
#include "plotter/plot_orbit.h"

namespace {

class PlotPixelOrbitTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

// The number in a line of the pointer's box ("Re -0,7500").
long double NumberOf(const std::string& line)
{
    return TextToFloat(line.substr(3), ',');
}

// At every depth the texts of neighbouring pixels differ, and each reads
// back as its pixel's point to within half a pixel.
TEST_F(PlotPixelOrbitTest, PointTextsTellNeighboursApart)
{
    struct Depth {
        double centreRe;
        double centreIm;
        int halfWidthExponent;
    };
    for (const PlotVariant variant : {PlotVariant::EulerB, PlotVariant::NewtonA})
        for (const Depth d : {Depth{0, 0, 1}, Depth{-0.3, 0.7, -20}, Depth{0.3, -0.1, -40}}) {
            const TPlotView view{d.centreRe, d.centreIm, std::ldexp(1.0, d.halfWidthExponent)};
            const long double spacing = 2.0L * view.HalfWidth / 480;
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{240, 241}, std::pair{478, 478}}) {
                SCOPED_TRACE(testing::Message() << "2^" << d.halfWidthExponent << " at " << x << ", " << y);
                const PointLines here = PlotPointText(variant, view, x, y, 480, 480, ',');
                const PointLines right = PlotPointText(variant, view, x + 1, y, 480, 480, ',');
                const PointLines below = PlotPointText(variant, view, x, y + 1, 480, 480, ',');
                EXPECT_NE(here.re, right.re);
                EXPECT_NE(here.im, below.im);
                const TComplex p = PixelToPoint(view, x, y, 480, 480, VariantInfo(variant).mapping);
                EXPECT_LE(std::fabs(NumberOf(here.re) - p.re), spacing / 2);
                EXPECT_LE(std::fabs(NumberOf(here.im) - p.im), spacing / 2);
            }
        }
}

// The path is the tracer's: the pixel's point first, at the pixel's centre,
// then each iterate at its place on the picture.
TEST_F(PlotPixelOrbitTest, PathIsTheTracersOrbitOnThePicture)
{
    const TPlotView view{0.0, 0.0, 2.0};
    for (const PlotVariant variant : {PlotVariant::EulerA, PlotVariant::EulerB, PlotVariant::NewtonA, PlotVariant::NewtonB}) {
        SCOPED_TRACE(static_cast<int>(variant));
        const int x = 330;
        const int y = 300;
        const PixelOrbit drawn = PlotPixelOrbit(variant, view, "0,33", ',', x, y, 480, 480);
        const TComplex z0 = PixelToPoint(view, x, y, 480, 480, VariantInfo(variant).mapping);
        std::vector<TComplex> iterates;
        if (variant == PlotVariant::EulerA || variant == PlotVariant::EulerB)
            iterates = TraceEulerOrbit(variant == PlotVariant::EulerA ? EulerRhs::A : EulerRhs::B, z0, 0.33).iterates;
        else
            iterates = TraceNewtonOrbit(variant == PlotVariant::NewtonA ? NewtonVariant::A : NewtonVariant::B, z0).iterates;
        ASSERT_EQ(drawn.path.size(), iterates.size() + 1);
        EXPECT_NEAR(drawn.pixel.x, x + 0.5, 1e-9);
        EXPECT_NEAR(drawn.pixel.y, y + 0.5, 1e-9);
        for (std::size_t i = 0; i < iterates.size(); ++i) {
            const PixelPosition expected = PlotPosition(variant, view, iterates[i], 480, 480);
            EXPECT_EQ(drawn.path[i + 1].x, expected.x);
            EXPECT_EQ(drawn.path[i + 1].y, expected.y);
        }
        EXPECT_EQ(drawn.fault, FloatFault::None);
    }
}

// A point maps back to its own pixel under either row mapping: the Euler
// plotters' rows run bottom-up.
TEST_F(PlotPixelOrbitTest, PositionsInvertTheRowMapping)
{
    const TPlotView view{0.25, -0.5, 0.5};
    for (const PlotVariant variant : {PlotVariant::EulerA, PlotVariant::NewtonB}) {
        const TComplex p = PixelToPoint(view, 17, 401, 480, 480, VariantInfo(variant).mapping);
        const PixelPosition at = PlotPosition(variant, view, p, 480, 480);
        EXPECT_NEAR(at.x, 17.5, 1e-9);
        EXPECT_NEAR(at.y, 401.5, 1e-9);
    }
}

TEST_F(PlotPixelOrbitTest, OutcomesInWords)
{
    const TPlotView start{0.0, 0.0, 2.0};
    // Euler B at 0,33: a black pixel whose steps end on the unit circle's outside.
    EXPECT_EQ(PlotPixelOrbit(PlotVariant::EulerB, start, "0,33", ',', 330, 300, 480, 480).outcome,
              (std::vector<std::string>{"300 Schritte: Höchstzahl erreicht",
                                        "|z| = 1,0000000000000102 \u2265 1: schwarz"}));
    // ... and one that leaves.
    const PixelOrbit away = PlotPixelOrbit(PlotVariant::EulerB, start, "0,33", ',', 40, 240, 480, 480);
    EXPECT_EQ(away.outcome.front(), "98 Schritte: |z| \u2265 1000000 (entwichen)");
    // Newton A right of the origin reaches the root 1.
    const PixelOrbit root = PlotPixelOrbit(PlotVariant::NewtonA, start, "", ',', 400, 240, 480, 480);
    ASSERT_EQ(root.outcome.size(), 1u);
    EXPECT_EQ(root.outcome.front().rfind("Wurzel 1 nach ", 0), 0u) << root.outcome.front();
    // Newton B names its step count, which is its colour.
    const PixelOrbit steps = PlotPixelOrbit(PlotVariant::NewtonB, start, "", ',', 400, 240, 480, 480);
    EXPECT_EQ(steps.outcome, (std::vector<std::string>{StepsText(static_cast<int>(steps.path.size()) - 1) +
                                                            ": steht still",
                                                        "Farbe nach der Schrittzahl"}));
}

// A step so large that the first step overflows: the fault is named, the
// path holds the start alone; a step text that is no number is the draw's error.
TEST_F(PlotPixelOrbitTest, FaultsOfTheIterationAndOfTheStep)
{
    const TPlotView start{0.0, 0.0, 2.0};
    const TPlotView out{0.0, 0.0, 1024.0};
    const PixelOrbit drawn = PlotPixelOrbit(PlotVariant::EulerA, out, "1E306", ',', 0, 0, 480, 480);
    EXPECT_EQ(drawn.fault, FloatFault::Overflow);
    EXPECT_EQ(drawn.path.size(), 1u);
    EXPECT_EQ(drawn.outcome, (std::vector<std::string>{"Gleitkommaüberlauf bei Schritt 1"}));
    EXPECT_THROW(PlotPixelOrbit(PlotVariant::EulerA, start, "0.33", ',', 100, 100, 480, 480), EConvertError);
}

} // namespace

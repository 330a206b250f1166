/*
 * Checks how a point of the plane and its orbit are put into words: decimals from the pixel
 * spacing, coordinates and aligned Re/Im lines built on them, then pixel positions and German step
 * counts. The coordinate cases sit in a table that one parameterized test runs through; the other
 * tests call the functions directly and share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pixel_orbit.h"
#include "platform/point_text.h"

namespace {

TEST(PointTextTest, DecimalsFollowThePixelSpacing)
{
    // One place finer than the spacing's leading digit: 4/480 = 0.0083 leads in the third place,
    // so 4; 4/380 = 0.0105 leads in the second, so 3.
    EXPECT_EQ(DecimalsForSpacing(4.0L / 480), 4);  // the plotters' start view
    EXPECT_EQ(DecimalsForSpacing(4.0L / 380), 3);  // the explorer's panes
    EXPECT_EQ(DecimalsForSpacing(std::ldexp(4.0L, -40) / 380), 16);
    EXPECT_EQ(DecimalsForSpacing(800.0L), -1);     // zoomed far out: tens suffice
    EXPECT_EQ(DecimalsForSpacing(0), std::nullopt);
    EXPECT_EQ(DecimalsForSpacing(INFINITY), std::nullopt);
}

struct CoordinateCase {
    long double value;
    long double spacing;
    PointPrecision precision;
    char separator;
    const char* text;
};

class CoordinateTextTest : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(CoordinateTextTest, WritesTheValue)
{
    const CoordinateCase& c = GetParam();
    EXPECT_EQ(CoordinateText(c.value, c.spacing, c.precision, c.separator), c.text);
}

// With an exponent, the decimals count from the leading digit: spacing 1E-32 asks for 33 places,
// 30 of them go into the exponent, and 1,250 keeps 3. A negative count, as for 800, still writes
// the units.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoordinateTextTest,
    ::testing::Values(
        CoordinateCase{-1.6666666666666667L, 4.0L / 480, PointPrecision::Double, ',', "-1,6667"},
        CoordinateCase{0.75L, 4.0L / 480, PointPrecision::Double, '.', "0.7500"},
        CoordinateCase{0, 4.0L / 380, PointPrecision::Extended, ',', "0,000"},
        CoordinateCase{-0.0L, 4.0L / 380, PointPrecision::Extended, ',', "-0,000"},
        // A double has no more than 17 significant digits to show, whatever the spacing.
        CoordinateCase{0.1, 1e-30L, PointPrecision::Double, ',', "0,10000000000000001"},
        CoordinateCase{0.1L, 1e-30L, PointPrecision::Extended, ',', "0,100000000000000000001"},
        // Tiny values at a deep zoom near 0, and huge ones, with an exponent.
        CoordinateCase{1.25e-30L, 1e-32L, PointPrecision::Extended, ',', "1,250E-30"},
        CoordinateCase{-3e20L, 1e17L, PointPrecision::Double, ',', "-3,0000E20"},
        CoordinateCase{1234.5L, 800.0L, PointPrecision::Double, ',', "1234"},
        // No spacing to go by: all the value's digits.
        CoordinateCase{0.99999999999999989, 0, PointPrecision::Double, ',', "0,99999999999999989"},
        CoordinateCase{INFINITY, 1, PointPrecision::Double, ',', "INF"}));

TEST(PointTextTest, LinesAlignTheirDigits)
{
    // The blank before 0,7500 fills the place of the minus sign.
    const PointLines lines = PointText(0.75L, -0.4916666666666667L, 4.0L / 480, PointPrecision::Double, ',');
    EXPECT_EQ(lines.re, "Re  0,7500");
    EXPECT_EQ(lines.im, "Im -0,4917");
}

TEST(PixelOrbitTest, PositionsFarOutsideKeepTheirDirection)
{
    const PixelPosition near = PositionOnPicture(10, 20, 480, 480);
    EXPECT_EQ(near.x, 10.5);
    EXPECT_EQ(near.y, 20.5);
    // Both offsets from the centre 240 must shrink by one common factor, or the ratio 4e300 :
    // -2e300 = -2 would be lost.
    const PixelPosition far = PositionOnPicture(240 + 4e300L, 240 - 2e300L, 480, 480);
    EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y));
    EXPECT_GT(far.x, 1e6);
    EXPECT_NEAR((far.x - 240) / (far.y - 240), -2.0, 1e-9);
}

TEST(PixelOrbitTest, StepsInGerman)
{
    EXPECT_EQ(StepsText(1), "1 Schritt");
    EXPECT_EQ(StepsText(300), "300 Schritte");
    EXPECT_EQ(AfterStepsText(1), "nach 1 Schritt");
    EXPECT_EQ(AfterStepsText(14), "nach 14 Schritten");
    // Twelve steps were completed, so the fault belongs to the thirteenth.
    EXPECT_EQ(FaultOutcomeText(FloatFault::Overflow, 12), "Gleitkommaüberlauf bei Schritt 13");
}

} // namespace

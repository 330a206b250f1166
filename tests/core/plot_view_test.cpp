/*
 * Checks how a plot view maps pixels to points, how mouse clicks zoom it and how its zoom is
 * written as a percentage. The state is one view, a centre and a half-width. PixelToPoint and the
 * label functions read it, and ZoomAtPixel moves the centre first and then halves or doubles the
 * half-width. The percentage is 200 / HalfWidth, so the start value 2 reads as 100 %. The last
 * tests drive the half-width to both ends of the double range, where errors are thrown.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/view/plot_view.h"

namespace {

class PlotViewTest : public ::testing::Test {
protected:
    // Runs before each test, so no zoom carries over. ResetView is needed because the member
    // starts with all zeros, and a half-width of zero makes the labels throw.
    void SetUp() override
    {
        SetFloatEnvironment();
        ResetView(view);
    }

    TPlotView view{};
};

// A pixel of a 480 x 480 picture, its row mapping and the exact point expected there.
struct CornerCase {
    int column, row;
    TRowMapping mapping;
    double re, im;
};

} // namespace

TEST_F(PlotViewTest, StartViewCorners)
{
    EXPECT_EQ(view.CenterRe, 0.0);
    EXPECT_EQ(view.CenterIm, 0.0);
    EXPECT_EQ(view.HalfWidth, 2.0);
    // A pixel step is 4 / 480 = 1/120, so column 479 is -2 + 479/120 = 239/120. Bottom-up rows
    // give 2 - (row - 1)/120, which puts row 0 at 241/120, just beyond the half-width, and zero at
    // row 241 instead of 240.
    const CornerCase cases[] = {
        {0, 0, rmTopDown, -2.0, -2.0},
        {0, 0, rmBottomUp, -2.0, 241.0 / 120.0},
        {479, 479, rmTopDown, 239.0 / 120.0, 239.0 / 120.0},
        {479, 479, rmBottomUp, 239.0 / 120.0, -119.0 / 60.0},
        {240, 240, rmTopDown, 0.0, 0.0},  // the origin of the Newton plotters
        {240, 241, rmBottomUp, 0.0, 0.0}, // and of the Euler plotters
    };
    for (const CornerCase& c : cases) {
        const TComplex p = PixelToPoint(view, c.column, c.row, 480, 480, c.mapping);
        EXPECT_EQ(p.re, c.re) << c.column << "," << c.row << " mapping " << int(c.mapping);
        EXPECT_EQ(p.im, c.im) << c.column << "," << c.row << " mapping " << int(c.mapping);
    }
}

TEST_F(PlotViewTest, ClicksMoveTheCentreAndScaleByTwo)
{
    ZoomAtPixel(view, 240, 240, 480, 480, mbLeft, rmTopDown);
    EXPECT_EQ(view.CenterRe, 0.0);
    EXPECT_EQ(view.CenterIm, 0.0);
    EXPECT_EQ(view.HalfWidth, 1.0);
    EXPECT_EQ(ZoomLabelText(view, ','), "200,00 %");

    for (TMouseButton button : {mbRight, mbMiddle}) {
        ResetView(view);
        ZoomAtPixel(view, 0, 0, 480, 480, button, rmTopDown);
        EXPECT_EQ(view.CenterRe, -2.0);
        EXPECT_EQ(view.CenterIm, -2.0);
        EXPECT_EQ(view.HalfWidth, 4.0);
        EXPECT_EQ(ZoomLabelText(view, ','), "50,00 %");
    }

    // Positions outside the picture are used as they are.
    ResetView(view);
    // Column -240 gives -2 - 240/120 = -4 and row 960 gives -2 + 960/120 = 6, with no clamping to
    // the picture.
    ZoomAtPixel(view, -240, 960, 480, 480, mbLeft, rmTopDown);
    EXPECT_EQ(view.CenterRe, -4.0);
    EXPECT_EQ(view.CenterIm, 6.0);
}

TEST_F(PlotViewTest, ClickCentresOnThePointDrawnThereInBothMappings)
{
    for (TRowMapping mapping : {rmTopDown, rmBottomUp}) {
        for (int y : {0, 120, 241, 479}) {
            ResetView(view);
            // Has to be read before the click, which changes the view that the mapping depends on.
            const TComplex shown = PixelToPoint(view, 100, y, 480, 480, mapping);
            ZoomAtPixel(view, 100, y, 480, 480, mbLeft, mapping);
            EXPECT_EQ(view.CenterRe, shown.re);
            EXPECT_EQ(view.CenterIm, shown.im) << "row " << y << " mapping " << int(mapping);
        }
    }
    // The rows of the Euler plotters run bottom-up: row 120 shows 1 + 1/120,
    // and that is where a left release there zooms to (not to -1, the point
    // of row 361).
    ResetView(view);
    ZoomAtPixel(view, 240, 120, 480, 480, mbLeft, rmBottomUp);
    EXPECT_EQ(view.CenterRe, 0.0);
    EXPECT_DOUBLE_EQ(view.CenterIm, 1.0 + 1.0 / 120.0);
    EXPECT_EQ(view.HalfWidth, 1.0);
    ResetView(view);
    ZoomAtPixel(view, 240, 120, 480, 480, mbLeft, rmTopDown);
    EXPECT_EQ(view.CenterIm, -1.0);
}

TEST_F(PlotViewTest, LabelAfterDoublingsAndHalvings)
{
    struct LabelCase {
        int doublings; // negative: halvings
        const char* comma;
        const char* point;
    };
    // Fourteen doublings leave 100 / 16384 = 0.0061, which rounds to 0,01, and one more rounds to
    // 0,00. At the other end 2^53 * 100 is still written out in full, while twice that switches to
    // the exponent form.
    const LabelCase cases[] = {
        {0, "100,00 %", "100.00 %"},
        {5, "3,13 %", "3.13 %"}, // 3.125 rounds up
        {6, "1,56 %", "1.56 %"},
        {14, "0,01 %", "0.01 %"},
        {15, "0,00 %", "0.00 %"},
        {-53, "900719925474099200,00 %", "900719925474099200.00 %"},
        {-54, "1,8014398509482E18 %", "1.8014398509482E18 %"},
    };
    for (const LabelCase& c : cases) {
        ResetView(view);
        // Pixel (240, 240) is the centre in the top-down mapping, so these clicks change only the
        // half-width.
        for (int n = 0; n < std::abs(c.doublings); ++n)
            ZoomAtPixel(view, 240, 240, 480, 480, c.doublings > 0 ? mbRight : mbLeft, rmTopDown);
        EXPECT_EQ(ZoomLabelText(view, ','), c.comma) << c.doublings;
        EXPECT_EQ(ZoomLabelText(view, '.'), c.point) << c.doublings;
    }
}

// The short label for a label without room: the same number to three
// digits, from the start view down to the deepest zoom and up to the widest.
TEST_F(PlotViewTest, CompactLabelAtEveryDepth)
{
    struct CompactCase {
        int doublings; // negative: halvings
        const char* comma;
        const char* point;
    };
    const CompactCase cases[] = {
        {0, "1E2 %", "1E2 %"},
        {-7, "1,28E4 %", "1.28E4 %"},
        {-11, "2,05E5 %", "2.05E5 %"},  // 2,048 rounds up
        {-54, "1,8E18 %", "1.8E18 %"},  // 1,80 without its zero
        {-1075, "4,05E325 %", "4.05E325 %"}, // half-width 2^-1074
        {5, "3,13E0 %", "3.13E0 %"},
        {1022, "2,23E-306 %", "2.23E-306 %"},
    };
    for (const CompactCase& c : cases) {
        // Sets the half-width directly, which saves up to 1075 clicks. At 2^-1074 the percentage
        // is about 4.05E325, more than a double can hold, so the label cannot be computed in
        // double alone.
        view.HalfWidth = std::ldexp(2.0, c.doublings);
        EXPECT_EQ(ZoomLabelCompactText(view, ','), c.comma) << c.doublings;
        EXPECT_EQ(ZoomLabelCompactText(view, '.'), c.point) << c.doublings;
    }
    view.HalfWidth = 0.0;
    EXPECT_THROW(ZoomLabelCompactText(view, ','), EZeroDivide);
}

TEST_F(PlotViewTest, EndlessZoomingInEndsInADivisionByZero)
{
    // From 2 = 2^1, 1075 halvings reach 2^-1074, the smallest positive double. The label still
    // works there, and the next halving rounds to zero.
    for (int n = 0; n < 1075; ++n)
        ZoomAtPixel(view, 240, 240, 480, 480, mbLeft, rmTopDown);
    EXPECT_EQ(view.HalfWidth, std::ldexp(1.0, -1074));
    EXPECT_NO_THROW(ZoomLabelText(view, ','));
    ZoomAtPixel(view, 240, 240, 480, 480, mbLeft, rmTopDown);
    EXPECT_EQ(view.HalfWidth, 0.0);
    try {
        ZoomLabelText(view, ',');
        FAIL() << "no error for a zero half-width";
    } catch (const EZeroDivide& error) {
        EXPECT_STREQ(error.what(), "Gleitkommadivision durch Null");
    }
    // Zero stays zero: every pixel maps to the centre.
    ZoomAtPixel(view, 0, 0, 480, 480, mbRight, rmTopDown);
    EXPECT_EQ(view.HalfWidth, 0.0);
    // Mapping a pixel does not divide by the half-width, so unlike the label it gives a result at
    // zero.
    const TComplex p = PixelToPoint(view, 3, 7, 480, 480, rmBottomUp);
    EXPECT_EQ(p.re, view.CenterRe);
    EXPECT_EQ(p.im, view.CenterIm);
}

TEST_F(PlotViewTest, EndlessZoomingOutOverflowsAfterTheCentreMoved)
{
    // From 2^1, 1022 doublings reach 2^1023, the last power of two in the double range.
    for (int n = 0; n < 1022; ++n)
        ZoomAtPixel(view, 240, 240, 480, 480, mbRight, rmTopDown);
    const double top = std::ldexp(1.0, 1023);
    EXPECT_EQ(view.HalfWidth, top);
    try {
        // The new centre (-top, top) still fits, although the full width 2 * top does not. It is
        // stored before the doubling fails, so the view keeps the new centre with the old
        // half-width.
        ZoomAtPixel(view, 0, 480, 480, 480, mbRight, rmTopDown);
        FAIL() << "no error for a half-width beyond the double range";
    } catch (const EOverflow& error) {
        EXPECT_STREQ(error.what(), "Gleitkommaüberlauf");
    }
    EXPECT_EQ(view.CenterRe, -top);
    EXPECT_EQ(view.CenterIm, top);
    EXPECT_EQ(view.HalfWidth, top);

    // A centre that would leave the range is not stored, nor anything after it.
    view = {0.0, 0.0, top};
    // Row 960 would put the centre at -top + 4 * top = 3 * top. The real part is stored before
    // that is noticed, so only CenterRe changes.
    EXPECT_THROW(ZoomAtPixel(view, 100, 960, 480, 480, mbLeft, rmTopDown), EOverflow);
    // The 2.0L makes this long double arithmetic, as 2 * top would overflow in double.
    EXPECT_EQ(view.CenterRe, static_cast<double>(2.0L * top * (100.0L / 480.0L) - top));
    EXPECT_EQ(view.CenterIm, 0.0);
    EXPECT_EQ(view.HalfWidth, top);
}

// The explorer without a window: start-up and palette files, the pane and XXL
// renders of its state, click zoom, parameter pick and clamp, and the texts
// the window shows. (How a view is rendered, on every kernel and thread
// count, is tested with the escape-time renders.)
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/image/picture_files.h"
#include "explorer/explorer_core.h"
#include "platform/errors.h"
#include "tests/support/float_environment.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Pow2;

// A strip whose every column has its own colour; `salt` tells two strips apart.
Picture DistinctStrip(int width = 256, TColor salt = 0)
{
    // Row 0 gives column x the value x in the low byte and 255 - x in the next, so 256 columns
    // give 256 colours: column 1 is 0x00FE01, column 255 is 0x0000FF. The colour in row 1 matches
    // none of them, so a render that read the wrong row would fail the comparisons.
    Picture strip = MakeWhitePicture(width, 2);
    for (int x = 0; x < width; ++x) {
        strip.pixels[static_cast<std::size_t>(x)] = (static_cast<TColor>(x) | (static_cast<TColor>(255 - x) << 8)) ^ salt;
        strip.pixels[static_cast<std::size_t>(width + x)] = 0x00123456; // row 1 is never read
    }
    return strip;
}

// Stands in for a start with palette files. The Julia salt sets the third byte, which is zero
// throughout the Mandelbrot strip, so the two strips share no colour and a render using the wrong
// one is noticed.
ExplorerState StartedState()
{
    ExplorerState state;
    state.MandelStrip = DistinctStrip(256, 0);
    state.JuliaStrip = DistinctStrip(256, 0x00AA0000);
    SetStartState(state);
    return state;
}

// Compares exactly, with no tolerance. The expected centres and widths are sums of powers of two,
// so extended precision holds them without rounding.
bool SameView(const TPaneView& a, const TPaneView& b)
{
    return a.CenterRe == b.CenterRe && a.CenterIm == b.CenterIm && a.HalfWidth == b.HalfWidth;
}

// ---- Start-up ----------------------------------------------------------------

TEST(StartUp, ViewsPixelsAndCaptions)
{
    ExplorerState state = StartedState();
    EXPECT_TRUE(SameView(state.MandelView, TPaneView{-0.5L, 0, 2}));
    EXPECT_TRUE(SameView(state.JuliaView, TPaneView{0, 0, 2}));
    EXPECT_EQ(state.JuliaParameter.re, 0);
    EXPECT_EQ(state.JuliaParameter.im, 0);
    EXPECT_EQ(ZoomCaption(state.MandelView.HalfWidth, ','), "100 %");

    Picture mandel = MakeWhitePicture(kPaneSize, kPaneSize);
    Picture julia = MakeWhitePicture(kPaneSize, kPaneSize);
    // The Julia pane is filled with the colour of column 0, not computed from the parameter; the
    // loop below checks the whole pane for it.
    FillJuliaStart(state, julia);
    RenderMandel(state, mandel);

    // (0, 0) is -2.5 - 2i, count 1; (190, 190) is exactly the centre, count 255.
    EXPECT_EQ(mandel.At(0, 0), state.MandelStrip.At(1, 0));
    // The centre is c = -0.5, whose orbit stays bounded, so it takes the last column, 255.
    EXPECT_EQ(mandel.At(190, 190), state.MandelStrip.At(255, 0));
    for (TColor pixel : julia.pixels)
        ASSERT_EQ(pixel, state.JuliaStrip.At(0, 0));
}

TEST(StartUp, XXLOfTheStartViews)
{
    const ExplorerState state = StartedState();
    Picture xxl = MakeWhitePicture(kXXLSize, kXXLSize);
    RenderMandelXXL(state.MandelView.CenterRe, state.MandelView.CenterIm, state.MandelView.HalfWidth, xxl,
                    state.MandelStrip);
    // c = -2.5 - 2i has modulus about 3.2, still below 4, and the next step is about 8: one step
    // counted, hence column 1.
    EXPECT_EQ(xxl.At(0, 0), state.MandelStrip.At(1, 0));
    EXPECT_EQ(xxl.At(800, 800), state.MandelStrip.At(255, 0));

    // The Julia set of the stored parameter 0 + 0i: the unit disc stays.
    RenderJuliaXXL(state.JuliaParameter, 0, 0, 2, xxl, state.JuliaStrip);
    // Pixel 800 is the middle of the XXL picture, z = 0, which squaring leaves at 0. The
    // Mandelbrot pixels still in the picture are overwritten.
    EXPECT_EQ(xxl.At(800, 800), state.JuliaStrip.At(255, 0));
    EXPECT_EQ(xxl.At(0, 0), state.JuliaStrip.At(0, 0)); // |(-2-2i)^2| = 8
}

// ---- Palette files -------------------------------------------------------------

class PaletteFolder : public ::testing::Test {
protected:
    // The folder name can repeat between runs, so whatever an interrupted run left there is
    // removed before the folder is created.
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("explorer_core_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Folder() const { return folder_.string(); }
    void Write(const char* name, const Picture& strip) { SaveBmpFile(strip, (folder_ / name).string()); }

private:
    std::filesystem::path folder_;
};


// Start-up with 00.bmp present and 01.bmp absent throws, yet leaves the state usable: the first
// strip stays loaded and the Mandelbrot view is the start view.
TEST_F(PaletteFolder, MissingSecondPaletteKeepsTheFirst)
{
    Write("00.bmp", DistinctStrip());
    ExplorerState state;
    EXPECT_THROW(StartExplorer(state, Folder()), EFOpenError);
    EXPECT_EQ(state.MandelStrip.width, 256);
    EXPECT_TRUE(state.JuliaStrip.Empty());
    EXPECT_TRUE(SameView(state.MandelView, kMandelStartView));

    // Picking and rendering must still work with an empty Julia strip. The picture begins white,
    // so a black pixel shows that the render did write it.
    PickJuliaParameter(state, 0, 0, kPaneSize, kPaneSize);
    Picture julia = MakeWhitePicture(20, 20);
    RenderJulia(state, state.JuliaParameter, julia);
    EXPECT_EQ(julia.At(10, 10), clBlack);
}

// An empty folder adds no separator, and a folder that already ends in one gets no second.
TEST(PaletteFileName, RelativeToTheWorkingDirectoryByDefault)
{
    EXPECT_EQ(PaletteFileName("", kMandelStripFile), "00.bmp");
    EXPECT_EQ(PaletteFileName("pal", kJuliaStripFile), "pal/01.bmp");
    EXPECT_EQ(PaletteFileName("pal/", kJuliaStripFile), "pal/01.bmp");
}

// ---- Zoom, pick, clamp, texts -----------------------------------------------------

TEST(ZoomView, RecentresOnTheClickAndScales)
{
    struct Case {
        int x, y;
        TMouseButton button;
        TPaneView expected;
        const char* caption;
    };
    // The click becomes the new centre, then left halves the half width and right doubles it; the
    // middle button changes nothing, not even the centre. For (285, 95), 95 pixels from the middle
    // at 4/380 each is 1, giving -0.5 + 1 = 0.5 and 0 - 1 = -1; the imaginary part grows
    // downwards.
    const Case cases[] = {
        {190, 190, TMouseButton::mbLeft, {-0.5L, 0, 1}, "200 %"},
        {0, 0, TMouseButton::mbRight, {-2.5L, -2, 4}, "50 %"},
        {0, 0, TMouseButton::mbMiddle, {-0.5L, 0, 2}, "100 %"},
        {285, 95, TMouseButton::mbLeft, {0.5L, -1, 1}, "200 %"},
    };
    for (const auto& c : cases) {
        TPaneView view = kMandelStartView;
        ZoomView(view, c.x, c.y, kPaneSize, kPaneSize, c.button);
        EXPECT_TRUE(SameView(view, c.expected)) << c.x << "," << c.y;
        EXPECT_EQ(ZoomCaption(view.HalfWidth, ','), c.caption);
    }

    // A double click is two presses.
    TPaneView view = kJuliaStartView;
    // Both presses hit the middle, so the centre stays and the half width goes 2, 1, 0.5.
    ZoomView(view, 190, 190, kPaneSize, kPaneSize, TMouseButton::mbLeft);
    ZoomView(view, 190, 190, kPaneSize, kPaneSize, TMouseButton::mbLeft);
    EXPECT_EQ(ZoomCaption(view.HalfWidth, ','), "400 %");
}

TEST(ZoomView, ScalingBeyondTheRangeOverflowsAfterTheCentreMoved)
{
    // 2^16383 still fits the extended range, but its double does not. Volatile keeps the compiler
    // from working with the value ahead of run time.
    volatile long double huge = std::ldexp(1.0L, 16383);
    TPaneView view{0, 0, huge};
    EXPECT_THROW(ZoomView(view, 0, 190, kPaneSize, kPaneSize, TMouseButton::mbRight), EOverflow);
    EXPECT_EQ(view.CenterRe, -huge); // stored before the scaling failed
    EXPECT_EQ(view.HalfWidth, huge);
}

TEST(PickJuliaParameter, TakesTheClickedPointAndResetsTheJuliaView)
{
    ExplorerState state = StartedState();
    // Moves the Julia view off its start first, to centre -2 - 2i and half width 1; otherwise the
    // reset by the pick could not be seen.
    ZoomView(state.JuliaView, 0, 0, kPaneSize, kPaneSize, TMouseButton::mbLeft);
    PickJuliaParameter(state, 0, 0, kPaneSize, kPaneSize);
    EXPECT_EQ(state.JuliaParameter.re, -2.5L);
    EXPECT_EQ(state.JuliaParameter.im, -2.0L);
    EXPECT_TRUE(SameView(state.JuliaView, kJuliaStartView));
    EXPECT_TRUE(SameView(state.MandelView, kMandelStartView));
    const ParameterTexts texts = JuliaParameterTexts(state.JuliaParameter, ',');
    EXPECT_EQ(texts.re, "-2,5000");
    EXPECT_EQ(texts.im, "-2,0000");

    // Zoomed out twice about the centre: the parameter is stored unclamped,
    // the texts and the pane show the clamped copy.
    ZoomView(state.MandelView, 190, 190, kPaneSize, kPaneSize, TMouseButton::mbRight);
    ZoomView(state.MandelView, 190, 190, kPaneSize, kPaneSize, TMouseButton::mbRight);
    PickJuliaParameter(state, 0, 0, kPaneSize, kPaneSize);
    // The half width is now 8, so the corner is -0.5 - 8 = -8.5 and 0 - 8 = -8.
    EXPECT_EQ(state.JuliaParameter.re, -8.5L);
    EXPECT_EQ(state.JuliaParameter.im, -8.0L);
    const ParameterTexts clamped = JuliaParameterTexts(state.JuliaParameter, ',');
    EXPECT_EQ(clamped.re, "-5,0000");
    EXPECT_EQ(clamped.im, "-5,0000");
}

// The components are limited independently, to a square and not to a disc of radius 5, and the
// bounds themselves pass unchanged.
TEST(ClampParameter, LimitsEachComponentToFive)
{
    struct Case {
        long double in, out;
    };
    const Case cases[] = {{5.00001L, 5}, {5, 5}, {-5, -5}, {-9.9999L, -5}, {4.99L, 4.99L}, {-0.0L, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ClampParameter({c.in, 0}).re, c.out) << c.in;
        EXPECT_EQ(ClampParameter({0, c.in}).im, c.out) << c.in;
    }
    // The comparison above cannot tell -0 from 0; the text can, and it must show a plus sign.
    EXPECT_EQ(JuliaParameterTexts({-0.0L, 9.9999L}, ',').re, "+0,0000");
    EXPECT_EQ(JuliaParameterTexts({-0.0L, 9.9999L}, ',').im, "+5,0000");
}

TEST(ZoomCaption, WholePercentages)
{
    struct Case {
        long double halfWidth;
        const char* caption;
    };
    // The percentage is 200 / half width, rounded to a whole number with halves going up: 16 gives
    // 12.5 and so 13, 512 gives 0.39 and so 0. At 2^-53 the value, about 1.8E18, is shown in
    // exponent form with 15 significant digits, the trailing zero dropped.
    const Case cases[] = {
        {2, "100 %"},   {1, "200 %"},  {4, "50 %"},         {16, "13 %"},
        {32, "6 %"},    {64, "3 %"},   {128, "2 %"},        {256, "1 %"},
        {512, "0 %"},   {Pow2(-9), "102400 %"}, {Pow2(-53), "1,8014398509482E18 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoomCaption(c.halfWidth, ','), c.caption) << static_cast<double>(c.halfWidth);
    EXPECT_EQ(ZoomCaption(Pow2(-53), '.'), "1.8014398509482E18 %");

    // Volatile makes the division by zero happen at run time, where it has to surface as an
    // exception.
    volatile long double zero = 0;
    try {
        ZoomCaption(zero, ',');
        FAIL() << "no error";
    } catch (const EZeroDivide& error) {
        EXPECT_STREQ(error.what(), "Gleitkommadivision durch Null");
    }
}

TEST(ParameterText, SignAndFourDecimals)
{
    struct Case {
        long double value;
        const char* text;
    };
    // Zero of either sign gets a plus. -0.00003 gets no sign at all: it is not positive, and its
    // digits round to zero. Rounding may also carry, as -4.99996 becomes -5,0000.
    const Case cases[] = {
        {0, "+0,0000"},   {-0.0L, "+0,0000"}, {5, "+5,0000"},      {-1.25L, "-1,2500"},
        {-0.00003L, "0,0000"}, {2.00005L, "+2,0001"}, {-4.99996L, "-5,0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParameterText(c.value, ','), c.text) << static_cast<double>(c.value);
    EXPECT_EQ(ParameterText(-2.5L, '.'), "-2.5000");
}

// ---- Renders ---------------------------------------------------------------------

TEST(Render, JuliaPaneClampsTheParameterXXLDoesNot)
{
    ExplorerState state = StartedState();
    const TExtComplex picked{-8.5L, -8};
    Picture pane = MakeWhitePicture(30, 30);
    Picture clamped = pane;
    Picture xxl = pane;
    Picture unclamped = pane;
    RenderJulia(state, picked, pane);
    // The expected pane is rendered directly from the limited parameter: -8.5 - 8i becomes -5 -
    // 5i.
    RenderJuliaView({-5, -5}, state.JuliaView, state.JuliaStrip, clamped);
    // Centre 0, 0 and half width 2 are the values of the Julia start view, so this must match the
    // direct render with the unlimited parameter pixel for pixel.
    RenderJuliaXXL(picked, 0, 0, 2, xxl, state.JuliaStrip);
    RenderJuliaView(picked, state.JuliaView, state.JuliaStrip, unclamped);
    EXPECT_EQ(pane.pixels, clamped.pixels);
    EXPECT_EQ(xxl.pixels, unclamped.pixels);
    // Without this, the two equalities would prove nothing if both parameters happened to give the
    // same picture.
    EXPECT_NE(xxl.pixels, pane.pixels);
}

} // namespace

#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/explorer/explorer_test_support.h"

#include "core/picture_files.h"
#include "explorer/explorer_core.h"
#include "platform/errors.h"

namespace {

using namespace explorer_test;

// A strip whose every column has its own colour; `salt` tells two strips apart.
Picture DistinctStrip(int width = 256, TColor salt = 0)
{
    Picture strip = MakeWhitePicture(width, 2);
    for (int x = 0; x < width; ++x) {
        strip.pixels[static_cast<std::size_t>(x)] = (static_cast<TColor>(x) | (static_cast<TColor>(255 - x) << 8)) ^ salt;
        strip.pixels[static_cast<std::size_t>(width + x)] = 0x00123456; // row 1 is never read
    }
    return strip;
}

ExplorerState StartedState()
{
    ExplorerState state;
    state.MandelStrip = DistinctStrip(256, 0);
    state.JuliaStrip = DistinctStrip(256, 0x00AA0000);
    SetStartState(state);
    return state;
}

bool SameView(const TPaneView& a, const TPaneView& b)
{
    return a.CenterRe == b.CenterRe && a.CenterIm == b.CenterIm && a.HalfWidth == b.HalfWidth;
}

// The render loop written out one pixel at a time with the reference counts:
// what every render must produce, including where it stops on a fault.
struct LoopResult {
    Picture picture;
    bool failed = false;
};
LoopResult MandelByPixel(const TPaneView& view, const Picture& strip, Picture picture)
{
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            try {
                const int n = MandelCount(PixelToPoint(view, x, y, picture.width, picture.height));
                SetPixel(picture, x, y, StripLookup(strip, std::min(n, 255), 0));
            } catch (const EOverflow&) {
                return {picture, true};
            }
        }
    return {picture, false};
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
    FillJuliaStart(state, julia);
    RenderMandel(state, mandel);

    // (0, 0) is -2.5 - 2i, count 1; (190, 190) is exactly the centre, count 255.
    EXPECT_EQ(mandel.At(0, 0), state.MandelStrip.At(1, 0));
    EXPECT_EQ(mandel.At(190, 190), state.MandelStrip.At(255, 0));
    for (TColor pixel : julia.pixels)
        ASSERT_EQ(pixel, state.JuliaStrip.At(0, 0));
}

TEST(PixelToPoint, EdgesAndCentre)
{
    const TPaneView start = kMandelStartView;
    const TExtComplex corner = PixelToPoint(start, 0, 0, kPaneSize, kPaneSize);
    EXPECT_EQ(corner.re, -2.5L);
    EXPECT_EQ(corner.im, -2.0L);
    const TExtComplex centre = PixelToPoint(start, 800, 800, kXXLSize, kXXLSize);
    EXPECT_EQ(centre.re, -0.5L);
    EXPECT_EQ(centre.im, 0.0L);
    // Rows grow downwards in the imaginary part; the far edges are not reached.
    const TExtComplex last = PixelToPoint(start, 379, 379, kPaneSize, kPaneSize);
    EXPECT_LT(last.re, 1.5L);
    EXPECT_GT(last.im, 1.9L);
    EXPECT_LT(last.im, 2.0L);
}

TEST(StartUp, XXLOfTheStartViews)
{
    const ExplorerState state = StartedState();
    Picture xxl = MakeWhitePicture(kXXLSize, kXXLSize);
    RenderMandelXXL(state.MandelView.CenterRe, state.MandelView.CenterIm, state.MandelView.HalfWidth, xxl,
                    state.MandelStrip);
    EXPECT_EQ(xxl.At(0, 0), state.MandelStrip.At(1, 0));
    EXPECT_EQ(xxl.At(800, 800), state.MandelStrip.At(255, 0));

    // The Julia set of the stored parameter 0 + 0i: the unit disc stays.
    RenderJuliaXXL(state.JuliaParameter, 0, 0, 2, xxl, state.JuliaStrip);
    EXPECT_EQ(xxl.At(800, 800), state.JuliaStrip.At(255, 0));
    EXPECT_EQ(xxl.At(0, 0), state.JuliaStrip.At(0, 0)); // |(-2-2i)^2| = 8
}

// ---- Palette files -------------------------------------------------------------

class PaletteFolder : public ::testing::Test {
protected:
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


TEST_F(PaletteFolder, MissingSecondPaletteKeepsTheFirst)
{
    Write("00.bmp", DistinctStrip());
    ExplorerState state;
    EXPECT_THROW(StartExplorer(state, Folder()), EFOpenError);
    EXPECT_EQ(state.MandelStrip.width, 256);
    EXPECT_TRUE(state.JuliaStrip.Empty());
    EXPECT_TRUE(SameView(state.MandelView, kMandelStartView));

    PickJuliaParameter(state, 0, 0, kPaneSize, kPaneSize);
    Picture julia = MakeWhitePicture(20, 20);
    RenderJulia(state, state.JuliaParameter, julia);
    EXPECT_EQ(julia.At(10, 10), clBlack);
}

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
    ZoomView(view, 190, 190, kPaneSize, kPaneSize, TMouseButton::mbLeft);
    ZoomView(view, 190, 190, kPaneSize, kPaneSize, TMouseButton::mbLeft);
    EXPECT_EQ(ZoomCaption(view.HalfWidth, ','), "400 %");
}

TEST(ZoomView, ScalingBeyondTheRangeOverflowsAfterTheCentreMoved)
{
    volatile long double huge = std::ldexp(1.0L, 16383);
    TPaneView view{0, 0, huge};
    EXPECT_THROW(ZoomView(view, 0, 190, kPaneSize, kPaneSize, TMouseButton::mbRight), EOverflow);
    EXPECT_EQ(view.CenterRe, -huge); // stored before the scaling failed
    EXPECT_EQ(view.HalfWidth, huge);
}

TEST(PickJuliaParameter, TakesTheClickedPointAndResetsTheJuliaView)
{
    ExplorerState state = StartedState();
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
    EXPECT_EQ(state.JuliaParameter.re, -8.5L);
    EXPECT_EQ(state.JuliaParameter.im, -8.0L);
    const ParameterTexts clamped = JuliaParameterTexts(state.JuliaParameter, ',');
    EXPECT_EQ(clamped.re, "-5,0000");
    EXPECT_EQ(clamped.im, "-5,0000");
}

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
    EXPECT_EQ(JuliaParameterTexts({-0.0L, 9.9999L}, ',').re, "+0,0000");
    EXPECT_EQ(JuliaParameterTexts({-0.0L, 9.9999L}, ',').im, "+5,0000");
}

TEST(ZoomCaption, WholePercentages)
{
    struct Case {
        long double halfWidth;
        const char* caption;
    };
    const Case cases[] = {
        {2, "100 %"},   {1, "200 %"},  {4, "50 %"},         {16, "13 %"},
        {32, "6 %"},    {64, "3 %"},   {128, "2 %"},        {256, "1 %"},
        {512, "0 %"},   {Pow2(-9), "102400 %"}, {Pow2(-53), "1,8014398509482E18 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoomCaption(c.halfWidth, ','), c.caption) << static_cast<double>(c.halfWidth);
    EXPECT_EQ(ZoomCaption(Pow2(-53), '.'), "1.8014398509482E18 %");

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
    const Case cases[] = {
        {0, "+0,0000"},   {-0.0L, "+0,0000"}, {5, "+5,0000"},      {-1.25L, "-1,2500"},
        {-0.00003L, "0,0000"}, {2.00005L, "+2,0001"}, {-4.99996L, "-5,0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParameterText(c.value, ','), c.text) << static_cast<double>(c.value);
    EXPECT_EQ(ParameterText(-2.5L, '.'), "-2.5000");
}

// ---- Renders ---------------------------------------------------------------------

TEST(Render, CountsBeyondANarrowStripPaintBlack)
{
    const Picture narrow = DistinctStrip(100);
    EXPECT_EQ(CountColour(narrow, 99), narrow.At(99, 0));
    EXPECT_EQ(CountColour(narrow, 100), clBlack);
    EXPECT_EQ(CountColour(Picture{}, 0), clBlack);
    Picture strip = DistinctStrip();
    strip.pixels[7] = clNone; // a no-colour value in a strip paints black too
    EXPECT_EQ(CountColour(strip, 7), clBlack);
}

TEST(Render, SamePictureForAnyNumberOfThreads)
{
    const ExplorerState state = StartedState();
    const TPaneView view{-0.7435L, 0.1314L, Pow2(-6)};
    const Picture blank = MakeWhitePicture(61, 47);
    const LoopResult expected = MandelByPixel(view, state.MandelStrip, blank);
    ASSERT_FALSE(expected.failed);
    for (int threads : {1, 2, 3}) {
        Picture picture = blank;
        RenderMandelView(view, state.MandelStrip, picture, threads);
        EXPECT_EQ(picture.pixels, expected.picture.pixels) << threads << " threads";
    }

    Picture one = MakeWhitePicture(53, 41);
    Picture three = one;
    RenderJuliaView({-0.8L, 0.156L}, kJuliaStartView, state.JuliaStrip, one, 1);
    RenderJuliaView({-0.8L, 0.156L}, kJuliaStartView, state.JuliaStrip, three, 3);
    EXPECT_EQ(one.pixels, three.pixels);
}

// Points of the lower right part have a modulus beyond the double range: the
// render stops at the first of them in row order, keeps the pixels before it
// and leaves the rest as they were.
TEST(Render, StopsAtTheFirstFailingPixel)
{
    const ExplorerState state = StartedState();
    const long double h = Pow2(1023);
    const TPaneView view{h, h, h}; // pixel (0, 0) is 0 + 0i
    Picture before = MakeWhitePicture(40, 40);
    for (std::size_t i = 0; i < before.pixels.size(); ++i)
        before.pixels[i] = static_cast<TColor>(0x00010000 + i);

    const LoopResult expected = MandelByPixel(view, state.MandelStrip, before);
    ASSERT_TRUE(expected.failed);
    // |(39 + 9i)·2^1024/40| is the first modulus beyond the double range.
    EXPECT_NE(expected.picture.At(38, 9), before.At(38, 9));
    EXPECT_EQ(expected.picture.At(39, 9), before.At(39, 9));

    for (int threads : {1, 2, 3}) {
        Picture picture = before;
        EXPECT_THROW(RenderMandelView(view, state.MandelStrip, picture, threads), EOverflow);
        EXPECT_EQ(picture.pixels, expected.picture.pixels) << threads << " threads";
    }
}

TEST(Render, JuliaPaneClampsTheParameterXXLDoesNot)
{
    ExplorerState state = StartedState();
    const TExtComplex picked{-8.5L, -8};
    Picture pane = MakeWhitePicture(30, 30);
    Picture clamped = pane;
    Picture xxl = pane;
    Picture unclamped = pane;
    RenderJulia(state, picked, pane);
    RenderJuliaView({-5, -5}, state.JuliaView, state.JuliaStrip, clamped);
    RenderJuliaXXL(picked, 0, 0, 2, xxl, state.JuliaStrip);
    RenderJuliaView(picked, state.JuliaView, state.JuliaStrip, unclamped);
    EXPECT_EQ(pane.pixels, clamped.pixels);
    EXPECT_EQ(xxl.pixels, unclamped.pixels);
    EXPECT_NE(xxl.pixels, pane.pixels);
}

// A render counts as unable to fail only within ±2^64; at the very edge of
// that, with every point and the parameter as far out as allowed, the checked
// reference indeed does not fail, in any corner of the picture.
TEST(Render, OnlyRendersOfModerateViewsCountAsUnableToFail)
{
    const long double b = Pow2(64);
    const long double nan = std::nanl("");
    EXPECT_FALSE(EscapeRenderMayFail(kMandelStartView, {}));
    EXPECT_FALSE(EscapeRenderMayFail(kJuliaStartView, {5, -5}));
    EXPECT_FALSE(EscapeRenderMayFail({-b, b, b}, {-b, b}));
    EXPECT_FALSE(EscapeRenderMayFail({0, 0, Pow2(-16000)}, {}));
    for (const auto& [view, c] : {std::pair{TPaneView{0, 0, 2 * b}, TExtComplex{}},
                                  {TPaneView{-2 * b, 0, 2}, TExtComplex{}},
                                  {TPaneView{0, 2 * b, 2}, TExtComplex{}},
                                  {kJuliaStartView, TExtComplex{2 * b, 0}},
                                  {kJuliaStartView, TExtComplex{0, -2 * b}},
                                  {TPaneView{0, 0, Pow2(16380)}, TExtComplex{}},
                                  {TPaneView{nan, 0, 2}, TExtComplex{}},
                                  {kJuliaStartView, TExtComplex{0, nan}}})
        EXPECT_TRUE(EscapeRenderMayFail(view, c)) << view.CenterRe << " " << view.CenterIm << " " << view.HalfWidth;

    const ExplorerState state = StartedState();
    for (const TPaneView view : {TPaneView{b, b, b}, TPaneView{-b, -b, b}}) {
        Picture picture = MakeWhitePicture(7, 5);
        EXPECT_NO_THROW(RenderMandelViewReference(view, state.MandelStrip, picture));
        EXPECT_NO_THROW(RenderJuliaViewReference({b, -b}, view, state.JuliaStrip, picture));
    }
}

TEST(Render, HugeJuliaViewOverflows)
{
    const ExplorerState state = StartedState();
    volatile long double h = 1e3000L;
    Picture picture = MakeWhitePicture(8, 8);
    const Picture before = picture;
    EXPECT_THROW(RenderJuliaView({0, 0}, TPaneView{0, 0, h}, state.JuliaStrip, picture), EOverflow);
    EXPECT_EQ(picture.pixels, before.pixels); // pixel (0, 0) already fails
}

} // namespace

// The explorer's handler logic on a screen that records what it is shown:
// the order of texts, renders and captions, and what stays changed when a
// handler fails.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/picture_files.h"
#include "core/view/same_bits.h"
#include "escape/count_colour.h"
#include "explorer/explorer_controller.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "platform/numtext.h"
#include "tests/support/test_support.h"

namespace {

using Pane = ExplorerScreen::Pane;

Picture ColumnStrip(TColor salt)
{
    return test_support::StripWithColourPerColumn(256, 1, salt);
}

const char* Name(Pane pane)
{
    return pane == Pane::Mandel ? "M" : "J";
}

// Both screens at once; every call is logged in order.
class RecordingScreen : public ExplorerScreen, public XxlScreen {
public:
    Picture& Canvas(Pane pane) override
    {
        PictureRaster& raster = pane == Pane::Mandel ? mandel : julia;
        if (!raster.HasPicture())
            log.push_back(std::string("create ") + Name(pane));
        return raster.Use(kPaneSize, kPaneSize);
    }
    void PictureDone(Pane pane) override { log.push_back(std::string("show ") + Name(pane)); }
    void SetCaption(Pane pane, const std::string& text) override
    {
        log.push_back(std::string("caption ") + Name(pane) + " " + text);
    }
    void SetParameterTexts(const std::string& re, const std::string& im) override
    {
        log.push_back("texts " + re + " " + im);
    }
    void ShowStrips(const Picture& m, const Picture& j) override
    {
        log.push_back("strips " + std::to_string(m.width) + " " + std::to_string(j.width));
    }
    bool Shows(Pane) const override { return showsPanes; }
    void ShowInFront() override { log.push_back("front"); }
    Picture& Canvas() override { return xxl.Use(64, 64); }
    void PictureDone() override { log.push_back("show XXL"); }
    void Busy(bool busy) override { log.push_back(busy ? "busy" : "idle"); }
    void SetRecord(const ExplorerRecord& record) override { xxlRecord = record; }
    ViewsOnScreen<ExplorerRecord>* PaneViews(Pane pane) override
    {
        return !tellsViews ? nullptr : pane == Pane::Mandel ? &mandelViews : &juliaViews;
    }
    ViewsOnScreen<ExplorerRecord>* PictureViews() override { return tellsViews ? &xxlViews : nullptr; }

    bool showsPanes = true;
    bool tellsViews = false;
    ViewsOnScreen<ExplorerRecord> mandelViews;
    ViewsOnScreen<ExplorerRecord> juliaViews;
    ViewsOnScreen<ExplorerRecord> xxlViews;
    ExplorerRecord xxlRecord;
    std::vector<std::string> log;
    PictureRaster mandel;
    PictureRaster julia;
    PictureRaster xxl;
};

class ExplorerHandlers : public test_support::TempFolderTest {
protected:
    ExplorerHandlers() : TempFolderTest("explorer-handlers") {}
    void SetUp() override
    {
        TempFolderTest::SetUp();
        SetFloatEnvironment();
        SetDecimalSeparator(',');
        SaveBmpFile(ColumnStrip(0), (folder_ / "00.bmp").string());
        SaveBmpFile(ColumnStrip(0x00550000), (folder_ / "01.bmp").string());
    }
    void StartAndClearLog()
    {
        controller.Start(folder_.string());
        screen.log.clear();
    }
    void Remove(const char* name) { std::filesystem::remove(folder_ / name); }

    ExplorerState state;
    RecordingScreen screen;
    ExplorerController controller{state, screen, 2};
};

using Log = std::vector<std::string>;

TEST_F(ExplorerHandlers, StartLoadsFillsRendersAndSetsBothCaptions)
{
    controller.Start(folder_.string());
    EXPECT_EQ(screen.log, (Log{"busy", "create J", "create M", "caption M 100 %", "caption J 100 %", "strips 256 256",
                               "show J", "show M", "idle"}));
    Picture mandel = MakeWhitePicture(kPaneSize, kPaneSize);
    RenderMandelViewReference(kMandelStartView, ColumnStrip(0), mandel);
    EXPECT_EQ(screen.mandel.Current().pixels, mandel.pixels);
    for (TColor pixel : screen.julia.Current().pixels)
        ASSERT_EQ(pixel, ColumnStrip(0x00550000).At(0, 0));
}

// A missing palette is reported after the start state is set; the panes get
// no picture and the captions stay as designed, but later handlers work.
TEST_F(ExplorerHandlers, StartWithAMissingPaletteStillSetsTheStartState)
{
    Remove("00.bmp");
    EXPECT_THROW(controller.Start(folder_.string()), EFOpenError);
    EXPECT_EQ(screen.log, (Log{"busy", "strips 0 0", "show J", "show M", "idle"}));
    EXPECT_EQ(state.MandelView.HalfWidth, 2.0L);

    screen.log.clear();
    controller.LeftPanePress(LeftPaneMode::Zoom, mbLeft, 190, 190, kPaneSize, kPaneSize);
    EXPECT_EQ(screen.log.back(), "caption M 200 %");
    for (TColor pixel : screen.mandel.Current().pixels)
        ASSERT_EQ(pixel, clBlack);
}

// The order of each handler's steps, as the windows show them.
TEST_F(ExplorerHandlers, EachHandlerShowsItsStepsInOrder)
{
    StartAndClearLog();
    controller.LeftPanePress(LeftPaneMode::Zoom, mbLeft, 190, 190, kPaneSize, kPaneSize);
    EXPECT_EQ(screen.log, (Log{"busy", "show M", "idle", "caption M 200 %"}));

    screen.log.clear();
    controller.RightPanePress(mbRight, 190, 190, kPaneSize, kPaneSize);
    EXPECT_EQ(screen.log, (Log{"caption J 50 %", "texts +0,0000 +0,0000", "busy", "show J", "idle"}));

    screen.log.clear();
    controller.LeftPanePress(LeftPaneMode::PickParameter, mbMiddle, 0, 380 / 2, kPaneSize, kPaneSize);
    EXPECT_EQ(screen.log, (Log{"texts -1,5000 +0,0000", "busy", "show J", "idle", "caption J 100 %"}));

    screen.log.clear();
    controller.Go("-0,7526", "0,2105");
    EXPECT_EQ(screen.log, (Log{"texts -0,7526 +0,2105", "busy", "show J", "idle", "caption J 100 %"}));

    screen.log.clear();
    controller.JuliaXXL(screen);
    EXPECT_EQ(screen.log, (Log{"front", "busy", "show XXL", "idle"}));

    // A button without a name does nothing on either pane.
    screen.log.clear();
    controller.LeftPanePress(LeftPaneMode::Zoom, std::nullopt, 1, 1, kPaneSize, kPaneSize);
    controller.RightPanePress(std::nullopt, 1, 1, kPaneSize, kPaneSize);
    EXPECT_TRUE(screen.log.empty());
}

TEST_F(ExplorerHandlers, PicturesAreThoseOfTheNewViews)
{
    StartAndClearLog();
    controller.LeftPanePress(LeftPaneMode::Zoom, mbLeft, 95, 190, kPaneSize, kPaneSize);
    const TPaneView zoomed{-1.5L, 0.0L, 1.0L}; // ((2·95)/380 − 1)·2 − 0,5
    Picture expected = MakeWhitePicture(kPaneSize, kPaneSize);
    RenderMandelViewReference(zoomed, state.MandelStrip, expected);
    EXPECT_EQ(screen.mandel.Current().pixels, expected.pixels);

    // The pick takes the point of the zoomed view; the right pane shows the
    // clamped parameter, the XXL picture the parameter as stored.
    controller.LeftPanePress(LeftPaneMode::PickParameter, mbLeft, 0, 0, kPaneSize, kPaneSize);
    EXPECT_EQ(state.JuliaParameter.re, -2.5L);
    EXPECT_EQ(state.JuliaParameter.im, -1.0L);
    controller.Go("9,5", "-0,75");
    RenderJuliaViewReference({5.0L, -0.75L}, kJuliaStartView, state.JuliaStrip, expected);
    EXPECT_EQ(screen.julia.Current().pixels, expected.pixels);
    EXPECT_EQ(screen.log.back(), "caption J 100 %");
    controller.JuliaXXL(screen);
    Picture xxl = MakeWhitePicture(64, 64);
    RenderJuliaViewReference({9.5L, -0.75L}, kJuliaStartView, state.JuliaStrip, xxl);
    EXPECT_EQ(screen.xxl.Current().pixels, xxl.pixels);
}

// "Go": the real part is stored before the imaginary part is read.
TEST_F(ExplorerHandlers, GoKeepsTheRealPartWhenOnlyTheImaginaryPartFails)
{
    StartAndClearLog();
    controller.RightPanePress(mbLeft, 0, 0, kPaneSize, kPaneSize);
    screen.log.clear();
    EXPECT_THROW(controller.Go("0,2500", "- ,7500"), EConvertError);
    EXPECT_EQ(state.JuliaParameter.re, 0.25L);
    EXPECT_EQ(state.JuliaParameter.im, 0.0L);
    EXPECT_EQ(state.JuliaView.HalfWidth, 1.0L); // not reset
    EXPECT_TRUE(screen.log.empty());
}

// A failing render shows the pixels before the failure; the caption set
// after a render stays as it was, the one set before it is new.
TEST_F(ExplorerHandlers, FailingRendersShowTheirPartAndStopTheHandler)
{
    StartAndClearLog();
    state.MandelView = {0, 0, 0x1p16380L};
    EXPECT_THROW(controller.LeftPanePress(LeftPaneMode::Zoom, mbMiddle, 0, 0, kPaneSize, kPaneSize), EOverflow);
    EXPECT_EQ(screen.log, (Log{"busy", "show M", "idle"}));

    screen.log.clear();
    state.JuliaView = {0, 0, 0x1p16380L};
    EXPECT_THROW(controller.RightPanePress(mbMiddle, 0, 0, kPaneSize, kPaneSize), EOverflow);
    ASSERT_EQ(screen.log.size(), 5u);
    EXPECT_EQ(screen.log[0].rfind("caption J ", 0), 0u);
    EXPECT_EQ(screen.log[3], "show J");
}

// A screen that shows neither pane (plane_render writing an XXL picture):
// the drawings that cannot fail are left out, with the texts and captions
// still set; those that could fail still run, for their errors.
TEST_F(ExplorerHandlers, PanesNobodyLooksAtAreDrawnOnlyWhereTheyCouldFail)
{
    screen.showsPanes = false;
    controller.Start(folder_.string());
    EXPECT_EQ(screen.log, (Log{"busy", "caption M 100 %", "caption J 100 %", "strips 256 256", "show J", "show M",
                               "idle"}));

    screen.log.clear();
    controller.LeftPanePress(LeftPaneMode::Zoom, mbLeft, 190, 190, kPaneSize, kPaneSize);
    controller.Go("-0,7526", "0,2105");
    controller.LeftPanePress(LeftPaneMode::PickParameter, mbLeft, 0, 0, kPaneSize, kPaneSize);
    controller.RightPanePress(mbRight, 190, 190, kPaneSize, kPaneSize);
    EXPECT_EQ(screen.log, (Log{"caption M 200 %", "texts -0,7526 +0,2105", "caption J 100 %", "texts -1,5000 -1,0000",
                               "caption J 100 %", "caption J 50 %", "texts -1,5000 -1,0000"}));
    EXPECT_FALSE(screen.mandel.HasPicture());
    EXPECT_FALSE(screen.julia.HasPicture());

    screen.log.clear();
    state.MandelView = {0, 0, 0x1p16380L};
    EXPECT_THROW(controller.LeftPanePress(LeftPaneMode::Zoom, mbMiddle, 0, 0, kPaneSize, kPaneSize), EOverflow);
    EXPECT_EQ(screen.log, (Log{"busy", "create M", "show M", "idle"}));
    state.JuliaView = {0, 0, 0x1p16380L};
    EXPECT_THROW(controller.RightPanePress(mbMiddle, 0, 0, kPaneSize, kPaneSize), EOverflow);
    EXPECT_TRUE(screen.julia.HasPicture());

    // The XXL picture is what is looked at: always drawn.
    state.MandelView = kMandelStartView;
    screen.log.clear();
    controller.MandelXXL(screen);
    EXPECT_EQ(screen.log, (Log{"front", "busy", "show XXL", "idle"}));
}

// ---- Views as values ----------------------------------------------------------

Picture MandelOf(const TPaneView& view, const Picture& strip)
{
    Picture picture = MakeWhitePicture(kPaneSize, kPaneSize);
    RenderMandelViewReference(view, strip, picture);
    return picture;
}

Picture JuliaOf(const ExplorerViews& views, const Picture& strip)
{
    Picture picture = MakeWhitePicture(kPaneSize, kPaneSize);
    RenderJuliaViewReference(ClampParameter(views.parameter), views.julia, strip, picture);
    return picture;
}

// Back and Forward move through what the handlers showed, exactly: both
// panes, the right one in its start colour before the first pick; a handler
// that changes nothing is no step, and a change after Back drops what lay
// ahead.
TEST_F(ExplorerHandlers, BackAndForwardShowTheEarlierViewsExactly)
{
    StartAndClearLog();
    const ExplorerViews start = controller.Views();
    controller.LeftPanePress(LeftPaneMode::Zoom, mbLeft, 97, 230, kPaneSize, kPaneSize);
    controller.LeftPanePress(LeftPaneMode::Zoom, mbMiddle, 5, 5, kPaneSize, kPaneSize); // no change, no step
    const ExplorerViews zoomed = controller.Views();
    controller.LeftPanePress(LeftPaneMode::PickParameter, mbLeft, 101, 203, kPaneSize, kPaneSize);
    controller.Go("-0,7526", "0,2105");
    const ExplorerViews last = controller.Views();

    controller.Back();
    EXPECT_EQ(screen.julia.Current().pixels, JuliaOf(controller.Views(), state.JuliaStrip).pixels);
    controller.Back();
    EXPECT_TRUE(SameViews(controller.Views(), zoomed));
    EXPECT_EQ(screen.mandel.Current().pixels, MandelOf(zoomed.mandel, state.MandelStrip).pixels);
    // Before the first pick the right pane showed its start colour.
    for (TColor pixel : screen.julia.Current().pixels)
        ASSERT_EQ(pixel, state.JuliaStrip.At(0, 0));
    controller.Back();
    EXPECT_TRUE(SameViews(controller.Views(), start));
    EXPECT_FALSE(controller.CanGoBack());
    screen.log.clear();
    controller.Back(); // nothing further back
    EXPECT_TRUE(screen.log.empty());

    controller.Forward();
    controller.Forward();
    controller.Forward();
    EXPECT_TRUE(SameViews(controller.Views(), last));
    EXPECT_FALSE(controller.CanGoForward());
    EXPECT_EQ(screen.log.back(), "caption J 100 %");

    controller.Back();
    EXPECT_TRUE(controller.CanGoForward());
    controller.RightPanePress(mbLeft, 10, 10, kPaneSize, kPaneSize);
    EXPECT_FALSE(controller.CanGoForward());
}

// A record of the explorer shows its views; its picture and size are
// plane_render's. A record of another program changes nothing.
TEST_F(ExplorerHandlers, ApplyingARecordShowsItsViewsAndRefusesOtherPrograms)
{
    StartAndClearLog();
    ExplorerViews views;
    views.mandel = {-0x9.e50d79435e50d79p-3L, 0x1p-20L, 0x1p-30L};
    views.julia = {0.25L, -0.5L, 1.0L};
    views.parameter = {-0.75L, 7.0L}; // stored as given, shown clamped
    controller.ApplyRecord(RecordOf(views, ExplorerPicture::JuliaXXL, 1600));
    EXPECT_TRUE(SameViews(controller.Views(), views));
    EXPECT_EQ(screen.log, (Log{"busy", "idle", "show M", "caption M 214748364800 %", "texts -0,7500 +5,0000",
                               "show J", "caption J 200 %"}));
    EXPECT_EQ(screen.julia.Current().pixels, JuliaOf(views, state.JuliaStrip).pixels);
    EXPECT_TRUE(SameRecord(controller.Record(ExplorerPicture::Mandel, 380),
                           RecordOf(views, ExplorerPicture::Mandel, 380)));

    screen.log.clear();
    EXPECT_THROW(controller.ApplyRecord(PlotterRecord{}), EViewRecordError);
    EXPECT_TRUE(SameViews(controller.Views(), views));
    EXPECT_TRUE(screen.log.empty());
}

// plane_render's given views render both panes even when the first render
// fails; the first error is the handler's. Like every failed handler it
// enters nothing: Back shows the last views drawn without error.
TEST_F(ExplorerHandlers, ShowingViewsRendersTheSecondPaneWhenTheFirstFails)
{
    StartAndClearLog();
    ExplorerViews views;
    views.mandel = {0, 0, 0x1p16380L};
    views.parameter = {0.25L, 0.0L};
    EXPECT_THROW(controller.ShowViews(views), EOverflow);
    EXPECT_EQ(screen.julia.Current().pixels, JuliaOf(views, state.JuliaStrip).pixels);
    EXPECT_EQ(screen.log.back(), "caption J 100 %");
    controller.Back();
    EXPECT_TRUE(SameViews(controller.Views(), ExplorerViews{}));
    for (TColor pixel : screen.julia.Current().pixels)
        ASSERT_EQ(pixel, state.JuliaStrip.At(0, 0));
    EXPECT_FALSE(controller.CanGoBack());
    EXPECT_FALSE(controller.CanGoForward());
}

// Opening views that fail in a render or a caption changes nothing in either
// window: views, pictures, captions, texts, the record and the history stay.
TEST_F(ExplorerHandlers, AFailedApplyLeavesBothWindowsAsTheyWere)
{
    StartAndClearLog();
    controller.LeftPanePress(LeftPaneMode::Zoom, mbLeft, 97, 230, kPaneSize, kPaneSize);
    controller.JuliaXXL(screen);
    const ExplorerViews before = controller.Views();
    const Picture mandel = screen.mandel.Current();
    const Picture julia = screen.julia.Current();
    const Picture xxl = screen.xxl.Current();
    const ExplorerRecord xxlRecord = screen.xxlRecord;

    const TPaneView failing[] = {
        {0, 0, 1e4000L},         // the Mandelbrot render overflows
        {0, 0, 0},               // the caption divides by zero
        {0, 0, 0x1p-16400L},     // the caption overflows
    };
    for (const TPaneView& mandelView : failing) {
        ExplorerViews views;
        views.mandel = mandelView;
        views.parameter = {0.25L, 0};
        for (XxlScreen* xxlScreen : {static_cast<XxlScreen*>(nullptr), static_cast<XxlScreen*>(&screen)}) {
            screen.log.clear();
            EXPECT_ANY_THROW(controller.ApplyRecord(RecordOf(views, ExplorerPicture::Julia, 380), xxlScreen));
            EXPECT_EQ(screen.log, (Log{"busy", "idle"}));
            EXPECT_TRUE(SameViews(controller.Views(), before));
            EXPECT_EQ(screen.mandel.Current().pixels, mandel.pixels);
            EXPECT_EQ(screen.julia.Current().pixels, julia.pixels);
            EXPECT_EQ(screen.xxl.Current().pixels, xxl.pixels);
            EXPECT_TRUE(SameRecord(screen.xxlRecord, xxlRecord));
        }
    }
    // The XXL render alone can fail too: it takes the parameter unclamped.
    ExplorerViews views;
    views.parameter = {1e2500L, 0};
    screen.log.clear();
    EXPECT_THROW(controller.ApplyRecord(RecordOf(views, ExplorerPicture::JuliaXXL, 1600), &screen), EOverflow);
    EXPECT_TRUE(SameViews(controller.Views(), before));
    EXPECT_EQ(screen.julia.Current().pixels, julia.pixels);

    controller.Back();
    EXPECT_TRUE(SameViews(controller.Views(), ExplorerViews{}));
    EXPECT_FALSE(controller.CanGoBack());
}

// From the XXL window, Back and a record render its picture again: the pane
// of its last render for Back, the record's pane for a record.
TEST_F(ExplorerHandlers, TheXxlWindowsPictureFollowsTheViewsShown)
{
    StartAndClearLog();
    controller.RightPanePress(mbLeft, 50, 60, kPaneSize, kPaneSize);
    const ExplorerViews zoomed = controller.Views();
    controller.RightPanePress(mbLeft, 300, 200, kPaneSize, kPaneSize);
    controller.JuliaXXL(screen);

    controller.Back(&screen);
    EXPECT_TRUE(SameRecord(screen.xxlRecord, RecordOf(zoomed, ExplorerPicture::JuliaXXL, kXXLSize)));
    Picture large = MakeWhitePicture(64, 64); // the size of this screen's XXL picture
    RenderJuliaViewReference(zoomed.parameter, zoomed.julia, state.JuliaStrip, large);
    EXPECT_EQ(screen.xxl.Current().pixels, large.pixels);

    ExplorerViews views;
    views.mandel = {-1.25L, 0.125L, 0.5L};
    controller.ApplyRecord(RecordOf(views, ExplorerPicture::Mandel, 380), &screen);
    EXPECT_TRUE(SameRecord(screen.xxlRecord, RecordOf(views, ExplorerPicture::MandelXXL, kXXLSize)));
    RenderMandelViewReference(views.mandel, state.MandelStrip, large);
    EXPECT_EQ(screen.xxl.Current().pixels, large.pixels);
}

// The XXL buttons hand the window the record of the view they render.
TEST_F(ExplorerHandlers, XxlRendersCarryTheirRecord)
{
    StartAndClearLog();
    controller.RightPanePress(mbLeft, 0, 0, kPaneSize, kPaneSize);
    controller.JuliaXXL(screen);
    EXPECT_TRUE(SameRecord(screen.xxlRecord, controller.Record(ExplorerPicture::JuliaXXL, kXXLSize)));
}

// What the pictures' pixels stand for follows the pictures shown: the start
// colour stands for no view; a render that fails before its first pixel
// leaves the picture and its view as they were; one that fails later in the
// row stands for its own view exactly up to the pixel where it failed.
TEST_F(ExplorerHandlers, ThePicturesTellWhatTheirPixelsStandFor)
{
    screen.tellsViews = true;
    controller.Start(folder_.string());
    const auto mandelViewAt = [&](int x, int y) -> std::optional<TPaneView> {
        const ExplorerRecord* record = screen.mandelViews.At(x, y, kPaneSize);
        EXPECT_TRUE(!record || record->picture == ExplorerPicture::Mandel);
        return record ? std::optional(record->mandelView) : std::nullopt;
    };
    ASSERT_NE(screen.mandelViews.Whole(), nullptr);
    EXPECT_TRUE(SameBits(*mandelViewAt(379, 379), kMandelStartView));
    EXPECT_EQ(screen.juliaViews.At(190, 190, kPaneSize), nullptr);

    state.MandelView = {0, 0, 0x1p16380L}; // every point beyond the range
    EXPECT_THROW(controller.LeftPanePress(LeftPaneMode::Zoom, mbMiddle, 0, 0, kPaneSize, kPaneSize), EOverflow);
    ASSERT_NE(screen.mandelViews.Whole(), nullptr);
    EXPECT_TRUE(SameBits(screen.mandelViews.Whole()->mandelView, kMandelStartView));

    // Pixel (0, 0) is the point 0; along the row the points grow past the
    // double range the modulus is rounded to, from column 342 on.
    const Picture before = screen.mandel.Current();
    const TPaneView far{1e308L, 1e308L, 1e308L};
    state.MandelView = far;
    EXPECT_THROW(controller.LeftPanePress(LeftPaneMode::Zoom, mbMiddle, 0, 0, kPaneSize, kPaneSize), EOverflow);
    EXPECT_EQ(screen.mandelViews.Whole(), nullptr);
    const Picture& shown = screen.mandel.Current();
    for (int x = 0; x < 342; ++x) {
        ASSERT_TRUE(SameBits(*mandelViewAt(x, 0), far)) << x;
        ASSERT_EQ(shown.At(x, 0), CountColour(state.MandelStrip, MandelCount(PixelToPoint(far, x, 0, 380, 380))));
    }
    EXPECT_THROW(MandelCount(PixelToPoint(far, 342, 0, 380, 380)), EOverflow);
    for (const auto& [x, y] : {std::pair{342, 0}, {379, 0}, {0, 1}, {379, 379}}) {
        EXPECT_TRUE(SameBits(*mandelViewAt(x, y), kMandelStartView)) << x << " " << y;
        EXPECT_EQ(shown.At(x, y), before.At(x, y));
    }

    // The XXL picture: a Julia render that fails at its first pixel (the
    // parameter as stored, far beyond the range) leaves the Mandelbrot one.
    state.MandelView = kMandelStartView;
    controller.MandelXXL(screen);
    state.JuliaParameter = {1e3000L, 0};
    EXPECT_THROW(controller.JuliaXXL(screen), EOverflow);
    ASSERT_NE(screen.xxlViews.Whole(), nullptr);
    EXPECT_EQ(screen.xxlViews.Whole()->picture, ExplorerPicture::MandelXXL);
    EXPECT_EQ(screen.xxlViews.Whole()->size, 64);
}

// A screen that runs renders that cannot fail later gets each one with the
// views of its moment; what changes afterwards does not reach it.
class DeferringScreen : public RecordingScreen {
public:
    bool DrawLater(Pane pane, std::function<void(Picture&)> render) override
    {
        log.push_back(std::string("later ") + Name(pane));
        (pane == Pane::Mandel ? mandelLater : juliaLater) = std::move(render);
        return true;
    }
    std::function<void(Picture&)> mandelLater;
    std::function<void(Picture&)> juliaLater;
};

TEST_F(ExplorerHandlers, RendersOfferedForLaterKeepTheirViews)
{
    DeferringScreen deferring;
    ExplorerController later(state, deferring, 2);
    later.Start(folder_.string());
    later.LeftPanePress(LeftPaneMode::Zoom, mbLeft, 97, 230, kPaneSize, kPaneSize);
    const TPaneView zoomed = state.MandelView;
    later.Go("0,25", "0");
    later.LeftPanePress(LeftPaneMode::PickParameter, mbLeft, 0, 0, kPaneSize, kPaneSize);
    const ExplorerViews picked = later.Views();
    later.Go("-0,5", "0");
    EXPECT_FALSE(deferring.mandel.HasPicture());

    Picture mandel = MakeWhitePicture(kPaneSize, kPaneSize);
    deferring.mandelLater(mandel);
    EXPECT_EQ(mandel.pixels, MandelOf(zoomed, state.MandelStrip).pixels);
    Picture julia = MakeWhitePicture(kPaneSize, kPaneSize);
    later.LeftPanePress(LeftPaneMode::PickParameter, mbLeft, 0, 0, kPaneSize, kPaneSize);
    deferring.juliaLater(julia);
    EXPECT_EQ(julia.pixels, JuliaOf(picked, state.JuliaStrip).pixels);
}

} // namespace

// The plot window's handler logic on a screen that records what it is shown.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/picture_files.h"
#include "core/render/plot_rows.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "platform/numtext.h"
#include "core/view/same_bits.h"
#include "plotter/plot_orbit.h"
#include "plotter/plotter_controller.h"
#include "plotter/plotter_record.h"
#include "tests/support/test_support.h"

namespace {

class RecordingPlotScreen : public PlotScreen {
public:
    Picture& Canvas() override
    {
        if (!raster.HasPicture())
            log.push_back("create");
        return raster.Use(size, size);
    }
    const PictureRaster& Raster() const override { return raster; }
    int CanvasWidth() const override { return size; }
    int CanvasHeight() const override { return size; }
    std::string StepText() const override
    {
        log.push_back("step " + step);
        return step;
    }
    void PictureDone() override { log.push_back("show"); }
    void SetZoomLabel(const std::string& text) override { log.push_back("label " + text); }
    void Busy(bool busy) override { log.push_back(busy ? "busy" : "idle"); }
    void SetStepText(const std::string& text) override
    {
        log.push_back("set step " + text);
        step = text;
    }
    ViewsOnScreen<PlotShown>* PictureViews() override { return &views; }

    ViewsOnScreen<PlotShown> views;
    int size = 48;
    std::string step = "0,33";
    mutable std::vector<std::string> log;
    PictureRaster raster;
};

using Log = std::vector<std::string>;

class PlotHandlers : public test_support::TempFolderTest {
protected:
    PlotHandlers() : TempFolderTest("plot-handlers") {}
    void SetUp() override
    {
        TempFolderTest::SetUp();
        SetFloatEnvironment();
        SetDecimalSeparator(',');
    }
    Picture Expected(PlotVariant variant, const TPlotView& v, const std::string& step) const
    {
        Picture picture = MakeWhitePicture(screen.size, screen.size);
        DrawVariantReference(variant, picture, v, step, ',');
        return picture;
    }

    TPlotView view{1.0, 1.0, 0.5};
    RecordingPlotScreen screen;
};

TEST_F(PlotHandlers, ResetDrawsTheStartViewThenLabels)
{
    PlotterController plotter(PlotVariant::EulerA, view, screen, 2);
    plotter.Reset();
    EXPECT_EQ(screen.log, (Log{"busy", "step 0,33", "create", "show", "idle", "label 100,00 %"}));
    EXPECT_EQ(view.HalfWidth, kStartView.HalfWidth);
    EXPECT_EQ(screen.raster.Current().pixels, Expected(PlotVariant::EulerA, kStartView, "0,33").pixels);
}

// The release position is taken in the given picture size; the step text is
// read afresh at every draw.
TEST_F(PlotHandlers, ZoomDrawsTheNewViewWithTheCurrentStep)
{
    PlotterController plotter(PlotVariant::NewtonB, view, screen);
    plotter.Reset();
    screen.log.clear();
    plotter.ZoomAt(mbLeft, 360, 120, 480, 480);
    EXPECT_EQ(screen.log, (Log{"busy", "step 0,33", "show", "idle", "label 200,00 %"}));
    TPlotView zoomed = kStartView;
    ZoomAtPixel(zoomed, 360, 120, 480, 480, mbLeft, rmTopDown);
    EXPECT_EQ(view.CenterRe, zoomed.CenterRe);
    EXPECT_EQ(screen.raster.Current().pixels, Expected(PlotVariant::NewtonB, zoomed, "").pixels);

    PlotterController euler(PlotVariant::EulerB, view, screen);
    screen.step = "0,05";
    euler.Draw();
    EXPECT_EQ(screen.raster.Current().pixels, Expected(PlotVariant::EulerB, zoomed, "0,05").pixels);
}

// A draw that fails keeps the changed view, shows its part and leaves the
// label as it was; a step text that is no number fails before any pixel.
TEST_F(PlotHandlers, FailuresEndTheHandlerAfterWhatTheyChanged)
{
    PlotterController plotter(PlotVariant::EulerA, view, screen);
    screen.step = "abc";
    EXPECT_THROW(plotter.Reset(), EConvertError);
    EXPECT_EQ(screen.log, (Log{"busy", "step abc", "show", "idle"}));
    EXPECT_FALSE(screen.raster.HasPicture());
    EXPECT_EQ(view.HalfWidth, kStartView.HalfWidth); // the reset happened

    screen.log.clear();
    screen.step = "0,33";
    view = {0, 0, 1e307};
    EXPECT_THROW(plotter.ZoomAt(mbRight, 240, 240, 480, 480), EOverflow);
    EXPECT_EQ(view.HalfWidth, 2e307);
    EXPECT_EQ(screen.log.back(), "idle"); // no label
}

TEST_F(PlotHandlers, SaveAppendsTheExtensionAndNeedsAPicture)
{
    PlotterController plotter(PlotVariant::NewtonA, view, screen);
    const std::string name = (folder_ / "Bild").string();
    plotter.Save(name);
    EXPECT_FALSE(std::filesystem::exists(name + ".bmp"));
    plotter.Draw();
    plotter.Save(name);
    EXPECT_EQ(LoadBmpFile(name + ".bmp").pixels, screen.raster.Current().pixels);
}

bool SameView(const TPlotView& a, const TPlotView& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Back and Forward move through the views, exactly, each drawn and labelled
// all at once; a reset of the start view is no step; a change after Back
// drops what lay ahead.
TEST_F(PlotHandlers, BackAndForwardDrawTheEarlierViewsExactly)
{
    view = kStartView;
    PlotterController plotter(PlotVariant::EulerB, view, screen);
    plotter.Reset();
    EXPECT_FALSE(plotter.CanGoBack());
    plotter.ZoomAt(mbLeft, 7, 400, 480, 480);
    const TPlotView once = view;
    plotter.ZoomAt(mbLeft, 300, 33, 480, 480);
    const TPlotView twice = view;

    plotter.Back();
    EXPECT_TRUE(SameView(view, once));
    screen.log.clear();
    plotter.Back();
    EXPECT_TRUE(SameView(view, kStartView));
    EXPECT_EQ(screen.log, (Log{"busy", "idle", "set step 0,33", "show", "label 100,00 %"}));
    plotter.Forward();
    plotter.Forward();
    EXPECT_TRUE(SameView(view, twice));
    EXPECT_EQ(screen.raster.Current().pixels, Expected(PlotVariant::EulerB, twice, "0,33").pixels);

    plotter.Back();
    plotter.Reset();
    EXPECT_FALSE(plotter.CanGoForward());
}

// An entry is what was drawn, the Euler step included: Back after a new step
// shows the earlier view with the earlier step, and the step list shows it.
TEST_F(PlotHandlers, BackRestoresTheStepThePictureWasDrawnWith)
{
    view = kStartView;
    PlotterController plotter(PlotVariant::EulerA, view, screen);
    plotter.Reset();
    plotter.Draw(); // the same picture again: no step
    plotter.ZoomAt(mbLeft, 200, 260, 480, 480);
    const TPlotView zoomed = view;
    screen.step = "0,66";
    plotter.Draw();

    plotter.Back();
    EXPECT_EQ(screen.step, "0,33");
    EXPECT_TRUE(SameView(view, zoomed));
    EXPECT_EQ(screen.raster.Current().pixels, Expected(PlotVariant::EulerA, zoomed, "0,33").pixels);
    plotter.Back();
    EXPECT_TRUE(SameView(view, kStartView));
    EXPECT_FALSE(plotter.CanGoBack());
    plotter.Forward();
    plotter.Forward();
    EXPECT_EQ(screen.step, "0,66");
    EXPECT_EQ(screen.raster.Current().pixels, Expected(PlotVariant::EulerA, zoomed, "0,66").pixels);
}

// A handler that fails keeps its designed effect but enters nothing: Back
// then shows the last picture drawn without error, and no error box comes
// back from the history.
TEST_F(PlotHandlers, FailedHandlersLeaveNoEntryAndBackShowsTheLastGoodPicture)
{
    view = kStartView;
    PlotterController plotter(PlotVariant::EulerB, view, screen);
    plotter.Reset();
    plotter.ZoomAt(mbLeft, 100, 100, 480, 480);
    const TPlotView good = view;
    screen.step = "5e307";
    EXPECT_THROW(plotter.ZoomAt(mbRight, 240, 240, 480, 480), EOverflow);
    EXPECT_FALSE(SameView(view, good)); // the zoom stays, as designed

    plotter.Back();
    EXPECT_TRUE(SameView(view, good));
    EXPECT_EQ(screen.step, "0,33");
    EXPECT_EQ(screen.raster.Current().pixels, Expected(PlotVariant::EulerB, good, "0,33").pixels);
    EXPECT_FALSE(plotter.CanGoForward());
    plotter.Back();
    EXPECT_TRUE(SameView(view, kStartView));
    plotter.Forward();
    EXPECT_TRUE(SameView(view, good));
    EXPECT_FALSE(plotter.CanGoForward());

    // A zero half-width draws (one colour) but its label fails: no entry.
    screen.step = "0,33";
    view = {0.25, 0.5, 0.0};
    plotter.Draw();
    plotter.Back();
    EXPECT_TRUE(SameView(view, good));
}

// Opening a view that fails to draw or to label changes nothing: view,
// picture, label, step text, record and history stay as they were.
TEST_F(PlotHandlers, AFailedApplyLeavesTheWindowAsItWas)
{
    struct Case {
        PlotVariant variant;
        TPlotView view;
        const char* stepText;
    };
    const Case cases[] = {
        {PlotVariant::NewtonB, {0, 0, 1e300}, ""},        // overflow in the picture
        {PlotVariant::EulerB, {0, 0, 1e308}, "1,80"},     // overflow in the picture
        {PlotVariant::EulerB, {0, 0, 0}, "1,80"},         // the label divides by zero
        {PlotVariant::EulerA, {0, 0, 1}, "abc"},          // a step that is no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view.HalfWidth);
        RecordingPlotScreen window;
        window.step = "0,20";
        TPlotView shown = kStartView;
        PlotterController plotter(c.variant, shown, window);
        plotter.Reset();
        plotter.ZoomAt(mbLeft, 240, 240, 480, 480);
        const TPlotView before = shown;
        const Picture picture = window.raster.Current();
        const std::string record = WriteViewRecord(plotter.Record());
        window.log.clear();

        PlotterRecord pasted = PlotterRecordOf(c.variant, c.view, c.stepText, ',', 480);
        EXPECT_ANY_THROW(plotter.ApplyRecord(pasted));
        EXPECT_EQ(window.log, (Log{"busy", "idle"}));
        EXPECT_TRUE(SameView(shown, before));
        EXPECT_EQ(window.raster.Current().pixels, picture.pixels);
        EXPECT_EQ(WriteViewRecord(plotter.Record()), record);
        plotter.Back();
        EXPECT_TRUE(SameView(shown, kStartView));
        EXPECT_FALSE(plotter.CanGoBack());
    }
}

// A record of the program puts its step text, as the locale reads it, into
// the step list and shows its view; another program's changes nothing.
TEST_F(PlotHandlers, ApplyingARecordSetsTheStepAndShowsTheView)
{
    PlotterController plotter(PlotVariant::EulerA, view, screen);
    plotter.Reset();
    SetDecimalSeparator('.');
    PlotterRecord record = PlotterRecordOf(PlotVariant::EulerA, {0.5, -0x1p-40, 0x1p-9}, "0,05", ',', 480);
    screen.log.clear();
    plotter.ApplyRecord(record);
    EXPECT_EQ(screen.step, "0.05");
    EXPECT_TRUE(SameView(view, record.view));
    EXPECT_EQ(screen.raster.Current().pixels, Expected(PlotVariant::EulerA, record.view, "0,05").pixels);
    EXPECT_EQ(screen.log.back(), "label 102400.00 %");
    const PlotterRecord back = std::get<PlotterRecord>(ViewRecord(plotter.Record()));
    EXPECT_EQ(back.stepText, "0.05");
    EXPECT_TRUE(SameRecord(ViewRecord(back), ViewRecord(PlotterRecordOf(PlotVariant::EulerA, record.view, "0.05", '.', 48))));

    screen.log.clear();
    record.program = ViewProgram::EulerPlotB;
    EXPECT_THROW(plotter.ApplyRecord(record), EViewRecordError);
    EXPECT_THROW(plotter.ApplyRecord(ExplorerRecord{}), EViewRecordError);
    EXPECT_TRUE(screen.log.empty());
}

// What the picture's pixels stand for, which F2, F3 and a copy tell: the view
// and step of the draw that made them. A step chosen in the list but not yet
// drawn, or a draw that fails before its first pixel, changes nothing; one
// that fails later stands for its own view exactly up to the first pixel
// whose iteration fails.
TEST_F(PlotHandlers, ThePictureTellsWhatItsPixelsStandFor)
{
    PlotterController euler(PlotVariant::EulerA, view, screen, 2);
    euler.Reset();
    screen.step = "0,05";
    ASSERT_TRUE(euler.ShownRecord());
    EXPECT_EQ(euler.ShownRecord()->stepText, "0,33");
    screen.step = "abc";
    EXPECT_THROW(euler.ZoomAt(mbLeft, 10, 10, 48, 48), EConvertError);
    ASSERT_TRUE(euler.ShownRecord());
    EXPECT_EQ(euler.ShownRecord()->stepText, "0,33");
    EXPECT_TRUE(SameBits(euler.ShownRecord()->view, kStartView));
    EXPECT_EQ(euler.ShownRecord()->size, 48);

    PlotterController newton(PlotVariant::NewtonB, view, screen, 2);
    newton.Reset();
    const TPlotView far{1e150, 1e150, 1e150};
    EXPECT_THROW(newton.ShowView(far), EOverflow);
    EXPECT_FALSE(newton.ShownRecord());
    bool failed = false;
    int farPixels = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            if (!failed) {
                try {
                    failed = PlotPixelOrbit(PlotVariant::NewtonB, far, "", ',', x, y, 48, 48).fault != FloatFault::None;
                } catch (const EMathError&) {
                    failed = true;
                }
            }
            const PlotShown* shown = screen.views.At(x, y, 48);
            ASSERT_NE(shown, nullptr);
            ASSERT_TRUE(SameBits(shown->view, failed ? kStartView : far)) << x << " " << y;
            farPixels += failed ? 0 : 1;
        }
    EXPECT_GT(farPixels, 0);
}

// The step text shown for a record gives its step under the reading locale.
TEST(StepTextForLocale, GivesTheRecordedStepUnderEveryLocale)
{
    SetFloatEnvironment();
    const auto record = [](const std::string& text, char separator) {
        return PlotterRecordOf(PlotVariant::EulerB, kStartView, text, separator, 480);
    };
    struct Case {
        PlotterRecord record;
        char reading;
        std::string shown;
    };
    PlotterRecord changed = record("1,80", ',');
    changed.step = 2.5; // a record edited by hand: the text no longer says it
    const Case cases[] = {
        {record("0,33", ','), ',', "0,33"},
        {record("0,33", ','), '.', "0.33"},
        {record(" 1.5E-3 ", '.'), ',', " 1,5E-3 "},
        {record("7", '.'), ',', "7"},
        {record("1E-120", ','), '.', "1E-120"},
        {changed, '.', "2.5"},
        {record("abc", ','), '.', "abc"}, // no step: the text as typed
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepTextForLocale(c.record, c.reading), c.shown) << c.record.stepText;
}

} // namespace

// The plot window's handler logic on a screen that records what it is shown.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/picture_files.h"
#include "core/plot_rows.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "platform/numtext.h"
#include "plotter/plotter_controller.h"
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

} // namespace

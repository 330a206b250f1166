// A continuous zoom with the mouse wheel as a user meets it: how many exact
// pictures a second the windows show when every notch is drawn.
//
//     QT_QPA_PLATFORM=offscreen taskset -c CORES build-bench/bench/wheel_zoom [--notches N] [--threads N]
//
// The explorer runs in its real window (TForm1, as escape_explorer does,
// with the palette files of the source tree): wheel events go to the left
// pane, one notch in at a time, and each is followed by the event loop until
// its picture is shown (the zero-timer's render, the caption, the repaint).
// So every notch's view is rendered: the figure is the rate of exact
// pictures, not of events. Measured at the start view and about a point of
// the set's boundary at a half-width of 2^-30. Euler A with the step "0,33"
// runs through the plot window's handler logic (plotter/plotter_controller.h)
// with a screen that converts each picture to the image the window paints,
// at the start view: the same wheel, gesture and all-or-nothing draw the
// window runs, without a window.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QDir>
#include <QWheelEvent>
#include <QtTest>

#include "core/render/row_render.h"
#include "explorer/explorer_views.h"
#include "bench/explorer_windows.h"
#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/imagecontrol.h"
#include "plotter/plotter_controller.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void Wheel(ImageControl* image, QPoint at, int angle, qint64 ms)
{
    QWheelEvent event(QPointF(at), image->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    event.setTimestamp(static_cast<ulong>(ms));
    QApplication::sendEvent(image, &event);
}

// Pictures a second of `notches` notches in over the middle of the left
// pane, starting at `view`, each drawn before the next one turns.
double ExplorerRate(TForm1& form, const TPaneView& view, int notches)
{
    ExplorerViews views = ViewsOf(Explorer);
    views.mandel = view;
    form.ApplyRecord(RecordOf(views, ExplorerPicture::Mandel, kPaneSize));
    qint64 ms = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < notches; ++k) {
        Wheel(form.Image2, {190, 190}, 120, ms += 16);
        while (form.HasWaitingView())
            QCoreApplication::processEvents();
    }
    return notches / Seconds(std::chrono::steady_clock::now() - start);
}

// The plot window's screen without a window: each picture is turned into
// the image the window would paint.
class BenchScreen : public PlotScreen {
public:
    Picture& Canvas() override { return raster_.Use(480, 480); }
    const PictureRaster& Raster() const override { return raster_; }
    int CanvasWidth() const override { return 480; }
    int CanvasHeight() const override { return 480; }
    std::string StepText() const override { return "0,33"; }
    void SetStepText(const std::string&) override {}
    void PictureDone() override { shown_ = ToQImage(raster_.Current()); }
    void SetZoomLabel(const std::string&) override {}
    void Busy(bool) override {}

private:
    PictureRaster raster_;
    QImage shown_;
};

double EulerRate(int notches, int threads)
{
    SetDecimalSeparator(',');
    BenchScreen screen;
    TPlotView view = kStartView;
    PlotterController controller(PlotVariant::EulerA, view, screen, threads);
    controller.Reset();
    std::int64_t ms = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < notches; ++k) {
        controller.WheelAt(8, 240, 241, ms += 16);
        controller.ShowWaitingView();
    }
    return notches / Seconds(std::chrono::steady_clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<BenchOptions> options = ReadBenchOptions(argc, argv, "--notches", 40);
    if (!options)
        return 2;
    const int notches = options->count;
    const int threads = options->threads;
    QApplication app(argc, argv);
    InitPlatform(app);
    ExplorerWindows windows(threads);
    if (!windows.shown())
        return 1;
    TForm1& form1 = windows.form1();
    std::printf("%-44s %14s\n", "continuous wheel zoom, every notch drawn", "pictures/s");
    std::printf("%-44s %14.1f\n", "explorer left pane, start view", ExplorerRate(form1, kMandelStartView, notches));
    const TPaneView deep{-0.743643887037158704752191506114774L, 0.131825904205311970493132056385139L,
                         std::ldexp(1.0L, -30)};
    std::printf("%-44s %14.1f\n", "explorer left pane, half-width 2^-30", ExplorerRate(form1, deep, notches));
    std::printf("%-44s %14.1f\n", "euler_plot_a \"0,33\", start view", EulerRate(notches, threads));
    return 0;
}

// The explorer's XXL buttons as a user meets them: the time from the click
// to the picture on screen, against the render alone.
//
//     QT_QPA_PLATFORM=xcb build-bench/bench/xxl_click [--clicks N] [--threads N]
//
// Runs the real windows (TForm1 and TForm2, as escape_explorer does) with the
// palette files of the source tree. For each XXL button it clicks N times and
// reports the median time from the press to the end of the event that paints
// the XXL window's picture and hands it to the window system (the picture is
// shown by a synchronous repaint within the click; the events queued by it
// are processed before the clock stops), and, in the same run, the median of
// the XXL picture's render alone through the same controller code. The first
// click, which also shows the window, is reported apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QtTest>

#include "core/render/row_render.h"
#include "escape/escape_render.h"
#include "explorer/explorer_core.h"
#include "bench/explorer_windows.h"
#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "platform/picture.h"
#include "platform/qt/application.h"

namespace {

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The press and release of a button, then every event they left queued.
double ClickToScreen(QPushButton* button)
{
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<BenchOptions> options = ReadBenchOptions(argc, argv, "--clicks", 15);
    if (!options)
        return 2;
    const int clicks = options->count;
    const int threads = options->threads;
    QApplication app(argc, argv);
    InitPlatform(app);
    ExplorerWindows windows(threads);
    if (!windows.shown())
        return 1;
    TForm1& form1 = windows.form1();
    ExplorerState state;
    StartExplorer(state);
    Picture picture = MakeWhitePicture(kXXLSize, kXXLSize);
    // The XXL renders as the controller runs them.
    const auto renderAlone = [&](ExplorerPicture kind) {
        if (kind == ExplorerPicture::MandelXXL)
            RenderMandelView(state.MandelView, state.MandelStrip, picture, threads);
        else
            RenderJuliaView(state.JuliaParameter, state.JuliaView, state.JuliaStrip, picture, threads);
    };

    std::printf("%-22s %10s %12s %12s %8s\n", "XXL button", "first ms", "click ms", "render ms", "ratio");
    for (const auto& [name, button, kind] :
         {std::tuple{"Mandelbrot start view", form1.Button4, ExplorerPicture::MandelXXL},
          std::tuple{"Julia start view", form1.Button5, ExplorerPicture::JuliaXXL}}) {
        const double first = ClickToScreen(button);
        std::vector<double> click, render;
        for (int k = 0; k < clicks; ++k) {
            click.push_back(ClickToScreen(button));
            const auto start = std::chrono::steady_clock::now();
            renderAlone(kind);
            render.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        }
        const double c = Median(click), r = Median(render);
        std::printf("%-22s %10.1f %12.1f %12.1f %8.2f\n", name, first, c, r, c / r);
    }
    return 0;
}

// What the benchmarks of the explorer's real windows share: the command line
// (a count of repetitions by its option name, and --threads), the
// application, and the windows as escape_explorer makes them, shown, with the
// palette files of the source tree.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QtTest>

#include "core/render/row_render.h"
#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "platform/qt/application.h"

struct BenchOptions {
    int count;
    int threads = 0; // 0: all cores
};

// `countOption` N and --threads N; nullopt (after the usage on stderr) for
// anything else.
inline std::optional<BenchOptions> ReadBenchOptions(int argc, char** argv, const char* countOption, int count)
{
    BenchOptions options{count};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], countOption) == 0 && i + 1 < argc)
            options.count = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            options.threads = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [%s N] [--threads N]\n", argv[0], countOption);
            return std::nullopt;
        }
    }
    return options;
}

// The explorer's two windows, the main one shown; shown() is false when the
// window system did not show it.
class ExplorerWindows {
public:
    ExplorerWindows(int threads)
    {
        if (threads > 0)
            SetDefaultRenderThreads(threads);
        QDir::setCurrent(QStringLiteral(PLANEPLOT_PALETTE_DIR));
        form1_.emplace();
        form2_.emplace();
        form1_->show();
        shown_ = QTest::qWaitForWindowExposed(&*form1_);
        if (!shown_)
            std::fprintf(stderr, "the main window was not shown\n");
    }
    bool shown() const { return shown_; }
    TForm1& form1() { return *form1_; }

private:
    std::optional<TForm1> form1_;
    std::optional<TForm2> form2_;
    bool shown_ = false;
};

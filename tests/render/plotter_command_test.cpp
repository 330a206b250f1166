// plane_render euler_a | euler_b | newton_a | newton_b, run as the real program.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/image/picture_files.h"
#include "platform/fpenv.h"
#include "plotter/plot_draw.h"
#include "tests/render/render_runs.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using render_runs::kRenderer;
using render_runs::kComma;
using render_runs::Repeat;

class PlotterCommand : public render_runs::CommandTest {
protected:
    PlotterCommand() : CommandTest("plotter-command") {}

    fs::path Path(const char* name) const { return folder_ / name; }
    Picture Written(const char* name) const { return LoadBmpFile(Path(name).string()); }

    static Picture Drawn(PlotVariant v, const TPlotView& view, const std::string& step, char separator, int size)
    {
        Picture picture = MakeWhitePicture(size, size);
        DrawVariant(v, picture, view, step, separator);
        return picture;
    }
};

} // namespace

TEST_F(PlotterCommand, StartPicturesWithTheLocaleSeparator)
{
    struct StartCase {
        const char* command;
        PlotVariant v;
    };
    const StartCase cases[] = {{"euler_a", PlotVariant::EulerA},
                               {"euler_b", PlotVariant::EulerB},
                               {"newton_a", PlotVariant::NewtonA},
                               {"newton_b", PlotVariant::NewtonB}};
    for (const StartCase& c : cases) {
        // The starting step text follows the locale, so both locales work.
        for (const auto& [locale, separator] : {std::pair{kComma, ','}, std::pair{"C", '.'}}) {
            const test_support::ProgramRun r = Run(std::string(c.command) + " --size 40 -o p.bmp", locale);
            ASSERT_EQ(r.status, 0) << c.command << " " << locale << ": " << r.err;
            EXPECT_EQ(Written("p.bmp").pixels,
                      Drawn(c.v, kStartView, StartingStepText(c.v, separator), separator, 40).pixels)
                << c.command << " " << locale;
        }
    }
    // The default size is the window's.
    ASSERT_EQ(Run("newton_a -o n.bmp").status, 0);
    EXPECT_EQ(Written("n.bmp").width, 480);
}

TEST_F(PlotterCommand, ActionsReplayTheWindow)
{
    test_support::ProgramRun r = Run("euler_a --step 0,66 --click L:240:120 --click R:10:400 --size 48 --threads 3 -o e.bmp", kComma);
    ASSERT_EQ(r.status, 0) << r.err;
    TPlotView view = kStartView;
    ZoomAtPixel(view, 240, 120, 480, 480, mbLeft, rmBottomUp);
    ZoomAtPixel(view, 10, 400, 480, 480, mbRight, rmBottomUp);
    EXPECT_EQ(Written("e.bmp").pixels, Drawn(PlotVariant::EulerA, view, "0,66", ',', 48).pixels);

    r = Run("newton_b --click M:0:0 --reset --click L:100:300 --size 32 -o n.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    view = kStartView;
    ZoomAtPixel(view, 100, 300, 480, 480, mbLeft, rmTopDown);
    EXPECT_EQ(Written("n.bmp").pixels, Drawn(PlotVariant::NewtonB, view, "", '.', 32).pixels);
}

TEST_F(PlotterCommand, FailuresPrintTheMessageAndWriteNothing)
{
    test_support::ProgramRun r = Run("euler_b --step abc -o e.bmp", kComma);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'abc' ist kein gültiger Gleitkommawert.\n");
    EXPECT_FALSE(fs::exists(Path("e.bmp")));

    // A decimal comma is no number under a decimal point.
    r = Run("euler_a --step 0,33 --size 8 -o e.bmp", "C");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'0,33' ist kein gültiger Gleitkommawert.\n");
    EXPECT_FALSE(fs::exists(Path("e.bmp")));

    // A huge step overflows part-way through the picture.
    r = Run("euler_b --step 5e307 --size 32 -o e.bmp", kComma);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\n");
    EXPECT_FALSE(fs::exists(Path("e.bmp")));
}

TEST_F(PlotterCommand, KeepPartialWritesThePictureAsFarAsItGot)
{
    // The overflow leaves the first pixels drawn and the rest white.
    test_support::ProgramRun r = Run("euler_b --step 5e307 --size 32 --keep-partial -o e.bmp", kComma);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\n");
    Picture expected = MakeWhitePicture(32, 32);
    EXPECT_THROW(DrawVariant(PlotVariant::EulerB, expected, kStartView, "5e307", ','), EOverflow);
    ASSERT_TRUE(fs::exists(Path("e.bmp")));
    EXPECT_EQ(Written("e.bmp").pixels, expected.pixels);

    // 63 zooms into the origin bring Newton B start points within 4e-20 of
    // it: that draw fails part-way over the picture of the one before.
    const std::string deep = Repeat("--click L:240:240", 63);
    r = Run("newton_b" + deep + " --size 16 --keep-partial -o n.bmp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\n");
    TPlotView view = kStartView;
    for (int i = 0; i < 62; ++i)
        ZoomAtPixel(view, 240, 240, 480, 480, mbLeft, rmTopDown);
    expected = Drawn(PlotVariant::NewtonB, view, "", '.', 16);
    ZoomAtPixel(view, 240, 240, 480, 480, mbLeft, rmTopDown);
    EXPECT_THROW(DrawVariant(PlotVariant::NewtonB, expected, view, "", '.'), EOverflow);
    EXPECT_EQ(Written("n.bmp").pixels, expected.pixels);

    // A failing action ends its handler; the next ones still run.
    r = Run("newton_b" + deep + " --reset --size 16 --keep-partial -o n.bmp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\n");
    EXPECT_EQ(Written("n.bmp").pixels, Drawn(PlotVariant::NewtonB, kStartView, "", '.', 16).pixels);

    // A step that is no number: no pixel was ever set, nothing to write.
    r = Run("euler_a --step x --keep-partial -o x.bmp", kComma);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(Path("x.bmp")));
}

// PLANEPLOT_KERNEL=reference on one thread, the loop that speed is measured
// against, writes the same bytes as the fast path on all cores.
TEST_F(PlotterCommand, TheReferenceLoopWritesTheSameFile)
{
    for (const char* args : {"euler_b --step 0,05 --size 40", "newton_b --click L:300:100 --size 64"}) {
        SCOPED_TRACE(args);
        const std::string common = std::string("LC_ALL=") + kComma + " " + test_support::ShellQuote(kRenderer) + " " + args;
        test_support::ProgramRun r = test_support::RunProgram("PLANEPLOT_KERNEL= " + common + " -o fast.bmp", folder_);
        ASSERT_EQ(r.status, 0) << r.err;
        r = test_support::RunProgram("PLANEPLOT_KERNEL=reference " + common + " --threads 1 -o reference.bmp", folder_);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test_support::ReadFileBytes(Path("reference.bmp")), test_support::ReadFileBytes(Path("fast.bmp")));
    }
}

TEST_F(PlotterCommand, HelpAndUsageErrors)
{
    test_support::ProgramRun r = Run("euler_b --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--click B:X:Y"), std::string::npos);
    EXPECT_NE(r.out.find("--step TEXT"), std::string::npos);

    for (const char* bad : {"euler_a", "newton_a --step 1 -o p.bmp", "euler_a --click X:1:1 -o p.bmp",
                            "euler_a --click L:1 -o p.bmp", "euler_a --click L:a:2 -o p.bmp",
                            "euler_a --step -o p.bmp --size", "newton_b --zoom -o p.bmp"}) {
        r = Run(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_FALSE(fs::exists(Path("p.bmp"))) << bad;
    }
}

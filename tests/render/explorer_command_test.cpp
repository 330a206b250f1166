// plane_render explorer, run as the real program.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/image/picture_files.h"
#include "explorer/explorer_controller.h"
#include "platform/fpenv.h"
#include "tests/render/render_runs.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using render_runs::kRenderer;

Picture Strip(TColor salt)
{
    // One row of 256 colours, the shape of a palette file. The salt is the only thing that differs
    // between the strips these tests build.
    return test_support::StripWithColourPerColumn(256, 1, salt);
}

// Each test runs the program in folder_, draws the expected picture in this process with the
// render functions, and compares pixels. That works only while state_ and the files in pal hold
// the same strips.
class ExplorerCommand : public render_runs::CommandTest {
protected:
    ExplorerCommand() : CommandTest("explorer-command") {}

    void SetUp() override
    {
        CommandTest::SetUp();
        fs::create_directories(folder_ / "pal");
        // 00.bmp is the strip of the left pane and 01.bmp that of the right one, so the salts here
        // must match those given to MandelStrip and JuliaStrip below.
        SaveBmpFile(Strip(0), (folder_ / "pal" / "00.bmp").string());
        SaveBmpFile(Strip(0x00550000), (folder_ / "pal" / "01.bmp").string());
        state_.MandelStrip = Strip(0);
        state_.JuliaStrip = Strip(0x00550000);
        SetStartState(state_);
    }

    fs::path Path(const char* name) const { return folder_ / name; }
    Picture Written(const char* name) const { return LoadBmpFile(Path(name).string()); }

    // The expected side of the comparisons. A test may change it, as a pick does, because
    // googletest builds a new fixture for each test.
    ExplorerState state_;
};

TEST_F(ExplorerCommand, StartPictures)
{
    test_support::ProgramRun r = Run("explorer --palettes pal --picture mandel -o m.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    // The command gives no --size, so the file must come out at the pane's own size.
    Picture expected = MakeWhitePicture(kPaneSize, kPaneSize);
    RenderMandel(state_, expected);
    EXPECT_EQ(Written("m.bmp").pixels, expected.pixels);

    // The right pane before any Julia render: the flat start colour.
    r = Run("explorer --palettes pal --picture julia --size 20 -o j.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture julia = Written("j.bmp");
    EXPECT_EQ(julia.width, 20);
    // ASSERT ends the test at the first wrong pixel; EXPECT could report all 400 of the 20 x 20
    // picture.
    for (TColor pixel : julia.pixels)
        ASSERT_EQ(pixel, state_.JuliaStrip.At(0, 0));
}

TEST_F(ExplorerCommand, PalettesDefaultToTheWorkingDirectory)
{
    // The command below has no --palettes, so both strips must lie directly in folder_, where the
    // program runs.
    fs::copy_file(Path("pal") / "00.bmp", Path("00.bmp"));
    fs::copy_file(Path("pal") / "01.bmp", Path("01.bmp"));
    const test_support::ProgramRun r = Run("explorer --picture mandel-xxl --size 64 --threads 1 -o x.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    Picture expected = MakeWhitePicture(64, 64);
    // No action comes before the picture, so centre -0.5, 0 and half-width 2 have to be the start
    // view of the left pane.
    RenderMandelXXL(-0.5L, 0, 2, expected, state_.MandelStrip);
    EXPECT_EQ(Written("x.bmp").pixels, expected.pixels);
}

// The main window's screen with its pictures at one size and no texts.
class PaneScreen : public ExplorerScreen {
public:
    // The size must equal the --size of the command it is compared with, 48 in the test below; it
    // does not affect the click positions, which are passed with kPaneSize.
    explicit PaneScreen(int size) : size_(size) {}
    Picture& Canvas(Pane pane) override { return (pane == Pane::Mandel ? mandel : julia).Use(size_, size_); }
    void PictureDone(Pane) override {}
    void SetCaption(Pane, const std::string&) override {}
    void SetParameterTexts(const std::string&, const std::string&) override {}
    void ShowStrips(const Picture&, const Picture&) override {}
    bool Shows(Pane) const override { return true; }
    void Busy(bool) override {}

    PictureRaster mandel;
    PictureRaster julia;

private:
    int size_;
};

// The actions are the window's handlers, in the order given, with clicks in
// the 380 x 380 panes whatever size is drawn.
TEST_F(ExplorerCommand, ActionsAreTheWindowsHandlers)
{
    // 95:190 lies a quarter of the way across a 380-pixel pane and halfway down, 190:190 at its
    // centre. L and R stand for mbLeft and mbRight in the calls below.
    const test_support::ProgramRun r =
        Run("explorer --palettes pal --zoom-mandel L:95:190 --pick 100:200 --zoom-julia R:190:190 "
            "--picture julia --size 48 --threads 3 -o j.bmp");
    ASSERT_EQ(r.status, 0) << r.err;

    ExplorerState state;
    PaneScreen screen(48);
    ExplorerController window(state, screen);
    // Start comes first because it loads the palettes; the presses then follow the order of the
    // command line. Only the right picture is compared, so the left zoom counts through the
    // parameter picked after it.
    window.Start((folder_ / "pal").string());
    window.LeftPanePress(LeftPaneMode::Zoom, mbLeft, 95, 190, kPaneSize, kPaneSize);
    window.LeftPanePress(LeftPaneMode::PickParameter, mbLeft, 100, 200, kPaneSize, kPaneSize);
    window.RightPanePress(mbRight, 190, 190, kPaneSize, kPaneSize);
    EXPECT_EQ(Written("j.bmp").pixels, screen.julia.Current().pixels);
}

TEST_F(ExplorerCommand, GoConvertsWithTheLocaleAndXXLKeepsTheParameterUnclamped)
{
    test_support::ProgramRun r = Run("explorer --palettes pal --go 9,5 -0,75 --picture julia-xxl --size 40 -o x.bmp",
                      "de_DE.UTF-8");
    ASSERT_EQ(r.status, 0) << r.err;
    Picture expected = MakeWhitePicture(40, 40);
    // Under the German locale 9,5 and -0,75 are read as 9.5 and -0.75. The view is the right
    // pane's start view, centre 0, 0 and half-width 2.
    RenderJuliaXXL({9.5L, -0.75L}, 0, 0, 2, expected, state_.JuliaStrip);
    EXPECT_EQ(Written("x.bmp").pixels, expected.pixels);

    r = Run("explorer --palettes pal --go 9,5 -0,75 --picture julia --size 40 -o j.bmp", "de_DE.UTF-8");
    ASSERT_EQ(r.status, 0) << r.err;
    // The picture still holds the XXL pixels from above, so this relies on RenderJulia painting
    // all 40 x 40 of them.
    RenderJulia(state_, {9.5L, -0.75L}, expected);
    EXPECT_EQ(Written("j.bmp").pixels, expected.pixels);
}

TEST_F(ExplorerCommand, FailuresPrintTheMessageAndWriteNothing)
{
    test_support::ProgramRun r = Run("explorer --palettes missing --picture mandel -o m.bmp");
    EXPECT_EQ(r.status, 1);
    // The message names 00.bmp, so the left pane's palette is the first one opened.
    EXPECT_EQ(r.err, "Datei missing/00.bmp kann nicht geöffnet werden.\n");
    EXPECT_FALSE(fs::exists(Path("m.bmp")));

    // With a decimal point "9,5" is no number; the real part is stored first.
    r = Run("explorer --palettes pal --go 1.5 9,5 --picture julia -o j.bmp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'9,5' ist kein gültiger Gleitkommawert.\n");
    EXPECT_FALSE(fs::exists(Path("j.bmp")));

    // A parameter beyond 10^2466 overflows in the first iterate.
    r = Run("explorer --palettes pal --go 1e2500 0 --picture julia-xxl --size 16 -o x.bmp");
    // 1e2500 itself fits an extended long double, whose largest value is about 1.19e4932, so the
    // text converts. Its square, 1e5000, does not fit, and the failure comes from the render.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\n");
    EXPECT_FALSE(fs::exists(Path("x.bmp")));
}

TEST_F(ExplorerCommand, KeepPartialWritesThePictureAsFarAsItGot)
{
    // The XXL render fails at its first pixel: the fresh white picture.
    test_support::ProgramRun r = Run("explorer --palettes pal --go 0 -1e2500 --picture julia-xxl --size 16 --keep-partial -o x.bmp");
    // Keeping the partial picture does not turn the run into a success: message and status are
    // those of a run without the option.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\n");
    ASSERT_TRUE(fs::exists(Path("x.bmp")));
    for (TColor pixel : Written("x.bmp").pixels)
        ASSERT_EQ(pixel, clWhite);

    // A failing action ends its handler; the next ones still run.
    r = Run("explorer --palettes pal --go x 0 --pick 0:0 --picture julia --size 24 --keep-partial -o j.bmp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'x' ist kein gültiger Gleitkommawert.\n");
    // The failed --go left the parameter alone, so the expected state is the start state plus this
    // one pick at the top left pixel.
    PickJuliaParameter(state_, 0, 0, kPaneSize, kPaneSize);
    Picture expected = MakeWhitePicture(24, 24);
    RenderJulia(state_, state_.JuliaParameter, expected);
    EXPECT_EQ(Written("j.bmp").pixels, expected.pixels);

    // A missing palette: the left pane was never drawn, so there is nothing to write.
    r = Run("explorer --palettes missing --picture mandel --keep-partial -o m.bmp");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(Path("m.bmp")));
}

// After a missing palette the start views still hold: a zoom works and
// paints black.
TEST_F(ExplorerCommand, MissingPaletteStillZooms)
{
    fs::remove(Path("pal") / "00.bmp");
    const test_support::ProgramRun r = Run("explorer --palettes pal --zoom-mandel L:190:190 --picture mandel --size 10 "
                            "--keep-partial -o m.bmp");
    // The palette error still decides message and status, although the zoom after it succeeded.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Datei pal/00.bmp kann nicht geöffnet werden.\n");
    for (TColor pixel : Written("m.bmp").pixels)
        ASSERT_EQ(pixel, clBlack);
}

// PLANEPLOT_KERNEL=reference on one thread, the loop that speed is measured
// against, writes the same bytes as the fast path on all cores.
TEST_F(ExplorerCommand, TheReferenceLoopWritesTheSameFile)
{
    for (const char* args : {"--zoom-mandel L:95:190 --picture mandel-xxl --size 120",
                             "--go -0,7526 0,2105 --picture julia-xxl --size 120"}) {
        SCOPED_TRACE(args);
        // The command line is put together by hand because the kernel variable has to stand before
        // it. The locale is needed for the commas in the second case.
        const std::string common = "LC_ALL=de_DE.UTF-8 " + test_support::ShellQuote(kRenderer) +
                                   " explorer --palettes pal " + args;
        // The empty assignment overrides any PLANEPLOT_KERNEL set where the tests run, which could
        // otherwise make both runs use the same loop.
        test_support::ProgramRun r = test_support::RunProgram("PLANEPLOT_KERNEL= " + common + " -o fast.bmp", folder_);
        ASSERT_EQ(r.status, 0) << r.err;
        r = test_support::RunProgram("PLANEPLOT_KERNEL=reference " + common + " --threads 1 -o reference.bmp", folder_);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test_support::ReadFileBytes(Path("reference.bmp")), test_support::ReadFileBytes(Path("fast.bmp")));
    }
}

TEST_F(ExplorerCommand, HelpAndUsageErrors)
{
    test_support::ProgramRun r = Run("explorer --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--zoom-mandel B:X:Y"), std::string::npos);
    EXPECT_NE(r.out.find("--keep-partial"), std::string::npos);

    // Each entry has one mistake: no output, no picture, an unknown picture, an unknown button, a
    // column past the last one (0 to 379), and --go with a single number.
    for (const char* bad : {"--picture mandel", "-o m.bmp", "--picture other -o m.bmp",
                            "--zoom-mandel X:1:1 --picture mandel -o m.bmp", "--pick 380:0 --picture mandel -o m.bmp",
                            "--go 1 --picture mandel -o m.bmp"}) {
        r = Run(std::string("explorer --palettes pal ") + bad);
        // Status 2 marks a command line that is refused; a run that starts and then fails gives 1.
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_FALSE(fs::exists(Path("m.bmp"))) << bad;
    }
}

} // namespace

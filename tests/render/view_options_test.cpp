// plane_render's views as data, run as the real program: the record of the
// final state (--print-view, and inside every PNG file it writes), the
// options that set a state (--view; --mandel-view, --julia-view,
// --parameter) and --from, which takes the state back out of a PNG file.
// Also the explorer's pane renders that wait for the end of the replay.
#include <filesystem>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "core/image/picture_files.h"
#include "core/image/png_codec.h"
#include "core/numbers/exact_numbers.h"
#include "core/view/view_record.h"
#include "core/view/view_record_files.h"
#include "explorer/explorer_core.h"
#include "explorer/explorer_views.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "plotter/plot_draw.h"
#include "plotter/plotter_record.h"
#include "tests/render/render_runs.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using render_runs::kComma;
using render_runs::Repeat;

using test_support::ProgramRun;

// The options that set the state a record holds, numbers in their exact
// form: the plotters' --view and step, the explorer's views, parameter and
// picture.
std::string StateOptions(const ViewRecord& record)
{
    if (const auto* plotter = std::get_if<PlotterRecord>(&record)) {
        std::string options = " --view " + HexDouble(plotter->view.CenterRe) + " " +
                              HexDouble(plotter->view.CenterIm) + " " + HexDouble(plotter->view.HalfWidth);
        if (!plotter->stepText.empty())
            options += " --step " + test_support::ShellQuote(plotter->stepText);
        return options;
    }
    const auto& explorer = std::get<ExplorerRecord>(record);
    const auto view = [](const char* option, const TPaneView& v) {
        return std::string(" ") + option + " " + HexExtended(v.CenterRe) + " " + HexExtended(v.CenterIm) + " " +
               HexExtended(v.HalfWidth);
    };
    return view("--mandel-view", explorer.mandelView) + view("--julia-view", explorer.juliaView) + " --parameter " +
           HexExtended(explorer.parameterRe) + " " + HexExtended(explorer.parameterIm) + " --picture " +
           ExplorerPictureName(explorer.picture);
}

class ViewOptions : public render_runs::CommandTest {
protected:
    ViewOptions() : CommandTest("view-options") {}

    void SetUp() override
    {
        CommandTest::SetUp();
        fs::create_directories(folder_ / "pal");
        SaveBmpFile(test_support::StripWithColourPerColumn(256, 1, 0), (folder_ / "pal" / "00.bmp").string());
        SaveBmpFile(test_support::StripWithColourPerColumn(256, 1, 0x00550000), (folder_ / "pal" / "01.bmp").string());
        SetStartState(state_);
        state_.MandelStrip = LoadBmpFile((folder_ / "pal" / "00.bmp").string());
        state_.JuliaStrip = LoadBmpFile((folder_ / "pal" / "01.bmp").string());
    }

    fs::path Path(const std::string& name) const { return folder_ / name; }
    test_support::Bytes Bytes(const std::string& name) const { return test_support::ReadFileBytes(Path(name)); }
    Picture Written(const std::string& name) const { return LoadBmpFile(Path(name).string()); }
    ViewRecord RecordIn(const std::string& name) const { return LoadViewRecordFromPng(Path(name).string()); }

    ExplorerState state_;
};

} // namespace

// A state reached by clicks is printed and kept in the PNG file; the state
// options with the printed numbers and --from with the PNG file draw the
// same pixels, also under another locale.
TEST_F(ViewOptions, AStateReachedByClicksIsDrawnAgainFromItsRecord)
{
    const struct {
        const char* command;
        std::string actions;
        const char* locale;
    } cases[] = {
        {"explorer --palettes pal", Repeat("--zoom-mandel L:95:190", 12) + " --zoom-mandel R:300:20 --picture mandel",
         "C"},
        {"explorer --palettes pal",
         "--zoom-mandel L:95:190 --zoom-mandel L:200:100 --pick 100:200 --zoom-julia L:190:190 --picture julia",
         kComma},
        {"euler_a", "--step 0,66 --click L:240:120 --click R:10:400", kComma},
        {"euler_b", "--click L:100:300", "C"},
        {"newton_a", "--click L:100:300 --click L:10:10", "C"},
        {"newton_b", "--click M:0:0 --click L:300:100", kComma},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.actions);
        const std::string clicks = std::string(c.command) + " " + c.actions + " --size 40";
        ProgramRun r = Run(clicks + " --print-view -o clicks.png", c.locale);
        ASSERT_EQ(r.status, 0) << r.err;
        const ViewRecord printed = ReadViewRecord(r.out);
        EXPECT_TRUE(SameRecord(RecordIn("clicks.png"), printed)) << r.out;
        EXPECT_EQ(std::visit([](const auto& record) { return record.size; }, printed), 40);

        r = Run(clicks + " -o clicks.bmp", c.locale);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string commandWord = std::string(c.command).substr(0, std::string(c.command).find(' '));
        const bool explorer = commandWord == "explorer";
        r = Run(commandWord + (explorer ? " --palettes pal" : "") + StateOptions(printed) + " --size 40 -o view.bmp",
                c.locale);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Bytes("view.bmp"), Bytes("clicks.bmp"));

        // Without a command word, under the decimal point: a step typed with a
        // comma gets the point.
        r = Run(std::string("--from clicks.png") + (explorer ? " --palettes pal" : "") + " --print-view -o from.bmp");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Bytes("from.bmp"), Bytes("clicks.bmp"));
        if (const auto* plotter = std::get_if<PlotterRecord>(&printed)) {
            EXPECT_EQ(std::get<PlotterRecord>(ReadViewRecord(r.out)).stepText, StepTextForLocale(*plotter, '.'));
        }

        // One command line for the file of any program: the plotters take the
        // palette folder they have no use for.
        r = Run("--from clicks.png --palettes pal -o any.bmp");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Bytes("any.bmp"), Bytes("clicks.bmp"));
    }
}

TEST_F(ViewOptions, OptionsAfterFromChangeWhatItSetAndOptionsBeforeItDoNot)
{
    ProgramRun r = Run("euler_b --step 0,05 --click L:100:100 --size 40 -o e.png", kComma);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto euler = std::get<PlotterRecord>(RecordIn("e.png"));
    const auto drawn = [](const TPlotView& view, const std::string& step, int size) {
        Picture picture = MakeWhitePicture(size, size);
        DrawVariant(PlotVariant::EulerB, picture, view, step, ',');
        return picture;
    };

    r = Run("euler_b --size 99 --step 9 --view 0 0 1 --from e.png --size 24 --print-view -o a.bmp", kComma);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Written("a.bmp").pixels, drawn(euler.view, "0,05", 24).pixels);
    EXPECT_TRUE(SameRecord(ReadViewRecord(r.out), PlotterRecordOf(PlotVariant::EulerB, euler.view, "0,05", ',', 24)));

    // The actions follow the recorded view wherever they stand.
    r = Run("--click L:0:0 --from e.png --step 0,33 -o b.bmp", kComma);
    ASSERT_EQ(r.status, 0) << r.err;
    TPlotView clicked = euler.view;
    ZoomAtPixel(clicked, 0, 0, 480, 480, mbLeft, VariantInfo(PlotVariant::EulerB).mapping);
    EXPECT_EQ(Written("b.bmp").pixels, drawn(clicked, "0,33", 40).pixels);

    // The explorer: another picture of the recorded views at another size.
    r = Run("explorer --palettes pal --zoom-mandel L:95:190 --pick 100:200 --picture julia --size 40 -o j.png");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto julia = std::get<ExplorerRecord>(RecordIn("j.png"));
    r = Run("explorer --picture mandel --from j.png --palettes pal --picture mandel-xxl --size 32 --print-view -o x.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    Picture expected = MakeWhitePicture(32, 32);
    RenderMandelXXL(julia.mandelView.CenterRe, julia.mandelView.CenterIm, julia.mandelView.HalfWidth, expected,
                    state_.MandelStrip);
    EXPECT_EQ(Written("x.bmp").pixels, expected.pixels);
    ExplorerRecord xxl = julia;
    xxl.picture = ExplorerPicture::MandelXXL;
    xxl.size = 32;
    EXPECT_TRUE(SameRecord(ReadViewRecord(r.out), xxl)) << r.out;
}

// The view options' numbers are exact and read alike under every locale.
TEST_F(ViewOptions, ViewNumbersIgnoreTheLocaleAndBadOnesAreUsageErrors)
{
    ProgramRun r = Run("newton_b --view 0.5 -0.25 0x1p-3 --size 24 -o n.bmp", kComma);
    ASSERT_EQ(r.status, 0) << r.err;
    Picture expected = MakeWhitePicture(24, 24);
    DrawVariant(PlotVariant::NewtonB, expected, TPlotView{0.5, -0.25, 0.125}, "", ',');
    EXPECT_EQ(Written("n.bmp").pixels, expected.pixels);

    const struct {
        const char* args;
        const char* option;
        const char* text;
    } cases[] = {
        {"newton_a --view 0,5 0 1", "--view", "0,5"},
        {"euler_b --view 0 0 1e999", "--view", "1e999"},
        {"explorer --mandel-view 0 0 inf --picture mandel", "--mandel-view", "inf"},
        {"explorer --julia-view 0 ' 1' 2 --picture julia", "--julia-view", " 1"},
        {"explorer --parameter 0x1p 0 --picture julia", "--parameter", "0x1p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        r = Run(std::string(c.args) + " --palettes pal -o p.bmp", kComma);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  std::string("plane_render: ") + c.option +
                      " needs numbers with a decimal point or in hexadecimal (0x1.8p-1), not '" + c.text + "'");
        EXPECT_FALSE(fs::exists(Path("p.bmp")));
    }
}

// A view option with a number too few says which is missing, also where the
// next option stands in its place; a negative number is a number.
TEST_F(ViewOptions, AMissingNumberIsNamed)
{
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"euler_a --view 1 2 -o x.bmp", "--view needs three numbers, the third is missing"},
        {"euler_a --view 1 2", "--view needs three numbers, the third is missing"},
        {"newton_b --view --size 8 -o x.bmp", "--view needs three numbers, the first is missing"},
        {"explorer --mandel-view 0 --picture mandel -o x.bmp", "--mandel-view needs three numbers, the second is missing"},
        {"explorer --julia-view 0 0 --picture julia -o x.bmp", "--julia-view needs three numbers, the third is missing"},
        {"explorer --parameter -0.5 -o x.bmp --picture julia", "--parameter needs two numbers, the second is missing"},
        {"euler_a --view -1 -0x1p-3 -.5 -o x.bmp",
         "Die halbe Breite von --view ist negativ: so eine Ansicht zeigt kein Programm."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = Run(std::string(c.args) + " --palettes pal");
        EXPECT_EQ(r.status, 2);
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_TRUE(first == std::string("plane_render: ") + c.message || first == c.message) << first;
        EXPECT_FALSE(fs::exists(Path("x.bmp")));
    }
}

// A record's step text can hold any byte (escaped in the record); the
// message that quotes it shows its control characters as escapes, so that
// they never reach the terminal, for a picture and for an orbit alike.
TEST_F(ViewOptions, ControlBytesOfARecordsStepTextStayOffTheTerminal)
{
    const std::string record = "planeplot-view 1\nprogram euler_plot_a\nview 0 0 1\n"
                               "step-text \"\\x1b]0;title\\x07\\x1b[31mred\\xc2\\x9b\\xff\"\nsize 8\n";
    test_support::WriteFileBytes(Path("hostile.png"), EncodePng(test_support::NumberedPicture(8, 8), record));
    const std::string message = "'\\x1b]0;title\\x07\\x1b[31mred\\u009b\\xff' ist kein gültiger Gleitkommawert.\n";
    for (const char* args : {"--from hostile.png -o out.png", "orbit --from hostile.png --pixel 1 1"}) {
        SCOPED_TRACE(args);
        const ProgramRun r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(Path("out.png")));
    // A printable text is quoted as the window quotes it, whole.
    const std::string typed(60, 'x');
    const ProgramRun r = Run("euler_a --step " + typed + " -o out.bmp");
    EXPECT_EQ(r.err, "'" + typed + "' ist kein gültiger Gleitkommawert.\n");
}

// A negative half-width is no view of any program: refused like a file
// without a fitting record, before anything is drawn. Zero is a view (clicks
// reach it), and its designed error follows.
TEST_F(ViewOptions, NegativeHalfWidthsAreRefused)
{
    const struct {
        const char* args;
        const char* option;
    } cases[] = {
        {"euler_b --view 0 0 -2", "--view"},
        {"newton_a --view 0 0 -0x1p-1074", "--view"},
        {"explorer --mandel-view -0.5 0 -2 --picture mandel", "--mandel-view"},
        {"explorer --julia-view 0 0 -1e-4000 --picture julia", "--julia-view"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = Run(std::string(c.args) + " --palettes pal --print-view -o p.bmp");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("Die halbe Breite von ") + c.option +
                             " ist negativ: so eine Ansicht zeigt kein Programm.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(Path("p.bmp")));
    }
    const ProgramRun zero = Run("newton_a --view 0 0 0 --size 8 -o p.bmp");
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err, "Gleitkommadivision durch Null.\n");
}

TEST_F(ViewOptions, FilesWithoutAFittingRecordAreRefused)
{
    const Picture picture = test_support::NumberedPicture(3, 2);
    const std::vector<std::uint8_t> plain = EncodePng(picture);
    test_support::WriteFileBytes(Path("plain.png"), plain);
    std::vector<std::uint8_t> broken = plain;
    broken[20] ^= 0x40; // the height in the header chunk: its CRC no longer fits
    test_support::WriteFileBytes(Path("broken.png"), broken);
    test_support::WriteFileBytes(Path("later.png"), EncodePng(picture, "planeplot-view 2\nprogram newton_plot_a\n"));
    SaveBmpFile(picture, Path("picture.bmp").string());
    PlotterRecord euler;
    euler.program = ViewProgram::EulerPlotB;
    euler.stepText = "1,80";
    euler.step = 1.8;
    SavePngWithRecord(picture, euler, Path("euler.png").string());

    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--from missing.png", "Datei missing.png kann nicht geöffnet werden.\n"},
        {"explorer --from picture.bmp --picture mandel", "Die Datei 'picture.bmp' ist keine PNG-Datei.\n"},
        {"--from plain.png", "Die Datei 'plain.png' enthält keine planeplot-Ansicht.\n"},
        {"newton_a --from broken.png", "Die PNG-Datei 'broken.png' ist beschädigt.\n"},
        {"--from later.png", "Die planeplot-Ansicht hat die Version 2; dieses Programm liest bis Version 1.\n"},
        // Named by the command words the user types, not by the programs' files.
        {"newton_a --from euler.png", "Die Ansicht gehört zum Programm euler_b, nicht zu newton_a.\n"},
        {"explorer --from euler.png", "Die Ansicht gehört zum Programm euler_b, nicht zu explorer.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = Run(std::string(c.args) + " --print-view -o p.bmp");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(Path("p.bmp")));
    }
}

// --print-view prints the state also after a failure; without -o nothing
// is written and the exit status is the replay's.
TEST_F(ViewOptions, PrintViewWithoutAFile)
{
    const auto before = test_support::FolderEntries(folder_);
    ProgramRun r = Run("euler_b --step 5e307 --size 32 --print-view", kComma);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\n");
    EXPECT_EQ(r.out, WriteViewRecord(PlotterRecordOf(PlotVariant::EulerB, kStartView, "5e307", ',', 32)));

    r = Run("explorer --palettes pal --zoom-julia L:0:0 --picture julia-xxl --size 16 --print-view");
    EXPECT_EQ(r.status, 0) << r.err;
    ExplorerState clicked = state_;
    ZoomView(clicked.JuliaView, 0, 0, kPaneSize, kPaneSize, mbLeft);
    EXPECT_EQ(r.out, WriteViewRecord(RecordOf(ViewsOf(clicked), ExplorerPicture::JuliaXXL, 16)));
    EXPECT_EQ(test_support::FolderEntries(folder_), before);

    // Printing needs no palettes: a record of the explorer's prints without
    // them, also when the folder given holds none.
    SavePngWithRecord(MakeWhitePicture(2, 2), RecordOf(ViewsOf(clicked), ExplorerPicture::Mandel, 380),
                      Path("explorer.png").string());
    for (const char* palettes : {"", " --palettes missing"}) {
        r = Run(std::string("--from explorer.png --print-view") + palettes);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, WriteViewRecord(RecordOf(ViewsOf(clicked), ExplorerPicture::Mandel, 380)));
    }
}

// A pane's render that cannot fail waits for the end of the replay; a render
// into the pane that fails part-way must still find the waiting one's pixels
// behind its failing pixel, as in the window. Here the start-up's render of
// the left pane waits, and the state's view makes the next one overflow
// half-way along the first row.
TEST_F(ViewOptions, AWaitingRenderIsDrawnBeforeARenderThatFails)
{
    const ProgramRun r = Run("explorer --palettes pal --mandel-view 0x1p8192 0x1p8192 0x1p8192 --picture mandel "
                             "--size 16 --keep-partial -o m.bmp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\n");

    Picture expected = MakeWhitePicture(16, 16);
    RenderMandel(state_, expected);
    ExplorerState huge = state_;
    huge.MandelView = {0x1p8192L, 0x1p8192L, 0x1p8192L};
    EXPECT_THROW(RenderMandel(huge, expected), EOverflow);
    Picture overWhite = MakeWhitePicture(16, 16);
    EXPECT_THROW(RenderMandel(huge, overWhite), EOverflow);
    ASSERT_NE(expected.pixels, overWhite.pixels) << "the failing render leaves nothing of the one before";
    EXPECT_EQ(Written("m.bmp").pixels, expected.pixels);
}

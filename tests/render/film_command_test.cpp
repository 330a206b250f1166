// plane_render film: the path of the frames' views, and films made by the
// real program, whose frames --from makes again byte for byte.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/view/view_record.h"
#include "core/view/view_record_files.h"
#include "platform/fpenv.h"
#include "programs/plane_render/film_path.h"
#include "programs/plane_render/film_video.h"
#include "tests/render/render_runs.h"
#include "tests/render/started_runs.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using render_runs::kRenderer;
using test_support::ProgramRun;

const std::string kPalettes = std::string(PLANEPLOT_SOURCE_DIR) + "/palettes";

// ---- The path ---------------------------------------------------------------

struct PathCase {
    const char* name;
    TPaneView a;
    TPaneView b;
    int frames;
};

// Where a point of the plane lies in a view, in widths from its left edge.
long double PlaceIn(const TPaneView& view, long double re)
{
    return (re - (view.CenterRe - view.HalfWidth)) / (2 * view.HalfWidth);
}

class FilmPath : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

// The half-width changes by one factor, the fixed point of the zoom keeps
// its place in every frame, and the ends are the two views.
TEST_P(FilmPath, ConstantFactorAndAFixedPoint)
{
    const PathCase& c = GetParam();
    const std::vector<TPaneView> views = FilmViews(c.a, c.b, c.frames);
    ASSERT_EQ(views.size(), static_cast<std::size_t>(c.frames));
    const int n = c.frames - 1;
    const long double q = std::pow(c.b.HalfWidth / c.a.HalfWidth, 1.0L / n);
    EXPECT_EQ(views.front().HalfWidth, c.a.HalfWidth);
    EXPECT_NEAR(views.back().HalfWidth / c.b.HalfWidth, 1, 1e-17L);
    for (int k = 1; k <= n; ++k)
        EXPECT_NEAR(views[k].HalfWidth / views[k - 1].HalfWidth / q, 1, 1e-17L) << "frame " << k;

    // The centres: c_k - P = (c_A - P) * w_k / w_A for the fixed point P,
    // which is c_k = c_B + (c_A - c_B) * t_k with t_k = (w_k - w_B) /
    // (w_A - w_B); with no zoom, a pan in equal steps, t_k = (n - k) / n.
    // Checked within a millionth of a pixel of a 20000-pixel frame.
    const bool pan = std::fabs(c.b.HalfWidth / c.a.HalfWidth - 1) < 1e-12L;
    for (int k = 0; k <= n; ++k) {
        const long double t = pan ? static_cast<long double>(n - k) / n
                                  : (views[k].HalfWidth - c.b.HalfWidth) / (c.a.HalfWidth - c.b.HalfWidth);
        const long double pixel = 2 * views[k].HalfWidth / 20000;
        EXPECT_NEAR(views[k].CenterRe, c.b.CenterRe + (c.a.CenterRe - c.b.CenterRe) * t, pixel * 1e-6L) << k;
        EXPECT_NEAR(views[k].CenterIm, c.b.CenterIm + (c.a.CenterIm - c.b.CenterIm) * t, pixel * 1e-6L) << k;
    }
    // Where the views zoom, the fixed point's place in the picture (in
    // widths from the left edge) is the same in every frame (here the
    // second, where the test's own P is still exact enough).
    if (!pan) {
        const long double pRe = (c.a.CenterRe * c.b.HalfWidth - c.b.CenterRe * c.a.HalfWidth) /
                                (c.b.HalfWidth - c.a.HalfWidth);
        EXPECT_NEAR(PlaceIn(views[1], pRe), PlaceIn(c.a, pRe), 1e-12L);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FilmPath,
    ::testing::Values(PathCase{"Dive", {-0.5L, 0, 2}, {-0.743643887037151L, 0.131825904205330L, 0x1p-19L}, 60},
                      PathCase{"OutAndAside", {0.25L, -0.5L, 0x1p-10L}, {-1.5L, 0.75L, 3}, 7},
                      PathCase{"SameCentre", {0.3L, 0.1L, 1}, {0.3L, 0.1L, 0x1p-40L}, 5},
                      PathCase{"Pan", {-1, 0.5L, 0.25L}, {1, -0.5L, 0.25L}, 9},
                      PathCase{"AlmostAPan", {0, 0, 1}, {1, 1, 1 + 0x1p-60L}, 6},
                      PathCase{"Deep", {-0.5L, 0, 2}, {-1.25L, 0.0625L, 0x1p-200L}, 40},
                      PathCase{"TwoFrames", {0, 0, 2}, {1, 1, 0.5L}, 2}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(FilmPathArithmetic, RootsAndPowers)
{
    SetFloatEnvironment();
    // Powers of two with a whole root come out exact.
    EXPECT_EQ(FilmRoot(0x1p-20L, 5), 0x1p-4L);
    EXPECT_EQ(FilmRoot(0x1p+30L, 3), 0x1p+10L);
    EXPECT_EQ(FilmRoot(7, 1), 7);
    EXPECT_EQ(FilmPower(3, 13), 1594323);
    EXPECT_EQ(FilmPower(0.5L, 0), 1);
    for (const auto& [r, n] : std::vector<std::pair<long double, int>>{
             {0x1p-20L, 59}, {3, 7}, {1e-300L, 9999}, {0x1p-16000L, 59}, {1e4000L, 100}}) {
        const long double q = FilmRoot(r, n);
        EXPECT_NEAR(FilmPower(q, n) / r, 1, 1e-15L) << r << " " << n;
    }
}

// A frame's record is A's with the zooming view replaced: the explorer's
// other pane, its parameter and picture stay A's, the plotter's step too;
// the plotters' numbers are doubles.
TEST(FilmFrameRecords, EndsAreTheViewsAndTheRestIsA)
{
    SetFloatEnvironment();
    ExplorerRecord a;
    a.picture = ExplorerPicture::Julia;
    a.juliaView = {0.1L, 0.2L, 2};
    a.mandelView = {-1, 0, 0.5L};
    a.parameterRe = -0.75L;
    ExplorerRecord b = a;
    b.juliaView = {0.3L, -0.1L, 0x1p-8L};
    b.mandelView = {0, 0, 1};
    const std::vector<ViewRecord> frames = FilmFrames(a, b, 4, 64);
    ASSERT_EQ(frames.size(), 4u);
    ExplorerRecord first = a;
    first.size = 64;
    EXPECT_TRUE(SameRecord(frames[0], first));
    ExplorerRecord last = first;
    last.juliaView = b.juliaView;
    EXPECT_TRUE(SameRecord(frames[3], last));
    const auto& middle = std::get<ExplorerRecord>(frames[2]);
    EXPECT_EQ(middle.mandelView.CenterRe, a.mandelView.CenterRe);
    EXPECT_EQ(middle.mandelView.HalfWidth, a.mandelView.HalfWidth);
    EXPECT_EQ(middle.picture, ExplorerPicture::Julia);
    EXPECT_EQ(middle.parameterRe, a.parameterRe);

    PlotterRecord pa;
    pa.program = ViewProgram::EulerPlotB;
    pa.stepText = "1,80";
    pa.step = 1.8;
    PlotterRecord pb = pa;
    pb.view = {0.1, 0.2, 0x1p-30};
    const std::vector<ViewRecord> plotted = FilmFrames(pa, pb, 3, 32);
    const std::vector<TPaneView> views = FilmViews(ZoomedView(pa), ZoomedView(pb), 3);
    const auto& frame = std::get<PlotterRecord>(plotted[1]);
    EXPECT_EQ(frame.view.HalfWidth, static_cast<double>(views[1].HalfWidth));
    EXPECT_EQ(frame.view.CenterRe, static_cast<double>(views[1].CenterRe));
    EXPECT_EQ(frame.stepText, "1,80");
    EXPECT_EQ(frame.size, 32);
    EXPECT_TRUE(SameRecord(plotted[2], PlotterRecord{pb.program, pb.view, pb.stepText, pb.step, 32}));
}

// ---- The command --------------------------------------------------------------

class FilmCommand : public render_runs::CommandTest {
protected:
    FilmCommand() : CommandTest("film-command") {}

    // A PNG file of the record, as a window or plane_render would write it.
    void Keep(const ViewRecord& record, const std::string& name)
    {
        SavePngWithRecord(MakeWhitePicture(2, 2), record, Name(name));
    }

    // plane_render --from each of the frames gives the same file.
    void ExpectFramesRemade(const std::string& folder, std::initializer_list<int> frames)
    {
        for (int k : frames) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%05d.png", k);
            const std::string frame = folder + name;
            const ProgramRun r = Run("--from " + frame + " --palettes '" + kPalettes + "' -o again.png");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(test_support::ReadFileBytes(folder_ / "again.png"), test_support::ReadFileBytes(folder_ / frame))
                << frame;
        }
    }

    // A stand-in for ffmpeg or ffprobe: a shell script in tools/, the only
    // folder on the PATH of the runs that use it (so the tools installed
    // here do not matter); it calls other programs by their full names.
    void FakeTool(const std::string& name, const std::string& body)
    {
        fs::create_directories(folder_ / "tools");
        const fs::path script = folder_ / "tools" / name;
        test_support::WriteFileBytes(script, ToBytes("#!/bin/sh\n" + body + "\n"));
        fs::permissions(script, fs::perms::owner_all);
    }
    std::string Tools() const { return Name("tools"); }

    // The process id a stand-in wrote into tools/NAME.pid (with its line
    // break: the whole number); -1 until then.
    pid_t ToolPid(const std::string& name) const
    {
        const std::string text = test_support::ReadFileText(folder_ / "tools" / (name + ".pid"));
        return !text.empty() && text.back() == '\n' ? std::stoi(text) : -1;
    }

    // The names of the folder that are temporary files of a save.
    // A 10000-frame film into film/ that a signal ended: status 130, the
    // message of Ctrl+C, at least one frame, every frame in the folder whole
    // (the last one as it renders again) and no temporary file.
    void ExpectInterruptedWithWholeFrames(render_runs::StartedRun& run)
    {
        EXPECT_EQ(run.Wait(), "exit 130");
        const std::string message = render_runs::LastLine(run.Err());
        ASSERT_EQ(message.rfind("plane_render: interrupted after ", 0), 0u) << run.Err();
        const int finished = std::stoi(message.substr(32));
        EXPECT_EQ(message, "plane_render: interrupted after " + std::to_string(finished) + " of 10000 frames; the " +
                               std::to_string(finished) + " finished frames are in film/\n");
        EXPECT_GE(finished, 1);
        EXPECT_EQ(test_support::FolderEntries(folder_ / "film").size(), static_cast<std::size_t>(finished));
        EXPECT_EQ(Temporaries(folder_ / "film"), std::vector<std::string>{});
        ExpectFramesRemade("film", {finished - 1});
    }

    std::vector<std::string> Temporaries(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const std::string& entry : test_support::FolderEntries(folder))
            if (entry.rfind(".planeplot-", 0) == 0)
                names.push_back(entry);
        return names;
    }

    static test_support::Bytes ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

    std::vector<ViewRecord> FramesWritten(const std::string& folder, int count)
    {
        std::vector<ViewRecord> records;
        for (int k = 0; k < count; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%05d.png", k);
            records.push_back(LoadViewRecordFromPng(Name(folder + name)));
        }
        return records;
    }
};

ExplorerRecord ExplorerAt(ExplorerPicture picture, TPaneView view)
{
    ExplorerRecord record;
    record.mandelView = {-0.5L, 0, 2};
    record.juliaView = {0, 0, 2};
    record.picture = picture;
    (picture == ExplorerPicture::Mandel ? record.mandelView : record.juliaView) = view;
    record.parameterRe = -0.8L;
    record.parameterIm = 0.156L;
    return record;
}

PlotterRecord PlotterAt(ViewProgram program, TPlotView view, const std::string& step = "")
{
    PlotterRecord record;
    record.program = program;
    record.view = view;
    if (!step.empty()) {
        record.stepText = step;
        record.step = std::stod(step);
    }
    return record;
}

// Short films of the explorer and a plotter: the frames are the path's,
// the ends A and B, and --from makes every frame again byte for byte.
TEST_F(FilmCommand, FramesAreThePathAndRemadeByteForByte)
{
    struct Film {
        ViewRecord a;
        ViewRecord b;
    };
    const Film films[] = {
        {ExplorerAt(ExplorerPicture::Mandel, {-0.5L, 0, 2}),
         ExplorerAt(ExplorerPicture::Mandel, {-0.743643887037151L, 0.131825904205330L, 0x1p-19L})},
        {ExplorerAt(ExplorerPicture::Julia, {0, 0, 2}), ExplorerAt(ExplorerPicture::Julia, {0.2L, -0.3L, 0x1p-6L})},
        {PlotterAt(ViewProgram::EulerPlotB, {0, 0, 2}, "1.8"), PlotterAt(ViewProgram::EulerPlotB, {-0.6, 0.4, 0x1p-9}, "1.8")},
    };
    for (const Film& film : films) {
        SCOPED_TRACE(ViewProgramName(ProgramOf(film.a)));
        Keep(film.a, "a.png");
        Keep(film.b, "b.png");
        fs::remove_all(folder_ / "film");
        const ProgramRun r = Run("film --from a.png --to b.png --frames 5 --size 40 --palettes '" + kPalettes +
                                 "' -o film/");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(test_support::FolderEntries(folder_ / "film").size(), 5u);
        const std::vector<ViewRecord> expected = FilmFrames(film.a, film.b, 5, 40);
        const std::vector<ViewRecord> written = FramesWritten("film", 5);
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(SameRecord(written[k], expected[k])) << "frame " << k << ":\n" << WriteViewRecord(written[k]);
        ExpectFramesRemade("film", {0, 2, 4});
    }
    // A shorter film into the same folder points out the earlier frames
    // left after its own.
    const ProgramRun shorter = Run("film --from a.png --to b.png --frames 3 --size 40 -o film");
    EXPECT_EQ(shorter.status, 0);
    EXPECT_EQ(shorter.err, "plane_render: note: film still holds frames of an earlier film from frame-00003.png on\n");
    // One frame is A, as --from draws it at that size.
    const ProgramRun one = Run("film --from a.png --to b.png --frames 1 --size 40 -o one/");
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(Run("--from a.png --size 40 -o a40.png").status, 0);
    EXPECT_EQ(test_support::ReadFileBytes(folder_ / "one/frame-00000.png"), test_support::ReadFileBytes(folder_ / "a40.png"));
}

// Nothing is rendered or written for a film that cannot be made: the
// message, exit status 2, and the folder as it was.
TEST_F(FilmCommand, BadInputIsRefusedBeforeAnything)
{
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.5L, 0, 2}), "mandel.png");
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.7L, 0.1L, 0x1p-10L}), "deep.png");
    Keep(ExplorerAt(ExplorerPicture::Julia, {0, 0, 2}), "julia.png");
    ExplorerRecord otherParameter = ExplorerAt(ExplorerPicture::Julia, {0, 0, 1});
    otherParameter.parameterRe = 0.25L;
    Keep(otherParameter, "julia2.png");
    Keep(ExplorerAt(ExplorerPicture::Mandel, {0, 0, 0}), "flat.png");
    Keep(PlotterAt(ViewProgram::EulerPlotA, {0, 0, 2}, "0.33"), "euler.png");
    Keep(PlotterAt(ViewProgram::EulerPlotA, {0, 0, 1}, "0.05"), "euler2.png");
    test_support::WriteFileBytes(folder_ / "plain.png", test_support::ReadFileBytes(kPalettes + "/00.bmp"));
    fs::create_directories(folder_ / "locked");
    test_support::WriteFileBytes(folder_ / "afile", {1});

    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--from mandel.png --to euler.png --frames 4 -o out/", "Die Ansicht gehört zum Programm euler_a, nicht zu explorer.\n"},
        {"--from mandel.png --to missing.png --frames 4 -o out/", "Datei missing.png kann nicht geöffnet werden.\n"},
        {"--from plain.png --to mandel.png --frames 4 -o out/", "Die Datei 'plain.png' ist keine PNG-Datei.\n"},
        {"--from mandel.png --to julia.png --frames 4 -o out/",
         "plane_render: the two views are of different pictures (mandel and julia); a film zooms within one picture\n"},
        {"--from julia.png --to julia2.png --frames 4 -o out/",
         "plane_render: the two views are of Julia sets of different parameters; a film zooms within one Julia set\n"},
        {"--from euler.png --to euler2.png --frames 4 -o out/",
         "plane_render: the two views have different steps ('0.33' and '0.05'); a film zooms within the picture of one "
         "step\n"},
        {"--from mandel.png --to flat.png --frames 4 -o out/",
         "plane_render: the view of flat.png has the half-width 0, which no film can zoom from or to\n"},
        {"--from mandel.png --to deep.png --frames 0 -o out/", "plane_render: --frames needs a whole number above 0, not '0'\n"},
        {"--from mandel.png --to deep.png --frames -2 -o out/", "plane_render: --frames needs a whole number above 0, not '-2'\n"},
        {"--from mandel.png --to deep.png --frames many -o out/",
         "plane_render: --frames needs a whole number above 0, not 'many'\n"},
        {"--from mandel.png --to deep.png --frames 4 -o missing/out/",
         "Datei missing/out/frame-00000.png kann nicht erstellt werden.\n"},
        {"--from mandel.png --to deep.png --frames 4 -o afile/out/", "Datei afile/out/frame-00000.png kann nicht erstellt werden.\n"},
        {"--from mandel.png --to deep.png --frames 4 -o missing/film.mp4", "Datei missing/film.mp4 kann nicht erstellt werden.\n"},
        {"--from mandel.png --to deep.png --frames 4 -o film.avi",
         "plane_render: -o needs a folder DIR/ for PNG frames or a video ending in .mp4 or .webm, not 'film.avi'\n"},
        {"--from mandel.png --to deep.png --frames 4 --size 41 -o film.mp4",
         "plane_render: an .mp4 film (H.264, yuv420p) needs an even size, not 41; give --size 42 or write .webm or "
         "DIR/\n"},
        {"--from mandel.png --to deep.png --frames 4 --size 40x50 -o out/",
         "plane_render: --size: the pictures of planeplot are square, so W and H must be equal, not '40x50'\n"},
        {"--to deep.png --frames 4 -o out/", "plane_render: --from A.png is missing\n"},
    };
    const std::vector<std::string> before = test_support::FolderEntries(folder_);
    // The refusals do not depend on whether ffmpeg is installed: the views and
    // the output's name are checked before the video tool is looked for.
    for (const char* path : {"", "PATH=/nonexistent "}) {
        SCOPED_TRACE(*path ? "without ffmpeg on the PATH" : "with the usual PATH");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args);
            const ProgramRun r = Run(std::string("film ") + c.args, "C", path);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message);
            EXPECT_EQ(test_support::FolderEntries(folder_), before);
        }
    }
    // Without ffmpeg, a video that could be written names the package to install.
    const ProgramRun r = Run("film --from mandel.png --to deep.png --frames 4 -o film.mp4", "C", "PATH=/nonexistent ");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "plane_render: ffmpeg not found on PATH; install the Debian package ffmpeg\n");
    EXPECT_EQ(test_support::FolderEntries(folder_), before);
}

// A frame that fails ends the film with the programs' message; the frames
// before it stay.
TEST_F(FilmCommand, AFailingFrameKeepsTheFramesBefore)
{
    // Newton B start points this close to the origin overflow.
    Keep(PlotterAt(ViewProgram::NewtonPlotB, {0, 0, 2}), "start.png");
    Keep(PlotterAt(ViewProgram::NewtonPlotB, {0, 0, 0x1p-62}), "deep.png");
    const ProgramRun r = Run("film --from start.png --to deep.png --frames 4 --size 16 -o film/");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\nplane_render: frame 4 of 4 (frame-00003.png) failed; the 3 finished "
                     "frames are in film/\n");
    EXPECT_EQ(test_support::FolderEntries(folder_ / "film"),
              (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png"}));
}

// A frame is written while the next one renders: when its file cannot be
// made (its name is taken by a folder), the film ends with the frames before
// it, whole, and the frame rendered meanwhile does not appear.
TEST_F(FilmCommand, AFrameThatCannotBeWrittenEndsTheFilmWithTheOnesBefore)
{
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.5L, 0, 2}), "a.png");
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.743643887037151L, 0.131825904205330L, 0x1p-19L}), "b.png");
    fs::create_directories(folder_ / "film/frame-00002.png/taken");
    const ProgramRun r = Run("film --from a.png --to b.png --frames 6 --size 64 --palettes '" + kPalettes + "' -o film/");
    EXPECT_EQ(r.status, 1);
    // The save's own message, then the film's.
    const std::size_t firstEnd = r.err.find('\n');
    ASSERT_NE(firstEnd, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("frame-00002.png"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(firstEnd + 1),
              "plane_render: frame 3 of 6 (frame-00002.png) failed; the 2 finished frames are in film/\n");
    EXPECT_EQ(test_support::FolderEntries(folder_ / "film"),
              (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png"}));
    EXPECT_TRUE(fs::is_directory(folder_ / "film/frame-00002.png/taken"));
    ExpectFramesRemade("film", {0, 1});
}

// A signal that ends the film at once while a frame's file is being written
// (its temporary file has appeared; the next frame renders meanwhile): that
// frame is finished first and counted, nothing after it appears, and no
// temporary file is left.
TEST_F(FilmCommand, EndingAtOnceDuringAWriteFinishesThatFrame)
{
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.5L, 0, 2}), "a.png");
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.743643887037151L, 0.131825904205330L, 0x1p-19L}), "b.png");
    for (const int signal : {SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(signal);
        fs::remove_all(folder_ / "film");
        fs::create_directories(folder_ / "film");
        const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(inotify, 0);
        ASSERT_GE(::inotify_add_watch(inotify, (folder_ / "film").c_str(), IN_CREATE), 0);
        render_runs::StartedRun run(folder_, {"film", "--from", "a.png", "--to", "b.png", "--frames", "10000", "--size",
                                              "1000", "--palettes", kPalettes, "-o", "film/"});
        const bool writing = render_runs::WaitUntil([&] { return render_runs::SawCreated(inotify, ".planeplot-"); });
        ::close(inotify);
        ASSERT_TRUE(writing) << run.Err();
        run.Signal(signal);
        ExpectInterruptedWithWholeFrames(run);
    }
}

// Ctrl+C stops the film between frames: the finished frames stay in the
// folder, a video is not written, exit status 130.
TEST_F(FilmCommand, InterruptedFilmsKeepTheFinishedFrames)
{
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.5L, 0, 2}), "a.png");
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.743643887037151L, 0.131825904205330L, 0x1p-19L}), "b.png");
    const bool video = !FindOnPath("ffmpeg").empty();
    for (const std::string out : {"film/", "film.webm"}) {
        if (out == "film.webm" && !video)
            continue;
        SCOPED_TRACE(out);
        render_runs::StartedRun run(folder_, {"film", "--from", "a.png", "--to", "b.png", "--frames", "10000", "--size",
                                              "200", "--palettes", kPalettes, "-o", out});
        // Let a frame or two finish first: a folder shows them, a video's
        // temporary file fills once ffmpeg has encoded some.
        const bool started = render_runs::WaitUntil([&] {
            if (out == "film/")
                return fs::exists(folder_ / "film/frame-00001.png");
            const std::vector<std::string> temporaries = Temporaries(folder_);
            if (temporaries.empty())
                return false;
            std::error_code gone;
            const std::uintmax_t size = fs::file_size(folder_ / temporaries.front(), gone);
            return !gone && size > 0;
        });
        ASSERT_TRUE(started) << run.Err();
        run.Signal(SIGINT);
        EXPECT_EQ(run.Wait(), "exit 130");
        const std::string message = run.Err();
        const std::size_t at = message.find("plane_render: interrupted after ");
        ASSERT_NE(at, std::string::npos) << message;
        const int finished = std::stoi(message.substr(at + 32));
        EXPECT_LT(finished, 10000);
        if (out == "film/") {
            EXPECT_GT(finished, 1);
            EXPECT_EQ(test_support::FolderEntries(folder_ / "film").size(), static_cast<std::size_t>(finished));
            EXPECT_NE(message.find("; the " + std::to_string(finished) + " finished frames are in film/\n"),
                      std::string::npos);
        } else {
            EXPECT_NE(message.find("; no film written\n"), std::string::npos) << message;
        }
        // No video and no temporary file of one.
        for (const std::string& entry : test_support::FolderEntries(folder_))
            EXPECT_TRUE(entry == "a.png" || entry == "b.png" || entry == "film") << entry;
    }
}

// With ffmpeg there, the video has the frames and their size.
TEST_F(FilmCommand, VideosHoldTheFrames)
{
    // scripts/install-deps.sh installs ffmpeg for the tests.
    ASSERT_FALSE(FindOnPath("ffmpeg").empty() || FindOnPath("ffprobe").empty())
        << "ffmpeg is missing: scripts/install-deps.sh installs the Debian package ffmpeg";
    Keep(PlotterAt(ViewProgram::NewtonPlotA, {0, 0, 2}), "a.png");
    Keep(PlotterAt(ViewProgram::NewtonPlotA, {0.5, 0.25, 0x1p-6}), "b.png");
    for (const char* out : {"film.mp4", "film.WEBM"}) {
        SCOPED_TRACE(out);
        const ProgramRun r = Run(std::string("film --from a.png --to b.png --frames 6 --size 48 -o ") + out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const ProgramRun probe = test_support::RunProgram(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height "
            "-of default=noprint_wrappers=1 " + std::string(out),
            folder_);
        ASSERT_EQ(probe.status, 0) << probe.err;
        EXPECT_EQ(probe.out, "width=48\nheight=48\nnb_read_frames=6\n");
    }
    // A second film replaces the first; only the two videos are left.
    const ProgramRun r = Run("film --from a.png --to b.png --frames 2 --size 48 -o film.mp4");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_support::FolderEntries(folder_),
              (std::vector<std::string>{"a.png", "b.png", "film.WEBM", "film.mp4"}));
}

// A folder takes the frames of one film at a time: a second film into it is
// refused before it renders anything, and a film killed outright does not
// keep the folder from the next one.
TEST_F(FilmCommand, AFolderTakesOneFilmAtATime)
{
    Keep(PlotterAt(ViewProgram::NewtonPlotA, {0, 0, 2}), "a.png");
    Keep(PlotterAt(ViewProgram::NewtonPlotA, {0.5, 0.25, 0x1p-6}), "b.png");
    render_runs::StartedRun first(
        folder_, {"film", "--from", "a.png", "--to", "b.png", "--frames", "10000", "--size", "64", "-o", "film/"});
    ASSERT_TRUE(render_runs::WaitUntil([&] { return fs::exists(folder_ / "film/frame-00000.png"); })) << first.Err();
    for (const char* out : {"film/", "film", "./film/"}) {
        const ProgramRun second = Run(std::string("film --from b.png --to a.png --frames 3 --size 64 -o ") + out);
        EXPECT_EQ(second.status, 2) << out;
        EXPECT_EQ(second.err, "plane_render: another film is writing its frames into " + std::string(out) +
                                  "; wait for it to end or give another folder\n");
    }
    first.Signal(SIGKILL);
    EXPECT_EQ(first.Wait(), "signal 9");
    const ProgramRun next = Run("film --from b.png --to a.png --frames 3 --size 64 -o film/");
    EXPECT_EQ(next.status, 0) << next.err;
}

// SIGTERM, SIGHUP, SIGQUIT and a second Ctrl+C end a film of frames at once,
// the way Ctrl+C does after its frame: the finished frames stay, whole, and
// no temporary file with them.
TEST_F(FilmCommand, EndingSignalsKeepTheFinishedFrames)
{
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.5L, 0, 2}), "a.png");
    Keep(ExplorerAt(ExplorerPicture::Mandel, {-0.743643887037151L, 0.131825904205330L, 0x1p-19L}), "b.png");
    const struct {
        const char* name;
        std::vector<int> signals;
    } cases[] = {
        {"SIGTERM", {SIGTERM}}, {"SIGHUP", {SIGHUP}}, {"SIGQUIT", {SIGQUIT}}, {"Ctrl+C twice", {SIGINT, SIGINT}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_ / "film");
        render_runs::StartedRun run(folder_, {"film", "--from", "a.png", "--to", "b.png", "--frames", "10000", "--size",
                                              "500", "--palettes", kPalettes, "-o", "film/"});
        ASSERT_TRUE(render_runs::WaitUntil([&] { return fs::exists(folder_ / "film/frame-00000.png"); })) << run.Err();
        run.Signal(c.signals[0]);
        if (c.signals.size() > 1) {
            // The second Ctrl+C once the first one is taken.
            ASSERT_TRUE(render_runs::WaitUntil([&] { return run.Err().find("stopping after") != std::string::npos; }));
            run.Signal(c.signals[1]);
        }
        ExpectInterruptedWithWholeFrames(run);
    }
}

// Ctrl+C, SIGTERM, SIGHUP and SIGQUIT end a video film whatever ffmpeg does:
// one that never reads the frames, one that takes them all and never ends,
// one that ignores SIGTERM as well. ffmpeg (and what it started) is ended,
// its temporary file removed, with the message and the status of Ctrl+C.
TEST_F(FilmCommand, SignalsEndAVideoWhateverFfmpegDoes)
{
    Keep(PlotterAt(ViewProgram::NewtonPlotA, {0, 0, 2}), "a.png");
    Keep(PlotterAt(ViewProgram::NewtonPlotA, {0.5, 0.25, 0x1p-6}), "b.png");
    const std::string pidFile = test_support::ShellQuote(Tools() + "/ffmpeg.pid");
    const std::string deaf = "echo $$ > " + pidFile + "\nexec /bin/sleep 1000";
    const std::string endless = "/bin/cat > /dev/null\necho $$ > " + pidFile + "\n/bin/sleep 1000";
    const std::string stubborn = "trap '' TERM\necho $$ > " + pidFile + "\nexec /bin/sleep 1000";
    const struct {
        const char* name;
        const std::string& script;
        int signal;
        int finished; // frames of 600 x 600 pixels: more than a pipe holds
    } cases[] = {
        {"never reads", deaf, SIGINT, 0},         {"never reads", deaf, SIGTERM, 0},
        {"never reads", deaf, SIGHUP, 0},         {"never reads", deaf, SIGQUIT, 0},
        {"never ends", endless, SIGINT, 3},       {"never ends", endless, SIGTERM, 3},
        {"ignores SIGTERM", stubborn, SIGINT, 0}, {"ignores SIGTERM", stubborn, SIGTERM, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(c.signal));
        FakeTool("ffmpeg", c.script);
        fs::remove(folder_ / "tools/ffmpeg.pid");
        render_runs::StartedRun run(
            folder_, {"film", "--from", "a.png", "--to", "b.png", "--frames", "3", "--size", "600", "-o", "film.mp4"},
            Tools());
        ASSERT_TRUE(render_runs::WaitUntil([&] { return ToolPid("ffmpeg") > 0; })) << run.Err();
        const pid_t ffmpeg = ToolPid("ffmpeg");
        run.Signal(c.signal);
        EXPECT_EQ(run.Wait(), "exit 130");
        EXPECT_EQ(render_runs::LastLine(run.Err()),
                  "plane_render: interrupted after " + std::to_string(c.finished) + " of 3 frames; no film written\n")
            << run.Err();
        // Ended and reaped by plane_render, not left to run on.
        const bool gone = ::kill(ffmpeg, 0) != 0 && errno == ESRCH;
        EXPECT_TRUE(gone);
        if (!gone)
            ::kill(ffmpeg, SIGKILL);
        EXPECT_EQ(test_support::FolderEntries(folder_), (std::vector<std::string>{"a.png", "b.png", "tools"}));
    }
}

// A video is checked before it replaces an earlier one: ffmpeg must have
// ended well and written something, and where ffprobe is there, a film with
// every frame. Otherwise the message, exit status 1, the earlier film kept.
TEST_F(FilmCommand, AVideoIsCheckedBeforeItReplacesAnything)
{
    Keep(PlotterAt(ViewProgram::NewtonPlotA, {0, 0, 2}), "a.png");
    Keep(PlotterAt(ViewProgram::NewtonPlotA, {0.5, 0.25, 0x1p-6}), "b.png");
    // The last word of ffmpeg's command line is the file it writes, as
    // file:NAME.
    const std::string takesAll = "for out; do :; done\nout=${out#file:}\n/bin/cat > /dev/null\n";
    const struct {
        const char* name;
        std::string ffmpeg;
        const char* ffprobe; // nullptr: none on the PATH
        const char* message; // nullptr: the film is written
    } cases[] = {
        {"writes nothing", takesAll, "echo 3", "plane_render: ffmpeg wrote nothing into the film; no film written\n"},
        {"ends at once", "exit 1", "echo 3", ""},
        {"fails", takesAll + "echo frames > \"$out\"\nexit 1", "echo 3",
         "plane_render: ffmpeg could not make the film; no film written\n"},
        {"misses frames", takesAll + "echo frames > \"$out\"", "echo 2",
         "plane_render: the film that ffmpeg wrote holds 2 of 3 frames; no film written\n"},
        {"unreadable", takesAll + "echo frames > \"$out\"", "exit 1",
         "plane_render: ffprobe cannot read the film that ffmpeg wrote; no film written\n"},
        {"every frame", takesAll + "echo frames > \"$out\"", "echo 3", nullptr},
        {"no ffprobe", takesAll + "echo frames > \"$out\"", nullptr, nullptr},
    };
    const test_support::Bytes earlier = ToBytes("an earlier film");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_ / "tools");
        FakeTool("ffmpeg", c.ffmpeg);
        if (c.ffprobe != nullptr)
            FakeTool("ffprobe", c.ffprobe);
        test_support::WriteFileBytes(folder_ / "film.mp4", earlier);
        render_runs::StartedRun run(
            folder_, {"film", "--from", "a.png", "--to", "b.png", "--frames", "3", "--size", "32", "-o", "film.mp4"},
            Tools());
        const std::string status = run.Wait();
        if (c.message == nullptr) {
            EXPECT_EQ(status, "exit 0") << run.Err();
            EXPECT_EQ(test_support::ReadFileBytes(folder_ / "film.mp4"), ToBytes("frames\n"));
        } else {
            EXPECT_EQ(status, "exit 1");
            // ffmpeg that ends before the first frame is told one of two
            // ways, by when its end is seen; never by a signal.
            if (*c.message == '\0')
                EXPECT_NE(run.Err().find("; no film written\n"), std::string::npos) << run.Err();
            else
                EXPECT_EQ(render_runs::LastLine(run.Err()), c.message);
            EXPECT_EQ(test_support::ReadFileBytes(folder_ / "film.mp4"), earlier);
        }
        EXPECT_EQ(Temporaries(folder_), std::vector<std::string>{});
    }
}

} // namespace

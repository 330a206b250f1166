#include "programs/render_film.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

#include "core/view/same_bits.h"
#include "core/view/view_record.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "programs/film_path.h"
#include "programs/film_video.h"
#include "programs/render_common.h"
#include "programs/render_options.h"
#include "programs/render_progress.h"

namespace {

namespace fs = std::filesystem;

struct FilmCommand {
    std::string from;
    std::string to;
    int frames = 0; // 0: not given
    std::string palettes;
    OutputOptions output; // size, threads and the -o name
};

// Two records that make no film together, or an output that cannot be
// made: plane_render's own words, exit status 2, nothing written.
class FilmRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void TakeFrom(const CommandWords& args, std::size_t& i, FilmCommand& command)
{
    command.from = NextValue(args, i);
}

void TakeTo(const CommandWords& args, std::size_t& i, FilmCommand& command)
{
    command.to = NextValue(args, i);
}

void TakeFrames(const CommandWords& args, std::size_t& i, FilmCommand& command)
{
    const std::string& text = NextValue(args, i);
    const std::optional<int> frames = ParseWholeNumber(text);
    if (!frames || *frames <= 0)
        throw std::invalid_argument("--frames needs a whole number above 0, not '" + text + "'");
    if (*frames > kMaxFilmFrames)
        throw std::invalid_argument("--frames is limited to " + std::to_string(kMaxFilmFrames));
    command.frames = *frames;
}

// N, or WxH with W = H: every picture of planeplot is square.
void TakeFilmSize(const CommandWords& args, std::size_t& i, FilmCommand& command)
{
    const std::string& text = NextValue(args, i);
    const std::size_t x = text.find('x');
    const std::optional<int> width = ParseWholeNumber(text.substr(0, x));
    const std::optional<int> height = x == std::string::npos ? width : ParseWholeNumber(text.substr(x + 1));
    if (!width || !height || *width <= 0 || *height <= 0)
        throw std::invalid_argument("--size needs N or WxH with whole numbers above 0, not '" + text + "'");
    if (*width != *height)
        throw std::invalid_argument("--size: the pictures of planeplot are square, so W and H must be equal, not '" +
                                    text + "'");
    if (*width > kMaxRecordedPictureSize)
        throw std::invalid_argument("--size is limited to " + std::to_string(kMaxRecordedPictureSize));
    command.output.size = *width;
}

void TakePalettes(const CommandWords& args, std::size_t& i, FilmCommand& command)
{
    command.palettes = NextValue(args, i);
}

using FilmOption = RenderOption<FilmCommand>;

const FilmOption kFilmOptions[] = {
    {"--from", "A.png", "the PNG file (written by planeplot) of the film's first view", TakeFrom},
    {"--to", "B.png",
     "the PNG file of its last view: the same program's, and for\n"
     "the explorer the same picture (for the Julia pictures the\n"
     "same parameter), for the Euler plotters the same step",
     TakeTo},
    {"--frames", "N", "the number of frames, 1 to 10000 (1: A alone)", TakeFrames},
    {"--size", "N", "frames of N x N pixels (also NxN; default A's size)", TakeFilmSize},
    {"--palettes", "DIR", "the explorer's palette folder, as for --from (default: here)", TakePalettes},
    {"--threads", "N", "use N threads per frame (default: all cores); the frames\nare the same for every N",
     OnOutput<FilmCommand, TakeThreads>},
    {"-o", "DIR/",
     "a folder (created when missing) for the frames\n"
     "DIR/frame-00000.png, ... each with its view record; or a\n"
     "video film.mp4 (H.264) or film.webm (VP9) at 25 frames a\n"
     "second, made by ffmpeg from the PATH",
     OnOutput<FilmCommand, TakeOutFile>},
};

FilmCommand ParseFilmCommand(const CommandWords& args)
{
    FilmCommand command;
    ApplyOptions<FilmCommand>(kFilmOptions, args, command);
    if (command.from.empty())
        throw std::invalid_argument("--from A.png is missing");
    if (command.to.empty())
        throw std::invalid_argument("--to B.png is missing");
    if (command.frames == 0)
        throw std::invalid_argument("--frames N is missing");
    if (command.output.outFile.empty())
        throw std::invalid_argument("-o DIR/ or -o FILM.mp4 is missing");
    return command;
}

// ---- The two ends --------------------------------------------------------

std::string StepName(const PlotterRecord& record)
{
    return "'" + record.stepText + "'";
}

bool SameStep(const PlotterRecord& a, const PlotterRecord& b)
{
    if (a.step.has_value() != b.step.has_value())
        return false;
    // A text that is no number draws nothing; the same text fails the same.
    return a.step ? SameBits(*a.step, *b.step) : a.stepText == b.stepText;
}

bool SameParameter(const ExplorerRecord& a, const ExplorerRecord& b)
{
    return SameBits(a.parameterRe, b.parameterRe) && SameBits(a.parameterIm, b.parameterIm);
}

// Throws unless a and b are two views of one picture, which a film can zoom
// from one to the other.
void RequireOnePicture(const ViewRecord& a, const ViewRecord& b, const FilmCommand& command)
{
    RequireRecordOf(b, ProgramOf(a));
    if (const auto* explorerA = std::get_if<ExplorerRecord>(&a)) {
        const auto& explorerB = std::get<ExplorerRecord>(b);
        if (explorerA->picture != explorerB.picture)
            throw FilmRefused(std::string("the two views are of different pictures (") +
                              ExplorerPictureName(explorerA->picture) + " and " +
                              ExplorerPictureName(explorerB.picture) + "); a film zooms within one picture");
        const bool julia =
            explorerA->picture == ExplorerPicture::Julia || explorerA->picture == ExplorerPicture::JuliaXXL;
        // Another parameter is another Julia set: no zoom leads there.
        if (julia && !SameParameter(*explorerA, explorerB))
            throw FilmRefused("the two views are of Julia sets of different parameters; a film zooms within one "
                              "Julia set");
    } else {
        const auto& plotterA = std::get<PlotterRecord>(a);
        const auto& plotterB = std::get<PlotterRecord>(b);
        if (VariantInfo(PlotterVariant(plotterA.program).value_or(PlotVariant::EulerA)).hasStepList
            && !SameStep(plotterA, plotterB))
            throw FilmRefused("the two views have different steps (" + StepName(plotterA) + " and " +
                              StepName(plotterB) + "); a film zooms within the picture of one step");
    }
    for (const auto& [record, file] : {std::pair{&a, &command.from}, std::pair{&b, &command.to}})
        if (!(ZoomedView(*record).HalfWidth > 0))
            throw FilmRefused("the view of " + *file + " has the half-width 0, which no film can zoom from or to");
}

int RecordSize(const ViewRecord& record)
{
    return std::visit([](const auto& r) { return r.size; }, record);
}

// ---- The output ----------------------------------------------------------

// Ctrl+C: set by the handler, looked at between frames.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int)
{
    interrupted = 1;
    static const char note[] = "\nplane_render: stopping after the frame in progress (Ctrl+C again stops at once)\n";
    // write() is safe in a signal handler; its result does not matter here.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, note, sizeof note - 1);
}

// Ctrl+C ends the film between frames while it runs; a second one ends
// plane_render at once. A write into a pipe whose reader (ffmpeg) has ended
// fails instead of ending plane_render.
class FilmSignals {
public:
    FilmSignals()
    {
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(SIGINT, &action, &oldInterrupt_);
        // Started with Ctrl+C ignored (in the background, under nohup): it
        // stays ignored.
        if (oldInterrupt_.sa_handler == SIG_IGN)
            ::sigaction(SIGINT, &oldInterrupt_, nullptr);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &oldPipe_);
    }
    ~FilmSignals()
    {
        ::sigaction(SIGINT, &oldInterrupt_, nullptr);
        ::sigaction(SIGPIPE, &oldPipe_, nullptr);
    }
    FilmSignals(const FilmSignals&) = delete;
    FilmSignals& operator=(const FilmSignals&) = delete;

private:
    struct sigaction oldInterrupt_ {};
    struct sigaction oldPipe_ {};
};

// Where the frames go: PNG files in a folder, or a video.
class FilmOutput {
public:
    virtual ~FilmOutput() = default;
    // The frame's output: its file, or the video's sink.
    virtual void Direct(OutputOptions& output, int frame) = 0;
    // After the last frame: 0, or 1 after reporting a failure.
    virtual int Finish() = 0;
    // What became of the frames so far when the film stops early.
    virtual std::string LeftBehind(int finished) = 0;
};

std::string FrameName(const std::string& folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", frame);
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

class FolderOutput final : public FilmOutput {
public:
    // Creates the folder when it is missing; throws EFCreateError (for the
    // first frame's name) when the frames cannot be written there.
    explicit FolderOutput(const std::string& folder) : folder_(folder)
    {
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0) {
            if (::mkdir(folder.c_str(), 0777) != 0)
                throw EFCreateError(FrameName(folder, 0));
            created_ = true;
        } else if (!S_ISDIR(status.st_mode) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
            throw EFCreateError(FrameName(folder, 0));
        }
    }

    void Direct(OutputOptions& output, int frame) override
    {
        output.outFile = FrameName(folder_, frame);
        frames_ = frame + 1;
    }
    int Finish() override
    {
        // Frames of a longer film made there before would pass for part of
        // this one; they are the user's, so they are only pointed out.
        struct stat status {};
        if (::stat(FrameName(folder_, frames_).c_str(), &status) == 0)
            std::fprintf(stderr, "plane_render: note: %s still holds frames of an earlier film from %s on\n",
                         folder_.c_str(), fs::path(FrameName(folder_, frames_)).filename().c_str());
        return 0;
    }
    std::string LeftBehind(int finished) override
    {
        if (finished == 0) {
            // A folder made for the film and left empty goes again.
            if (created_)
                ::rmdir(folder_.c_str());
            return "no frame was written";
        }
        return "the " + std::to_string(finished) + " finished frames are in " + folder_;
    }

private:
    std::string folder_;
    bool created_ = false;
    int frames_ = 0;
};

class VideoOutput final : public FilmOutput {
public:
    // The file comes first, so that a name that cannot be written is told
    // the same way whether ffmpeg is installed or not: EFCreateError when the
    // file cannot be made, then FilmRefused when ffmpeg is not on the PATH or
    // does not start. The temporary file goes again with either.
    VideoOutput(VideoKind kind, const std::string& fileName, int size)
        : file_(fileName), encoder_(StartedEncoder(kind, file_.TemporaryName(), size))
    {
    }

    void Direct(OutputOptions& output, int) override
    {
        output.sink = [this](const Picture& picture, const ViewRecord&) {
            if (encoder_.Write(picture))
                return 0;
            std::fprintf(stderr, "plane_render: ffmpeg stopped taking frames\n");
            return 1;
        };
    }

    int Finish() override
    {
        if (!encoder_.Finish()) {
            std::fprintf(stderr, "plane_render: ffmpeg could not make the film; no film written\n");
            return 1;
        }
        try {
            file_.Commit();
        } catch (const Exception& error) {
            return ReportFailure(error);
        }
        return 0;
    }

    std::string LeftBehind(int) override
    {
        encoder_.Abort();
        file_.Discard();
        return "no film written";
    }

private:
    static VideoEncoder StartedEncoder(VideoKind kind, const std::string& temporaryName, int size)
    {
        const std::string ffmpeg = FindOnPath("ffmpeg");
        if (ffmpeg.empty())
            throw FilmRefused("ffmpeg not found on PATH; install the Debian package ffmpeg");
        try {
            return VideoEncoder(ffmpeg, kind, temporaryName, size, size);
        } catch (const std::runtime_error& error) {
            throw FilmRefused(error.what()); // ffmpeg did not start
        }
    }

    FileReplacement file_;
    VideoEncoder encoder_;
};

enum class OutputKind { Folder, Video };

// What -o names: a folder (ending in "/" or existing), or a video by its
// ending; anything else is a usage error.
OutputKind OutputKindOf(const std::string& name, VideoKind& video)
{
    std::error_code error;
    if (name.back() == '/' || fs::is_directory(name, error))
        return OutputKind::Folder;
    if (!VideoKindOfName(name, video))
        throw std::invalid_argument("-o needs a folder DIR/ for PNG frames or a video ending in .mp4 or .webm, "
                                    "not '" + name + "'");
    return OutputKind::Video;
}

// The output named by -o, checked and made ready before any frame is
// rendered: EFCreateError when it cannot be written, FilmRefused when the
// video cannot be made.
std::unique_ptr<FilmOutput> OpenOutput(const std::string& name, int size)
{
    VideoKind kind{};
    if (OutputKindOf(name, kind) == OutputKind::Folder)
        return std::make_unique<FolderOutput>(name);
    if (!VideoTakesSize(kind, size, size))
        throw FilmRefused("an .mp4 film (H.264, yuv420p) needs an even size, not " + std::to_string(size) +
                          "; give --size " + std::to_string(size + 1) + " or write .webm or DIR/");
    return std::make_unique<VideoOutput>(kind, name, size);
}

// ---- The film ------------------------------------------------------------

int MakeFilm(const FilmCommand& command)
{
    // A usage error of -o comes before the files are read.
    VideoKind kind{};
    OutputKindOf(command.output.outFile, kind);
    const ViewRecord a = ReadRecordFile(command.from);
    const ViewRecord b = ReadRecordFile(command.to);
    RequireOnePicture(a, b, command);
    const int size = command.output.size > 0 ? command.output.size : RecordSize(a);

    std::vector<ViewRecord> frames;
    try {
        frames = FilmFrames(a, b, command.frames, size);
    } catch (const EMathError& error) {
        return ReportFailure(error);
    }
    std::unique_ptr<FilmOutput> output;
    try {
        output = OpenOutput(command.output.outFile, size);
    } catch (const EFCreateError& error) {
        ReportFailure(error);
        return 2;
    }

    const FilmSignals signals;
    const int total = static_cast<int>(frames.size());
    FilmProgressStarted(total);
    for (int k = 0; k < total; ++k) {
        if (interrupted) {
            FilmProgressFinished();
            std::fprintf(stderr, "plane_render: interrupted after %d of %d frames; %s\n", k, total,
                         output->LeftBehind(k).c_str());
            return 130;
        }
        OutputOptions frameOutput;
        frameOutput.threads = command.output.threads;
        output->Direct(frameOutput, k);
        if (RenderRecord(frames[k], command.palettes, frameOutput) != 0) {
            FilmProgressFinished();
            std::fprintf(stderr, "plane_render: frame %d of %d failed; %s\n", k + 1, total,
                         output->LeftBehind(k).c_str());
            return 1;
        }
        FilmFramesDone(k + 1);
    }
    FilmProgressFinished();
    return output->Finish();
}

} // namespace

const std::string& FilmUsage()
{
    static const std::string usage =
        "usage: plane_render film --from A.png --to B.png --frames N [--size N]\n"
        "                         [--palettes DIR] [--threads N] -o DIR/|FILM.mp4|FILM.webm\n"
        "Makes a zoom film from the view of A.png to the view of B.png (PNG files\n"
        "written by planeplot, with their view records): N frames whose half-width\n"
        "changes by the same factor from frame to frame, the centre moving so that the\n"
        "one point of the plane that stays in place under the zoom from A to B keeps\n"
        "its place in the picture (equal half-widths: the centre moves on a straight\n"
        "line). The first frame is A, the last B. Every frame is rendered exactly as\n"
        "'plane_render --from' renders its record, so that 'plane_render --from\n"
        "DIR/frame-00017.png -o x.png' makes that frame again bit for bit. For the\n"
        "explorer, the other pane's view and the parameter are A's; for the Euler\n"
        "plotters, the step is A's (B's must be the same).\n"
        "\n"
        + OptionsUsage<FilmCommand>(kFilmOptions) +
        "\n"
        "On a terminal, the frames done show on stderr. Ctrl+C stops the film after\n"
        "the frame in progress: the finished frames stay in DIR/, a video is not\n"
        "written; exit status 130. A frame that fails prints the programs' message:\n"
        "exit status 1, the frames before it stay in DIR/. Files without a fitting\n"
        "record, views that make no film together and an output that cannot be\n"
        "written print their message before anything is rendered: exit status 2.\n";
    return usage;
}

int RunFilmCommand(const std::vector<std::string>& args)
{
    for (const std::string& word : args)
        if (word == "--help" || word == "-h") {
            std::fputs(FilmUsage().c_str(), stdout);
            return 0;
        }
    try {
        return MakeFilm(ParseFilmCommand(args));
    } catch (const std::invalid_argument& usage) {
        std::fprintf(stderr, "plane_render: %s\n\n%s", usage.what(), FilmUsage().c_str());
        return 2;
    } catch (const ViewRefused& refused) {
        ReportFailure(refused);
        return 2;
    } catch (const FilmRefused& refused) {
        std::fprintf(stderr, "plane_render: %s\n", refused.what());
        return 2;
    }
}

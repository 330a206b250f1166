#include "programs/plane_render/render_film.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/view/same_bits.h"
#include "core/view/view_record.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "programs/plane_render/ending_signals.h"
#include "programs/plane_render/film_path.h"
#include "programs/plane_render/film_video.h"
#include "programs/plane_render/render_common.h"
#include "programs/plane_render/render_options.h"
#include "programs/plane_render/render_progress.h"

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

// ---- The signals ---------------------------------------------------------

// The write end of the pipe through which the handler passes the signals it
// takes to the film's watcher thread; -1 while no film runs.
volatile std::sig_atomic_t signalPipe = -1;

// Only hands the signal on: all that a signal sets off happens on the
// watcher thread, which may do what a handler may not.
extern "C" void OnEndingSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // The pipe does not block; a full one holds enough signals already.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe, &number, 1);
    errno = savedErrno;
}

// How a film ends on the ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT):
// the first Ctrl+C stops it after the frame in progress; a second one, and
// any of the others, stop it at once. Either way the film cleans up and ends
// with the message of Ctrl+C and exit status 130: ffmpeg is ended, a video's
// temporary file removed, the finished frames of a folder kept.
//
// The handler passes each signal through a pipe to a watcher thread, which
// marks the film as stopping and makes the stop descriptor readable. The
// film's own thread looks at that between frames, and every wait for ffmpeg
// watches the descriptor, so it never waits for ffmpeg past a signal. Only
// the render of a frame cannot be cut short: when the film is to stop at
// once during one, the film ends (the report set with WhenStoppedDuringRender)
// and plane_render with it, from the watcher thread, or from the writer
// thread (FrameWriter) when that is writing the frame before: it ends once
// that frame is written, whole or not at all, since no other thread knows
// the temporary name of its file. It does so only while the film's thread
// is inside the render proper; a film thread that leaves the render
// meanwhile waits for it.
//
// A write into a pipe whose reader (ffmpeg) has ended fails instead of
// ending plane_render (SIGPIPE is ignored). Signals ignored when plane_render
// started (in the background, under nohup) stay ignored.
class FilmSignals {
public:
    FilmSignals()
    {
        if (::pipe2(signalPipe_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
            ClosePipes();
            throw FilmRefused("no pipe can be made for the film's signals");
        }
        // The watcher waits for the signals with a blocking read.
        ::fcntl(signalPipe_[0], F_SETFL, 0);
        // The watcher takes no signal itself: it starts with all blocked.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            watcher_ = std::thread([this] { Watch(); });
        } catch (const std::system_error&) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            ClosePipes();
            throw FilmRefused("no thread can be started for the film's signals");
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);

        signalPipe = signalPipe_[1];
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], nullptr, &old_[i]);
            if (old_[i].sa_handler != SIG_IGN)
                ::sigaction(kEndingSignals[i], &action, nullptr);
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &oldPipe_);
        // Children inherited as ignored would be reaped by the system,
        // their exit status lost: ffmpeg's must be seen.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(SIGCHLD, &standard, &oldChild_);
    }

    ~FilmSignals()
    {
        // A film stopped by a signal ends plane_render with status 130 right
        // after it is cleaned up: one more signal then (a second Ctrl+C that
        // comes late) changes nothing, and is ignored.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        const bool ending = stopping_;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], ending ? &ignore : &old_[i], nullptr);
        ::sigaction(SIGPIPE, &oldPipe_, nullptr);
        ::sigaction(SIGCHLD, &oldChild_, nullptr);
        signalPipe = -1;
        // The watcher drains the pipe, so a full one takes the end soon.
        const unsigned char over = 0;
        while (::write(signalPipe_[1], &over, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
        }
        watcher_.join();
        ClosePipes();
    }
    FilmSignals(const FilmSignals&) = delete;
    FilmSignals& operator=(const FilmSignals&) = delete;

    // Readable once an ending signal came; for the waits for ffmpeg.
    int StopDescriptor() const { return stopPipe_[0]; }
    // Whether an ending signal came: the film is to stop.
    bool Stopping() const { return stopping_; }
    // Whether it is to stop at once, not after the frame in progress.
    bool AtOnce()
    {
        const std::lock_guard lock(mutex_);
        return atOnce_;
    }

    // What the watcher thread does when it ends the film during a render:
    // cleaning up and reporting, before plane_render ends with status 130.
    void WhenStoppedDuringRender(std::function<void()> report)
    {
        const std::lock_guard lock(mutex_);
        report_ = std::move(report);
    }

    // A frame's render begins; false (and no render) when the film is to
    // stop.
    bool BeginRender()
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return false;
        rendering_ = true;
        return true;
    }
    // The render is over (its picture is drawn, or it failed). Never
    // returns when the watcher thread is ending the film.
    void EndRender()
    {
        const std::lock_guard lock(mutex_);
        rendering_ = false;
    }

    // A frame goes to the writer thread, to be written while the film's
    // thread renders the next one; the film does not end at once before
    // EndWrite.
    void BeginWrite()
    {
        const std::lock_guard lock(mutex_);
        writing_ = true;
    }
    // The frame is written, or its write failed: `settle` runs (with the
    // film's state locked), then the film ends here if it was to end at once
    // during the render in progress; on the writer thread.
    void EndWrite(const std::function<void()>& settle)
    {
        const std::lock_guard lock(mutex_);
        writing_ = false;
        settle();
        EndAtOnceDuringRender();
    }

    // From BeginRender until the end of the scope (also by an exception),
    // or an earlier EndRender.
    class Render {
    public:
        explicit Render(FilmSignals& signals) : signals_(signals), begun_(signals.BeginRender()) {}
        ~Render() { signals_.EndRender(); }
        Render(const Render&) = delete;
        Render& operator=(const Render&) = delete;
        // False when the film is to stop instead.
        explicit operator bool() const { return begun_; }

    private:
        FilmSignals& signals_;
        bool begun_;
    };

private:
    void ClosePipes()
    {
        for (int fd : {signalPipe_[0], signalPipe_[1], stopPipe_[0], stopPipe_[1]})
            if (fd >= 0)
                ::close(fd);
    }

    void Watch()
    {
        for (;;) {
            unsigned char signal = 0;
            const ssize_t got = ::read(signalPipe_[0], &signal, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || signal == 0)
                return; // the film is over
            const std::lock_guard lock(mutex_);
            if (signal == SIGINT && !stopping_) {
                static const char note[] =
                    "\nplane_render: stopping after the frame in progress (Ctrl+C again stops at once)\n";
                std::fputs(note, stderr);
            } else {
                atOnce_ = true;
            }
            if (!stopping_) {
                stopping_ = true;
                const char stop = 1;
                [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
            }
            if (!writing_)
                EndAtOnceDuringRender();
        }
    }

    // With mutex_.
    void EndAtOnceDuringRender()
    {
        if (atOnce_ && rendering_ && report_) {
            report_();
            std::fflush(stderr);
            ::_exit(130);
        }
    }

    int signalPipe_[2] = {-1, -1};
    int stopPipe_[2] = {-1, -1};
    struct sigaction old_[std::size(kEndingSignals)]{};
    struct sigaction oldPipe_ {};
    struct sigaction oldChild_ {};
    std::thread watcher_;

    std::mutex mutex_;
    std::atomic<bool> stopping_{false};
    bool atOnce_ = false;    // with mutex_
    bool rendering_ = false; // with mutex_
    bool writing_ = false;   // with mutex_: a frame is with the writer thread
    std::function<void()> report_;
};

// ---- The output ----------------------------------------------------------

// How the end of a film went: written, failed (reported), or stopped by a
// signal (reported by the film).
enum class FilmEnd { Written, Failed, Stopped };

// Where the frames go: PNG files in a folder, or a video.
class FilmOutput {
public:
    virtual ~FilmOutput() = default;
    // The frame's output: the sink that takes its picture, with the exit
    // status (0, or 1 after reporting a failure).
    virtual PictureSink Direct(int frame) = 0;
    // After the last frame.
    virtual FilmEnd Finish() = 0;
    // What became of the frames so far when the film stops early. Also
    // called on the watcher thread while the film's thread renders.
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
    // first frame's name) when the frames cannot be written there, and
    // FilmRefused when another film is writing into it.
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
        Lock();
    }
    ~FolderOutput() override
    {
        if (lock_ >= 0)
            ::close(lock_);
    }

    PictureSink Direct(int frame) override
    {
        frames_ = frame + 1;
        return [name = FrameName(folder_, frame)](const Picture& picture, const ViewRecord& record) {
            return WriteOutput(picture, name, record);
        };
    }
    FilmEnd Finish() override
    {
        // Frames of a longer film made there before would pass for part of
        // this one; they are the user's, so they are only pointed out.
        struct stat status {};
        if (::stat(FrameName(folder_, frames_).c_str(), &status) == 0)
            std::fprintf(stderr, "plane_render: note: %s still holds frames of an earlier film from %s on\n",
                         folder_.c_str(), fs::path(FrameName(folder_, frames_)).filename().c_str());
        return FilmEnd::Written;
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
    // Two films writing into one folder would mix their frames: the folder
    // is locked for the film (flock on the folder itself, which puts no file
    // into it; the system drops the lock when plane_render ends, even by
    // kill -9). A file system that has no such locks takes the film without.
    void Lock()
    {
        lock_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock_ < 0)
            throw EFCreateError(FrameName(folder_, 0));
        if (::flock(lock_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(lock_);
            throw FilmRefused("another film is writing its frames into " + folder_ +
                              "; wait for it to end or give another folder");
        }
    }

    std::string folder_;
    bool created_ = false;
    int frames_ = 0;
    int lock_ = -1;
};

class VideoOutput final : public FilmOutput {
public:
    // The file comes first, so that a name that cannot be written is told
    // the same way whether ffmpeg is installed or not: EFCreateError when the
    // file cannot be made, then FilmRefused when ffmpeg is not on the PATH or
    // does not start. The temporary file goes again with either. Every wait
    // for ffmpeg and ffprobe gives up once `stop` is readable.
    VideoOutput(VideoKind kind, const std::string& fileName, int size, int stop)
        : file_(fileName), encoder_(StartedEncoder(kind, file_.TemporaryName(), size, stop)), stop_(stop)
    {
    }

    PictureSink Direct(int) override
    {
        return [this](const Picture& picture, const ViewRecord&) {
            switch (encoder_.Write(picture)) {
            case ToolStep::Done:
                ++frames_;
                return 0;
            case ToolStep::Failed:
                ReportLine("plane_render: ffmpeg stopped taking frames");
                return 1;
            case ToolStep::Stopped:
                break; // the film tells
            }
            return 1;
        };
    }

    FilmEnd Finish() override
    {
        switch (encoder_.Finish()) {
        case ToolStep::Done:
            break;
        case ToolStep::Failed:
            return Refuse("ffmpeg could not make the film");
        case ToolStep::Stopped:
            return Stopped();
        }
        // ffmpeg that ends well is not yet a film: it is checked before it
        // replaces anything.
        struct stat status {};
        if (::stat(file_.TemporaryName().c_str(), &status) != 0 || status.st_size == 0)
            return Refuse("ffmpeg wrote nothing into the film");
        if (const std::string ffprobe = FindOnPath("ffprobe"); !ffprobe.empty()) {
            long counted = 0;
            switch (CountVideoFrames(ffprobe, file_.TemporaryName(), stop_, counted)) {
            case ToolStep::Done:
                break;
            case ToolStep::Failed:
                return Refuse("ffprobe cannot read the film that ffmpeg wrote");
            case ToolStep::Stopped:
                return Stopped();
            }
            if (counted != frames_)
                return Refuse("the film that ffmpeg wrote holds " + std::to_string(counted) + " of " +
                              std::to_string(frames_) + " frames");
        }
        try {
            file_.Commit();
        } catch (const Exception& error) {
            ReportFailure(error);
            return FilmEnd::Failed;
        }
        return FilmEnd::Written;
    }

    std::string LeftBehind(int) override
    {
        encoder_.Abort();
        file_.Discard();
        return "no film written";
    }

private:
    static VideoEncoder StartedEncoder(VideoKind kind, const std::string& temporaryName, int size, int stop)
    {
        const std::string ffmpeg = FindOnPath("ffmpeg");
        if (ffmpeg.empty())
            throw FilmRefused("ffmpeg not found on PATH; install the Debian package ffmpeg");
        try {
            return VideoEncoder(ffmpeg, kind, temporaryName, size, size, stop);
        } catch (const std::runtime_error& error) {
            throw FilmRefused(error.what()); // ffmpeg did not start
        }
    }

    FilmEnd Refuse(const std::string& why)
    {
        file_.Discard();
        std::fprintf(stderr, "plane_render: %s; no film written\n", why.c_str());
        return FilmEnd::Failed;
    }
    static FilmEnd Stopped()
    {
        return FilmEnd::Stopped; // the film's report removes the file
    }

    FileReplacement file_;
    VideoEncoder encoder_;
    int stop_;
    long frames_ = 0; // taken by ffmpeg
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
// video cannot be made or the folder is taken.
std::unique_ptr<FilmOutput> OpenOutput(const std::string& name, int size, int stop)
{
    VideoKind kind{};
    if (OutputKindOf(name, kind) == OutputKind::Folder)
        return std::make_unique<FolderOutput>(name);
    if (!VideoTakesSize(kind, size, size))
        throw FilmRefused("an .mp4 film (H.264, yuv420p) needs an even size, not " + std::to_string(size) +
                          "; give --size " + std::to_string(size + 1) + " or write .webm or DIR/");
    return std::make_unique<VideoOutput>(kind, name, size, stop);
}

// ---- The writer thread -------------------------------------------------

// Writes the film's frames on a thread of its own: frame k is encoded and
// written (or piped to ffmpeg) there while the film's thread renders frame
// k+1, so that the encoding's time hides behind the next render whatever
// the encoder's speed. One frame at a time: the next one is handed over once
// the one before is written, so at most two frames are in flight, the one
// being written and the one being rendered. The frames' files are written
// one after the other, in the film's order, each as the film's thread
// would write it; their messages are kept until the film's thread prints
// them (Written::reports).
class FrameWriter {
public:
    struct Written {
        int frame = 0;
        int status = 0; // the sink's: 0, or 1 after a failure
        std::string reports;
    };

    // `finished` counts the frames written, in order (under the film's
    // state lock, so that an end at once reports them rightly).
    FrameWriter(FilmSignals& signals, std::atomic<int>& finished) : signals_(signals), finished_(finished)
    {
        // The thread takes no ending signal: the film's handler would pass
        // it on all the same, but its saves need not hold them then.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            throw FilmRefused("no thread can be started for the film's frames");
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    // Waits for the frame being written, then ends the thread.
    ~FrameWriter()
    {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Waits until the frame handed over last is written; its outcome, once
    // (nothing when it was told already, or no frame was handed over).
    std::optional<Written> Wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        return std::exchange(written_, std::nullopt);
    }

    // Hands frame `frame` over, to go into `sink`; after Wait, and after
    // FilmSignals::BeginWrite.
    void Write(int frame, Picture picture, ViewRecord record, PictureSink sink)
    {
        {
            const std::lock_guard lock(mutex_);
            job_.emplace(Job{frame, std::move(picture), std::move(record), std::move(sink)});
            busy_ = true;
        }
        changed_.notify_all();
    }

    // The messages of a write that failed and that Wait has not told yet:
    // for the report of a film ended at once.
    std::string UntoldReports()
    {
        const std::lock_guard lock(mutex_);
        return written_ && written_->status != 0 ? written_->reports : std::string();
    }

private:
    struct Job {
        int frame;
        Picture picture;
        ViewRecord record;
        PictureSink sink;
    };

    void Run()
    {
        for (;;) {
            std::optional<Job> job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return job_.has_value() || quit_; });
                if (!job_)
                    return;
                job = std::exchange(job_, std::nullopt);
            }
            Written written{job->frame, 1, {}};
            {
                const HeldReports::Scope held(reports_);
                try {
                    written.status = job->sink(job->picture, job->record);
                } catch (const std::exception& error) {
                    // Memory that ran out: the frame is not written.
                    ReportFailure(error);
                }
            }
            written.reports = reports_.Take();
            job.reset(); // the picture goes before the next one comes
            const int status = written.status;
            const int frame = written.frame;
            {
                const std::lock_guard lock(mutex_);
                written_ = std::move(written);
            }
            signals_.EndWrite([&] {
                if (status == 0)
                    finished_ = frame + 1;
            });
            {
                const std::lock_guard lock(mutex_);
                busy_ = false;
            }
            changed_.notify_all();
        }
    }

    FilmSignals& signals_;
    std::atomic<int>& finished_;
    HeldReports reports_; // on the writer thread
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> job_;         // with mutex_: handed over, not yet taken
    std::optional<Written> written_; // with mutex_: not yet told by Wait
    bool busy_ = false;              // with mutex_: from Write until written
    bool quit_ = false;              // with mutex_
    std::thread thread_;
};

// ---- The film ------------------------------------------------------------

// The end of a film stopped by a signal after `finished` of `total` frames.
void ReportStopped(int finished, int total, FilmOutput& output)
{
    std::fprintf(stderr, "plane_render: interrupted after %d of %d frames; %s\n", finished, total,
                 output.LeftBehind(finished).c_str());
}

int MakeFilm(const FilmCommand& command)
{
    // A usage error of -o comes before the files are read.
    VideoKind kind{};
    const OutputKind outputKind = OutputKindOf(command.output.outFile, kind);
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
    // From before the output is made ready (ffmpeg started, a temporary
    // file made) until it is cleaned up.
    FilmSignals signals;
    std::unique_ptr<FilmOutput> output;
    try {
        output = OpenOutput(command.output.outFile, size, signals.StopDescriptor());
    } catch (const EFCreateError& error) {
        ReportFailure(error);
        return 2;
    }

    const int total = static_cast<int>(frames.size());
    std::atomic<int> finished{0};
    FrameWriter writer(signals, finished);
    // The messages of the frame being rendered: printed once the frame
    // before it is written well.
    HeldReports renderReports;
    signals.WhenStoppedDuringRender([&] {
        EndRenderProgress();
        std::fputs(writer.UntoldReports().c_str(), stderr);
        std::fputs(renderReports.Take().c_str(), stderr);
        ReportStopped(finished, total, *output);
    });
    // A frame whose write failed, once the writer has told so.
    std::optional<FrameWriter::Written> failedWrite;
    const auto takeWritten = [&] {
        if (std::optional<FrameWriter::Written> written = writer.Wait()) {
            if (written->status == 0)
                FilmFramesDone(written->frame + 1);
            else
                failedWrite = std::move(written);
        }
    };
    const auto stopped = [&] {
        takeWritten();
        if (failedWrite)
            std::fputs(failedWrite->reports.c_str(), stderr);
        FilmProgressFinished();
        ReportStopped(finished, total, *output);
        return 130;
    };
    // Frame k failed (its messages are out): the frames before it stay.
    const auto frameFailed = [&](int k) {
        FilmProgressFinished();
        // Counted from 1, as the frames done; in a folder also by the
        // file's name, which counts from 0 as the film's path does.
        const std::string file =
            outputKind == OutputKind::Folder
                ? " (" + fs::path(FrameName(command.output.outFile, k)).filename().string() + ")"
                : "";
        std::fprintf(stderr, "plane_render: frame %d of %d%s failed; %s\n", k + 1, total, file.c_str(),
                     output->LeftBehind(k).c_str());
        return 1;
    };
    const auto writeFailed = [&] {
        if (signals.Stopping())
            return stopped();
        std::fputs(failedWrite->reports.c_str(), stderr);
        return frameFailed(failedWrite->frame);
    };
    FilmProgressStarted(total);
    for (int k = 0; k < total; ++k) {
        int status = 0;
        {
            FilmSignals::Render render(signals);
            if (!render)
                return stopped();
            OutputOptions frameOutput;
            frameOutput.threads = command.output.threads;
            frameOutput.sink = [&, k](const Picture& picture, const ViewRecord& record) {
                // The picture is drawn: from here on the film's thread
                // hands it over, and a signal waits for the film's thread
                // (or the writer's) to tell.
                signals.EndRender();
                takeWritten();
                // The film ends with the frame before, or without this
                // one when it is to end at once.
                if (failedWrite || signals.AtOnce())
                    return 1;
                Picture copy = picture;
                ViewRecord recordCopy = record;
                signals.BeginWrite();
                writer.Write(k, std::move(copy), std::move(recordCopy), output->Direct(k));
                return 0;
            };
            const HeldReports::Scope held(renderReports);
            status = RenderRecord(frames[k], command.palettes, frameOutput);
        }
        signals.EndRender();
        // Frame k is with the writer now, and the next one renders while
        // it is written; or frame k failed, which counts only when the one
        // before it was written well.
        if (status == 0) {
            std::fputs(renderReports.Take().c_str(), stderr); // none: the frame is drawn
            continue;
        }
        takeWritten();
        if (failedWrite) {
            renderReports.Take(); // frame k would not have been rendered
            return writeFailed();
        }
        std::fputs(renderReports.Take().c_str(), stderr);
        if (signals.Stopping())
            return stopped();
        return frameFailed(k);
    }
    takeWritten();
    if (failedWrite)
        return writeFailed();
    FilmProgressFinished();
    switch (output->Finish()) {
    case FilmEnd::Written:
        return 0;
    case FilmEnd::Failed:
        return 1;
    case FilmEnd::Stopped:
        return stopped();
    }
    return 1;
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
        "\n" +
        OptionsUsage<FilmCommand>(kFilmOptions) +
        "\n"
        "On a terminal, the frames done show on stderr. Ctrl+C stops the film after\n"
        "the frame in progress (a second one, SIGTERM, SIGHUP and SIGQUIT at once):\n"
        "the finished frames stay in DIR/, a video is not written, ffmpeg is ended;\n"
        "exit status 130. A frame that fails prints the programs' message: exit\n"
        "status 1, the frames before it stay in DIR/; so does a video that ffmpeg\n"
        "did not make whole. Files without a fitting record, views that make no film\n"
        "together, an output that cannot be written and a folder that another film\n"
        "is writing into print their message before anything is rendered: exit\n"
        "status 2.\n";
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

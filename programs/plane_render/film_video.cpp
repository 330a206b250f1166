#include "programs/plane_render/film_video.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size()
           && std::equal(ending.rbegin(), ending.rend(), text.rbegin(), [](char a, char b) {
                  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
              });
}

// How long a tool has to end after SIGTERM before SIGKILL ends it.
constexpr int kGraceMilliseconds = 500;
// Without a process descriptor to wait on, how often waitpid is asked.
constexpr int kWaitTickMilliseconds = 20;

// A file name as ffmpeg and ffprobe take it literally: without the prefix, a
// name with a ':' would name a protocol, one that starts with '-' an option.
std::string LiteralFileName(const std::string& fileName)
{
    return "file:" + fileName;
}

bool Readable(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&ready, 1, 0) == 1;
}

// A descriptor that becomes readable when the child `pid` ends; -1 where the
// system has none.
int ProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0)
        return static_cast<int>(fd); // close-on-exec, as every process descriptor
#endif
    (void)pid;
    return -1;
}

// What ffmpeg is told: raw RGB frames on its standard input, the video
// written into the file as the given container, whatever its name says
// (the file is a temporary one).
std::vector<std::string> EncoderArguments(VideoKind kind, const std::string& fileName, int width, int height)
{
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-y",
                                      "-f", "rawvideo", "-pix_fmt", "rgb24",
                                      "-s", std::to_string(width) + "x" + std::to_string(height),
                                      "-framerate", std::to_string(kFilmFrameRate), "-i", "pipe:0"};
    if (kind == VideoKind::Mp4)
        args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-movflags", "+faststart",
                                 "-f", "mp4"});
    else
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-crf", "30", "-b:v", "0",
                                 "-row-mt", "1", "-f", "webm"});
    args.push_back(LiteralFileName(fileName));
    return args;
}

} // namespace

bool VideoKindOfName(const std::string& fileName, VideoKind& kind)
{
    if (EndsWithNoCase(fileName, ".mp4")) {
        kind = VideoKind::Mp4;
        return true;
    }
    if (EndsWithNoCase(fileName, ".webm")) {
        kind = VideoKind::WebM;
        return true;
    }
    return false;
}

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // An empty entry is the working directory.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)
            && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool VideoTakesSize(VideoKind kind, int width, int height)
{
    return kind != VideoKind::Mp4 || (width % 2 == 0 && height % 2 == 0);
}

ToolProcess::ToolProcess(const std::string& program, const std::vector<std::string>& args, int input, int output)
{
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // Its own process group, the signals plane_render changes for a film
    // back at their defaults, and none blocked, so that SIGTERM reaches it.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&defaults, signal);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
    ended_ = ProcessDescriptor(pid_);
}

ToolProcess::~ToolProcess()
{
    End();
}

bool ToolProcess::AwaitEnd(int milliseconds, int stop)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        siginfo_t info{};
        const int asked = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((asked == 0 && info.si_pid == pid_) || (asked != 0 && errno != EINTR))
            return true; // ended (or no longer plane_render's child to wait for)
        int wait = -1;
        if (milliseconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            wait = static_cast<int>(left);
        }
        if (ended_ < 0)
            wait = wait < 0 ? kWaitTickMilliseconds : std::min(wait, kWaitTickMilliseconds);
        pollfd ready[2] = {{ended_, POLLIN, 0}, {stop, POLLIN, 0}};
        // A signal handler that ran meanwhile (EINTR) only means a new look.
        if (::poll(ready, 2, wait) > 0 && ready[1].revents != 0)
            return false;
    }
}

void ToolProcess::Reap()
{
    while (::waitpid(pid_, &status_, 0) < 0) {
        if (errno != EINTR) {
            status_ = 255 << 8; // its status is lost: as exit status 255, no success
            break;
        }
    }
    pid_ = -1;
    if (ended_ >= 0)
        ::close(ended_);
    ended_ = -1;
}

ToolStep ToolProcess::Wait(int stop)
{
    if (pid_ >= 0) {
        if (Readable(stop) || !AwaitEnd(-1, stop))
            return ToolStep::Stopped;
        Reap();
    }
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0 ? ToolStep::Done : ToolStep::Failed;
}

void ToolProcess::End()
{
    if (pid_ < 0)
        return;
    ::kill(-pid_, SIGTERM);
    AwaitEnd(kGraceMilliseconds, -1);
    // Whatever of the group is still there: the tool itself after the
    // grace, or what it started. Until it is reaped, its process keeps the
    // group's number from being taken by another one.
    ::kill(-pid_, SIGKILL);
    Reap();
}

VideoEncoder::VideoEncoder(const std::string& ffmpeg, VideoKind kind, const std::string& fileName, int width,
                           int height, int stop)
    : width_(width), height_(height), stop_(stop)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for ffmpeg");
    try {
        ffmpeg_.emplace(ffmpeg, EncoderArguments(kind, fileName, width, height), pipeEnds[0], -1);
    } catch (...) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw;
    }
    ::close(pipeEnds[0]);
    input_ = pipeEnds[1];
    // Writes that do not block: a wait for room in the pipe also watches
    // the stop descriptor.
    ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
}

VideoEncoder::~VideoEncoder()
{
    Abort();
}

bool VideoEncoder::AwaitRoom()
{
    for (;;) {
        pollfd ready[2] = {{input_, POLLOUT, 0}, {stop_, POLLIN, 0}};
        if (::poll(ready, 2, -1) <= 0)
            continue; // EINTR
        if (ready[1].revents != 0)
            return false;
        if (ready[0].revents != 0)
            return true; // room, or ffmpeg gone: the next write tells
    }
}

ToolStep VideoEncoder::Write(const Picture& frame)
{
    if (input_ < 0 || frame.width != width_ || frame.height != height_)
        return ToolStep::Failed;
    if (Readable(stop_))
        return ToolStep::Stopped;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width_) * 3);
    for (int y = 0; y < height_; ++y) {
        const TColor* pixels = frame.Row(y);
        for (int x = 0; x < width_; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(pixels[x] & 0xFF);
            row[3 * x + 1] = static_cast<std::uint8_t>((pixels[x] >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<std::uint8_t>((pixels[x] >> 16) & 0xFF);
        }
        for (std::size_t at = 0; at < row.size();) {
            const ssize_t written = ::write(input_, row.data() + at, row.size() - at);
            if (written > 0) {
                at += static_cast<std::size_t>(written);
            } else if (written < 0 && errno == EAGAIN) {
                if (!AwaitRoom())
                    return ToolStep::Stopped;
            } else if (!(written < 0 && errno == EINTR)) {
                return ToolStep::Failed; // EPIPE: ffmpeg has ended
            }
        }
    }
    return ToolStep::Done;
}

ToolStep VideoEncoder::Finish()
{
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    if (!ffmpeg_)
        return ToolStep::Failed;
    const ToolStep step = ffmpeg_->Wait(stop_);
    if (step == ToolStep::Stopped)
        ffmpeg_->End();
    return step;
}

void VideoEncoder::Abort()
{
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    if (ffmpeg_)
        ffmpeg_->End();
}

ToolStep CountVideoFrames(const std::string& ffprobe, const std::string& fileName, int stop, long& frames)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return ToolStep::Failed;
    std::optional<ToolProcess> probe;
    try {
        probe.emplace(ffprobe,
                      std::vector<std::string>{"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                                               "-show_entries", "stream=nb_read_packets", "-of",
                                               "default=noprint_wrappers=1:nokey=1", LiteralFileName(fileName)},
                      -1, pipeEnds[1]);
    } catch (const std::runtime_error&) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return ToolStep::Failed;
    }
    ::close(pipeEnds[1]);
    // Its answer is one number; more than a line of it is no answer.
    std::string answer;
    for (;;) {
        pollfd ready[2] = {{pipeEnds[0], POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(ready, 2, -1) <= 0)
            continue; // EINTR
        if (ready[1].revents != 0) {
            ::close(pipeEnds[0]);
            probe->End();
            return ToolStep::Stopped;
        }
        char buffer[256];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (answer.size() < 64)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    const ToolStep step = probe->Wait(stop);
    if (step != ToolStep::Done)
        return step; // ~ToolProcess ends a stopped ffprobe
    if (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    if (answer.empty() || answer.size() > 18 ||
        !std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return ToolStep::Failed;
    frames = std::stol(answer);
    return ToolStep::Done;
}

/*
 * Finds an encoder program and feeds it a film's frames through a pipe. The constructor starts the
 * child process with the pipe's read end as its standard input, Write sends one picture after
 * another as packed RGB rows, and Finish closes the pipe so the child can complete the file. Abort
 * kills the child instead, and the destructor calls it, so an encoder dropped early leaves no
 * process behind. An input_ or child_ of -1 means that the end is closed or the process reaped,
 * which lets these calls follow one another in any order.
 */
#include "programs/film_video.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size()
           && std::equal(ending.rbegin(), ending.rend(), text.rbegin(), [](char a, char b) {
                  // tolower is undefined for negative values other than EOF, which a plain char
                  // can hold for non-ASCII bytes, hence the casts.
                  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
              });
}

// What ffmpeg is told: raw RGB frames on its standard input, the video
// written into the file as the given container, whatever its name says
// (the file is a temporary one).
std::vector<std::string> EncoderArguments(VideoKind kind, const std::string& fileName, int width, int height)
{
    // Raw video has no header, so format, size and rate must be given before "-i", where they
    // describe the input.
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
    // The options apply to the output file that follows them, so the name goes last.
    args.push_back(fileName);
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
    // The bound is inclusive so that a trailing empty entry is visited too: for "/bin:" the second
    // round has start = 5 = size and looks in ".".
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // An empty entry is the working directory.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat status {};
        // Folders can have the execute bit as well, so only regular files count.
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)
            && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool VideoTakesSize(VideoKind kind, int width, int height)
{
    // yuv420p stores one colour sample for each 2 x 2 block of pixels.
    return kind != VideoKind::Mp4 || (width % 2 == 0 && height % 2 == 0);
}

VideoEncoder::VideoEncoder(const std::string& ffmpeg, VideoKind kind, const std::string& fileName, int width,
                           int height)
    : width_(width), height_(height)
{
    int pipeEnds[2];
    // Close-on-exec keeps the write end out of the child; if ffmpeg held a copy of it, it would
    // never see the end of its input. The copy made by adddup2 does not inherit the flag and stays
    // open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for ffmpeg");
    std::vector<std::string> args = EncoderArguments(kind, fileName, width, height);
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay alive and unchanged until the spawn.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    // Its own process group, and the signals plane_render changed for the
    // film back at their defaults.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    const int spawned = ::posix_spawn(&child_, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[0]);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0) {
        ::close(pipeEnds[1]);
        child_ = -1;
        throw std::runtime_error("cannot start " + ffmpeg);
    }
    input_ = pipeEnds[1];
}

VideoEncoder::~VideoEncoder()
{
    Abort();
}

bool VideoEncoder::Write(const Picture& frame)
{
    if (input_ < 0 || frame.width != width_ || frame.height != height_)
        return false;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width_) * 3);
    for (int y = 0; y < height_; ++y) {
        const TColor* pixels = frame.Row(y);
        for (int x = 0; x < width_; ++x) {
            // The lowest byte goes out first, as red: 0x0000FF becomes 255, 0, 0.
            row[3 * x] = static_cast<std::uint8_t>(pixels[x] & 0xFF);
            row[3 * x + 1] = static_cast<std::uint8_t>((pixels[x] >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<std::uint8_t>((pixels[x] >> 16) & 0xFF);
        }
        // A pipe may accept only part of a row, so the rest is sent from where the last write
        // stopped.
        for (std::size_t at = 0; at < row.size();) {
            const ssize_t written = ::write(input_, row.data() + at, row.size() - at);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false; // EPIPE: ffmpeg has ended
            at += static_cast<std::size_t>(written);
        }
    }
    return true;
}

void VideoEncoder::Wait()
{
    if (child_ < 0)
        return;
    while (::waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
    }
    // Forgetting the reaped process keeps a later Abort from signalling an unrelated one that got
    // the same number.
    child_ = -1;
}

bool VideoEncoder::Finish()
{
    // Closing comes before waiting: ffmpeg reads until end of file, so the wait would otherwise
    // never end.
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    if (child_ < 0)
        return false;
    Wait();
    // An exit status exists only after a normal exit; death by a signal counts as failure.
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

void VideoEncoder::Abort()
{
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    if (child_ >= 0) {
        ::kill(child_, SIGKILL);
        // A killed child stays a zombie until it is waited for.
        Wait();
    }
}

// A film's video file, made by the ffmpeg program found on the PATH: the
// frames go to it as raw RGB pictures through a pipe, and it encodes them
// into the file named. ffprobe, where it is on the PATH too, counts the
// frames of the file made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/picture.h"

// The kinds of video a film can be, by the file name's ending (in any case).
enum class VideoKind { Mp4, WebM };
bool VideoKindOfName(const std::string& fileName, VideoKind& kind);

// The first executable file `name` in the folders of PATH; empty when there
// is none.
std::string FindOnPath(const std::string& name);

// The frames per second of every film.
inline constexpr int kFilmFrameRate = 25;

// Whether a picture of this size can be encoded as `kind`: H.264 in the
// yuv420p form that players expect needs even sides.
bool VideoTakesSize(VideoKind kind, int width, int height);

// How a step of the work with a tool program ended. Stopped: the stop
// descriptor became readable first (plane_render is to end), and the step
// was given up without waiting for the tool any longer.
enum class ToolStep { Done, Failed, Stopped };

// A tool program running in its own process group, so that the terminal's
// Ctrl+C reaches plane_render only, which then ends it; ended (SIGTERM to
// its group, SIGKILL after a short grace) and reaped when it goes.
class ToolProcess {
public:
    // Starts `program` with `args` (args[0] its name), its standard input
    // from `input` and its standard output into `output` (-1: plane_render's
    // own; standard error is always plane_render's), with no signal blocked
    // and the signals plane_render changes at their defaults. Throws
    // std::runtime_error when it cannot be started.
    ToolProcess(const std::string& program, const std::vector<std::string>& args, int input, int output);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Waits for its end, or for `stop` (-1: none) to become readable; Done
    // when it ended with status 0, Failed when it ended otherwise. Stopped
    // leaves it running.
    ToolStep Wait(int stop);
    // Ends it now: SIGTERM to its process group, SIGKILL after a grace of
    // half a second, so that a tool that ignores SIGTERM, or never reads its
    // input, ends all the same; then reaps it.
    void End();

private:
    // Waits up to `milliseconds` (-1: without end) for it to end or `stop`
    // to become readable; true when it ended. Reaps nothing.
    bool AwaitEnd(int milliseconds, int stop);
    void Reap();

    pid_t pid_ = -1;
    int ended_ = -1; // a descriptor that becomes readable when it ends; -1: ask waitpid now and then
    int status_ = 0;
};

// ffmpeg running, writing `fileName` (overwritten) as `kind` from frames of
// width x height pixels; its messages (errors only) go to plane_render's
// stderr. Every wait for it gives up once `stop` (-1: none) is readable, so
// that ffmpeg that neither reads its frames nor ends cannot hold
// plane_render.
class VideoEncoder {
public:
    // Throws std::runtime_error when ffmpeg cannot be started.
    VideoEncoder(const std::string& ffmpeg, VideoKind kind, const std::string& fileName, int width, int height,
                 int stop = -1);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // One frame of width x height pixels; Failed when ffmpeg no longer takes
    // frames (it ended).
    ToolStep Write(const Picture& frame);
    // No more frames: waits for ffmpeg to finish the file; Done when it
    // ended with status 0. Stopped ends it.
    ToolStep Finish();
    // Ends ffmpeg at once; the file it wrote is then incomplete.
    void Abort();

private:
    // Waits until the pipe takes more bytes; false when `stop` came first.
    bool AwaitRoom();

    int width_;
    int height_;
    int stop_;
    int input_ = -1; // the pipe into ffmpeg's standard input
    std::optional<ToolProcess> ffmpeg_;
};

// The frames of the video file as ffprobe counts them (its video packets,
// one per frame, counted without decoding); `frames` is set when the step is
// Done. Failed when ffprobe cannot read the file; Stopped as for the encoder.
ToolStep CountVideoFrames(const std::string& ffprobe, const std::string& fileName, int stop, long& frames);

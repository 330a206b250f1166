// A film's video file, made by the ffmpeg program found on the PATH: the
// frames go to it as raw RGB pictures through a pipe, and it encodes them
// into the file named.
#pragma once

#include <string>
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

// ffmpeg running, writing `fileName` (overwritten) as `kind` from frames of
// width x height pixels. It runs in its own process group, so that the
// terminal's Ctrl+C reaches plane_render only, which then ends it; its
// messages (errors only) go to plane_render's stderr.
class VideoEncoder {
public:
    // Throws std::runtime_error when ffmpeg cannot be started.
    VideoEncoder(const std::string& ffmpeg, VideoKind kind, const std::string& fileName, int width, int height);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // One frame of width x height pixels; false when ffmpeg no longer takes
    // frames (it ended).
    bool Write(const Picture& frame);
    // No more frames: waits for ffmpeg to finish the file. True when it
    // ended with status 0.
    bool Finish();
    // Ends ffmpeg at once and waits for it; the file it wrote is then
    // incomplete.
    void Abort();

private:
    void Wait();

    int width_;
    int height_;
    int input_ = -1; // the pipe into ffmpeg's standard input
    pid_t child_ = -1;
    int status_ = 0;
};

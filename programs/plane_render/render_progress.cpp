#include "programs/plane_render/render_progress.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include <unistd.h>

#include "core/render/row_render.h"

namespace {

using Clock = std::chrono::steady_clock;

// Short renders stay silent; a longer one updates its line a few times a
// second, and the line is wiped when the render ends, so that messages and
// the shell prompt start on a clean line. A film counts as one long render:
// its line stays from frame to frame.
constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kUpdateInterval = std::chrono::milliseconds(200);

class TerminalProgress final : public RenderProgress {
public:
    void Started(int) override
    {
        if (filmFrames_ > 0)
            return;
        start_ = Clock::now();
        lastShown_ = start_;
    }

    void RowsDone(int done, int rows) override
    {
        const Clock::time_point now = Clock::now();
        if (now - start_ < kQuietTime || (shownLength_ > 0 && now - lastShown_ < kUpdateInterval))
            return;
        lastShown_ = now;
        const std::string rowPart = std::to_string(done) + " of " + std::to_string(rows) + " rows";
        Show(filmFrames_ > 0 ? FilmPart() + ", " + rowPart : rowPart);
    }

    void Finished() override
    {
        if (filmFrames_ == 0)
            Wipe();
    }

    void FilmStarted(int frames)
    {
        filmFrames_ = frames;
        filmDone_ = 0;
        start_ = Clock::now();
        lastShown_ = start_;
    }

    void FramesDone(int done)
    {
        filmDone_ = done;
        if (Clock::now() - start_ >= kQuietTime) {
            lastShown_ = Clock::now();
            Show(FilmPart());
        }
    }

    void FilmFinished()
    {
        filmFrames_ = 0;
        Wipe();
    }

    void End()
    {
        const std::lock_guard lock(line_);
        ended_ = true;
        WipeLine();
    }

private:
    // "17 of 60 frames" while a film runs.
    std::string FilmPart() const
    {
        return std::to_string(filmDone_.load()) + " of " + std::to_string(filmFrames_.load()) + " frames";
    }

    // The line, over a longer one before it.
    void Show(std::string text)
    {
        const std::lock_guard lock(line_);
        if (ended_)
            return;
        std::string line = "plane_render: " + text;
        const std::size_t length = line.size();
        if (length < shownLength_)
            line.append(shownLength_.load() - length, ' ');
        std::fprintf(stderr, "\r%s", line.c_str());
        std::fflush(stderr);
        shownLength_ = length;
    }

    void Wipe()
    {
        const std::lock_guard lock(line_);
        WipeLine();
    }

    void WipeLine()
    {
        if (shownLength_ == 0)
            return;
        // Blanks instead of an escape sequence: works on every terminal.
        std::fprintf(stderr, "\r%s\r", std::string(shownLength_.load(), ' ').c_str());
        std::fflush(stderr);
        shownLength_ = 0;
    }

    Clock::time_point start_{};
    Clock::time_point lastShown_{};
    // The line on the terminal: shown by the thread that renders or by
    // one of its workers, and wiped for good by another thread when
    // plane_render ends at once.
    std::mutex line_;
    std::atomic<std::size_t> shownLength_{0};
    bool ended_ = false;
    // Set between renders, read by the workers' RowsDone.
    std::atomic<int> filmFrames_{0};
    std::atomic<int> filmDone_{0};
};

TerminalProgress* terminalProgress = nullptr;

} // namespace

void ShowRenderProgressOnTerminal()
{
    if (::isatty(STDERR_FILENO) != 1)
        return;
    static TerminalProgress progress;
    terminalProgress = &progress;
    SetRenderProgress(&progress);
}

void FilmProgressStarted(int frames)
{
    if (terminalProgress != nullptr)
        terminalProgress->FilmStarted(frames);
}

void FilmFramesDone(int done)
{
    if (terminalProgress != nullptr)
        terminalProgress->FramesDone(done);
}

void FilmProgressFinished()
{
    if (terminalProgress != nullptr)
        terminalProgress->FilmFinished();
}

void EndRenderProgress()
{
    if (terminalProgress != nullptr)
        terminalProgress->End();
}

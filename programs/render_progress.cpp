#include "programs/render_progress.h"

#include <chrono>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/render/row_render.h"

namespace {

using Clock = std::chrono::steady_clock;

// Short renders stay silent; a longer one updates its line a few times a
// second, and the line is wiped when the render ends, so that messages and
// the shell prompt start on a clean line.
constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kUpdateInterval = std::chrono::milliseconds(200);

class TerminalProgress final : public RenderProgress {
public:
    void Started(int) override
    {
        start_ = Clock::now();
        lastShown_ = start_;
        shownLength_ = 0;
    }

    void RowsDone(int done, int rows) override
    {
        const Clock::time_point now = Clock::now();
        if (now - start_ < kQuietTime || (shownLength_ > 0 && now - lastShown_ < kUpdateInterval))
            return;
        lastShown_ = now;
        const std::string line = "plane_render: " + std::to_string(done) + " of " + std::to_string(rows) + " rows";
        std::fprintf(stderr, "\r%s", line.c_str());
        std::fflush(stderr);
        shownLength_ = line.size();
    }

    void Finished() override
    {
        if (shownLength_ == 0)
            return;
        // Blanks instead of an escape sequence: works on every terminal.
        std::fprintf(stderr, "\r%s\r", std::string(shownLength_, ' ').c_str());
        std::fflush(stderr);
        shownLength_ = 0;
    }

private:
    Clock::time_point start_{};
    Clock::time_point lastShown_{};
    std::size_t shownLength_ = 0;
};

} // namespace

void ShowRenderProgressOnTerminal()
{
    if (::isatty(STDERR_FILENO) != 1)
        return;
    static TerminalProgress progress;
    SetRenderProgress(&progress);
}

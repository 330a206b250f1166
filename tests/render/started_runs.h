// plane_render started in the background, for the tests that act while it
// runs: signals sent to it, a second run beside it. The tests synchronise
// through the files a run (or a stand-in tool it starts) writes; every wait
// has a generous deadline only as a safety net, so that a run that hangs
// fails its test instead of hanging it.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/render/render_runs.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace render_runs {

// Far beyond anything a run takes; reached only when something hangs.
inline constexpr auto kDeadline = std::chrono::seconds(60);

// Waits until `condition` holds; false when the deadline passed first.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The last line of a text, with its line break.
inline std::string LastLine(const std::string& text)
{
    const std::size_t before = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
    return before == std::string::npos ? text : text.substr(before + 1);
}

class StartedRun {
public:
    // plane_render with `args` in `folder` under the C locale; `path`, when
    // given, is its PATH. Its stderr goes to a file beside the folder.
    StartedRun(const std::filesystem::path& folder, std::vector<std::string> args, const std::string& path = "")
        : errFile_(folder.string() + ".stderr")
    {
        args.insert(args.begin(), kRenderer);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"LC_ALL=C"};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            if (variable.rfind("LC_ALL=", 0) != 0 && (path.empty() || variable.rfind("PATH=", 0) != 0))
                environment.push_back(variable);
        }
        if (!path.empty())
            environment.push_back("PATH=" + path);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::posix_spawn(&pid_, kRenderer.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_GT(pid_, 0) << "cannot start " << kRenderer;
    }

    ~StartedRun()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove(errFile_, ignored);
    }
    StartedRun(const StartedRun&) = delete;
    StartedRun& operator=(const StartedRun&) = delete;

    void Signal(int signal) const { ::kill(pid_, signal); }

    // Waits for the end of the run: "exit N", "signal N", or "hangs" when it
    // did not end before the deadline (it is then killed).
    std::string Wait()
    {
        if (pid_ <= 0)
            return "not started";
        int status = 0;
        const bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        if (!ended)
            return "hangs";
        return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status));
    }

    // What it has written on stderr so far.
    std::string Err() const { return test_support::ReadFileText(errFile_); }

private:
    std::string errFile_;
    pid_t pid_ = -1;
};

// Whether the inotify descriptor (watching a folder for IN_CREATE) reported
// a file whose name begins with `start` created, from what one read gives.
inline bool SawCreated(int inotify, const std::string& start)
{
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = ::read(inotify, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name).rfind(start, 0) == 0)
            return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return false;
}

} // namespace render_runs

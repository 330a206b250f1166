// A signal that ends plane_render while it writes a picture leaves no
// temporary file: the file is finished first, then the signal takes effect.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/render/render_runs.h"
#include "tests/render/started_runs.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class PictureSignal : public render_runs::CommandTest {
protected:
    PictureSignal() : CommandTest("picture-signal") {}
};

// SIGTERM sent as soon as the temporary file of a large BMP file appears,
// while the file is being written: the picture is complete under its name,
// and nothing else is left.
TEST_F(PictureSignal, SigtermDuringTheSaveLeavesTheWholePicture)
{
    constexpr int kSize = 4000;
    test_support::WriteFileBytes(folder_ / "big.bmp", {'o', 'l', 'd'});
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(::inotify_add_watch(inotify, folder_.c_str(), IN_CREATE), 0);
    render_runs::StartedRun run(folder_, {"newton_a", "--size", std::to_string(kSize), "-o", "big.bmp"});
    const bool saving = render_runs::WaitUntil([&] { return render_runs::SawCreated(inotify, ".planeplot-"); });
    ::close(inotify);
    ASSERT_TRUE(saving) << run.Err();
    run.Signal(SIGTERM);
    const std::string status = run.Wait();
    // Ended by the signal once the file was written (or, had the save been
    // over before the signal came, as usual).
    EXPECT_TRUE(status == "signal 15" || status == "exit 0") << status;
    EXPECT_EQ(test_support::FolderEntries(folder_), std::vector<std::string>{"big.bmp"});
    EXPECT_EQ(fs::file_size(folder_ / "big.bmp"), 54u + 3u * kSize * kSize);
}

} // namespace

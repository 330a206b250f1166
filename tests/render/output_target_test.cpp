// What plane_render's -o leads to, run as the real program: a FIFO or a
// device is written into and stays what it is, a link whose file does not
// exist yet gets that file and stays a link, "-" is standard output, and a
// render for which memory runs out ends with the programs' message and
// writes nothing.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/render_runs.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::Bytes;
using test_support::FolderEntries;
using test_support::ProgramRun;
using test_support::ReadFileBytes;

// Small enough that every file fits into a pipe's buffer, so that a test can
// read it after plane_render has ended.
const std::string kPicture = "newton_a --size 8";

class OutputTarget : public render_runs::CommandTest {
protected:
    OutputTarget() : CommandTest("output-target") {}

    // The file plane_render writes under an ordinary name: what the other
    // targets must receive.
    Bytes Expected(const std::string& name)
    {
        const ProgramRun run = Run(kPicture + " -o " + name);
        EXPECT_EQ(run.status, 0) << run.err;
        const Bytes bytes = ReadFileBytes(folder_ / name);
        fs::remove(folder_ / name);
        return bytes;
    }
    std::vector<std::string> Entries() const { return FolderEntries(folder_); }
};

// Everything that is there to read without waiting.
Bytes ReadAvailable(int fd)
{
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    return bytes;
}

TEST_F(OutputTarget, AFifoIsWrittenIntoOrRefusedWithoutReader)
{
    const Bytes png = Expected("p.png");
    ASSERT_EQ(::mkfifo((folder_ / "p.png").c_str(), 0600), 0);

    // Nobody reads: refused at once instead of waiting.
    ProgramRun run = Run(kPicture + " -o p.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Datei p.png kann nicht erstellt werden.\n");
    EXPECT_TRUE(fs::is_fifo(folder_ / "p.png"));

    const int reader = ::open((folder_ / "p.png").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    run = Run(kPicture + " -o p.png");
    const Bytes got = ReadAvailable(reader);
    ::close(reader);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(got, png);
    EXPECT_TRUE(fs::is_fifo(folder_ / "p.png"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"p.png"});
}

TEST_F(OutputTarget, ADeviceStaysADevice)
{
    // The null device, as a node of our own: /dev itself is never touched.
    if (::mknod((folder_ / "null.bmp").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node is not permitted here";
    const ProgramRun run = Run(kPicture + " -o null.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_character_file(folder_ / "null.bmp"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"null.bmp"});
}

TEST_F(OutputTarget, ALinkWithoutItsFileGetsTheFile)
{
    const Bytes png = Expected("x.png");
    fs::create_directory(folder_ / "sub");
    fs::create_symlink("sub/none.png", folder_ / "L.png");
    const ProgramRun run = Run(kPicture + " -o L.png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(folder_ / "L.png"));
    EXPECT_EQ(ReadFileBytes(folder_ / "sub" / "none.png"), png);
}

// "-" is standard output, as PNG with the view record. A name that leads
// there follows the name's rule, here BMP: /dev/stdout into a pipe, as a
// link of our own to the same place, so that /dev is never at stake.
TEST_F(OutputTarget, StandardOutput)
{
    const Bytes png = Expected("x.png");
    const Bytes bmp = Expected("x.bmp");
    ProgramRun run = Run(kPicture + " -o -");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), png);

    fs::create_symlink("/proc/self/fd/1", folder_ / "stdout.bmp");
    run = test_support::RunProgram("{ LC_ALL=C " + test_support::ShellQuote(render_runs::kRenderer) + " " + kPicture
                                       + " -o stdout.bmp; echo $? >status; } | cat >piped.bmp",
                                   folder_);
    EXPECT_EQ(test_support::ReadFileText(folder_ / "status"), "0\n") << run.err;
    EXPECT_EQ(ReadFileBytes(folder_ / "piped.bmp"), bmp);
    EXPECT_TRUE(fs::is_symlink(folder_ / "stdout.bmp"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"piped.bmp", "status", "stdout.bmp"}));
}

TEST_F(OutputTarget, StandardOutputThatCannotTakeThePicture)
{
    // The record would be mixed into the picture.
    ProgramRun run = Run(kPicture + " --print-view -o -");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");

    // A terminal shows no picture.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string terminalName = ::ptsname(terminal);
    run = Run(kPicture + " -o - >" + test_support::ShellQuote(terminalName));
    ::close(terminal);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("terminal"), std::string::npos) << run.err;

    // A pipe whose reader has gone: the write error, not the broken pipe's signal.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    run = Run(kPicture + " -o - >&" + std::to_string(ends[1]));
    ::close(ends[1]);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Stream-Write-Fehler.\n");
    EXPECT_TRUE(Entries().empty());
}

// The limit is set in the shell that starts plane_render: the test does not
// depend on how much memory the machine has.
TEST_F(OutputTarget, MemoryThatRunsOutEndsWithTheMessageAndWritesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit that makes a picture fail";
#else
    // A 20000 x 20000 picture needs 1.6 GB; the process may have 1 GB.
    for (const char* name : {"x.png", "x.bmp"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = test_support::RunProgram(
            "ulimit -v 1000000 && LC_ALL=C " + test_support::ShellQuote(render_runs::kRenderer)
                + " newton_a --size 20000 -o " + name,
            folder_);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Zu wenig Arbeitsspeicher.\n");
        EXPECT_TRUE(Entries().empty());
    }
#endif
}

} // namespace

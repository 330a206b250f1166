// Whole files: reading one into memory, and replacing one so that a failure
// at any point keeps the earlier file byte for byte and leaves no temporary
// file behind, and keeps what the name stands for: links, FIFOs, devices, the
// earlier file's owner. Failures are made real: names that cannot be created,
// writes the kernel cuts off after N bytes, a filesystem that fills up and
// one that is read-only, a FIFO's reader that goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::FolderEntries;
using test_support::ReadFileBytes;
using test_support::ThrownMessage;
using test_support::WriteFileBytes;

// Bytes that differ from position to position, so a shifted or cut copy shows.
Bytes Numbered(std::size_t size, std::uint8_t salt = 0)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) ^ salt);
    return bytes;
}

std::string CreateMessage(const std::string& name)
{
    return "Datei " + name + " kann nicht erstellt werden";
}

std::string OpenMessage(const std::string& name)
{
    return "Datei " + name + " kann nicht geöffnet werden";
}

class Files : public test_support::TempFolderTest {
protected:
    Files() : TempFolderTest("files") {}
    std::vector<std::string> Entries() const { return FolderEntries(folder_); }
};

// ---- Reading -----------------------------------------------------------------------

TEST_F(Files, ReadWholeFileGivesEveryByte)
{
    // Empty, small, and more than one read's worth (64 KiB) with a ragged end.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{54}, std::size_t{65536 * 2 + 17}}) {
        SCOPED_TRACE(size);
        const Bytes bytes = Numbered(size);
        WriteFileBytes(folder_ / "data", bytes);
        EXPECT_EQ(ReadWholeFile(Name("data")), bytes);
    }
}

TEST_F(Files, ReadWholeFileRefusesWhatIsNoReadableFile)
{
    fs::create_directory(folder_ / "folder");
    // A FIFO without a writer would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo(Name("fifo").c_str(), 0600), 0);
    WriteFileBytes(folder_ / "unreadable", {1, 2, 3});
    fs::permissions(folder_ / "unreadable", fs::perms::none);
    std::vector<std::string> names = {Name("00.bmp"), Name("folder"), Name("fifo"), "", Name("00.bmp/x")};
    if (::geteuid() != 0) // the superuser reads any file
        names.push_back(Name("unreadable"));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        try {
            ReadWholeFile(name);
            ADD_FAILURE() << "no error";
        } catch (const EFOpenError& error) {
            EXPECT_EQ(error.Message(), OpenMessage(name));
        }
    }
}

// ---- Replacing: success --------------------------------------------------------------

TEST_F(Files, WriteCreatesAndReplacesAndLeavesNoOtherFile)
{
    const std::string name = Name("target.bmp");
    WriteFileReplacing(Numbered(100000), name);
    EXPECT_EQ(ReadFileBytes(name), Numbered(100000));
    const Bytes second = Numbered(6, 0x55); // shorter: nothing of the first may remain
    WriteFileReplacing(second, name);
    EXPECT_EQ(ReadFileBytes(name), second);
    WriteFileReplacing({}, name);
    EXPECT_TRUE(ReadFileBytes(name).empty());
    EXPECT_EQ(Entries(), std::vector<std::string>{"target.bmp"});
}

// A file in pieces is their bytes in order; a source that fails part-way
// leaves the earlier file and no other.
TEST_F(Files, WriteInPiecesJoinsThemOrKeepsTheEarlierFile)
{
    const std::string name = Name("pieces.bmp");
    const Bytes whole = Numbered(300000, 0x17);
    const std::size_t ends[] = {54, 70000, 300000};
    std::size_t taken = 0;
    WriteFileReplacingInPieces(
        [&]() -> std::span<const std::uint8_t> {
            if (taken == std::size(ends))
                return {};
            const std::size_t begin = taken == 0 ? 0 : ends[taken - 1];
            return {whole.data() + begin, ends[taken++] - begin};
        },
        name);
    EXPECT_EQ(ReadFileBytes(name), whole);

    int calls = 0;
    const Bytes piece = Numbered(1000, 0x99);
    EXPECT_THROW(WriteFileReplacingInPieces(
                     [&]() -> std::span<const std::uint8_t> {
                         if (++calls == 3)
                             throw std::runtime_error("no more");
                         return piece;
                     },
                     name),
                 std::runtime_error);
    EXPECT_EQ(ReadFileBytes(name), whole);
    EXPECT_EQ(Entries(), std::vector<std::string>{"pieces.bmp"});
}

TEST_F(Files, ReplacingKeepsTheFilesPermissions)
{
    const std::string name = Name("kept.bmp");
    WriteFileBytes(name, {1, 2, 3});
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(name, mode);
    WriteFileReplacing(Numbered(10), name);
    EXPECT_EQ(fs::status(name).permissions(), mode);
}

TEST_F(Files, WritingThroughALinkUpdatesTheLinkedFile)
{
    const std::string target = Name("target.bmp");
    const std::string link = Name("link.bmp");
    WriteFileBytes(target, {1, 2, 3});
    fs::create_symlink(target, link);
    WriteFileReplacing(Numbered(10), link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), Numbered(10));
}

// A link whose file does not exist yet leads the save to that name: the
// file appears there, through any chain of links, and the links stay.
TEST_F(Files, WritingThroughADanglingLinkCreatesTheLinkedFile)
{
    fs::create_directory(folder_ / "sub");
    fs::create_symlink("sub/none.bmp", folder_ / "relative.bmp");
    fs::create_symlink("relative.bmp", folder_ / "chain.bmp");
    fs::create_symlink(Name("sub/absolute.bmp"), folder_ / "absolute.bmp");
    const struct {
        const char* link;
        const char* file;
    } cases[] = {
        {"relative.bmp", "sub/none.bmp"},
        {"chain.bmp", "sub/none.bmp"},
        {"absolute.bmp", "sub/absolute.bmp"},
    };
    std::uint8_t salt = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        fs::remove(folder_ / "sub" / "none.bmp");
        WriteFileReplacing(Numbered(10, ++salt), Name(c.link));
        EXPECT_TRUE(fs::is_symlink(folder_ / c.link));
        EXPECT_EQ(ReadFileBytes(folder_ / c.file), Numbered(10, salt));
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"absolute.bmp", "chain.bmp", "relative.bmp", "sub"}));

    // A link into a folder that does not exist, or links in a circle, cannot
    // become a file; the links stay as they are.
    fs::create_symlink("missing/none.bmp", folder_ / "nowhere.bmp");
    fs::create_symlink("circle.bmp", folder_ / "circle.bmp");
    for (const char* link : {"nowhere.bmp", "circle.bmp"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(ThrownMessage([&] { WriteFileReplacing(Numbered(10), Name(link)); }), CreateMessage(Name(link)));
        EXPECT_TRUE(fs::is_symlink(folder_ / link));
    }
}

// A name that leads to something other than a regular file (a FIFO, a
// device) is written into and stays what it is; a temporary file renamed
// over it would have taken it away.
TEST_F(Files, AFifoWithAReaderIsWrittenInto)
{
    const std::string name = Name("fifo.bmp");
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Less than the pipe holds, so that the write ends without a reader running beside it.
    const Bytes whole = Numbered(3000, 0x21);
    std::size_t taken = 0;
    WriteFileReplacingInPieces(
        [&]() -> std::span<const std::uint8_t> {
            if (taken == whole.size())
                return {};
            const std::size_t begin = taken;
            taken = std::min(whole.size(), taken + 1000);
            return {whole.data() + begin, taken - begin};
        },
        name);
    Bytes got(whole.size() + 1);
    const ssize_t read = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_EQ(read, static_cast<ssize_t>(whole.size()));
    got.resize(whole.size());
    EXPECT_EQ(got, whole);
    EXPECT_TRUE(fs::is_fifo(name));
    EXPECT_EQ(Entries(), std::vector<std::string>{"fifo.bmp"});
}

TEST_F(Files, AFifoWithoutReaderIsRefusedAndOneLeftByItsReaderFails)
{
    const std::string name = Name("fifo.bmp");
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    // Nobody reads: waiting for a reader could hang a window for ever.
    EXPECT_EQ(ThrownMessage([&] { WriteFileReplacing(Numbered(10), name); }), CreateMessage(name));

    // The reader goes away before the first byte: a write error, and the
    // broken pipe's signal does not end the process.
    int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const Bytes piece = Numbered(100);
    bool given = false;
    EXPECT_EQ(ThrownMessage([&] {
                  WriteFileReplacingInPieces(
                      [&]() -> std::span<const std::uint8_t> {
                          if (given)
                              return {};
                          given = true;
                          ::close(reader);
                          reader = -1;
                          return piece;
                      },
                      name);
              }),
              "Stream-Write-Fehler");
    if (reader >= 0)
        ::close(reader);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "the broken pipe's signal is left pending";
    EXPECT_TRUE(fs::is_fifo(name));
    EXPECT_EQ(Entries(), std::vector<std::string>{"fifo.bmp"});
}

TEST_F(Files, ADeviceIsWrittenIntoAndStaysADevice)
{
    // A device node of the null device of our own: the test never touches
    // /dev itself. Making one needs root.
    const std::string name = Name("null.bmp");
    if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node is not permitted here";
    fs::create_symlink(name, folder_ / "link.bmp");
    for (const std::string& written : {name, Name("link.bmp")}) {
        SCOPED_TRACE(written);
        WriteFileReplacing(Numbered(100000), written);
        EXPECT_TRUE(fs::is_character_file(name));
        EXPECT_TRUE(fs::is_symlink(folder_ / "link.bmp"));
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.bmp", "null.bmp"}));
    // A replacement filled by another writer has no way to write into it.
    EXPECT_EQ(ThrownMessage([&] { FileReplacement replacement(name); }), CreateMessage(name));
    EXPECT_TRUE(fs::is_character_file(name));
}

// Root replacing another user's file keeps its owner and group, so that the
// owner can still read it; both ways of replacing do so.
TEST_F(Files, ReplacingKeepsTheFilesOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string name = Name("theirs.bmp");
    for (bool inPieces : {true, false}) {
        SCOPED_TRACE(inPieces ? "WriteFileReplacing" : "FileReplacement");
        WriteFileBytes(name, {1, 2, 3});
        ASSERT_EQ(::chown(name.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
        if (inPieces) {
            WriteFileReplacing(Numbered(10), name);
        } else {
            FileReplacement replacement(name);
            WriteFileBytes(replacement.TemporaryName(), Numbered(10));
            replacement.Commit();
        }
        struct stat status {};
        ASSERT_EQ(::stat(name.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, nobody->pw_uid);
        EXPECT_EQ(status.st_gid, nobody->pw_gid);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(ReadFileBytes(name), Numbered(10));
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"theirs.bmp"});
}

// ---- Replacing: names that cannot be created ------------------------------------------

// Each is refused with the create error before anything is touched: no file,
// no folder and no temporary file appears, an existing file keeps its bytes.
TEST_F(Files, UncreatableNamesChangeNothing)
{
    struct RefusedName {
        const char* why;
        std::string name;
        bool needsNonRoot = false; // the superuser may write there after all
    };
    fs::create_directory(folder_ / "folder");
    WriteFileBytes(folder_ / "plain", {1});
    WriteFileBytes(folder_ / "readonly.bmp", {'o', 'l', 'd'});
    fs::permissions(folder_ / "readonly.bmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(folder_ / "lockedfolder");
    fs::permissions(folder_ / "lockedfolder", fs::perms::owner_read | fs::perms::owner_exec);
    const RefusedName cases[] = {
        {"no name at all", ""},
        {"the folder does not exist", Name("missing/picture.bmp")},
        {"a folder", Name("folder")},
        {"names a folder, not a file", Name("trailing/")},
        {"a file where a folder should be", Name("plain/picture.bmp")},
        {"longer than a file name may be", Name(std::string(300, 'x') + ".bmp")},
        {"an existing read-only file", Name("readonly.bmp")},
        {"a folder without write permission", Name("lockedfolder/picture.bmp"), true},
    };
    for (const RefusedName& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue;
        try {
            WriteFileReplacing(Numbered(10), c.name);
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& error) {
            EXPECT_EQ(error.Message(), CreateMessage(c.name));
        }
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "lockedfolder", "plain", "readonly.bmp"}));
    EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
    EXPECT_TRUE(fs::is_empty(folder_ / "lockedfolder"));
    EXPECT_EQ(ReadFileBytes(folder_ / "readonly.bmp"), (Bytes{'o', 'l', 'd'}));
}

// ---- Replacing: writes that fail part-way ---------------------------------------------

// The process's file-size limit makes the kernel end a write after exactly
// `limit` bytes of the file (EFBIG), as a full disk would. Returns the message
// of the error the write raised ("" when it succeeded); `writeError` tells whether
// it was the write error.
std::string WriteUnderFileSizeLimit(const Bytes& bytes, const std::string& name, rlim_t limit, bool& writeError)
{
    rlimit old{};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0)
        return "getrlimit failed";
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
        return "setrlimit failed";
    writeError = false;
    std::string message;
    try {
        WriteFileReplacing(bytes, name);
    } catch (const EWriteError& error) {
        writeError = true;
        message = error.Message();
    } catch (const Exception& error) {
        message = error.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return message;
}

// Every cut, from no byte to the last byte missing, is a failed write that
// keeps the earlier file (or, when there was none, leaves no file); a limit
// of the whole size is no failure.
TEST_F(Files, WriteCutAfterAnyNumberOfBytesKeepsTheEarlierFile)
{
    const std::string name = Name("picture.bmp");
    const Bytes next = Numbered(54 + 300 * 37, 0x3C); // the size of a 100 x 37 picture
    const rlim_t size = next.size();
    for (bool earlierFile : {true, false}) {
        const Bytes earlier = Numbered(63, 0xA5);
        fs::remove(name);
        if (earlierFile)
            WriteFileReplacing(earlier, name);
        for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{53}, rlim_t{54}, rlim_t{4096}, size - 1}) {
            SCOPED_TRACE((earlierFile ? "earlier file, " : "no earlier file, ") + std::string("file-size limit ")
                         + std::to_string(limit));
            bool writeError = false;
            EXPECT_EQ(WriteUnderFileSizeLimit(next, name, limit, writeError), "Stream-Write-Fehler");
            EXPECT_TRUE(writeError);
            if (earlierFile) {
                EXPECT_EQ(ReadFileBytes(name), earlier);
                EXPECT_EQ(Entries(), std::vector<std::string>{"picture.bmp"});
            } else {
                EXPECT_TRUE(Entries().empty());
            }
        }
    }
    bool writeError = false;
    EXPECT_EQ(WriteUnderFileSizeLimit(next, name, size, writeError), "");
    EXPECT_EQ(ReadFileBytes(name), next);
    EXPECT_EQ(Entries(), std::vector<std::string>{"picture.bmp"});
}

// A small filesystem of its own: a tmpfs mounted in a private mount namespace
// of a child process, so nothing outside the child sees it and it goes away
// with the child. Needs the right to mount (root, or a user namespace); the
// test is skipped where that is not given.
enum ChildResult : int {
    kPassed = 0,
    kNotPermitted = 77,
    kEarlierWriteFailed = 10,
    kFullWriteWrongError,
    kFullWriteChangedFile,
    kFullWriteLeftFiles,
    kReadOnlyWrongError,
    kReadOnlyChangedFile,
    kReadOnlyNewFileError,
    kReadOnlyLeftFiles,
};

const char* Describe(int result)
{
    switch (result) {
    case kEarlierWriteFailed: return "writing the small file failed";
    case kFullWriteWrongError: return "the write into a full filesystem did not report Stream-Write-Fehler";
    case kFullWriteChangedFile: return "the write into a full filesystem changed the earlier file";
    case kFullWriteLeftFiles: return "the write into a full filesystem left a file behind";
    case kReadOnlyWrongError: return "replacing a file on a read-only filesystem did not report the create error";
    case kReadOnlyChangedFile: return "the read-only file changed";
    case kReadOnlyNewFileError: return "a new file on a read-only filesystem did not report the create error";
    case kReadOnlyLeftFiles: return "the read-only filesystem holds other files";
    default: return "unexpected result";
    }
}

bool MountPrivateTmpfs(const fs::path& where)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        // Not root: try a user namespace, in which this process may mount.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0;
}

std::string WriteMessage(const Bytes& bytes, const std::string& name)
{
    return ThrownMessage([&] { WriteFileReplacing(bytes, name); });
}

int FullAndReadOnlyFilesystem(const fs::path& where)
{
    if (!MountPrivateTmpfs(where))
        return kNotPermitted;
    const std::string name = (where / "picture.bmp").string();
    if (WriteMessage(Numbered(100), name) != "")
        return kEarlierWriteFailed;
    const Bytes earlier = ReadFileBytes(name);

    // The size of a 480 x 480 picture, far more than the 64 KiB there are.
    if (WriteMessage(Numbered(691254), name) != "Stream-Write-Fehler")
        return kFullWriteWrongError;
    if (ReadFileBytes(name) != earlier)
        return kFullWriteChangedFile;
    if (FolderEntries(where) != std::vector<std::string>{"picture.bmp"})
        return kFullWriteLeftFiles;

    // The same filesystem read-only: no user, root included, may write there.
    if (::mount("tmpfs", where.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") != 0)
        return kNotPermitted;
    if (WriteMessage(Numbered(10), name) != CreateMessage(name))
        return kReadOnlyWrongError;
    if (ReadFileBytes(name) != earlier)
        return kReadOnlyChangedFile;
    const std::string other = (where / "other.bmp").string();
    if (WriteMessage(Numbered(10), other) != CreateMessage(other))
        return kReadOnlyNewFileError;
    if (FolderEntries(where) != std::vector<std::string>{"picture.bmp"})
        return kReadOnlyLeftFiles;
    return kPassed;
}

TEST_F(Files, FullFilesystemAndReadOnlyFilesystem)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(FullAndReadOnlyFilesystem(folder_));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    const int result = WEXITSTATUS(status);
    if (result == kNotPermitted)
        GTEST_SKIP() << "mounting a small filesystem is not permitted here";
    EXPECT_EQ(result, kPassed) << Describe(result);
    EXPECT_TRUE(Entries().empty()); // the filesystem was the child's alone
}

} // namespace

// Saves that fail for real: writes cut off by the kernel after N bytes, a
// filesystem that fills up and a read-only filesystem. In every case the
// earlier file must survive byte for byte and no temporary file may stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/bmp_codec.h"
#include "core/picture_files.h"
#include "tests/core/temp_folder.h"
#include "platform/errors.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Picture Pattern(int width, int height)
{
    Picture picture = MakeWhitePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(picture, x, y, static_cast<TColor>((x * 13 + y * 7) & 0xFF) << 8 | static_cast<TColor>(y & 0xFF));
    return picture;
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The message of the error a save raises, or "" when it succeeds.
std::string SaveMessage(const Picture& picture, const std::string& name)
{
    try {
        SaveBmpFile(picture, name);
        return "";
    } catch (const Exception& error) {
        return error.Message();
    }
}

class SaveFaults : public TempFolderTest {
protected:
    SaveFaults() : TempFolderTest("faults") {}
};

// The process's file-size limit makes the kernel end a write after exactly
// `limit` bytes of the file (EFBIG), as a full disk would. Every cut, from no
// byte to the last byte missing, is a failed save; a limit of the whole size
// is not.
std::string SaveUnderFileSizeLimit(const Picture& picture, const std::string& name, rlim_t limit)
{
    rlimit old{};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0)
        return "getrlimit failed";
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
        return "setrlimit failed";
    const std::string message = SaveMessage(picture, name);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return message;
}

TEST_F(SaveFaults, WriteCutAfterAnyNumberOfBytesKeepsTheEarlierFile)
{
    const std::string name = (folder_ / "picture.bmp").string();
    SaveBmpFile(Pattern(3, 3), name);
    const Bytes earlier = ReadBytes(name);
    const Picture next = Pattern(100, 37);
    const rlim_t size = EncodeBmp(next).size(); // 54 + 300 x 37
    for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{53}, rlim_t{54}, rlim_t{4096}, size - 1}) {
        SCOPED_TRACE("file-size limit " + std::to_string(limit));
        EXPECT_EQ(SaveUnderFileSizeLimit(next, name, limit), "Stream-Write-Fehler");
        EXPECT_EQ(ReadBytes(name), earlier);
        EXPECT_EQ(Entries(folder_), std::vector<std::string>{"picture.bmp"});
    }
    EXPECT_EQ(SaveUnderFileSizeLimit(next, name, size), "");
    EXPECT_EQ(ReadBytes(name), EncodeBmp(next));
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{"picture.bmp"});
}

TEST_F(SaveFaults, FailedFirstSaveLeavesNoFile)
{
    const std::string name = (folder_ / "new.bmp").string();
    EXPECT_EQ(SaveUnderFileSizeLimit(Pattern(50, 50), name, 1000), "Stream-Write-Fehler");
    EXPECT_TRUE(Entries(folder_).empty());
}

// A small filesystem of its own: a tmpfs mounted in a private mount namespace
// of a child process, so nothing outside the child sees it and it goes away
// with the child. Needs the right to mount (root, or a user namespace); the
// test is skipped where that is not given.
enum ChildResult : int {
    kPassed = 0,
    kNotPermitted = 77,
    kEarlierSaveFailed = 10,
    kFullSaveWrongError,
    kFullSaveChangedFile,
    kFullSaveLeftFiles,
    kReadOnlyWrongError,
    kReadOnlyChangedFile,
    kReadOnlyNewFileError,
    kReadOnlyLeftFiles,
};

const char* Describe(int result)
{
    switch (result) {
    case kEarlierSaveFailed: return "saving the small file failed";
    case kFullSaveWrongError: return "the save into a full filesystem did not report Stream-Write-Fehler";
    case kFullSaveChangedFile: return "the save into a full filesystem changed the earlier file";
    case kFullSaveLeftFiles: return "the save into a full filesystem left a file behind";
    case kReadOnlyWrongError: return "replacing a file on a read-only filesystem did not report EFCreateError";
    case kReadOnlyChangedFile: return "the read-only file changed";
    case kReadOnlyNewFileError: return "a new file on a read-only filesystem did not report EFCreateError";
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

int FullAndReadOnlyFilesystem(const fs::path& where)
{
    if (!MountPrivateTmpfs(where))
        return kNotPermitted;
    const std::string name = (where / "picture.bmp").string();
    if (SaveMessage(Pattern(3, 3), name) != "")
        return kEarlierSaveFailed;
    const Bytes earlier = ReadBytes(name);

    // 480 x 480 at 24 bits is 691254 bytes, far more than the 64 KiB there are.
    if (SaveMessage(Pattern(480, 480), name) != "Stream-Write-Fehler")
        return kFullSaveWrongError;
    if (ReadBytes(name) != earlier)
        return kFullSaveChangedFile;
    if (Entries(where) != std::vector<std::string>{"picture.bmp"})
        return kFullSaveLeftFiles;

    // The same filesystem read-only: no user, root included, may write there.
    if (::mount("tmpfs", where.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") != 0)
        return kNotPermitted;
    if (SaveMessage(Pattern(2, 2), name) != "Datei " + name + " kann nicht erstellt werden")
        return kReadOnlyWrongError;
    if (ReadBytes(name) != earlier)
        return kReadOnlyChangedFile;
    const std::string other = (where / "other.bmp").string();
    if (SaveMessage(Pattern(2, 2), other) != "Datei " + other + " kann nicht erstellt werden")
        return kReadOnlyNewFileError;
    if (Entries(where) != std::vector<std::string>{"picture.bmp"})
        return kReadOnlyLeftFiles;
    return kPassed;
}

TEST_F(SaveFaults, FullFilesystemAndReadOnlyFilesystem)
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
    EXPECT_TRUE(Entries(folder_).empty()); // the filesystem was the child's alone
}

} // namespace

#include "platform/files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"

namespace {

// Opens a file for reading the way a load does: only regular files count.
// O_NONBLOCK keeps a FIFO under the name from blocking the open.
int OpenForReading(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EFOpenError(fileName);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw EFOpenError(fileName);
    }
    return fd;
}

// Appends what `fd` holds to `bytes`, up to the end or until `bytes` holds
// `most` bytes.
void AppendUpTo(int fd, std::vector<std::uint8_t>& bytes, std::size_t most)
{
    std::array<std::uint8_t, 65536> buffer{};
    while (bytes.size() < most) {
        const std::size_t wanted = std::min(buffer.size(), most - bytes.size());
        const ssize_t got = ::read(fd, buffer.data(), wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EReadError();
        if (got == 0)
            return;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
}

// Runs `read` on the opened file and closes it, also when reading fails.
template <class Read>
auto ReadOpened(const std::string& fileName, Read&& read)
{
    const int fd = OpenForReading(fileName);
    try {
        auto result = read(fd);
        ::close(fd);
        return result;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName)
{
    return ReadOpened(fileName, [](int fd) {
        std::vector<std::uint8_t> bytes;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_size > 0)
            bytes.reserve(static_cast<std::size_t>(status.st_size));
        AppendUpTo(fd, bytes, SIZE_MAX);
        return bytes;
    });
}

FileStart ReadFileStart(const std::string& fileName, std::size_t limit)
{
    return ReadOpened(fileName, [limit](int fd) {
        FileStart start;
        // One byte more tells whether the file goes on.
        AppendUpTo(fd, start.bytes, limit == SIZE_MAX ? limit : limit + 1);
        start.whole = start.bytes.size() <= limit;
        if (!start.whole)
            start.bytes.resize(limit);
        return start;
    });
}

namespace {

namespace fs = std::filesystem;
using Target = FileReplacement::Target;

// The end of the chain of symbolic links under a name that leads to no
// file: the name where the file is to appear, so that a save through a link
// whose file does not exist yet creates that file and keeps the link. A
// name that is no link is its own end.
std::string EndOfLinks(const std::string& fileName)
{
    fs::path path = fileName;
    for (int hops = 0; hops < 40; ++hops) { // the kernel's own limit for a chain
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            return path.string();
        const fs::path next = fs::read_symlink(path, error);
        if (error)
            break;
        // Relative to the link's folder, as the kernel resolves it; not
        // normalised, so that ".." after a linked folder means what it does there.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw EFCreateError(fileName);
}

// What a save finds under `fileName`, checked before anything is touched.
// Refused: an empty name, a name ending in a folder separator, a folder, a
// name the system cannot resolve (too long, a path part that is a file,
// links in a circle), or an existing file that is read-only. A file without
// any write permission counts as read-only even for a user whom the system
// would let write (root), so that a file marked read-only is never replaced.
Target FindTarget(const std::string& fileName)
{
    if (fileName.empty() || fileName.back() == '/')
        throw EFCreateError(fileName);
    Target target;
    struct stat status {};
    if (::stat(fileName.c_str(), &status) != 0) {
        if (errno != ENOENT)
            throw EFCreateError(fileName);
        target.path = EndOfLinks(fileName); // a new file, or the missing end of a link
        return target;
    }
    if (S_ISDIR(status.st_mode))
        throw EFCreateError(fileName);
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(fileName.c_str(), W_OK) != 0)
        throw EFCreateError(fileName);
    target.existing = true;
    target.regular = S_ISREG(status.st_mode);
    target.mode = status.st_mode & 07777;
    target.owner = status.st_uid;
    target.group = status.st_gid;
    if (!target.regular) {
        // Written into through the name itself: the kernel follows every
        // link to it, also those of /proc/self/fd that lead to a pipe.
        target.path = fileName;
        return target;
    }
    // Replacing an existing file through a link replaces the linked file.
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(fileName, error))) {
        const fs::path resolved = fs::canonical(fileName, error);
        if (error)
            throw EFCreateError(fileName); // a file that has no name any more (/proc/self/fd of a deleted file)
        target.path = resolved.string();
    } else {
        target.path = fileName;
    }
    return target;
}

std::string FolderOf(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Creates a new, empty temporary file in the folder. The name is short and
// fixed in form, so that it fits wherever the target's name fits.
int CreateTemporary(const std::string& folder, std::string& temporaryName)
{
    static std::atomic<unsigned> serial{0};
    const auto pid = static_cast<unsigned long>(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName = folder + "/.planeplot-" + std::to_string(pid) + "-" + std::to_string(serial++) + ".tmp";
        const int fd = ::open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Gives the replacement the earlier file's owner, group and permissions, in
// this order (a change of owner may clear the set-user-ID bit that the
// permissions then restore). Only the superuser may give a file to another
// user, and a user only to a group of their own; where that is not
// permitted (EPERM), or a filesystem keeps no owners or permissions (FAT),
// the file is saved all the same and belongs to the saving user, as with
// any editor: its content is what the save is for.
void TakeOverEarlierFile(int fd, const Target& target)
{
    if (!target.existing)
        return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_uid != target.owner || status.st_gid != target.group)
        && ::fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group)) != 0) {
        // not permitted: the saving user's file
    }
    if (::fchmod(fd, static_cast<mode_t>(target.mode)) != 0) {
        // a filesystem without permissions
    }
}

bool WriteFully(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// While it lives, a write into a pipe or FIFO whose reader has gone fails
// with EPIPE instead of raising SIGPIPE, which would end the program (and
// with it a window and its pictures). The signal is held back for the
// calling thread only; one that such a write raised is taken away before
// the thread's mask is restored, one that was pending before is left.
class BrokenPipeHeld {
public:
    BrokenPipeHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~BrokenPipeHeld()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool pendingBefore_ = false;
};

// Writes every piece to an open stream that is not a file to be replaced
// (a FIFO, a device, standard output): false when a write fails. The caller
// holds the broken pipe's signal back.
bool WriteStream(int fd, const FilePieces& nextPiece)
{
    for (std::span<const std::uint8_t> piece; !(piece = nextPiece()).empty();)
        if (!WriteFully(fd, piece))
            return false;
    return true;
}

// Writes into what the name leads to when it is no regular file. Such a
// thing holds no content that a failure could damage, and a file renamed
// over it would take it away (the FIFO a program reads, /dev/null). The
// open does not wait: a FIFO that nobody reads is refused, as a window must
// not hang on it.
void WriteInPlace(const FilePieces& nextPiece, const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw EFCreateError(fileName); // a FIFO without a reader, a socket, a device that is not there
    struct stat status {};
    const int flags = ::fcntl(fd, F_GETFL);
    // Something else may have taken the name since it was checked: a
    // regular file is never written into.
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        throw EFCreateError(fileName);
    }
    bool written = false;
    try {
        const BrokenPipeHeld held;
        written = WriteStream(fd, nextPiece);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A pipe or a terminal cannot be flushed to a disk; a block device can.
    if (written && S_ISBLK(status.st_mode))
        written = ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written)
        throw EWriteError();
}

} // namespace

void WriteFileReplacing(std::span<const std::uint8_t> bytes, const std::string& fileName)
{
    bool taken = false;
    WriteFileReplacingInPieces(
        [&]() -> std::span<const std::uint8_t> {
            if (taken)
                return {};
            taken = true;
            return bytes;
        },
        fileName);
}

void WriteFileReplacingInPieces(const FilePieces& nextPiece, const std::string& fileName)
{
    const Target target = FindTarget(fileName);
    if (!target.regular) {
        WriteInPlace(nextPiece, fileName);
        return;
    }

    std::string temporaryName;
    const int fd = CreateTemporary(FolderOf(target.path), temporaryName);
    if (fd < 0)
        throw EFCreateError(fileName); // folder missing or not writable

    bool written = true;
    try {
        for (std::span<const std::uint8_t> piece; written && !(piece = nextPiece()).empty();)
            written = WriteFully(fd, piece);
    } catch (...) {
        ::close(fd);
        ::unlink(temporaryName.c_str());
        throw;
    }
    if (written)
        TakeOverEarlierFile(fd, target);
    written = written && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written) {
        ::unlink(temporaryName.c_str());
        throw EWriteError();
    }
    if (::rename(temporaryName.c_str(), target.path.c_str()) != 0) {
        ::unlink(temporaryName.c_str());
        throw EFCreateError(fileName);
    }
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes)
{
    bool taken = false;
    const FilePieces once = [&]() -> std::span<const std::uint8_t> {
        if (taken)
            return {};
        taken = true;
        return bytes;
    };
    const BrokenPipeHeld held;
    if (std::fflush(stdout) != 0 || !WriteStream(STDOUT_FILENO, once))
        throw EWriteError();
}

FileReplacement::FileReplacement(const std::string& fileName) : fileName_(fileName), target_(FindTarget(fileName))
{
    if (!target_.regular)
        throw EFCreateError(fileName);
    const int fd = CreateTemporary(FolderOf(target_.path), temporaryName_);
    if (fd < 0)
        throw EFCreateError(fileName); // folder missing or not writable
    ::close(fd);
    open_ = true;
}

FileReplacement::~FileReplacement()
{
    Discard();
}

void FileReplacement::Discard()
{
    if (open_)
        ::unlink(temporaryName_.c_str());
    open_ = false;
}

void FileReplacement::Commit()
{
    const int fd = ::open(temporaryName_.c_str(), O_WRONLY | O_CLOEXEC);
    bool flushed = fd >= 0;
    if (flushed)
        TakeOverEarlierFile(fd, target_);
    flushed = flushed && ::fsync(fd) == 0;
    flushed = (fd < 0 || ::close(fd) == 0) && flushed;
    if (!flushed) {
        Discard();
        throw EWriteError();
    }
    if (::rename(temporaryName_.c_str(), target_.path.c_str()) != 0) {
        Discard();
        throw EFCreateError(fileName_);
    }
    open_ = false;
}

#include "platform/files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>

#include <fcntl.h>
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

// The file a save replaces: the name itself, or where a symbolic link under
// that name leads, so that saving through a link updates the linked file.
std::string SaveTarget(const std::string& fileName)
{
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(fileName, error))) {
        const fs::path resolved = fs::canonical(fileName, error);
        if (!error)
            return resolved.string();
    }
    return fileName;
}

// Refuses, before anything is touched, a name that cannot become a file: an
// empty name, a name ending in a folder separator, a folder, or an existing
// file that is read-only. A file without any write permission counts as
// read-only even for a user whom the system would let write (root), so that a
// file marked read-only is never replaced. Returns the mode of an existing
// file (to give the new file the same permissions), or 0 for a new one.
mode_t CheckCreatable(const std::string& fileName, const std::string& target)
{
    if (fileName.empty() || fileName.back() == '/')
        throw EFCreateError(fileName);
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return 0;
        throw EFCreateError(fileName); // name too long, a path part that is a file, no access
    }
    if (S_ISDIR(status.st_mode))
        throw EFCreateError(fileName);
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0)
        throw EFCreateError(fileName);
    return status.st_mode & 07777;
}

std::string FolderOf(const std::string& target)
{
    const fs::path folder = fs::path(target).parent_path();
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
    const std::string target = SaveTarget(fileName);
    const mode_t existingMode = CheckCreatable(fileName, target);

    std::string temporaryName;
    const int fd = CreateTemporary(FolderOf(target), temporaryName);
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
    if (written && existingMode != 0)
        ::fchmod(fd, existingMode); // the replacement keeps the old file's permissions
    written = written && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written) {
        ::unlink(temporaryName.c_str());
        throw EWriteError();
    }
    if (::rename(temporaryName.c_str(), target.c_str()) != 0) {
        ::unlink(temporaryName.c_str());
        throw EFCreateError(fileName);
    }
}

FileReplacement::FileReplacement(const std::string& fileName)
    : fileName_(fileName), target_(SaveTarget(fileName)), existingMode_(CheckCreatable(fileName, target_))
{
    const int fd = CreateTemporary(FolderOf(target_), temporaryName_);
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
    if (flushed && existingMode_ != 0)
        ::fchmod(fd, static_cast<mode_t>(existingMode_)); // the replacement keeps the old file's permissions
    flushed = flushed && ::fsync(fd) == 0;
    flushed = (fd < 0 || ::close(fd) == 0) && flushed;
    if (!flushed) {
        Discard();
        throw EWriteError();
    }
    if (::rename(temporaryName_.c_str(), target_.c_str()) != 0) {
        Discard();
        throw EFCreateError(fileName_);
    }
    open_ = false;
}

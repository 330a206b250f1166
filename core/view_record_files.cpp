#include "core/view_record_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/png_codec.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

// The start of a file: at most `limit` bytes, and whether they are all of it.
struct FileStart {
    std::vector<std::uint8_t> bytes;
    bool whole = false;
};

// Opens the way every load does: only regular files count, and O_NONBLOCK
// keeps a FIFO under the name from blocking the open.
int OpenRegularFile(const std::string& fileName)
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

// Reads until `limit` bytes or the end; one byte more tells whether the file
// goes on.
FileStart ReadUpTo(int fd, std::size_t limit)
{
    FileStart start;
    std::array<std::uint8_t, 65536> buffer{};
    while (start.bytes.size() <= limit) {
        const std::size_t wanted = std::min(buffer.size(), limit + 1 - start.bytes.size());
        const ssize_t got = ::read(fd, buffer.data(), wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EReadError();
        if (got == 0)
            break;
        start.bytes.insert(start.bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    start.whole = start.bytes.size() <= limit;
    if (!start.whole)
        start.bytes.resize(limit);
    return start;
}

FileStart ReadFileStart(const std::string& fileName, std::size_t limit)
{
    const int fd = OpenRegularFile(fileName);
    FileStart start;
    try {
        start = ReadUpTo(fd, limit);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return start;
}

[[noreturn]] void RefuseFile(const std::string& fileName, PngHead head, bool whole)
{
    if (head == PngHead::NotPng)
        throw EViewRecordError("Die Datei '" + fileName + "' ist keine PNG-Datei");
    // Cut short by the read limit, not by the file: no view in the part read.
    if (head == PngHead::Broken || (head == PngHead::CutShort && whole))
        throw EViewRecordError("Die PNG-Datei '" + fileName + "' ist beschädigt");
    // Reached by an intact head without view text, and by CutShort when the file goes on past the
    // bytes read.
    throw EViewRecordError("Die Datei '" + fileName + "' enthält keine planeplot-Ansicht");
}

} // namespace

bool NamesPngFile(const std::string& fileName)
{
    const std::string suffix = ".png";
    // Without this, a one-character name would make 1 - 4 wrap around and substr throw.
    if (fileName.size() < suffix.size())
        return false;
    const std::string tail = fileName.substr(fileName.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i])
            return false;
    return true;
}

void SavePngWithRecord(const Picture& picture, const ViewRecord& record, const std::string& fileName)
{
    // The record is converted before the write begins, so one that WriteViewRecord rejects leaves
    // an existing file untouched.
    WriteFileReplacing(EncodePng(picture, WriteViewRecord(record)), fileName);
}

ViewRecord LoadViewRecordFromPng(const std::string& fileName)
{
    const FileStart start = ReadFileStart(fileName, kMaxPngViewRead);
    const PngViewText found = ReadPngViewText(start.bytes);
    if (found.head != PngHead::Read || !found.text)
        RefuseFile(fileName, found.head, start.whole);
    return ReadViewRecord(*found.text);
}

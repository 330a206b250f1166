// Whole files: reading one into memory and replacing one atomically. The
// errors are the platform's file errors with their German messages.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The whole content of a regular file. EFOpenError when it cannot be opened
// (missing, a folder, not readable, not a regular file), EReadError when
// reading fails.
std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName);

// The start of a regular file: at most `limit` bytes, and whether they are
// all of it; for files of which only the start matters, whatever their size.
// Errors as ReadWholeFile.
struct FileStart {
    std::vector<std::uint8_t> bytes;
    bool whole = false;
};
FileStart ReadFileStart(const std::string& fileName, std::size_t limit);

// Writes bytes as a file under exactly this name, replacing a file of that
// name. The data goes to a temporary file in the same folder first, which
// takes the name only once it is completely written and flushed, so an
// earlier file survives any failure unchanged. The new file keeps the
// earlier one's permissions, and its owner and group where the process may
// give them (root saving another user's file). A save replaces the name:
// other hard links of the earlier file keep its old content.
// A symbolic link under the name stays: the save goes to the file it leads
// to, through any chain of links, also when that file does not exist yet.
// A name that leads to something other than a regular file (a FIFO, a
// device, a pipe through /dev/stdout) is written into directly and stays
// what it is; a FIFO that nobody reads is refused rather than waited for.
// EFCreateError when the file cannot be created (folder missing, existing
// file read-only, name not valid or a folder, links in a circle, a FIFO
// without a reader, a socket); nothing is created or changed then.
// EWriteError when writing fails part-way; the temporary file is removed
// (what went into a FIFO or device is gone; a reader that leaves early is
// such a failure, without the broken pipe's signal ending the process).
void WriteFileReplacing(std::span<const std::uint8_t> bytes, const std::string& fileName);

// The bytes of a file produced in pieces: each call returns the next piece
// (valid until the next call), an empty piece after the last one.
using FilePieces = std::function<std::span<const std::uint8_t>()>;

// WriteFileReplacing for a file whose bytes come in pieces, so that a large
// file never needs to be in memory whole; the same errors and the same
// guarantees. An exception from `nextPiece` removes the temporary file and
// propagates; the earlier file is then unchanged.
void WriteFileReplacingInPieces(const FilePieces& nextPiece, const std::string& fileName);

// Writes bytes to the process's standard output, whatever it is (a pipe, a
// terminal, a file the shell opened), after what stdio holds for it:
// EWriteError when a write fails, also when a pipe's reader has gone
// (without the broken pipe's signal).
void WriteStandardOutput(std::span<const std::uint8_t> bytes);

// A file that another writer fills (a program started for it, which opens
// the file by its name) under a temporary name in the target's folder, and
// that takes the target's name only once it is complete, with the same
// guarantees as WriteFileReplacing: an earlier file survives anything short
// of Commit unchanged, and the temporary file never outlives the object
// unless committed.
class FileReplacement {
public:
    // Checks the name and creates the empty temporary file: EFCreateError as
    // WriteFileReplacing, before anything is written; also for a name that
    // leads to something other than a regular file, which the other writer
    // could not fill through a temporary file.
    explicit FileReplacement(const std::string& fileName);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const std::string& TemporaryName() const { return temporaryName_; }
    // Flushes the written file to the disk, gives it an earlier file's
    // permissions, owner and group and moves it to the target's name: EWriteError when the
    // flush fails, EFCreateError when the move does; the temporary file is
    // removed then.
    void Commit();
    // Removes the temporary file (also done by the destructor).
    void Discard();

    // What the name led to when the replacement began: the file that Commit
    // replaces, and whether one was there (with its permissions and owner).
    struct Target {
        std::string path;
        bool existing = false;
        bool regular = true;
        unsigned mode = 0;
        unsigned owner = 0;
        unsigned group = 0;
    };

private:
    std::string fileName_;
    Target target_;
    std::string temporaryName_;
    bool open_ = false;
};

/*
 * Holds what the plane_render commands share before and after a render. The parsing helpers throw
 * std::invalid_argument for a wrongly written command line and ViewRefused for a view that cannot
 * be taken; the callers turn both into status 2. Failures while rendering or saving go through
 * ReportFailure instead, which gives status 1 and sends its text through ReportLine to stderr or
 * to the calling thread's HeldReports. FinishReplay closes a replay: record first, then the
 * picture, to a sink or to WriteOutput.
 */
#include "programs/plane_render/render_common.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include <unistd.h>

#include "core/image/picture_files.h"
#include "core/image/png_codec.h"
#include "core/numbers/exact_numbers.h"
#include "core/view/view_record_files.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "programs/plane_render/ending_signals.h"

namespace {

// Does not return, so the parsers below may dereference their optional right after the check that
// calls it.
[[noreturn]] void RefuseViewNumber(const std::string& option, const std::string& text)
{
    throw std::invalid_argument(option + " needs numbers with a decimal point or in hexadecimal (0x1.8p-1), not '" +
                                text + "'");
}

// The record as the file will carry it, printed on stdout.
void PrintRecord(const ViewRecord& record)
{
    const std::string text = WriteViewRecord(record);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once, so the record is out before the picture is fetched and written, which may
    // take long or fail.
    std::fflush(stdout);
}

} // namespace

const std::string& NextValue(const std::vector<std::string>& args, std::size_t& i)
{
    if (i + 1 >= args.size())
        throw std::invalid_argument(args[i] + " needs a value");
    // Leaves i on the value, so a second call takes the word after it. The reference points into
    // `args` and lives no longer than that vector.
    return args[++i];
}

std::optional<int> ParseWholeNumber(const std::string& text)
{
    // from_chars takes no leading blanks or '+', so both are accepted here
    // only as the plain sign a user would type.
    const char* first = text.data();
    const char* last = first + text.size();
    // "+5" is read as 5. "+-5" and a lone "+" keep their plus and are refused by from_chars, which
    // takes a minus by itself.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars stops quietly at the first character it cannot use, so "12px" is caught only by
    // `end != last`. Empty text and values outside int come back as errors.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

double ParseViewDouble(const std::string& option, const std::string& text)
{
    const std::optional<double> value = ParseExactDouble(text);
    if (!value)
        RefuseViewNumber(option, text);
    return *value;
}

long double ParseViewExtended(const std::string& option, const std::string& text)
{
    const std::optional<long double> value = ParseExactExtended(text);
    if (!value)
        RefuseViewNumber(option, text);
    return *value;
}

void RequireShowableHalfWidth(const std::string& option, long double halfWidth)
{
    // A double half-width widens to long double exactly, so the test sees the very value that was
    // parsed.
    if (!IsShowableHalfWidth(halfWidth))
        throw ViewRefused(NegativeHalfWidthMessage("von " + option));
}

TMouseButton ParseButtonLetter(const std::string& word, const std::string& option)
{
    // Only the first two characters are checked, which also makes it valid for a caller to read
    // the position from index 2: "L:10:20" gives mbLeft and leaves "10:20".
    if (word.size() < 2 || word[1] != ':')
        throw std::invalid_argument(option + " needs B:X:Y, not '" + word + "'");
    switch (word[0]) {
    case 'L':
        return mbLeft;
    case 'R':
        return mbRight;
    case 'M':
        return mbMiddle;
    default:
        throw std::invalid_argument(option + " needs the button L, R or M, not '" + word + "'");
    }
}

void RequireSomeOutput(const OutputOptions& options)
{
    if (options.outFile.empty() && !options.printView)
        throw std::invalid_argument("-o OUT.bmp is missing");
    // A named file, or no file with --print-view, needs no further check; what follows concerns -o
    // - alone.
    if (options.outFile != kStandardOutputName)
        return;
    if (options.printView)
        throw std::invalid_argument("-o - and --print-view both write to standard output; give -o a file name");
    if (::isatty(STDOUT_FILENO) == 1)
        throw std::invalid_argument("-o - would write the picture to the terminal; redirect standard output or give "
                                    "-o a file name");
}

ViewRecord ReadRecordFile(const std::string& fileName)
{
    try {
        return LoadViewRecordFromPng(fileName);
    } catch (const Exception& error) {
        // Rethrown as ViewRefused so that main ends with status 2 instead of treating it as a
        // failed render.
        throw ViewRefused(error.what());
    }
}

void RequireRecordOf(const ViewRecord& record, ViewProgram program)
{
    try {
        RequireProgram(record, program, ProgramNaming::Command);
    } catch (const EViewRecordError& error) {
        throw ViewRefused(error.what());
    }
}

namespace {

// One pointer per thread: a Scope redirects only the thread that made it, and null means stderr.
thread_local HeldReports* heldReports = nullptr;

} // namespace

std::string HeldReports::Take()
{
    const std::lock_guard lock(mutex_);
    // Reading and emptying happen under one lock, so a line appended meanwhile by another thread
    // lands in this result or the next, never in both.
    return std::exchange(text_, std::string());
}

void HeldReports::Append(const std::string& line)
{
    const std::lock_guard lock(mutex_);
    text_ += line;
    text_ += '\n';
}

// Remembers the earlier target so that scopes can nest. They must end in reverse order on the
// thread that made them, and `reports` must outlive its scope.
HeldReports::Scope::Scope(HeldReports& reports) : previous_(std::exchange(heldReports, &reports)) {}

HeldReports::Scope::~Scope()
{
    heldReports = previous_;
}

void ReportLine(const std::string& line)
{
    if (heldReports != nullptr)
        heldReports->Append(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

int ReportFailure(const std::exception& error)
{
    ReportLine(ErrorBoxText(ErrorMessage(error)));
    return 1;
}

int WriteOutput(const Picture& picture, const std::string& outFile, const ViewRecord& record)
{
    try {
        // A signal waits until the file has its name (or its temporary file
        // is gone): it never leaves a temporary file behind.
        std::optional<SaveSignalsHeld> held;
        // Standard output involves no temporary file and takes no hold. `held` is local to the try
        // block, so it is released before a handler below reports the failure.
        if (outFile != kStandardOutputName)
            held.emplace(outFile);
        // A BMP file is encoded piece by piece as it is written.
        if (outFile == kStandardOutputName)
            WriteStandardOutput(EncodePng(picture, WriteViewRecord(record)));
        else if (NamesPngFile(outFile))
            SavePngWithRecord(picture, record, outFile);
        else
            SaveBmpFile(picture, outFile);
    } catch (const Exception& error) {
        return ReportFailure(error);
    } catch (const std::bad_alloc& error) {
        // The file is not written, and a temporary one is gone again.
        return ReportFailure(error);
    }
    return 0;
}

bool WritesPicture(const OutputOptions& options)
{
    return !options.outFile.empty() || options.sink;
}

int FinishReplay(bool failed, const OutputOptions& options, const ViewRecord& record,
                 const std::function<const PictureRaster&()>& raster)
{
    // The record needs no picture: it is printed even after a failure.
    if (options.printView)
        PrintRecord(record);
    // With --print-view alone the work ends here, and a failed replay goes on only with
    // --keep-partial.
    if (!WritesPicture(options) || (failed && !options.keepPartial))
        return failed ? 1 : 0;
    // Asked for this late because the callback may still have a postponed render to run, as the
    // explorer's does.
    const PictureRaster& drawn = raster();
    if (!drawn.HasPicture()) {
        // Like the windows' saves: a picture never drawn into is not written.
        ReportLine("plane_render: no picture was drawn, nothing written");
        return 1;
    }
    const int written =
        options.sink ? options.sink(drawn.Current(), record) : WriteOutput(drawn.Current(), options.outFile, record);
    // An earlier failure outweighs a successful write: a partial picture is saved, yet the status
    // is 1.
    return failed ? 1 : written;
}

int RenderRecord(const ViewRecord& record, const std::string& palettes, const OutputOptions& output)
{
    // Palette files matter to the explorer's pictures only, so `palettes` is not passed on for a
    // plotter's record.
    if (const auto* plotter = std::get_if<PlotterRecord>(&record))
        return RenderPlotterRecord(*plotter, output);
    return RenderExplorerRecord(std::get<ExplorerRecord>(record), palettes, output);
}

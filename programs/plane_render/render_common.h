// Shared parts of plane_render's subcommands.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/view/program_table.h"
#include "core/view/view_record.h"
#include "platform/errors.h"
#include "platform/mouse_button.h"
#include "platform/picture.h"

// Takes a finished picture with its record instead of a file; returns the
// exit status (0, or 1 after reporting a failure).
using PictureSink = std::function<int(const Picture& picture, const ViewRecord& record)>;

struct OutputOptions {
    std::string outFile; // empty: no picture file (only with --print-view)
    int size = 0;        // 0: the command's default
    int threads = 0;     // 0: all cores
    bool keepPartial = false;
    bool printView = false; // --print-view: the final state's record on stdout
    PictureSink sink;       // set: the picture goes here, not to outFile (a film's frames)
};

// Whether a replay's picture is written at all (to a file or a sink).
bool WritesPicture(const OutputOptions& options);

// The -o name that stands for standard output: the picture goes there as
// a PNG file with its record (a name that leads there, such as /dev/stdout,
// is a name like any other and follows the name's rule).
inline constexpr const char* kStandardOutputName = "-";

// Throws the usage error for a command line that asks for nothing (neither
// -o nor --print-view), and for -o - when standard output cannot take the
// picture: --print-view writes the record there too, and a terminal shows
// no picture.
void RequireSomeOutput(const OutputOptions& options);

// The value after the option at args[i]; advances i. Throws
// std::invalid_argument when the value is missing.
const std::string& NextValue(const std::vector<std::string>& args, std::size_t& i);

// A whole number written with digits and an optional sign, nothing else.
std::optional<int> ParseWholeNumber(const std::string& text);

// A number of a view option (--view, --mandel-view, ...): a decimal number
// with a point or a hexadecimal constant, read exactly and the same under
// every locale (core/numbers/exact_numbers.h). Throws std::invalid_argument naming
// the option and the text.
double ParseViewDouble(const std::string& option, const std::string& text);
long double ParseViewExtended(const std::string& option, const std::string& text);

// Throws ViewRefused for the half-width of a view option that no program
// can show (a negative one).
void RequireShowableHalfWidth(const std::string& option, long double halfWidth);

// The mouse button of a "B:..." action word (B = L, R or M). Throws
// std::invalid_argument naming the option when it is not one of them.
TMouseButton ParseButtonLetter(const std::string& word, const std::string& option);

// A view this command cannot take, from a --from file (no record, or one of
// another program) or from a view option (one no program can show): its
// German message as the error box words it. plane_render prints it and
// exits with status 2, as for any other command line it cannot carry out.
class ViewRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The view record a PNG file written by planeplot carries. Throws
// ViewRefused when the file cannot be read, is no PNG file, carries no
// record or a record this build cannot read.
ViewRecord ReadRecordFile(const std::string& fileName);

// Throws ViewRefused unless `record` is one of `program`'s; its message names
// the programs by their command words, as the user of plane_render does.
void RequireRecordOf(const ViewRecord& record, ViewProgram program);

// Prints a failure as the error box would word it (ErrorMessage), to
// stderr (or into the calling thread's HeldReports); returns 1.
int ReportFailure(const std::exception& error);

// One line of plane_render's messages: on stderr, or kept while a
// HeldReports::Scope lives on the calling thread.
void ReportLine(const std::string& line);

// Messages kept instead of printed. A film writes frame k on one thread
// while it renders frame k+1 on another: their messages are printed in the
// frames' order, and those of frame k+1 not at all when frame k failed (the
// film would have ended before rendering it).
class HeldReports {
public:
    // The lines kept so far, each with its newline; none are kept then.
    // From any thread.
    std::string Take();
    void Append(const std::string& line);

    // While one lives, the calling thread's messages go into `reports`.
    class Scope {
    public:
        explicit Scope(HeldReports& reports);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HeldReports* previous_;
    };

private:
    std::mutex mutex_;
    std::string text_;
};

// Replays a window's handlers: a failure ends the handler, is reported as
// the error box would word it, and the next handler runs.
class HandlerReplay {
public:
    template <class Body>
    void Handle(Body&& body)
    {
        try {
            body();
        } catch (const Exception& error) {
            ReportFailure(error);
            failed_ = true;
        } catch (const std::bad_alloc& error) {
            // As in the windows, memory that ran out ends only the handler.
            ReportFailure(error);
            failed_ = true;
        }
    }
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

// The end of a replay: prints `record` with --print-view, then writes the
// picture with -o unless a handler failed (and --keep-partial was not given)
// or the picture was never drawn into. `raster` is asked for only when the
// picture is written. A PNG file carries `record`. Returns the exit status.
int FinishReplay(bool failed, const OutputOptions& options, const ViewRecord& record,
                 const std::function<const PictureRaster&()>& raster);

// Saves a picture as PNG (carrying `record`) or BMP by its name, replacing
// an earlier file only once the new one is complete, or as PNG to standard
// output for kStandardOutputName; returns 0, or reports the failure (memory
// that ran out included) and returns 1.
int WriteOutput(const Picture& picture, const std::string& outFile, const ViewRecord& record);

// The subcommands: `args` are the words after the subcommand's name.
int RunExplorerCommand(const std::vector<std::string>& args);
int RunPlotterCommand(PlotVariant variant, const std::vector<std::string>& args);
// plane_render orbit: `args` are the words after "orbit". Throws
// std::invalid_argument for a wrong command line.
int RunOrbitCommand(const std::vector<std::string>& args);

// The picture of a record, rendered exactly as `plane_render --from FILE
// [--palettes DIR]` renders the record FILE carries (the same command, with
// the record in place of the file) and finished with `output` (its size is
// the record's). Returns the exit status; a failure is reported on stderr.
int RenderRecord(const ViewRecord& record, const std::string& palettes, const OutputOptions& output);
int RenderExplorerRecord(const ExplorerRecord& record, const std::string& palettes, const OutputOptions& output);
int RenderPlotterRecord(const PlotterRecord& record, const OutputOptions& output);

// Usage texts of the subcommands, for --help.
const std::string& ExplorerUsage();
const std::string& PlotterUsage();
const std::string& OrbitUsage();

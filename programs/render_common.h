// Shared parts of plane_render's subcommands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/mouse_button.h"
#include "platform/picture.h"
#include "platform/errors.h"

struct OutputOptions {
    std::string outFile;
    int size = 0;        // 0: the command's default
    int threads = 0;     // 0: all cores
    bool keepPartial = false;
};

// Takes --size N, --threads N, --keep-partial and -o FILE out of `args` when
// present at position i; returns true when it consumed one. Throws
// std::invalid_argument with a usage message for a malformed value.
bool ParseOutputOption(const std::vector<std::string>& args, std::size_t& i, OutputOptions& options);

// The value after the option at args[i]; advances i. Throws
// std::invalid_argument when the value is missing.
const std::string& NextValue(const std::vector<std::string>& args, std::size_t& i);

// A whole number written with digits and an optional sign, nothing else.
std::optional<int> ParseWholeNumber(const std::string& text);

// The mouse button of a "B:..." action word (B = L, R or M). Throws
// std::invalid_argument naming the option when it is not one of them.
TMouseButton ParseButtonLetter(const std::string& word, const std::string& option);

// Prints a failure as the error box would word it, to stderr; returns 1.
int ReportFailure(const std::exception& error);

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
        }
    }
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

// The end of a replay: writes the picture unless a handler failed (and
// --keep-partial was not given) or the picture was never drawn into.
// Returns the exit status.
int FinishRender(const PictureRaster& raster, bool failed, const OutputOptions& options);

// True when the name ends in ".png" in any mix of cases.
bool NamesPngFile(const std::string& fileName);

// Saves a picture as PNG or BMP by its name, replacing an earlier file only
// once the new one is complete; returns 0, or reports the failure and
// returns 1.
int WriteOutput(const Picture& picture, const std::string& outFile);

// The subcommands: `args` are the words after the subcommand's name.
int RunExplorerCommand(const std::vector<std::string>& args);
int RunPlotterCommand(const std::string& variant, const std::vector<std::string>& args);

// Usage texts of the subcommands, for --help.
extern const char* const kExplorerUsage;
extern const char* const kPlotterUsage;

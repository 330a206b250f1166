// Shared parts of plane_render's subcommands.
#pragma once

#include <string>
#include <vector>

#include "core/picture.h"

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

// Prints a failure as the error box would word it, to stderr; returns 1.
int ReportFailure(const std::exception& error);

// Saves a picture as BMP; returns 0, or reports the failure and returns 1.
int WriteOutput(const Picture& picture, const std::string& outFile);

// The subcommands: `args` are the words after the subcommand's name.
int RunExplorerCommand(const std::vector<std::string>& args);
int RunPlotterCommand(const std::string& variant, const std::vector<std::string>& args);

// Usage texts of the subcommands, for --help.
extern const char* const kExplorerUsage;
extern const char* const kPlotterUsage;

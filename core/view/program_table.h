// The five programs of planeplot in one table: how each is named (its file,
// the view record, plane_render's command word), its window's caption and
// picture size, and for the plotters how rows map to the plane and which
// step list they offer. Every place that names a program or tells one
// plotter from another reads it here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/view/plot_view.h"

enum class ViewProgram : std::uint8_t { EscapeExplorer, EulerPlotA, EulerPlotB, NewtonPlotA, NewtonPlotB };

// The four plotters, in the order they follow the explorer in ViewProgram.
enum class PlotVariant : std::uint8_t { EulerA, EulerB, NewtonA, NewtonB };

// The Euler plotters' step list, largest first, written with a decimal comma
// as the window's design holds it.
inline constexpr std::array<const char*, 8> kStepListTexts{"2,30", "1,80", "1,40", "0,75",
                                                           "0,66", "0,33", "0,20", "0,05"};

struct ProgramInfo {
    ViewProgram program;
    const char* fileName; // the program file, and its name in a view record
    const char* command;  // plane_render's command word for its pictures
    const char* caption;  // the main window's caption
    int pictureSize;      // the main window's picture (a pane's in the explorer), square
    TRowMapping mapping;  // the plotters: how rows map to imaginary parts
    bool hasStepList;     // the Euler plotters' step-size list
    const char* startStep; // the step list's text at start, with a decimal comma; "" without a list
};

// The plotters' picture in their window, whatever size a render draws.
inline constexpr int kPlotPictureSize = 480;

// In the order of ViewProgram.
inline constexpr std::array<ProgramInfo, 5> kPrograms{{
    {ViewProgram::EscapeExplorer, "escape_explorer", "explorer", "Apfelmännchen und Juliamengen", 380, rmTopDown,
     false, ""},
    {ViewProgram::EulerPlotA, "euler_plot_a", "euler_a", "Eulerverfahren Konvergenz", kPlotPictureSize, rmBottomUp,
     true, "0,33"},
    {ViewProgram::EulerPlotB, "euler_plot_b", "euler_b", "Eulerverfahren Konvergenz", kPlotPictureSize, rmBottomUp,
     true, "1,80"},
    {ViewProgram::NewtonPlotA, "newton_plot_a", "newton_a", "Newtonverfahren Einzugsbereich", kPlotPictureSize,
     rmTopDown, false, ""},
    {ViewProgram::NewtonPlotB, "newton_plot_b", "newton_b", "Newtonverfahren Einzugsbereich", kPlotPictureSize,
     rmTopDown, false, ""},
}};

// A value outside the enumeration reads as the last row, so that no lookup
// runs past the table.
constexpr const ProgramInfo& ProgramInfoOf(ViewProgram program)
{
    const auto index = static_cast<std::size_t>(program);
    return kPrograms[index < kPrograms.size() ? index : kPrograms.size() - 1];
}

constexpr ViewProgram ProgramOfVariant(PlotVariant variant)
{
    return static_cast<ViewProgram>(static_cast<std::size_t>(variant) + 1);
}

constexpr const ProgramInfo& VariantInfo(PlotVariant variant)
{
    return ProgramInfoOf(ProgramOfVariant(variant));
}

// Whether `program` is one of the enumeration's values.
constexpr bool IsKnownProgram(ViewProgram program)
{
    return static_cast<std::size_t>(program) < kPrograms.size();
}

// "escape_explorer", "euler_plot_a", ...: the programs' file names; "?" for a
// value outside the enumeration, which no name reads back as.
constexpr const char* ViewProgramName(ViewProgram program)
{
    return IsKnownProgram(program) ? ProgramInfoOf(program).fileName : "?";
}

constexpr std::optional<ViewProgram> ViewProgramByName(std::string_view name)
{
    for (const ProgramInfo& info : kPrograms)
        if (name == info.fileName)
            return info.program;
    return std::nullopt;
}

// How a message names a program: by its file name (the windows), or by
// plane_render's command word, the word its user typed there.
enum class ProgramNaming : std::uint8_t { FileName, Command };

constexpr const char* ProgramName(ViewProgram program, ProgramNaming naming)
{
    if (!IsKnownProgram(program))
        return "?";
    return naming == ProgramNaming::Command ? ProgramInfoOf(program).command : ProgramInfoOf(program).fileName;
}

// "explorer", "euler_a", ...: plane_render's command words.
constexpr std::optional<ViewProgram> ProgramByCommand(std::string_view command)
{
    for (const ProgramInfo& info : kPrograms)
        if (command == info.command)
            return info.program;
    return std::nullopt;
}

// The plotter a program is; no value for the explorer.
constexpr std::optional<PlotVariant> PlotterVariant(ViewProgram program)
{
    if (program == ViewProgram::EscapeExplorer || !IsKnownProgram(program))
        return std::nullopt;
    return static_cast<PlotVariant>(static_cast<std::size_t>(program) - 1);
}

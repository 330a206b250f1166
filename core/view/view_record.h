// The view record: the exact state a picture of planeplot shows, as a small
// versioned UTF-8 text that can be kept in a file, copied to the clipboard,
// stored in a PNG file and given back to plane_render or a window.
//
// Version 1, one "key value" line each, in this order (the reader takes the
// keys in any order, each exactly once):
//
//   planeplot-view 1
//   program euler_plot_b
//   view 0x1.2p-3 -0x1.8p-1 0x1p-40 # 0.140625 -0.75 9.094947017729282e-13
//   step 0x1.ccccccccccccdp+0 # 1.8
//   step-text "1,80"
//   size 480
//
//   planeplot-view 1
//   program escape_explorer
//   mandel-view -0x8p-4 0x0p+0 0x8p-2 # -0.5 0 2
//   julia-view 0x0p+0 0x0p+0 0x8p-2 # 0 0 2
//   parameter -0x9.e50d79435e50d79p-3 0x0p+0 # -1.2368421052631578947 0
//   picture mandel
//   size 380
//
//  * program: escape_explorer, euler_plot_a, euler_plot_b, newton_plot_a or
//    newton_plot_b;
//  * view (the plotters): centre real part, centre imaginary part and
//    half-width as doubles; mandel-view, julia-view (the explorer's panes) the
//    same as extended values, parameter the Julia parameter as stored (real
//    and imaginary part, extended);
//  * step (the Euler plotters): the step size the text converts to, as a
//    double, written only when the text is a number; step-text (the Euler
//    plotters, always): the step list's text as typed, in double quotes, with
//    \" \\ and \xHH (bytes below 0x20 and 0x7f, and bytes that are no UTF-8,
//    so that the record stays UTF-8 whatever was typed) escaped;
//  * picture (the explorer): mandel, julia, mandel-xxl or julia-xxl;
//  * size: the picture's width and height in pixels, 1 to 20000.
// Numbers are exact hexadecimal constants (core/numbers/exact_numbers.h); what follows
// " # " on a line of numbers is a decimal rendering for people and is not
// read. Lines end in "\n" (the reader also takes "\r\n" and a last line
// without an end).
// The palette folder is not part of a view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/view/pane_view.h"
#include "core/view/plot_view.h"
#include "core/view/program_table.h"
#include "platform/errors.h"

// The record's version this build writes; it reads this and every earlier one.
inline constexpr int kViewRecordVersion = 1;

// The largest record the reader takes, in bytes.
inline constexpr std::size_t kMaxViewRecordSize = 64 * 1024;

// The largest picture side a record may name (plane_render's --size limit).
inline constexpr int kMaxRecordedPictureSize = 20000;

enum class ExplorerPicture : std::uint8_t { Mandel, Julia, MandelXXL, JuliaXXL };

// "mandel", "julia", "mandel-xxl", "julia-xxl".
const char* ExplorerPictureName(ExplorerPicture picture);
std::optional<ExplorerPicture> ExplorerPictureByName(std::string_view name);

struct PlotterRecord {
    ViewProgram program = ViewProgram::EulerPlotA; // one of the four plotters
    TPlotView view = kStartView;
    std::string stepText;       // Euler only: the step list's text as typed
    std::optional<double> step; // Euler only: its value, when it is a number
    int size = kPlotPictureSize;
};

struct ExplorerRecord {
    TPaneView mandelView;
    TPaneView juliaView;
    long double parameterRe = 0;
    long double parameterIm = 0;
    ExplorerPicture picture = ExplorerPicture::Mandel;
    int size = ProgramInfoOf(ViewProgram::EscapeExplorer).pictureSize;
};

using ViewRecord = std::variant<PlotterRecord, ExplorerRecord>;

ViewProgram ProgramOf(const ViewRecord& record);

// Bitwise equality of every field (so -0 and 0 differ, as they do in a view).
bool SameRecord(const ViewRecord& a, const ViewRecord& b);

// A text that is not a view record this build can read. The message is
// German, for the error box and plane_render.
class EViewRecordError : public Exception {
public:
    using Exception::Exception;
};

// Whether a view with this half-width is one a program can show: clicks
// halve and double a positive half-width and reach zero at most (where the
// designed error follows), so a negative one, which would draw the plane
// mirrored, is none. Infinities and NaNs are no numbers of a record at all.
bool IsShowableHalfWidth(long double halfWidth);
// The message that refuses a negative half-width; `where` names it ("in
// Zeile 3 der Ansicht", "von --view").
std::string NegativeHalfWidthMessage(const std::string& where);

// Throws EViewRecordError ("Die Ansicht gehört zum Programm X, nicht zu Y")
// unless `record` is one of `program`'s: a view is shown only by the program
// that drew it. `naming` names both programs as the user knows them.
void RequireProgram(const ViewRecord& record, ViewProgram program,
                    ProgramNaming naming = ProgramNaming::FileName);

// The record's text, version kViewRecordVersion. Throws std::invalid_argument
// for a record that no reader would take back: a plotter record naming the
// explorer, a Newton record with a step or step text, a size outside 1 to
// kMaxRecordedPictureSize, an infinity or NaN, a negative half-width, a
// value outside the enums. Throws EViewRecordError ("Die Ansicht wäre länger
// als 65536 Bytes") for a text that would be longer than kMaxViewRecordSize,
// which only a step text of that order makes: what is written always reads
// back, so a record too long for the reader is written nowhere.
std::string WriteViewRecord(const ViewRecord& record);

// Reads a record. Throws EViewRecordError for anything the writer does not
// write: a missing or unknown header, a later version, an unknown, missing or
// repeated key, a key of another program, a value that is no number of its
// type or out of range, a negative half-width, an empty line, a text that is
// no UTF-8, holds a NUL or is longer than kMaxViewRecordSize. Numbers may
// have any form that ParseExactDouble (view, step) or ParseExactExtended (the
// explorer's) takes, so that people can type decimals into a record. Never
// reads past `text`. The messages end with a full stop where the error box
// would add none (after a quoted name).
ViewRecord ReadViewRecord(std::string_view text);

// plane_render orbit: the iterates of one start point as the kernels form
// them, and the outcome, for scripts (the windows draw the same orbits over
// their pictures).
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/view/program_table.h"
#include "core/view/view_record.h"
#include "escape/escape_orbit.h"
#include "core/view/pane_view.h"
#include "euler/euler_orbit.h"
#include "explorer/explorer_core.h"
#include "explorer/explorer_views.h"
#include "newton/newton_orbit.h"
#include "platform/errors.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "plotter/plot_draw.h"
#include "plotter/plotter_record.h"
#include "programs/plane_render/orbit_lines.h"
#include "programs/plane_render/render_common.h"
#include "programs/plane_render/render_options.h"

namespace {

// Where the orbit starts: a point given as numbers, or a pixel of a record's
// picture.
enum class StartKind { None, Point, MandelPoint, JuliaPoint, Pixel };

// The numbers stay text until the program is known, because the explorer converts them to extended
// and the plotters to double.
struct NumberPair {
    std::string option; // the option that gave them, for messages
    std::string re;
    std::string im;
};

// Filled by the option handlers in whatever order the words come, so a handler can't judge whether
// options fit together; RunExplorerOrbit and RunPlotterOrbit do that afterwards. The point has
// meaning only with the three point starts, pixelX and pixelY only with Pixel.
struct OrbitCommand {
    std::optional<ViewProgram> program; // the command word, or --from's record
    std::optional<ViewRecord> record;   // --from
    StartKind start = StartKind::None;
    NumberPair point;                   // --point, --mandel-point, --julia-point
    std::optional<NumberPair> parameter;
    std::optional<std::string> stepText;
    int pixelX = 0;
    int pixelY = 0;
};

// Copies the option's name first, because each NextNumber moves i. For "--point 0.5 -1" with i at
// 0, the pair becomes "--point", "0.5", "-1" and i ends at 2, on the last word used.
NumberPair TakePair(const CommandWords& args, std::size_t& i)
{
    NumberPair pair;
    pair.option = args[i];
    pair.re = NextNumber(args, i, pair.option, 0, 2);
    pair.im = NextNumber(args, i, pair.option, 1, 2);
    return pair;
}

// Refuses a second start even when it repeats the same option. The other options have no such
// check: a later --step, --parameter or --from replaces the earlier one.
void SetStart(OrbitCommand& command, StartKind kind, const std::string& option)
{
    if (command.start != StartKind::None)
        throw std::invalid_argument("one start point only, not also " + option);
    command.start = kind;
}

// The kind is a template argument so that each instance has the plain function signature a table
// row needs. SetStart runs before the numbers are read, so a second start is reported ahead of any
// number missing from it.
template <StartKind Kind>
void TakePoint(const CommandWords& args, std::size_t& i, OrbitCommand& command)
{
    SetStart(command, Kind, args[i]);
    command.point = TakePair(args, i);
}

void TakeParameter(const CommandWords& args, std::size_t& i, OrbitCommand& command)
{
    command.parameter = TakePair(args, i);
}

// Kept unconverted: the conversion needs the decimal separator, and a text that is no number has
// to fail inside RunOrbitCommand's try block, as a program failure and not as a usage error.
void TakeStep(const CommandWords& args, std::size_t& i, OrbitCommand& command)
{
    command.stepText = NextValue(args, i);
}

// Reads the file while the words are still being parsed, so a failure here comes before any
// complaint about later words.
void TakeFrom(const CommandWords& args, std::size_t& i, OrbitCommand& command)
{
    command.record = ReadRecordFile(NextValue(args, i));
}

// Checks the lower bound only. The upper one depends on the record's size, and --from may follow
// --pixel on the command line, so RequirePixelIn tests it later.
int ParsePixelCoordinate(const std::string& text)
{
    const std::optional<int> value = ParseWholeNumber(text);
    if (!value || *value < 0)
        throw std::invalid_argument("--pixel needs X and Y as whole numbers from 0, not '" + text + "'");
    return *value;
}

void TakePixel(const CommandWords& args, std::size_t& i, OrbitCommand& command)
{
    // The reference is to the vector's element, not to the position i, so it still names the
    // option after NextNumber has moved i.
    const std::string& option = args[i];
    SetStart(command, StartKind::Pixel, option);
    command.pixelX = ParsePixelCoordinate(NextNumber(args, i, option, 0, 2));
    command.pixelY = ParsePixelCoordinate(NextNumber(args, i, option, 1, 2));
}

using OrbitOption = RenderOption<OrbitCommand>;

const OrbitOption kOrbitOptions[] = {
    UsageText<OrbitCommand>("  START (one of them; numbers decimal with a point or hexadecimal, exactly,\n"
                            "  whatever the locale, as for --view):"),
    {"--point", "RE IM", "the plotters: the start point z0", TakePoint<StartKind::Point>},
    {"--mandel-point", "RE IM",
     "the explorer's Mandelbrot picture: the point c, z\n"
     "from 0",
     TakePoint<StartKind::MandelPoint>},
    {"--julia-point", "RE IM",
     "the explorer's Julia picture: the start point z0, with\n"
     "the parameter c of --parameter",
     TakePoint<StartKind::JuliaPoint>},
    {"--pixel", "X Y",
     "the point of pixel X, Y (0, 0 at the top left) of the\n"
     "picture of --from's record, exactly as its render takes it:\n"
     "its view and size; for the explorer its picture (the\n"
     "Julia pane with the parameter limited to -5..5, as it\n"
     "shows it, julia-xxl with it as stored) and for the Euler\n"
     "plotters its step",
     TakePixel},
    UsageText<OrbitCommand>("  OPTIONS:"),
    {"--from", "FILE.png",
     "a PNG file written by planeplot: the view record whose\n"
     "picture --pixel points into; it names the program when\n"
     "no PROGRAM is given (a record of another program is\n"
     "refused)",
     TakeFrom},
    {"--parameter", "RE IM",
     "with --julia-point: the Julia parameter (default the\n"
     "explorer's start parameter, 0 0), taken as given, as\n"
     "the XXL picture takes it",
     TakeParameter},
    {"--step", "TEXT",
     "the Euler plotters: the step list's text, converted with\n"
     "the locale's decimal separator (default the program's\n"
     "starting text, 0,33 or 1,80, or the step of --from's\n"
     "record)",
     TakeStep},
};

char Separator()
{
    return DecimalSeparator();
}

// The pixel of the record's square picture, or the usage error.
void RequirePixelIn(const OrbitCommand& command, int size)
{
    // The negative side was refused during parsing. With a size of 400, 399 is the last coordinate
    // accepted and 400 is refused.
    if (command.pixelX >= size || command.pixelY >= size)
        throw std::invalid_argument("--pixel needs X and Y from 0 to " + std::to_string(size - 1) +
                                    " for the record's picture of " + std::to_string(size) + " x " +
                                    std::to_string(size) + " pixels");
}

// Prints the orbit's lines; 1 with the message on stderr after a fault.
int Print(const std::string& lines, FloatFault fault)
{
    // The lines go out and are flushed before the failure is reported, so the iterates formed so
    // far come ahead of the message where stdout and stderr share a terminal.
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
    if (fault == FloatFault::None)
        return 0;
    // The fault is raised as an exception only to obtain its message, and caught at once. The
    // return after the block keeps the status at 1 should the call come back without throwing.
    try {
        RaiseFloatFault(fault);
    } catch (const Exception& error) {
        return ReportFailure(error);
    }
    return 1;
}

// Refuses options that don't fit the explorer, reduces the start to c and, for a Julia orbit, z0,
// then traces and prints. Usage errors are std::invalid_argument and pass through the catch in
// RunOrbitCommand to its caller.
int RunExplorerOrbit(const OrbitCommand& command)
{
    if (command.start == StartKind::Point)
        throw std::invalid_argument("--point is for the plotters; the explorer takes --mandel-point or --julia-point");
    if (command.stepText)
        throw std::invalid_argument("--step is for euler_a and euler_b only");
    // This covers --pixel as well: there the parameter comes from the record, and a second one
    // would contradict the picture.
    if (command.parameter && command.start != StartKind::JuliaPoint)
        throw std::invalid_argument("--parameter goes with --julia-point");
    const char sep = Separator();
    bool julia = false;
    TExtComplex c{0, 0};
    TExtComplex z0{0, 0};
    switch (command.start) {
    case StartKind::MandelPoint:
        c.re = ParseViewExtended(command.point.option, command.point.re);
        c.im = ParseViewExtended(command.point.option, command.point.im);
        break;
    case StartKind::JuliaPoint: {
        julia = true;
        z0.re = ParseViewExtended(command.point.option, command.point.re);
        z0.im = ParseViewExtended(command.point.option, command.point.im);
        if (command.parameter) {
            c.re = ParseViewExtended(command.parameter->option, command.parameter->re);
            c.im = ParseViewExtended(command.parameter->option, command.parameter->im);
        } else {
            // The default is read from the explorer's own start state instead of being written
            // here as a number, so the two can't drift apart.
            ExplorerState start;
            SetStartState(start);
            c = start.JuliaParameter;
        }
        break;
    }
    case StartKind::Pixel: {
        if (!command.record)
            throw std::invalid_argument("--pixel needs --from FILE.png");
        // std::get throws when the variant holds another record type. RunOrbitCommand has by now
        // either taken the program from this record or checked the record against the program, so
        // both must stay ahead of this call.
        const auto& record = std::get<ExplorerRecord>(*command.record);
        RequirePixelIn(command, record.size);
        const ExplorerViews views = ViewsOf(record);
        const int x = command.pixelX, y = command.pixelY, size = record.size;
        switch (record.picture) {
        case ExplorerPicture::Mandel:
        case ExplorerPicture::MandelXXL:
            c = PixelToPoint(views.mandel, x, y, size, size);
            break;
        case ExplorerPicture::Julia:
        case ExplorerPicture::JuliaXXL:
            julia = true;
            // The pane and the XXL picture differ here: a stored parameter of 7 + 0i is traced as
            // 5 + 0i for Julia and as 7 + 0i for JuliaXXL. Using one rule for both would give an
            // orbit that doesn't match the pixel.
            c = record.picture == ExplorerPicture::Julia ? ClampParameter(views.parameter) : views.parameter;
            z0 = PixelToPoint(views.julia, x, y, size, size);
            break;
        }
        break;
    }
    // Point was already refused at the top with its own message; it is listed so that the switch
    // names every start kind.
    case StartKind::None:
    case StartKind::Point:
        throw std::invalid_argument(
            "orbit explorer needs a start: --mandel-point RE IM, --julia-point RE IM or --from FILE.png --pixel X Y");
    }
    // A Mandelbrot orbit is given c alone, so z0 is neither passed nor printed.
    if (!julia) {
        const EscapeOrbit orbit = TraceMandelOrbit(c);
        return Print("mandelbrot\n" + ComplexInputLine("point", c, sep) + EscapeOrbitLines(orbit, sep), orbit.fault);
    }
    const EscapeOrbit orbit = TraceJuliaOrbit(c, z0);
    return Print("julia\n" + ComplexInputLine("point", z0, sep) + ComplexInputLine("parameter", c, sep) +
                     EscapeOrbitLines(orbit, sep),
                 orbit.fault);
}

// Checks the options against the variant, settles z0 from the numbers or the pixel, then traces
// with the Euler or the Newton kernel. Option errors are thrown before any step text is converted,
// so a wrong command line is reported first.
int RunPlotterOrbit(PlotVariant variant, const OrbitCommand& command)
{
    if (command.start == StartKind::MandelPoint || command.start == StartKind::JuliaPoint)
        throw std::invalid_argument(command.point.option + " is for the explorer; the plotters take --point");
    if (command.parameter)
        throw std::invalid_argument("--parameter is for the explorer only");
    const ProgramInfo& info = VariantInfo(variant);
    if (command.stepText && !info.hasStepList)
        throw std::invalid_argument("--step is for euler_a and euler_b only");
    // Null without --from. A record is also of use beside --point: its view is then ignored, but
    // an Euler plotter still takes its step.
    const PlotterRecord* record = command.record ? &std::get<PlotterRecord>(*command.record) : nullptr;
    TComplex z0{0.0, 0.0};
    switch (command.start) {
    case StartKind::Point:
        z0.re = ParseViewDouble(command.point.option, command.point.re);
        z0.im = ParseViewDouble(command.point.option, command.point.im);
        break;
    case StartKind::Pixel:
        // This test must come before the size is read through the pointer; the pixel's conversion
        // further down relies on it too.
        if (record == nullptr)
            throw std::invalid_argument("--pixel needs --from FILE.png");
        RequirePixelIn(command, record->size);
        break;
    case StartKind::None:
    case StartKind::MandelPoint:
    case StartKind::JuliaPoint:
        throw std::invalid_argument(std::string("orbit ") + info.command +
                                    " needs a start: --point RE IM or --from FILE.png --pixel X Y");
    }
    const char sep = Separator();
    // From here on, failures are the programs' own, with their messages.
    if (command.start == StartKind::Pixel)
        z0 = PixelToPoint(record->view, command.pixelX, command.pixelY, record->size, record->size, info.mapping);
    const std::string point = ComplexInputLine("point", z0, sep);
    switch (variant) {
    case PlotVariant::EulerA:
    case PlotVariant::EulerB: {
        // The first source present wins: --step, then the record's step, then the program's
        // starting text. All three are texts for the same separator, so the one conversion below
        // serves them all.
        const std::string stepText = command.stepText ? *command.stepText
                                     : record != nullptr ? StepTextForLocale(*record, sep)
                                                         : StartingStepText(variant, sep);
        const double h = EulerStepSize(stepText, sep);
        const EulerOrbit orbit = TraceEulerOrbit(variant == PlotVariant::EulerA ? EulerRhs::A : EulerRhs::B, z0, h);
        return Print(point + RealInputLine("step", h, sep) + EulerOrbitLines(orbit, sep), orbit.fault);
    }
    case PlotVariant::NewtonA:
    case PlotVariant::NewtonB: {
        const NewtonVariant v = variant == PlotVariant::NewtonA ? NewtonVariant::A : NewtonVariant::B;
        const NewtonOrbit orbit = TraceNewtonOrbit(v, z0);
        return Print(point + NewtonOrbitLines(v, orbit, sep), orbit.fault);
    }
    }
    // Each case above returns, so only a variant that none of them names gets here.
    return 2;
}

} // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The option lines come from the table the parser uses.
const std::string& OrbitUsage()
{
    static const std::string usage =
        "usage: plane_render orbit euler_a|euler_b|newton_a|newton_b --point RE IM\n"
        "                          [--step TEXT]\n"
        "       plane_render orbit explorer --mandel-point RE IM\n"
        "       plane_render orbit explorer --julia-point RE IM [--parameter RE IM]\n"
        "       plane_render orbit [PROGRAM] --from FILE.png --pixel X Y [--step TEXT]\n"
        "Prints the orbit of one start point: the iterates exactly as the program's\n"
        "pictures compute them (the same operations, rounding and order), one line\n"
        "each, and then the outcome that colours the pixel.\n"
        "\n"
        + OptionsUsage<OrbitCommand>(kOrbitOptions) +
        "\n"
        "Output: a line naming the picture (mandelbrot, julia) for the explorer, the\n"
        "inputs (point, parameter, step), then one line per iterate from z0, the\n"
        "start: its index, its real and imaginary part exactly (hexadecimal; extended\n"
        "for the explorer, double for the plotters) and as decimals with the locale's\n"
        "decimal separator, then a line 'outcome: ...' in words: the explorer's count\n"
        "or that the point stays; the Euler plotters' steps, the test that stopped\n"
        "them, the last modulus and the colour rule; Newton's steps and root.\n"
        "\n"
        "An iteration that fails (a floating-point overflow, say) prints the\n"
        "iterates formed before the failure and its outcome line, then the programs'\n"
        "message on stderr; exit status 1, as for a step text that is no number. A\n"
        "wrong command line prints its message and this usage; exit status 2, as for\n"
        "a --from file without a fitting record.\n";
    return usage;
}

// Settles the program first and the orbit second. Without a program word the record decides, so
// "--from FILE.png --pixel 3 4" is enough; with both, they must agree. Command line errors leave
// as std::invalid_argument, while an Exception thrown during the run becomes the returned status.
int RunOrbitCommand(const std::vector<std::string>& words)
{
    OrbitCommand command;
    // A copy, because the program word is removed from it: ApplyOptions takes the first word it
    // sees for an option.
    CommandWords args = words;
    // An empty first word is treated as a program name, not as an option; testing for it first
    // keeps the look at the first character within the text.
    if (!args.empty() && (args[0].empty() || args[0][0] != '-')) {
        command.program = ProgramByCommand(args[0]);
        if (!command.program)
            throw std::invalid_argument("orbit: unknown program '" + args[0] + "'");
        args.erase(args.begin());
    }
    ApplyOptions<OrbitCommand>(kOrbitOptions, args, command);
    if (!command.program) {
        if (!command.record)
            throw std::invalid_argument("orbit needs a program (" + std::string("explorer, euler_a, euler_b, "
                                        "newton_a, newton_b") + ") or --from FILE.png");
        command.program = ProgramOf(*command.record);
    } else if (command.record) {
        // Run before the orbit functions, which take the record out of the variant by the type
        // that belongs to the program.
        RequireRecordOf(*command.record, *command.program);
    }
    try {
        // An empty result means the program is not a plotter, which leaves the explorer.
        if (const std::optional<PlotVariant> plotter = PlotterVariant(*command.program))
            return RunPlotterOrbit(*plotter, command);
        return RunExplorerOrbit(command);
    } catch (const Exception& error) {
        // The message of a step text that is no number quotes it, and a
        // record's file may fill it with any byte: its control characters
        // show as escapes on the terminal, a printable text as it is.
        return ReportFailure(Exception(EscapedText(error.Message())));
    }
}

// plane_render euler_a | euler_b | newton_a | newton_b: the plotters' pictures,
// with the window's handlers replayed from the start view.
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/view/program_table.h"
#include "core/view/view_record.h"
#include "platform/errors.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "plotter/plotter_controller.h"
#include "plotter/plotter_record.h"
#include "programs/plane_render/render_common.h"
#include "programs/plane_render/render_options.h"

namespace {

struct PlotAction {
    bool reset = false;
    TMouseButton button = mbLeft;
    int x = 0;
    int y = 0;
};

struct PlotterCommand {
    PlotVariant variant = PlotVariant::EulerA;
    bool stepGiven = false;
    std::string stepText;
    std::optional<TPlotView> view; // --view, --from: the view to start from
    std::vector<PlotAction> actions;
    OutputOptions output;
};

int ParseCoordinate(const std::string& text, const std::string& click)
{
    const std::optional<int> value = ParseWholeNumber(text);
    if (!value)
        throw std::invalid_argument("--click needs B:X:Y with whole numbers X and Y, not '" + click + "'");
    return *value;
}

PlotAction ParseClick(const std::string& text)
{
    PlotAction action;
    action.button = ParseButtonLetter(text, "--click");
    const std::size_t second = text.find(':', 2);
    if (second == std::string::npos)
        throw std::invalid_argument("--click needs B:X:Y, not '" + text + "'");
    action.x = ParseCoordinate(text.substr(2, second - 2), text);
    action.y = ParseCoordinate(text.substr(second + 1), text);
    return action;
}

// RE IM HALFWIDTH, as doubles.
TPlotView ParsePlotView(const std::vector<std::string>& args, std::size_t& i)
{
    const std::string& option = args[i];
    TPlotView view{};
    view.CenterRe = ParseViewDouble(option, NextNumber(args, i, option, 0, 3));
    view.CenterIm = ParseViewDouble(option, NextNumber(args, i, option, 1, 3));
    view.HalfWidth = ParseViewDouble(option, NextNumber(args, i, option, 2, 3));
    RequireShowableHalfWidth(option, view.HalfWidth);
    return view;
}

// --from: the record sets everything it holds; later options change it. The
// step list gets the text that gives the recorded step under this locale.
void TakeRecord(const ViewRecord& record, PlotterCommand& command)
{
    RequireRecordOf(record, ProgramOfVariant(command.variant));
    const auto& plotter = std::get<PlotterRecord>(record);
    command.view = plotter.view;
    if (VariantInfo(command.variant).hasStepList) {
        command.stepText = StepTextForLocale(plotter, DecimalSeparator());
        command.stepGiven = true;
    }
    command.output.size = plotter.size;
}

void TakeStep(const CommandWords& args, std::size_t& i, PlotterCommand& command)
{
    if (!VariantInfo(command.variant).hasStepList)
        throw std::invalid_argument("--step is for euler_a and euler_b only");
    command.stepText = NextValue(args, i);
    command.stepGiven = true;
}

void TakeView(const CommandWords& args, std::size_t& i, PlotterCommand& command)
{
    command.view = ParsePlotView(args, i);
}

void TakeFrom(const CommandWords& args, std::size_t& i, PlotterCommand& command)
{
    TakeRecord(ReadRecordFile(NextValue(args, i)), command);
}

// The explorer's palette folder, needless here: taken so that one command
// line renders the --from file of any program.
void TakePalettes(const CommandWords& args, std::size_t& i, PlotterCommand&)
{
    NextValue(args, i);
}

void TakeClick(const CommandWords& args, std::size_t& i, PlotterCommand& command)
{
    command.actions.push_back(ParseClick(NextValue(args, i)));
}

void TakeReset(const CommandWords&, std::size_t&, PlotterCommand& command)
{
    PlotAction reset;
    reset.reset = true;
    command.actions.push_back(reset);
}

using PlotterOption = RenderOption<PlotterCommand>;

const PlotterOption kPlotterOptions[] = {
    {"--from", "FILE.png",
     "the view record of a PNG file of this plotter's written by\n"
     "planeplot: its view, step and size (a record of another\n"
     "program is refused); the options after it change what it\n"
     "set. The step list gets the recorded text, with this\n"
     "locale's separator where that gives the recorded step",
     TakeFrom},
    {"--palettes", "DIR",
     "not used: the plotters' colours are built in. Taken so that\n"
     "one command line (--from FILE.png --palettes DIR) renders\n"
     "the file of any program",
     TakePalettes},
    {"--view", "RE IM HALFWIDTH",
     "start from this view (centre and half-width)\n"
     "instead of the start view; numbers decimal with a point or\n"
     "hexadecimal, read exactly whatever the locale",
     TakeView},
    {"--step", "TEXT",
     "the step list's text (Euler only; default the program's\n"
     "starting text, 0,33 or 1,80 with the locale's separator)",
     TakeStep},
    UsageText<PlotterCommand>("  ACTION:"),
    {"--click", "B:X:Y",
     "mouse release at X, Y on the 480 x 480 picture, B = L, R or M:\n"
     "zooms there (in with L, out with R and M) and draws",
     TakeClick},
    {"--reset", "", "back to the start view, and draws", TakeReset},
    {"--size", "N",
     "draw the same view at N x N pixels (default 480, the\n"
     "record's size with --from)",
     OnOutput<PlotterCommand, TakeSize>},
    {"--threads", "N", "use N threads (default: all cores)", OnOutput<PlotterCommand, TakeThreads>},
    {"--keep-partial", "", "on a failure, still write the picture as far as it got",
     OnOutput<PlotterCommand, TakeKeepPartial>},
    {"--print-view", "",
     "write the view record of the final state on stdout: the\n"
     "view, the step list's text and its step, the size drawn;\n"
     "-o is then optional",
     OnOutput<PlotterCommand, TakePrintView>},
    {"-o", "OUT.bmp",
     "the file to write (a PNG file when named OUT.png, carrying\n"
     "the same record); -o - writes that PNG file to stdout",
     OnOutput<PlotterCommand, TakeOutFile>},
};

PlotterCommand ParsePlotterCommand(PlotVariant variant, const CommandWords& args)
{
    PlotterCommand command;
    command.variant = variant;
    ApplyOptions<PlotterCommand>(kPlotterOptions, args, command);
    RequireSomeOutput(command.output);
    return command;
}

// The plot window's screen without a window: the picture drawn at `size`,
// the step list's text as given, no label.
// Final, and its destructor not virtual: PlotScreen's destructor is
// protected, so nothing deletes it through the interface.
class HeadlessPlotScreen final : public PlotScreen {
public:
    HeadlessPlotScreen(const PlotterCommand& command, char separator)
        : stepText_(command.stepGiven ? command.stepText : StartingStepText(command.variant, separator)),
          size_(command.output.size > 0 ? command.output.size : kPlotPictureSize)
    {
    }

    Picture& Canvas() override { return raster_.Use(size_, size_); }
    const PictureRaster& Raster() const override { return raster_; }
    int CanvasWidth() const override { return size_; }
    int CanvasHeight() const override { return size_; }
    std::string StepText() const override { return stepText_; }
    void SetStepText(const std::string& text) override { stepText_ = text; }
    void PictureDone() override {}
    void SetZoomLabel(const std::string&) override {}
    void Busy(bool) override {}

private:
    std::string stepText_;
    int size_;
    PictureRaster raster_;
};

} // namespace

const std::string& PlotterUsage()
{
    static const std::string usage =
        "usage: plane_render euler_a|euler_b|newton_a|newton_b [--from FILE.png] [--view RE IM HALFWIDTH]\n"
        "                    [--step TEXT] [ACTION...] [--size N] [--threads N] [--keep-partial]\n"
        "                    [--print-view] -o OUT.bmp\n"
        "Draws a plotter's picture as its window shows it: the start picture, or the\n"
        "given view, then the picture after the actions, replayed in order.\n"
        "\n"
        + OptionsUsage<PlotterCommand>(kPlotterOptions) +
        "\n"
        "A failing action ends like its handler in the window: the view it changed\n"
        "stays changed and the following actions run. Each failure prints its message\n"
        "on stderr; the exit status is then 1 and nothing is written unless\n"
        "--keep-partial is given. A --from file without a fitting record, or a\n"
        "negative half-width, prints its message; exit status 2.\n";
    return usage;
}

namespace {

// The replay of a command: the start view or the given one, the actions,
// then the picture written.
int RunPlotter(const PlotterCommand& command)
{
    HeadlessPlotScreen screen(command, DecimalSeparator());
    TPlotView view = kStartView;
    PlotterController plotter(command.variant, view, screen, command.output.threads);
    HandlerReplay replay;
    // Each handler as the window runs it. A step text that is no number is
    // quoted by its message, and a record's file or the command line can
    // fill it with any byte: on the terminal its control characters show as
    // escapes, as in the record reader's messages (a printable text stays as
    // it is, word for word the window's message).
    const auto handle = [&replay](auto&& body) {
        replay.Handle([&] {
            try {
                body();
            } catch (const EConvertError& error) {
                throw EConvertError(EscapedText(error.Message()));
            }
        });
    };
    // FormCreate, or the view given in its place, then the actions; releases
    // are in the window's 480 x 480 picture whatever size is drawn.
    if (command.view)
        handle([&] { plotter.ShowView(*command.view); });
    else
        handle([&] { plotter.Reset(); });
    for (const PlotAction& action : command.actions) {
        if (action.reset)
            handle([&] { plotter.Reset(); });
        else
            handle([&] { plotter.ZoomAt(action.button, action.x, action.y, kPlotPictureSize, kPlotPictureSize); });
    }
    const ViewRecord record = plotter.Record();
    // A step text can make the record too long to be read back, and then the
    // writer refuses it; the picture's file, when it carries the record, is
    // refused with it, and so is --print-view, before anything is written.
    if (command.output.printView) {
        try {
            WriteViewRecord(record);
        } catch (const EViewRecordError& error) {
            return ReportFailure(error);
        }
    }
    return FinishReplay(replay.Failed(), command.output, record,
                        [&]() -> const PictureRaster& { return screen.Raster(); });
}

} // namespace

int RunPlotterCommand(PlotVariant variant, const std::vector<std::string>& args)
{
    return RunPlotter(ParsePlotterCommand(variant, args));
}

int RenderPlotterRecord(const PlotterRecord& record, const OutputOptions& output)
{
    // What --from FILE does with the record the file holds.
    PlotterCommand command;
    command.variant = PlotterVariant(record.program).value_or(PlotVariant::EulerA);
    command.output = output;
    TakeRecord(record, command);
    return RunPlotter(command);
}

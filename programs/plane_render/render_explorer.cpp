// plane_render explorer: the explorer's pictures, with the main window's
// handlers replayed on its state from the start-up.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/view/view_record.h"
#include "explorer/explorer_controller.h"
#include "explorer/explorer_views.h"
#include "platform/errors.h"
#include "programs/plane_render/render_common.h"
#include "programs/plane_render/render_options.h"

namespace {

enum class ActionKind { ZoomMandel, ZoomJulia, Pick, Go };

struct ExplorerAction {
    ActionKind kind = ActionKind::ZoomMandel;
    TMouseButton button = TMouseButton::mbLeft;
    int x = 0;
    int y = 0;
    std::string re; // "Go": the two field texts
    std::string im;
};

struct ExplorerCommand {
    std::string palettes; // empty: the working directory
    bool pictureGiven = false;
    ExplorerPicture picture = ExplorerPicture::Mandel;
    // The state after the start-up, in the parts given (--mandel-view,
    // --julia-view, --parameter, --from).
    std::optional<TPaneView> mandelView;
    std::optional<TPaneView> juliaView;
    std::optional<TExtComplex> parameter;
    std::vector<ExplorerAction> actions;
    OutputOptions output;
};

// A position in a pane's 380 x 380 picture.
int ParsePanePosition(const std::string& text, const std::string& option, const std::string& whole)
{
    const std::optional<int> value = ParseWholeNumber(text);
    if (!value || *value < 0 || *value >= kPaneSize)
        throw std::invalid_argument(option + " needs positions from 0 to " + std::to_string(kPaneSize - 1) +
                                    " in the pane, not '" + whole + "'");
    return *value;
}

// "X:Y" into the action's position.
void ParsePosition(const std::string& text, const std::string& option, ExplorerAction& action)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw std::invalid_argument(option + " needs X:Y, not '" + text + "'");
    action.x = ParsePanePosition(text.substr(0, colon), option, text);
    action.y = ParsePanePosition(text.substr(colon + 1), option, text);
}

// "B:X:Y" with B = L, R or M.
ExplorerAction ParseZoom(ActionKind kind, const std::string& text, const std::string& option)
{
    ExplorerAction action;
    action.kind = kind;
    action.button = ParseButtonLetter(text, option);
    ParsePosition(text.substr(2), option, action);
    return action;
}

ExplorerPicture ParsePicture(const std::string& text)
{
    if (const std::optional<ExplorerPicture> picture = ExplorerPictureByName(text))
        return *picture;
    throw std::invalid_argument("--picture is mandel, julia, mandel-xxl or julia-xxl, not '" + text + "'");
}

// RE IM HALFWIDTH, in extended precision.
TPaneView ParsePaneView(const std::vector<std::string>& args, std::size_t& i)
{
    const std::string& option = args[i];
    TPaneView view;
    view.CenterRe = ParseViewExtended(option, NextNumber(args, i, option, 0, 3));
    view.CenterIm = ParseViewExtended(option, NextNumber(args, i, option, 1, 3));
    view.HalfWidth = ParseViewExtended(option, NextNumber(args, i, option, 2, 3));
    RequireShowableHalfWidth(option, view.HalfWidth);
    return view;
}

// --from: the record sets everything it holds; later options change it.
void TakeRecord(const ViewRecord& record, ExplorerCommand& command)
{
    RequireRecordOf(record, ViewProgram::EscapeExplorer);
    const auto& explorer = std::get<ExplorerRecord>(record);
    const ExplorerViews views = ViewsOf(explorer);
    command.mandelView = views.mandel;
    command.juliaView = views.julia;
    command.parameter = views.parameter;
    command.picture = explorer.picture;
    command.pictureGiven = true;
    command.output.size = explorer.size;
}

void TakePalettes(const CommandWords& args, std::size_t& i, ExplorerCommand& command)
{
    command.palettes = NextValue(args, i);
}

void TakePicture(const CommandWords& args, std::size_t& i, ExplorerCommand& command)
{
    command.picture = ParsePicture(NextValue(args, i));
    command.pictureGiven = true;
}

void TakeMandelView(const CommandWords& args, std::size_t& i, ExplorerCommand& command)
{
    command.mandelView = ParsePaneView(args, i);
}

void TakeJuliaView(const CommandWords& args, std::size_t& i, ExplorerCommand& command)
{
    command.juliaView = ParsePaneView(args, i);
}

void TakeParameter(const CommandWords& args, std::size_t& i, ExplorerCommand& command)
{
    const std::string& word = args[i];
    TExtComplex parameter;
    parameter.re = ParseViewExtended(word, NextNumber(args, i, word, 0, 2));
    parameter.im = ParseViewExtended(word, NextNumber(args, i, word, 1, 2));
    command.parameter = parameter;
}

void TakeFrom(const CommandWords& args, std::size_t& i, ExplorerCommand& command)
{
    TakeRecord(ReadRecordFile(NextValue(args, i)), command);
}

template <ActionKind Kind>
void TakeZoom(const CommandWords& args, std::size_t& i, ExplorerCommand& command)
{
    const std::string& word = args[i];
    command.actions.push_back(ParseZoom(Kind, NextValue(args, i), word));
}

void TakePick(const CommandWords& args, std::size_t& i, ExplorerCommand& command)
{
    const std::string& word = args[i];
    ExplorerAction pick;
    pick.kind = ActionKind::Pick;
    ParsePosition(NextValue(args, i), word, pick);
    command.actions.push_back(pick);
}

void TakeGo(const CommandWords& args, std::size_t& i, ExplorerCommand& command)
{
    ExplorerAction go;
    go.kind = ActionKind::Go;
    go.re = NextValue(args, i);
    go.im = NextValue(args, i);
    command.actions.push_back(go);
}

using ExplorerOption = RenderOption<ExplorerCommand>;

// The view options' help lines up with that of the longer name beside it.
constexpr std::size_t kPaneViewHelpColumn = 33;
constexpr std::size_t kZoomHelpColumn = 23;

const ExplorerOption kExplorerOptions[] = {
    {"--palettes", "DIR",
     "the folder of the palette files 00.bmp (Mandelbrot) and\n"
     "01.bmp (Julia); default the current directory; not\n"
     "loaded when no picture is written (--print-view alone)",
     TakePalettes},
    {"--from", "FILE.png",
     "the view record of a PNG file of the explorer's written by\n"
     "planeplot: both panes' views, the parameter, the picture\n"
     "and its size (a record of another program is refused);\n"
     "the options after it change what it set",
     TakeFrom},
    UsageText<ExplorerCommand>("  STATE (after the start-up, before the actions, shown as one step that\n"
                               "  renders both panes; numbers decimal with a point or hexadecimal, exactly,\n"
                               "  whatever the locale):"),
    {"--mandel-view", "RE IM HALFWIDTH", "the left pane's centre and half-width", TakeMandelView,
     kPaneViewHelpColumn},
    {"--julia-view", "RE IM HALFWIDTH", "the right pane's centre and half-width", TakeJuliaView,
     kPaneViewHelpColumn},
    {"--parameter", "RE IM", "the Julia parameter, stored as given", TakeParameter},
    UsageText<ExplorerCommand>("  ACTION:"),
    {"--zoom-mandel", "B:X:Y",
     "press on the left pane in \"Zoom\" mode, B = L, R or M,\n"
     "X and Y in its 380 x 380 picture: zooms in (L), out (R) or\n"
     "not at all (M) about that point and renders the pane",
     TakeZoom<ActionKind::ZoomMandel>, kZoomHelpColumn},
    {"--zoom-julia", "B:X:Y",
     "the same on the right pane, which is rendered for the\n"
     "stored parameter",
     TakeZoom<ActionKind::ZoomJulia>, kZoomHelpColumn},
    {"--pick", "X:Y",
     "press on the left pane in \"Juliamenge\" mode: the point\n"
     "becomes the Julia parameter, the right pane's view is reset\n"
     "and the pane rendered",
     TakePick},
    {"--go", "RE IM",
     "\"Go\" with these two field texts, converted with the\n"
     "locale's decimal separator (e.g. -0,7500 with a decimal\n"
     "comma): the parameter is stored as typed, the right pane's\n"
     "view reset and the pane rendered",
     TakeGo},
    {"--picture", "P",
     "the picture to write: mandel (left pane), julia (right\n"
     "pane: the parameter limited to -5..5 in each part; before\n"
     "any Julia render the flat start-up colour), mandel-xxl or\n"
     "julia-xxl (the \"XXL\" buttons: the pane's view at 1600 x 1600,\n"
     "julia-xxl with the parameter as stored)",
     TakePicture},
    {"--size", "N",
     "the same view at N x N pixels (default 380 for the panes,\n"
     "1600 for the XXL pictures, the record's size with --from);\n"
     "clicks stay in the 380 x 380 panes",
     OnOutput<ExplorerCommand, TakeSize>},
    {"--threads", "N", "use N threads (default: all cores); the picture is the same",
     OnOutput<ExplorerCommand, TakeThreads>},
    {"--keep-partial", "",
     "on a failure, still write the picture as it stands at the end\n"
     "(a failed render keeps the pixels before its failing pixel)",
     OnOutput<ExplorerCommand, TakeKeepPartial>},
    {"--print-view", "",
     "write the view record of the final state on stdout: the\n"
     "views, the parameter, the picture and the size drawn;\n"
     "-o is then optional",
     OnOutput<ExplorerCommand, TakePrintView>},
    {"-o", "OUT.bmp",
     "the file to write (a PNG file when named OUT.png, carrying\n"
     "the same record); -o - writes that PNG file to stdout",
     OnOutput<ExplorerCommand, TakeOutFile>},
};

ExplorerCommand ParseExplorerCommand(const CommandWords& args)
{
    ExplorerCommand command;
    ApplyOptions<ExplorerCommand>(kExplorerOptions, args, command);
    if (!command.pictureGiven)
        throw std::invalid_argument("--picture is missing");
    RequireSomeOutput(command.output);
    return command;
}

bool IsXxl(ExplorerPicture picture)
{
    return picture == ExplorerPicture::MandelXXL || picture == ExplorerPicture::JuliaXXL;
}

// The explorer's screens without windows: the pane that is the requested
// picture is drawn at the requested size; the other pane, and both for an XXL
// picture, are not shown, so they are drawn (at the window's size) only where
// a render could fail, for its error; texts are not shown.
//
// Nothing looks at a pane before the end, so a pane's render that cannot fail
// waits (DrawLater) until something draws into the pane or the picture is
// written, and a later such render replaces it unseen: a dive of many clicks
// costs one render.
//
// Final, and its destructor not virtual: the screens' interfaces have
// protected destructors, so nothing deletes it through them, and nothing
// derives from it.
class HeadlessExplorer final : public ExplorerScreen, public XxlScreen {
public:
    explicit HeadlessExplorer(const ExplorerCommand& command)
        : picture_(command.picture),
          mandelSize_(SizeFor(command, ExplorerPicture::Mandel)),
          juliaSize_(SizeFor(command, ExplorerPicture::Julia)),
          xxlSize_(command.output.size > 0 ? command.output.size : kXXLSize)
    {
    }

    // The requested picture as it stands at the end, with the render it
    // still waits for done.
    const PictureRaster& RequestedRaster()
    {
        switch (picture_) {
        case ExplorerPicture::Mandel:
            RunWaiting(Pane::Mandel);
            return mandelPane_;
        case ExplorerPicture::Julia:
            RunWaiting(Pane::Julia);
            return juliaPane_;
        case ExplorerPicture::MandelXXL:
        case ExplorerPicture::JuliaXXL:
            break;
        }
        return xxl_;
    }

    // The record of the requested picture at the size drawn: an XXL picture's
    // is the view its render was given.
    ExplorerRecord RequestedRecord(const ExplorerController& explorer) const
    {
        if (IsXxl(picture_) && xxlRecord_) {
            ExplorerRecord record = *xxlRecord_;
            record.size = xxlSize_;
            return record;
        }
        return explorer.Record(picture_, RequestedSize());
    }

    // The main window's panes. A pane's waiting render runs first, so that
    // whatever draws now starts from the picture the window would show.
    Picture& Canvas(Pane pane) override
    {
        RunWaiting(pane);
        return Raster(pane);
    }
    bool DrawLater(Pane pane, std::function<void(Picture&)> render) override
    {
        Waiting(pane) = std::move(render);
        return true;
    }
    void PictureDone(Pane) override {}
    void SetCaption(Pane, const std::string&) override {}
    void SetParameterTexts(const std::string&, const std::string&) override {}
    void ShowStrips(const Picture&, const Picture&) override {}
    bool Shows(Pane pane) const override
    {
        return picture_ == (pane == Pane::Mandel ? ExplorerPicture::Mandel : ExplorerPicture::Julia);
    }

    // The XXL window.
    void ShowInFront() override {}
    Picture& Canvas() override { return xxl_.Use(xxlSize_, xxlSize_); }
    void PictureDone() override {}
    void SetRecord(const ExplorerRecord& record) override { xxlRecord_ = record; }

    void Busy(bool) override {}

private:
    static int SizeFor(const ExplorerCommand& command, ExplorerPicture pane)
    {
        return command.picture == pane && command.output.size > 0 ? command.output.size : kPaneSize;
    }

    int RequestedSize() const
    {
        switch (picture_) {
        case ExplorerPicture::Mandel:
            return mandelSize_;
        case ExplorerPicture::Julia:
            return juliaSize_;
        case ExplorerPicture::MandelXXL:
        case ExplorerPicture::JuliaXXL:
            break;
        }
        return xxlSize_;
    }

    std::function<void(Picture&)>& Waiting(Pane pane)
    {
        return pane == Pane::Mandel ? mandelWaiting_ : juliaWaiting_;
    }

    // The pane's picture, created white at its size on first use.
    Picture& Raster(Pane pane)
    {
        return pane == Pane::Mandel ? mandelPane_.Use(mandelSize_, mandelSize_)
                                    : juliaPane_.Use(juliaSize_, juliaSize_);
    }

    // The render a pane waits for, if any, into its picture.
    void RunWaiting(Pane pane)
    {
        // Taken out first: the render is run once, whatever it throws.
        if (std::function<void(Picture&)> render = std::exchange(Waiting(pane), nullptr))
            render(Raster(pane));
    }

    ExplorerPicture picture_;
    int mandelSize_;
    int juliaSize_;
    int xxlSize_;
    PictureRaster mandelPane_;
    PictureRaster juliaPane_;
    PictureRaster xxl_;
    std::function<void(Picture&)> mandelWaiting_;
    std::function<void(Picture&)> juliaWaiting_;
    std::optional<ExplorerRecord> xxlRecord_;
};

// The views after the start-up with the given parts replaced.
ExplorerViews GivenViews(const ExplorerCommand& command, ExplorerViews views)
{
    if (command.mandelView)
        views.mandel = *command.mandelView;
    if (command.juliaView)
        views.julia = *command.juliaView;
    if (command.parameter)
        views.parameter = *command.parameter;
    return views;
}

// A press or "Go" of the main window, as its handler takes it. Clicks are in
// the 380 x 380 panes whatever size is drawn.
void Replay(ExplorerController& explorer, const ExplorerAction& action)
{
    switch (action.kind) {
    case ActionKind::ZoomMandel:
        explorer.LeftPanePress(LeftPaneMode::Zoom, action.button, action.x, action.y, kPaneSize, kPaneSize);
        break;
    case ActionKind::ZoomJulia:
        explorer.RightPanePress(action.button, action.x, action.y, kPaneSize, kPaneSize);
        break;
    case ActionKind::Pick:
        explorer.LeftPanePress(LeftPaneMode::PickParameter, mbLeft, action.x, action.y, kPaneSize, kPaneSize);
        break;
    case ActionKind::Go:
        explorer.Go(action.re, action.im);
        break;
    }
}

} // namespace

const std::string& ExplorerUsage()
{
    static const std::string usage =
        "usage: plane_render explorer [--palettes DIR] [--from FILE.png] [STATE...] [ACTION...]\n"
        "                             --picture mandel|julia|mandel-xxl|julia-xxl\n"
        "                             [--size N] [--threads N] [--keep-partial] [--print-view]\n"
        "                             -o OUT.bmp\n"
        "Renders a picture of the escape-time explorer as its windows show it: the\n"
        "explorer starts (loading DIR/00.bmp and DIR/01.bmp), the given state is shown,\n"
        "the actions are replayed in the order given exactly as the main window\n"
        "handles them, and then the picture is written.\n"
        "\n"
        + OptionsUsage<ExplorerCommand>(kExplorerOptions) +
        "\n"
        "A failure (a missing palette file, a number that does not convert, a\n"
        "floating-point overflow) ends its action like the window's handler: what the\n"
        "action changed before stays changed, and the following actions run. A\n"
        "missing palette leaves its strip and the later ones unloaded, and their\n"
        "pictures black. Each failure prints the window's message on stderr; the exit\n"
        "status is then 1 and nothing is written unless --keep-partial is given.\n"
        "A --from file without a fitting record, or a negative half-width, prints its\n"
        "message; exit status 2.\n";
    return usage;
}

namespace {

// The replay of a command: the start-up, the given state, the actions, the
// XXL render, then the picture written.
int RunExplorer(const ExplorerCommand& command)
{
    HeadlessExplorer screens(command);
    ExplorerState state;
    ExplorerController explorer(state, screens, command.output.threads);
    HandlerReplay replay;
    // The palettes colour the pictures only: a record alone needs none.
    if (!WritesPicture(command.output))
        replay.Handle([&] { explorer.StartWithoutStrips(); });
    else
        replay.Handle([&] { explorer.Start(command.palettes); });
    // A given state is shown as the window shows a view that is opened.
    if (command.mandelView || command.juliaView || command.parameter)
        replay.Handle([&] { explorer.ShowViews(GivenViews(command, explorer.Views())); });
    for (const ExplorerAction& action : command.actions)
        replay.Handle([&] { Replay(explorer, action); });
    if (command.picture == ExplorerPicture::MandelXXL)
        replay.Handle([&] { explorer.MandelXXL(screens); });
    else if (command.picture == ExplorerPicture::JuliaXXL)
        replay.Handle([&] { explorer.JuliaXXL(screens); });

    return FinishReplay(replay.Failed(), command.output, screens.RequestedRecord(explorer),
                        [&]() -> const PictureRaster& { return screens.RequestedRaster(); });
}

} // namespace

int RunExplorerCommand(const std::vector<std::string>& args)
{
    return RunExplorer(ParseExplorerCommand(args));
}

int RenderExplorerRecord(const ExplorerRecord& record, const std::string& palettes, const OutputOptions& output)
{
    // What --from FILE does with the record the file holds.
    ExplorerCommand command;
    command.palettes = palettes;
    command.output = output;
    TakeRecord(record, command);
    return RunExplorer(command);
}

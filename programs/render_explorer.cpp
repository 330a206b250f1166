// plane_render explorer: the explorer's pictures, with the main window's
// handlers replayed on its state from the start-up.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "explorer/explorer_controller.h"
#include "platform/errors.h"
#include "programs/render_common.h"

// Turns the explorer subcommand's words into an ExplorerCommand, replays its actions in order on
// an ExplorerController, and writes the one requested picture. Parsing is finished before the
// controller exists, so a malformed word throws std::invalid_argument out of RunExplorerCommand
// with nothing rendered. After that, start-up, each action and the XXL render run under one
// HandlerReplay, which reports a failure, remembers it and lets the next step run on the state as
// it was left. HeadlessExplorer takes the place of both windows and owns the rasters the
// controller draws into; FinishRender gets the requested one together with the failure flag.
const char* const kExplorerUsage =
    "usage: plane_render explorer [--palettes DIR] [ACTION...] --picture mandel|julia|mandel-xxl|julia-xxl\n"
    "                             [--size N] [--threads N] [--keep-partial] -o OUT.bmp\n"
    "Renders a picture of the escape-time explorer as its windows show it: the\n"
    "explorer starts (loading DIR/00.bmp and DIR/01.bmp), the actions are replayed\n"
    "in the order given exactly as the main window handles them, and then the\n"
    "picture is written.\n"
    "\n"
    "  --palettes DIR  the folder of the palette files 00.bmp (Mandelbrot) and\n"
    "                  01.bmp (Julia); default the current directory\n"
    "  ACTION:\n"
    "  --zoom-mandel B:X:Y  press on the left pane in \"Zoom\" mode, B = L, R or M,\n"
    "                  X and Y in its 380 x 380 picture: zooms in (L), out (R) or\n"
    "                  not at all (M) about that point and renders the pane\n"
    "  --zoom-julia B:X:Y   the same on the right pane, which is rendered for the\n"
    "                  stored parameter\n"
    "  --pick X:Y      press on the left pane in \"Juliamenge\" mode: the point\n"
    "                  becomes the Julia parameter, the right pane's view is reset\n"
    "                  and the pane rendered\n"
    "  --go RE IM      \"Go\" with these two field texts, converted with the\n"
    "                  locale's decimal separator (e.g. -0,7500 with a decimal\n"
    "                  comma): the parameter is stored as typed, the right pane's\n"
    "                  view reset and the pane rendered\n"
    "  --picture P     the picture to write: mandel (left pane), julia (right\n"
    "                  pane: the parameter limited to -5..5 in each part; before\n"
    "                  any Julia render the flat start-up colour), mandel-xxl or\n"
    "                  julia-xxl (the \"XXL\" buttons: the pane's view at 1600 x 1600,\n"
    "                  julia-xxl with the parameter as stored)\n"
    "  --size N        the same view at N x N pixels (default 380 for the panes,\n"
    "                  1600 for the XXL pictures); clicks stay in the 380 x 380\n"
    "                  panes\n"
    "  --threads N     use N threads (default: all cores); the picture is the same\n"
    "  --keep-partial  on a failure, still write the picture as it stands at the end\n"
    "                  (a failed render keeps the pixels before its failing pixel)\n"
    "  -o OUT.bmp      the file to write (a PNG file when named OUT.png)\n"
    "\n"
    "A failure (a missing palette file, a number that does not convert, a\n"
    "floating-point overflow) ends its action like the window's handler: what the\n"
    "action changed before stays changed, and the following actions run. A\n"
    "missing palette leaves its strip and the later ones unloaded, and their\n"
    "pictures black. Each failure prints the window's message on stderr; the exit\n"
    "status is then 1 and nothing is written unless --keep-partial is given.\n";

namespace {

enum class ExplorerPicture { Mandel, Julia, MandelXXL, JuliaXXL };

enum class ActionKind { ZoomMandel, ZoomJulia, Pick, Go };

// Which fields count depends on the kind: the zooms use button, x and y, Pick uses x and y, and Go
// uses the two texts. The others keep their defaults and are not read in Replay.
struct ExplorerAction {
    ActionKind kind = ActionKind::ZoomMandel;
    TMouseButton button = TMouseButton::mbLeft;
    int x = 0;
    int y = 0;
    // Kept as text because the conversion belongs to the replay: a number that does not convert is
    // then a failed action that later ones follow, not a usage error that stops the command.
    std::string re; // "Go": the two field texts
    std::string im;
};

struct ExplorerCommand {
    std::string palettes; // empty: the working directory
    // Needed because picture already holds Mandel by default, so its value cannot tell an omitted
    // --picture from "--picture mandel".
    bool pictureGiven = false;
    ExplorerPicture picture = ExplorerPicture::Mandel;
    std::vector<ExplorerAction> actions;
    OutputOptions output;
};

// A position in a pane's 380 x 380 picture.
int ParsePanePosition(const std::string& text, const std::string& option, const std::string& whole)
{
    const std::optional<int> value = ParseWholeNumber(text);
    // The upper bound is exclusive, as positions count from 0: with panes of 380 pixels, 379
    // passes and 380 is refused. The message quotes the whole X:Y text, so the user sees the word
    // as typed and not just the half that failed.
    if (!value || *value < 0 || *value >= kPaneSize)
        throw std::invalid_argument(option + " needs positions from 0 to " + std::to_string(kPaneSize - 1) +
                                    " in the pane, not '" + whole + "'");
    return *value;
}

// "X:Y" into the action's position.
void ParsePosition(const std::string& text, const std::string& option, ExplorerAction& action)
{
    // Splits at the first colon, so a surplus part ends up in Y: "10:20:30" gives X = 10 and Y =
    // "20:30", which is no whole number and is refused.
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
    // Drops the letter and its colon: "R:10:20" leaves "10:20". substr(2) throws std::out_of_range
    // on a text shorter than two characters, so the button letter has to be parsed, and a bad word
    // refused, before this line.
    ParsePosition(text.substr(2), option, action);
    return action;
}

ExplorerPicture ParsePicture(const std::string& text)
{
    if (text == "mandel")
        return ExplorerPicture::Mandel;
    if (text == "julia")
        return ExplorerPicture::Julia;
    if (text == "mandel-xxl")
        return ExplorerPicture::MandelXXL;
    if (text == "julia-xxl")
        return ExplorerPicture::JuliaXXL;
    throw std::invalid_argument("--picture is mandel, julia, mandel-xxl or julia-xxl, not '" + text + "'");
}

ExplorerCommand ParseExplorerCommand(const std::vector<std::string>& args)
{
    ExplorerCommand command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A reference to the option's own element: it keeps naming the option after NextValue has
        // moved i on to the value, so the calls below can pass both in one argument list whatever
        // order they are evaluated in.
        const std::string& word = args[i];
        // Tried first, with i passed by reference so that an option's value is consumed along with
        // it; the loop's ++i then steps on to the next option. Repeated --picture or --palettes
        // options overwrite the earlier value, while actions add up in the order given.
        if (ParseOutputOption(args, i, command.output))
            continue;
        if (word == "--palettes") {
            command.palettes = NextValue(args, i);
        } else if (word == "--picture") {
            command.picture = ParsePicture(NextValue(args, i));
            command.pictureGiven = true;
        } else if (word == "--zoom-mandel") {
            command.actions.push_back(ParseZoom(ActionKind::ZoomMandel, NextValue(args, i), word));
        } else if (word == "--zoom-julia") {
            command.actions.push_back(ParseZoom(ActionKind::ZoomJulia, NextValue(args, i), word));
        } else if (word == "--pick") {
            ExplorerAction pick;
            pick.kind = ActionKind::Pick;
            ParsePosition(NextValue(args, i), word, pick);
            command.actions.push_back(pick);
        } else if (word == "--go") {
            ExplorerAction go;
            go.kind = ActionKind::Go;
            // Two statements, not two arguments of one call, because the order in which arguments
            // are evaluated is unspecified and RE and IM could be swapped.
            go.re = NextValue(args, i);
            go.im = NextValue(args, i);
            command.actions.push_back(go);
        } else {
            throw std::invalid_argument("unknown option '" + word + "'");
        }
    }
    if (!command.pictureGiven)
        throw std::invalid_argument("--picture is missing");
    if (command.output.outFile.empty())
        throw std::invalid_argument("-o OUT.bmp is missing");
    return command;
}

// The explorer's screens without windows: the pane that is the requested
// picture is drawn at the requested size; the other pane, and both for an XXL
// picture, are not shown, so they are drawn (at the window's size) only where
// a render could fail, for its error; texts are not shown.
class HeadlessExplorer : public ExplorerScreen, public XxlScreen {
public:
    explicit HeadlessExplorer(const ExplorerCommand& command)
        : picture_(command.picture),
          mandelSize_(SizeFor(command, ExplorerPicture::Mandel)),
          juliaSize_(SizeFor(command, ExplorerPicture::Julia)),
          xxlSize_(command.output.size > 0 ? command.output.size : kXXLSize)
    {
    }

    // The reference points into this object, so it is good only as long as the object lives. Both
    // XXL pictures share one raster, since a command requests a single picture.
    const PictureRaster& RequestedRaster() const
    {
        switch (picture_) {
        case ExplorerPicture::Mandel:
            return mandelPane_;
        case ExplorerPicture::Julia:
            return juliaPane_;
        case ExplorerPicture::MandelXXL:
        case ExplorerPicture::JuliaXXL:
            break;
        }
        return xxl_;
    }

    // The main window's panes.
    Picture& Canvas(Pane pane) override
    {
        return pane == Pane::Mandel ? mandelPane_.Use(mandelSize_, mandelSize_) : juliaPane_.Use(juliaSize_, juliaSize_);
    }
    void PictureDone(Pane) override {}
    void SetCaption(Pane, const std::string&) override {}
    void SetParameterTexts(const std::string&, const std::string&) override {}
    void ShowStrips(const Picture&, const Picture&) override {}
    // False for both panes when an XXL picture is requested, because picture_ then equals neither
    // pane's value.
    bool Shows(Pane pane) const override
    {
        return picture_ == (pane == Pane::Mandel ? ExplorerPicture::Mandel : ExplorerPicture::Julia);
    }

    // The XXL window.
    void ShowInFront() override {}
    // The XXL window's canvas, told apart from the panes' Canvas by having no parameter; this is
    // how one object can serve as both screens.
    Picture& Canvas() override { return xxl_.Use(xxlSize_, xxlSize_); }
    void PictureDone() override {}

    void Busy(bool) override {}

private:
    static int SizeFor(const ExplorerCommand& command, ExplorerPicture pane)
    {
        // --size applies to the requested pane alone: "--picture julia --size 800" gives a Julia
        // pane of 800 and leaves the Mandelbrot pane at kPaneSize. With "--picture julia-xxl
        // --size 800" both panes keep kPaneSize and xxlSize_ becomes 800.
        return command.picture == pane && command.output.size > 0 ? command.output.size : kPaneSize;
    }

    ExplorerPicture picture_;
    int mandelSize_;
    int juliaSize_;
    int xxlSize_;
    PictureRaster mandelPane_;
    PictureRaster juliaPane_;
    PictureRaster xxl_;
};

// A press or "Go" of the main window, as its handler takes it. Clicks are in
// the 380 x 380 panes whatever size is drawn.
void Replay(ExplorerController& explorer, const ExplorerAction& action)
{
    switch (action.kind) {
    case ActionKind::ZoomMandel:
        // The two sizes say which picture x and y are measured in. They stay kPaneSize even when
        // the pane is drawn larger, so the same click means the same point of the plane for every
        // --size.
        explorer.LeftPanePress(LeftPaneMode::Zoom, action.button, action.x, action.y, kPaneSize, kPaneSize);
        break;
    case ActionKind::ZoomJulia:
        explorer.RightPanePress(action.button, action.x, action.y, kPaneSize, kPaneSize);
        break;
    case ActionKind::Pick:
        // --pick has no button letter, so the left button is passed outright and action.button is
        // left unread.
        explorer.LeftPanePress(LeftPaneMode::PickParameter, mbLeft, action.x, action.y, kPaneSize, kPaneSize);
        break;
    case ActionKind::Go:
        explorer.Go(action.re, action.im);
        break;
    }
}

} // namespace

int RunExplorerCommand(const std::vector<std::string>& args)
{
    const ExplorerCommand command = ParseExplorerCommand(args);
    // The screens and the state are declared before the controller that is built on them, so they
    // are destroyed after it.
    HeadlessExplorer screens(command);
    ExplorerState state;
    ExplorerController explorer(state, screens, command.output.threads);
    HandlerReplay replay;
    // Start-up has a Handle of its own, so a palette that fails to load is reported and the
    // actions still run.
    replay.Handle([&] { explorer.Start(command.palettes); });
    for (const ExplorerAction& action : command.actions)
        replay.Handle([&] { Replay(explorer, action); });
    // Comes after the actions, so the XXL picture is rendered from the view and parameter they
    // left. For a pane picture nothing is left to render here: its raster holds what start-up and
    // the actions drew.
    if (command.picture == ExplorerPicture::MandelXXL)
        replay.Handle([&] { explorer.MandelXXL(screens); });
    else if (command.picture == ExplorerPicture::JuliaXXL)
        replay.Handle([&] { explorer.JuliaXXL(screens); });

    return FinishRender(screens.RequestedRaster(), replay.Failed(), command.output);
}

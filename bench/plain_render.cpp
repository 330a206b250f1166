// plain_render: the baseline of bench/end_to_end. It takes the plane_render
// commands the end-to-end runs use and writes the same BMP file, but
// computes every picture with the plain one-pixel loops of
// bench/plain_loops.h on one thread. Reading the palettes, the zoom of a
// click and writing the file are the programs' own code; the pixels are not.
//
//   plain_render explorer --palettes DIR [--go RE IM] --picture mandel-xxl|julia-xxl
//                [--size N] -o OUT.bmp
//   plain_render euler_a|euler_b|newton_a|newton_b [--step TEXT] [--click B:X:Y]...
//                [--size N] -o OUT.bmp
//
// Numbers are read with a decimal point (plane_render under LC_ALL=C). Like
// plane_render, a plotter draws its start picture and then once more after
// each click, at the picture's size, so that both programs do the same work;
// the clicks are positions in the 480 x 480 window picture.
//
// No floating-point flag is looked at while the pixels are computed. Only at
// the end is a fault flag reported: where plane_render would have stopped
// with an error, this picture is not its picture.
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bench/plain_loops.h"
#include "core/image/picture_files.h"
#include "core/view/plot_view.h"
#include "core/view/program_table.h"
#include "explorer/explorer_core.h"
#include "platform/fpenv.h"
#include "plotter/plot_draw.h"

namespace {

[[noreturn]] void Usage(const std::string& problem)
{
    std::fprintf(stderr,
                 "plain_render: %s\n"
                 "usage: plain_render explorer --palettes DIR [--go RE IM] --picture mandel-xxl|julia-xxl\n"
                 "                    [--size N] -o OUT.bmp\n"
                 "       plain_render euler_a|euler_b|newton_a|newton_b [--step TEXT] [--click B:X:Y]...\n"
                 "                    [--size N] -o OUT.bmp\n",
                 problem.c_str());
    std::exit(2);
}

// The whole text as a number, the extended value nearest to it.
long double Number(const std::string& text)
{
    char* end = nullptr;
    const long double value = std::strtold(text.c_str(), &end);
    if (text.empty() || *end != '\0')
        Usage("'" + text + "' is no number");
    return value;
}

int WholeNumber(const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < -100000 || value > 100000)
        Usage("'" + text + "' is no whole number");
    return static_cast<int>(value);
}

struct Click {
    TMouseButton button;
    int x;
    int y;
};

// "B:X:Y" with B = L, R or M.
Click ParseClick(const std::string& text)
{
    const std::size_t second = text.find(':', 2);
    if (text.size() < 5 || text[1] != ':' || second == std::string::npos)
        Usage("--click needs B:X:Y, not '" + text + "'");
    const TMouseButton button = text[0] == 'L' ? mbLeft : text[0] == 'R' ? mbRight : mbMiddle;
    if (text[0] != 'L' && text[0] != 'R' && text[0] != 'M')
        Usage("--click needs the button L, R or M, not '" + text + "'");
    return {button, WholeNumber(text.substr(2, second - 2)), WholeNumber(text.substr(second + 1))};
}

struct Command {
    std::string name;
    std::string palettes;
    bool go = false;
    TExtComplex parameter;
    std::string picture;
    std::string stepText;
    std::vector<Click> clicks;
    int size = 0;
    std::string out;
};

Command Parse(int argc, char** argv)
{
    if (argc < 2)
        Usage("a command is missing");
    Command c;
    c.name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                Usage(args[i] + " needs a value");
            return args[++i];
        };
        const std::string& word = args[i];
        if (word == "--size") {
            c.size = WholeNumber(value());
            if (c.size <= 0)
                Usage("--size needs a whole number above 0");
        } else if (word == "-o") {
            c.out = value();
        } else if (word == "--palettes" && c.name == "explorer") {
            c.palettes = value();
        } else if (word == "--go" && c.name == "explorer") {
            c.go = true;
            c.parameter.re = Number(value());
            c.parameter.im = Number(value());
        } else if (word == "--picture" && c.name == "explorer") {
            c.picture = value();
        } else if (word == "--step" && (c.name == "euler_a" || c.name == "euler_b")) {
            c.stepText = value();
        } else if (word == "--click" && c.name != "explorer") {
            c.clicks.push_back(ParseClick(value()));
        } else {
            Usage("'" + word + "' is not taken here");
        }
    }
    if (c.out.empty())
        Usage("-o OUT.bmp is missing");
    return c;
}

// Whether a draw so far raised a fault flag. Tested after each draw: the
// zoom of a click starts from clean flags.
bool faulted = false;

void NoteFaults()
{
    faulted = faulted || std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != 0;
}

Picture Explorer(const Command& c)
{
    Picture picture = MakeWhitePicture(c.size > 0 ? c.size : kXXLSize, c.size > 0 ? c.size : kXXLSize);
    if (c.picture == "mandel-xxl") {
        const Picture strip = LoadBmpFile(PaletteFileName(c.palettes, kMandelStripFile));
        PlainMandelPicture(kMandelStartView, strip, picture);
    } else if (c.picture == "julia-xxl") {
        const Picture strip = LoadBmpFile(PaletteFileName(c.palettes, kJuliaStripFile));
        PlainJuliaPicture(c.parameter, kJuliaStartView, strip, picture);
    } else {
        Usage("--picture mandel-xxl or julia-xxl is missing");
    }
    NoteFaults();
    return picture;
}

Picture Plotter(const Command& c)
{
    const std::optional<ViewProgram> program = ProgramByCommand(c.name);
    const std::optional<PlotVariant> plotter = program ? PlotterVariant(*program) : std::nullopt;
    if (!plotter)
        Usage("unknown command '" + c.name + "'");
    const PlotVariant variant = *plotter;
    // Numbers here are read with a point.
    const std::string stepText = c.stepText.empty() ? StartingStepText(variant, '.') : c.stepText;
    const double step = VariantInfo(variant).hasStepList ? static_cast<double>(Number(stepText)) : 0;
    const int size = c.size > 0 ? c.size : kPlotPictureSize;
    Picture picture = MakeWhitePicture(size, size);
    TPlotView view = kStartView;
    PlainPlotPicture(variant, step, view, picture);
    NoteFaults();
    for (const Click& click : c.clicks) {
        ZoomAtPixel(view, click.x, click.y, kPlotPictureSize, kPlotPictureSize, click.button,
                    VariantInfo(variant).mapping);
        PlainPlotPicture(variant, step, view, picture);
        NoteFaults();
    }
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    // The environment the programs' own code (the zoom, the file reading)
    // expects; for the plain loops it is the platform's default anyway.
    SetFloatEnvironment();
    const Command command = Parse(argc, argv);
    try {
        const Picture picture = command.name == "explorer" ? Explorer(command) : Plotter(command);
        if (faulted) {
            std::fprintf(stderr, "plain_render: the picture raised a floating-point fault; plane_render stops "
                                 "there with an error, so this is not its picture\n");
            return 1;
        }
        SaveBmpFile(picture, command.out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plain_render: %s\n", error.what());
        return 1;
    }
    return 0;
}

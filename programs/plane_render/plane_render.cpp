// plane_render: the pictures of all five programs, without a display.
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/view/program_table.h"
#include "core/view/view_record.h"
#include "platform/fpenv.h"
#include "platform/numtext.h"
#include "programs/plane_render/render_common.h"
#include "programs/plane_render/render_film.h"
#include "programs/plane_render/render_options.h"
#include "programs/plane_render/render_progress.h"

namespace {

// The options every command takes, as the general usage describes them;
// each command takes them through its own table, whose help says what they
// mean there.
const RenderOption<OutputOptions> kCommonOptions[] = {
    {"--from", "FILE.png",
     "read the view record of a PNG file written by planeplot\n"
     "(plane_render puts one into every PNG file): its\n"
     "program's view, step, picture and size; options after it\n"
     "change them, options before it are replaced by it",
     nullptr},
    {"--size", "N", "render the same view at N x N pixels", nullptr},
    {"--threads", "N",
     "use N threads (default: all cores); the pictures are\n"
     "identical for every N",
     nullptr},
    {"--keep-partial", "", "on a failure, still write the picture as far as it got", nullptr},
    {"--print-view", "",
     "write the view record of the final state to stdout\n"
     "(also after a failure); -o is then optional",
     nullptr},
    {"-o", "OUT.bmp",
     "the file to write: PNG when its name ends in .png (in any\n"
     "case), BMP otherwise; an earlier file of that name is\n"
     "replaced only once the new one is complete. A PNG file\n"
     "carries the view record of the final state. -o - writes\n"
     "the PNG file to stdout",
     nullptr},
};

// "explorer, euler_a, ...": the programs' command words.
std::string CommandList()
{
    std::string words;
    for (const ProgramInfo& program : kPrograms)
        words += (words.empty() ? "" : ", ") + std::string(program.command);
    return words;
}

const std::string& GeneralUsage()
{
    static const std::string usage =
        "usage: plane_render COMMAND [OPTION...] -o OUT.bmp|OUT.png\n"
        "       plane_render --from FILE.png [OPTION...] -o OUT.bmp|OUT.png\n"
        "       plane_render orbit [PROGRAM] START [OPTION...]\n"
        "       plane_render film --from A.png --to B.png --frames N [OPTION...] -o DIR/|FILM.mp4|FILM.webm\n"
        "Renders the pictures of the planeplot programs exactly as their windows\n"
        "show them, and writes them as BMP files, or PNG files when the name ends\n"
        "in .png.\n"
        "\n"
        "COMMAND is one of: " + CommandList() + ".\n"
        "'plane_render orbit' prints the iterates of one start point and their\n"
        "outcome instead of a picture ('plane_render orbit --help').\n"
        "'plane_render COMMAND --help' describes a command. Without a COMMAND the\n"
        "record in the --from file names it (escape_explorer: explorer,\n"
        "euler_plot_a: euler_a, and so on). 'plane_render film' makes a zoom film\n"
        "from the views of two PNG files ('plane_render film --help').\n"
        "\n"
        "Common options:\n"
        + OptionsUsage<OutputOptions>(kCommonOptions) +
        "\n"
        "On a terminal, a render that takes longer than a second shows the rows done\n"
        "on stderr.\n"
        "\n"
        "The decimal separator of numbers typed as text (--go, --step) comes from the\n"
        "user's locale (LC_ALL, LC_NUMERIC, LANG). The numbers of the view options\n"
        "(--view, --mandel-view, --julia-view, --parameter) are read the same under\n"
        "every locale: decimal with a point (-0.75, 1e-3) or hexadecimal (-0x1.8p-1),\n"
        "exactly. A failure prints the programs' message on stderr and exits with\n"
        "status 1; without --keep-partial nothing is written then. A --from file that\n"
        "cannot be read or holds no fitting record, and a view with a negative\n"
        "half-width (which no program can show), print their message and exit with\n"
        "status 2, as a wrong command line does.\n";
    return usage;
}

bool WantsHelp(const std::vector<std::string>& args)
{
    for (const auto& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

// The file of the first --from of a command line that starts with an
// option instead of a command: its record then names the command. An empty
// text for a --from without its file.
std::optional<std::string> FromFileOfCommandLine(const std::vector<std::string>& args)
{
    if (args[0].empty() || args[0][0] != '-')
        return std::nullopt;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--from")
            return i + 1 < args.size() ? args[i + 1] : std::string();
    return std::nullopt;
}

// A program's command with the words after it; a malformed command line is
// a usage error, with the command's usage.
int RunCommand(ViewProgram program, const std::vector<std::string>& args)
{
    const std::optional<PlotVariant> plotter = PlotterVariant(program);
    const std::string& commandUsage = plotter ? PlotterUsage() : ExplorerUsage();
    if (WantsHelp(args)) {
        std::fputs(commandUsage.c_str(), stdout);
        return 0;
    }
    try {
        return plotter ? RunPlotterCommand(*plotter, args) : RunExplorerCommand(args);
    } catch (const std::invalid_argument& usage) {
        std::fprintf(stderr, "plane_render: %s\n\n%s", usage.what(), commandUsage.c_str());
        return 2;
    }
}

// plane_render orbit with the words after it.
int RunOrbit(const std::vector<std::string>& args)
{
    if (WantsHelp(args)) {
        std::fputs(OrbitUsage().c_str(), stdout);
        return 0;
    }
    try {
        return RunOrbitCommand(args);
    } catch (const std::invalid_argument& usage) {
        std::fprintf(stderr, "plane_render: %s\n\n%s", usage.what(), OrbitUsage().c_str());
        return 2;
    }
}

} // namespace

int main(int argc, char** argv)
{
    SetFloatEnvironment();
    // The user's locale through the C library, so that plane_render loads no
    // Qt library: for every locale the system has installed it is the
    // separator the windows read through Qt.
    SetDecimalSeparator(CLibraryDecimalSeparator());
    ShowRenderProgressOnTerminal();

    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(GeneralUsage().c_str(), args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    try {
        if (args[0] == "orbit")
            return RunOrbit(std::vector<std::string>(args.begin() + 1, args.end()));
        if (args[0] == "film")
            return RunFilmCommand({args.begin() + 1, args.end()});
        ViewProgram program{};
        if (const std::optional<ViewProgram> named = ProgramByCommand(args[0])) {
            program = *named;
            args.erase(args.begin());
        } else if (const std::optional<std::string> fromFile = FromFileOfCommandLine(args)) {
            if (WantsHelp(args)) {
                std::fputs(GeneralUsage().c_str(), stdout);
                return 0;
            }
            if (args.back() == "--from") {
                std::fprintf(stderr, "plane_render: --from needs a value\n\n%s", GeneralUsage().c_str());
                return 2;
            }
            program = ProgramOf(ReadRecordFile(*fromFile));
        } else {
            std::fprintf(stderr, "plane_render: unknown command '%s'\n\n%s", args[0].c_str(), GeneralUsage().c_str());
            return 2;
        }
        return RunCommand(program, args);
    } catch (const ViewRefused& refused) {
        ReportFailure(refused);
        return 2;
    } catch (const std::bad_alloc& error) {
        // Memory ran out outside a replayed handler (a film, an orbit): the
        // same message and status; a temporary file went with the unwinding.
        return ReportFailure(error);
    }
}

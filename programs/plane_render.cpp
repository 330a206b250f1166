// plane_render: the pictures of all five programs, without a display.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fpenv.h"
#include "platform/numtext.h"
#include "programs/render_common.h"
#include "programs/render_progress.h"

#ifdef PLANEPLOT_LOCALE_FROM_QT
#include "platform/qt/locale_separator.h"
#endif

namespace {

// Turns the command line into a single call: the first word picks the explorer or the plotter
// family, and the words after it are handed on as they came. Process-wide settings are made before
// that, and the called command's result becomes the exit status. A command line that cannot be
// used ends with status 2 and a usage text on stderr, while help that was asked for goes to stdout
// with status 0.
const char* const kGeneralUsage =
    "usage: plane_render COMMAND [OPTION...] -o OUT.bmp|OUT.png\n"
    "Renders the pictures of the planeplot programs exactly as their windows\n"
    "show them, and writes them as BMP files, or PNG files when the name ends\n"
    "in .png.\n"
    "\n"
    "COMMAND is one of: explorer, euler_a, euler_b, newton_a, newton_b.\n"
    "'plane_render COMMAND --help' describes a command.\n"
    "\n"
    "Common options:\n"
    "  --size N        render the same view at N x N pixels\n"
    "  --threads N     use N threads (default: all cores); the pictures are\n"
    "                  identical for every N\n"
    "  --keep-partial  on a failure, still write the picture as far as it got\n"
    "  -o OUT.bmp      the file to write: PNG when its name ends in .png (in any\n"
    "                  case), BMP otherwise; an earlier file of that name is\n"
    "                  replaced only once the new one is complete\n"
    "\n"
    "On a terminal, a render that takes longer than a second shows the rows done\n"
    "on stderr.\n"
    "\n"
    "The decimal separator of numbers typed as text comes from the user's locale\n"
    "(LC_ALL, LC_NUMERIC, LANG). A failure prints the programs' message on stderr\n"
    "and exits with status 1; without --keep-partial nothing is written then.\n";

// The decimal separator of the user's locale.
char LocaleDecimalSeparator()
{
#ifdef PLANEPLOT_LOCALE_FROM_QT
    return SystemDecimalSeparator();
#else
    return '.';
#endif
}

// Compares whole words without knowing which are option values, so "--size 100 -h" asks for help
// just as "-h" alone does.
bool WantsHelp(const std::vector<std::string>& args)
{
    for (const auto& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    SetFloatEnvironment();
    // Has to precede the commands, which read numbers typed as text with this separator.
    SetDecimalSeparator(LocaleDecimalSeparator());
    ShowRenderProgressOnTerminal();

    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kGeneralUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    // The name was copied out first, as erasing shifts the next word into args[0]; from here on
    // args holds options only.
    args.erase(args.begin());
    const bool explorer = command == "explorer";
    const bool plotter = command == "euler_a" || command == "euler_b" || command == "newton_a" || command == "newton_b";
    if (!explorer && !plotter) {
        std::fprintf(stderr, "plane_render: unknown command '%s'\n\n%s", command.c_str(), kGeneralUsage);
        return 2;
    }
    // Checked before the options are parsed, so help appears even beside a malformed option.
    if (WantsHelp(args)) {
        std::fputs(explorer ? kExplorerUsage : kPlotterUsage, stdout);
        return 0;
    }
    try {
        // One function serves four plotter names and therefore needs the name too.
        return explorer ? RunExplorerCommand(args) : RunPlotterCommand(command, args);
    } catch (const std::invalid_argument& usage) {
        std::fprintf(stderr, "plane_render: %s\n\n%s", usage.what(), explorer ? kExplorerUsage : kPlotterUsage);
        return 2;
    }
}

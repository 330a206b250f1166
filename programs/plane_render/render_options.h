// plane_render's options as tables: one row per option of a command, with
// its name, the words of its value, its help and what it does to the
// command. The parser and the usage text both read the command's table, so
// no option is taken without being described or described without being
// taken. Each option reads its own values as it goes (NextValue), so the
// order in which words are checked, and every message, is the option's own.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "programs/plane_render/render_common.h"

using CommandWords = std::vector<std::string>;

// The column where the help of an option starts.
inline constexpr std::size_t kHelpColumn = 18;

template <class Command>
struct RenderOption {
    const char* name;   // "--click"; nullptr for a line of text between the options
    const char* values; // "B:X:Y" as the usage shows it; "" for a switch
    const char* help;   // its lines, "\n" between them; the text itself without a name
    void (*apply)(const CommandWords& args, std::size_t& i, Command& command);
    std::size_t helpColumn = 0; // 0: kHelpColumn, or two spaces after a longer name
};

// A line of text between the options of a usage ("  ACTION:").
template <class Command>
constexpr RenderOption<Command> UsageText(const char* text)
{
    return {nullptr, "", text, nullptr};
}

// The usage lines of one option: its name and values, then its help from
// the help column on, each further line of the help indented to it.
std::string OptionUsage(const char* name, const char* values, const char* help, std::size_t helpColumn);

template <class Command>
std::string OptionsUsage(std::span<const RenderOption<Command>> options)
{
    std::string text;
    for (const RenderOption<Command>& option : options)
        text += option.name == nullptr ? std::string(option.help) + '\n'
                                       : OptionUsage(option.name, option.values, option.help, option.helpColumn);
    return text;
}

// Applies each word of `args` as the option of that name; a word that is
// none of them is a usage error.
template <class Command>
void ApplyOptions(std::span<const RenderOption<Command>> options, const CommandWords& args, Command& command)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const RenderOption<Command>* found = nullptr;
        for (const RenderOption<Command>& option : options)
            if (option.name != nullptr && args[i] == option.name) {
                found = &option;
                break;
            }
        if (found == nullptr)
            throw std::invalid_argument("unknown option '" + args[i] + "'");
        found->apply(args, i, command);
    }
}

// The value number `index` (0 for the first) of the `count` numbers (two or
// three) that the option `option` takes, the word after args[i]; advances i. A number is
// missing where the command line ends or another option stands in its place
// ("-o", "--size": no number starts with a letter or a second "-"), and
// that is a usage error naming the option and the number it lacks:
// "--view needs three numbers, the third is missing".
const std::string& NextNumber(const CommandWords& args, std::size_t& i, const std::string& option, int index,
                              int count);

// The options every command takes, on its OutputOptions.
void TakeSize(const CommandWords& args, std::size_t& i, OutputOptions& output);
void TakeThreads(const CommandWords& args, std::size_t& i, OutputOptions& output);
void TakeKeepPartial(const CommandWords& args, std::size_t& i, OutputOptions& output);
void TakePrintView(const CommandWords& args, std::size_t& i, OutputOptions& output);
void TakeOutFile(const CommandWords& args, std::size_t& i, OutputOptions& output);

// One of the above as the option of a command that keeps its OutputOptions
// in `output`.
template <class Command, void (*Take)(const CommandWords&, std::size_t&, OutputOptions&)>
void OnOutput(const CommandWords& args, std::size_t& i, Command& command)
{
    Take(args, i, command.output);
}

/*
 * Supplies the value reading and text layout that the commands' option tables share. The parser
 * calls a handler with i on the option's own word; reading a value moves i forward, so the
 * parser's increment then lands on the next option, while a switch leaves i alone. A missing or
 * unusable number is thrown as std::invalid_argument with the option's name in it, and the field
 * concerned keeps its former value.
 */
#include "programs/plane_render/render_options.h"

#include <algorithm>
#include <optional>

namespace {

int ParsePositive(const std::string& option, const std::string& text)
{
    const std::optional<int> value = ParseWholeNumber(text);
    if (!value || *value <= 0)
        throw std::invalid_argument(option + " needs a whole number above 0, not '" + text + "'");
    return *value;
}

// A word that is an option's name, not a value: "-" and a letter, or "--".
bool IsOptionName(const std::string& word)
{
    return word.size() >= 2 && word[0] == '-'
           && (word[1] == '-' || (word[1] >= 'a' && word[1] <= 'z') || (word[1] >= 'A' && word[1] <= 'Z'));
}

} // namespace

const std::string& NextNumber(const CommandWords& args, std::size_t& i, const std::string& option, int index,
                              int count)
{
    static const char* const kCounts[] = {"", "", "two", "three"}; // options take two or three
    static const char* const kOrdinals[] = {"first", "second", "third"};
    // A minus sign before a digit or a point is a value: "-0.5" passes, while "-o" and "--size"
    // count as the number missing.
    if (i + 1 >= args.size() || IsOptionName(args[i + 1]))
        throw std::invalid_argument(option + " needs " + kCounts[count] + " numbers, the " + kOrdinals[index] +
                                    " is missing");
    return args[++i];
}

std::string OptionUsage(const char* name, const char* values, const char* help, std::size_t helpColumn)
{
    std::string text = std::string("  ") + name;
    if (*values != '\0')
        text += std::string(" ") + values;
    // A name that ends just before the help column is followed by one space,
    // a longer one by two.
    std::size_t column = helpColumn != 0 ? helpColumn : text.size() < kHelpColumn ? kHelpColumn : text.size() + 2;
    // "  --point RE IM" has 15 characters and is padded to 18; "  --mandel-point RE IM" has 22 and
    // gets column 24. The maximum keeps one space even when a given column is too small.
    text.resize(std::max(column, text.size() + 1), ' ');
    for (const char* line = help;;) {
        const char* end = line;
        while (*end != '\0' && *end != '\n')
            ++end;
        text.append(line, end);
        text += '\n';
        if (*end == '\0')
            break;
        line = end + 1;
        text.append(kHelpColumn, ' ');
    }
    return text;
}

void TakeSize(const CommandWords& args, std::size_t& i, OutputOptions& output)
{
    // Bound before NextValue moves i, since the order in which call arguments are evaluated is
    // unspecified.
    const std::string& word = args[i];
    output.size = ParsePositive(word, NextValue(args, i));
    if (output.size > kMaxRecordedPictureSize)
        throw std::invalid_argument("--size is limited to " + std::to_string(kMaxRecordedPictureSize));
}

void TakeThreads(const CommandWords& args, std::size_t& i, OutputOptions& output)
{
    const std::string& word = args[i];
    output.threads = ParsePositive(word, NextValue(args, i));
}

void TakeKeepPartial(const CommandWords&, std::size_t&, OutputOptions& output)
{
    output.keepPartial = true;
}

void TakePrintView(const CommandWords&, std::size_t&, OutputOptions& output)
{
    output.printView = true;
}

void TakeOutFile(const CommandWords& args, std::size_t& i, OutputOptions& output)
{
    output.outFile = NextValue(args, i);
}

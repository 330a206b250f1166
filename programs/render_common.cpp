#include "programs/render_common.h"

#include <cstdio>
#include <stdexcept>

#include "core/bmp.h"
#include "platform/errors.h"

namespace {

int ParsePositive(const std::string& option, const std::string& text)
{
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value <= 0)
        throw std::invalid_argument(option + " needs a whole number above 0, not '" + text + "'");
    return value;
}

const std::string& ValueOf(const std::vector<std::string>& args, std::size_t& i)
{
    if (i + 1 >= args.size())
        throw std::invalid_argument(args[i] + " needs a value");
    return args[++i];
}

} // namespace

bool ParseOutputOption(const std::vector<std::string>& args, std::size_t& i, OutputOptions& options)
{
    const std::string& word = args[i];
    if (word == "--size") {
        options.size = ParsePositive(word, ValueOf(args, i));
        if (options.size > 20000)
            throw std::invalid_argument("--size is limited to 20000");
    } else if (word == "--threads") {
        options.threads = ParsePositive(word, ValueOf(args, i));
    } else if (word == "--keep-partial") {
        options.keepPartial = true;
    } else if (word == "-o") {
        options.outFile = ValueOf(args, i);
    } else {
        return false;
    }
    return true;
}

int ReportFailure(const std::exception& error)
{
    std::fprintf(stderr, "%s\n", ErrorBoxText(error.what()).c_str());
    return 1;
}

int WriteOutput(const Picture& picture, const std::string& outFile)
{
    try {
        SaveBmpFile(picture, outFile);
    } catch (const Exception& error) {
        return ReportFailure(error);
    }
    return 0;
}

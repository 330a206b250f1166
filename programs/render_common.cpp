/*
 * Turns command-line words into checked option values and writes a finished picture to a file.
 * Malformed input throws std::invalid_argument, while a failed write is printed on stderr and
 * becomes exit status 1. The parsers share the caller's index into the words, which moves only
 * when an option takes a value. FinishRender comes last and decides from the outcome and the
 * options whether a file is written.
 */
#include "programs/render_common.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "core/picture_files.h"
#include "core/bmp_codec.h"
#include "core/png_codec.h"
#include "platform/files.h"
#include "platform/errors.h"

namespace {

int ParsePositive(const std::string& option, const std::string& text)
{
    const std::optional<int> value = ParseWholeNumber(text);
    if (!value || *value <= 0)
        throw std::invalid_argument(option + " needs a whole number above 0, not '" + text + "'");
    return *value;
}

} // namespace

const std::string& NextValue(const std::vector<std::string>& args, std::size_t& i)
{
    // On return i stands on the value, not past it, so a caller's loop steps on by one as after a
    // plain flag.
    if (i + 1 >= args.size())
        throw std::invalid_argument(args[i] + " needs a value");
    return args[++i];
}

std::optional<int> ParseWholeNumber(const std::string& text)
{
    // from_chars takes no leading blanks or '+', so both are accepted here
    // only as the plain sign a user would type.
    const char* first = text.data();
    const char* last = first + text.size();
    // "+5" loses its sign and reads as 5; "+-5" keeps it and is refused, where skipping the plus
    // would give -5.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Trailing text as in "12x" stops end short of last; empty or overflowing text sets error.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

TMouseButton ParseButtonLetter(const std::string& word, const std::string& option)
{
    // Checks the letter and first colon only; the coordinates are left to the caller.
    if (word.size() < 2 || word[1] != ':')
        throw std::invalid_argument(option + " needs B:X:Y, not '" + word + "'");
    switch (word[0]) {
    case 'L':
        return mbLeft;
    case 'R':
        return mbRight;
    case 'M':
        return mbMiddle;
    default:
        throw std::invalid_argument(option + " needs the button L, R or M, not '" + word + "'");
    }
}

bool ParseOutputOption(const std::vector<std::string>& args, std::size_t& i, OutputOptions& options)
{
    // Bound before NextValue moves i, so messages still name the option and not its value.
    const std::string& word = args[i];
    if (word == "--size") {
        options.size = ParsePositive(word, NextValue(args, i));
        if (options.size > 20000)
            throw std::invalid_argument("--size is limited to 20000");
    } else if (word == "--threads") {
        options.threads = ParsePositive(word, NextValue(args, i));
    } else if (word == "--keep-partial") {
        options.keepPartial = true;
    } else if (word == "-o") {
        options.outFile = NextValue(args, i);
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

bool NamesPngFile(const std::string& fileName)
{
    const std::string suffix = ".png";
    if (fileName.size() < suffix.size())
        return false;
    const std::string tail = fileName.substr(fileName.size() - suffix.size());
    // The suffix is lower case, so folding the name alone makes "A.PNG" match. The cast matters
    // because tolower is undefined for negative char values.
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i])
            return false;
    return true;
}

int WriteOutput(const Picture& picture, const std::string& outFile)
{
    try {
        // A BMP file is encoded piece by piece as it is written.
        if (NamesPngFile(outFile))
            WriteFileReplacing(EncodePng(picture), outFile);
        else
            SaveBmpFile(picture, outFile);
    } catch (const Exception& error) {
        return ReportFailure(error);
    }
    return 0;
}

int FinishRender(const PictureRaster& raster, bool failed, const OutputOptions& options)
{
    if (failed && !options.keepPartial)
        return 1;
    if (!raster.HasPicture()) {
        // Like the windows' saves: a picture never drawn into is not written.
        std::fprintf(stderr, "plane_render: no picture was drawn, nothing written\n");
        return 1;
    }
    const int written = WriteOutput(raster.Current(), options.outFile);
    // A partial picture that was written well still exits with 1.
    return failed ? 1 : written;
}

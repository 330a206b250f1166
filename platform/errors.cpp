/*
 * Words failures for the user: it fills file names and rejected input into the German messages,
 * picks the text for a caught exception, and forms the error box's text and title. Messages are
 * handled as UTF-8, because the full stop depends on the last character, not the last byte.
 */
#include "platform/errors.h"

#include <cctype>
#include <new>

EConvertError EConvertError::NotAFloat(const std::string& text)
{
    return EConvertError("'" + text + "' ist kein gültiger Gleitkommawert");
}

EFOpenError::EFOpenError(const std::string& fileName)
    : EStreamError("Datei " + fileName + " kann nicht geöffnet werden")
{
}

EFCreateError::EFCreateError(const std::string& fileName)
    : EStreamError("Datei " + fileName + " kann nicht erstellt werden")
{
}

std::string ErrorMessage(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return EOutOfMemory().Message();
    return error.what();
}

namespace {

// The code point of the last UTF-8 character of a non-empty text. Broken
// sequences are taken byte by byte, which is what a byte comparison would see.
char32_t LastCodePoint(const std::string& text)
{
    // Needs a non-empty text, or size() - 1 wraps around. The loop steps back over at most three
    // continuation bytes (10xxxxxx).
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4)
        --start;
    const auto lead = static_cast<unsigned char>(text[start]);
    const std::size_t length = text.size() - start;
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte gives 0, which matches no length.
    std::size_t expected = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (expected != length)
        return static_cast<unsigned char>(text.back());
    char32_t cp = expected == 1 ? lead : expected == 2 ? (lead & 0x1F) : expected == 3 ? (lead & 0x0F) : (lead & 0x07);
    // Each further byte adds six bits: C3 BC ("ü") gives 3 << 6 | 0x3C = 0xFC.
    for (std::size_t i = start + 1; i < text.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return cp;
}

} // namespace

std::string ErrorBoxText(const std::string& message)
{
    // The empty test must come first. "t" gains a full stop; "." and "!" do not.
    if (!message.empty() && LastCodePoint(message) > U'.')
        return message + ".";
    return message;
}

std::string ErrorBoxTitle(const std::string& programPath)
{
    std::string name = programPath;
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // Searched after the folder is cut off, so "/v1.2/PLOT.EXE" gives "PLOT", then "Plot".
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    for (std::size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}

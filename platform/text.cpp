/*
 * Tests and converts digit characters by their ASCII ranges, independent of the locale, and makes
 * arbitrary bytes printable. Quoted and EscapedText both walk a text through AppendEscaped, which
 * asks Utf8Length how many bytes form the next character and returns where to go on. Nothing is
 * kept between calls.
 */
#include "platform/text.h"

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned HexDigitValue(char c)
{
    if (IsDecimalDigit(c))
        return static_cast<unsigned>(c - '0');
    // Setting bit 0x20 folds upper case to lower: 'B' (0x42) becomes 'b' (0x62), giving 11. Other
    // characters than hex digits give meaningless values.
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

bool AllDecimalDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (!IsDecimalDigit(c))
            return false;
    return true;
}

std::string_view WithoutLeadingZeros(std::string_view digits)
{
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    return digits;
}

std::size_t Utf8Length(std::string_view text, std::size_t at)
{
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. `at` must lie
    // inside the text.
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byteAt(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned byte = byteAt(at + i);
        if ((byte & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms: E0 80 80 decodes to 0, below the 0x800
    // that three bytes must reach.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool IsControlByte(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

std::string HexByteEscape(unsigned char byte)
{
    constexpr char kDigits[] = "0123456789abcdef";
    return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
}

namespace {

// Appends the character at `at` to `out`, escaped when it is a control
// character or a byte that is no UTF-8; returns where the next one starts.
std::size_t AppendEscaped(std::string& out, std::string_view text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8Length(text, at);
    // A bad sequence gives up only its first byte, so a valid character right after it is still
    // found.
    if (length == 0 || IsControlByte(byte)) {
        out += HexByteEscape(byte);
        return at + 1;
    }
    if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
        out += "\\u00" + HexByteEscape(static_cast<unsigned char>(text[at + 1])).substr(2);
        return at + 2;
    }
    out.append(text.substr(at, length));
    return at + length;
}

} // namespace

std::string Quoted(std::string_view text)
{
    std::string quoted = "'";
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters) {
        // Counts characters of the source, so an escape counts as one; exactly kQuotedCharacters
        // end the loop without an ellipsis.
        if (characters == kQuotedCharacters) {
            quoted += "…";
            break;
        }
        at = AppendEscaped(quoted, text, at);
    }
    return quoted + "'";
}

std::string EscapedText(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        at = AppendEscaped(escaped, text, at);
    return escaped;
}

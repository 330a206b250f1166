#include "core/numbers/exact_numbers.h"

#include <bit>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <stdexcept>
#include <system_error>

#include "platform/text.h"

static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53);
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 extended format");

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The lowest `count` nibbles of `bits`, most significant first, with the
// trailing zeros dropped.
std::string HexNibbles(std::uint64_t bits, int count)
{
    std::string digits;
    for (int i = count - 1; i >= 0; --i)
        digits += kHexDigits[(bits >> (4 * i)) & 0xF];
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

std::string HexConstant(bool negative, char leading, const std::string& fraction, int exponent)
{
    std::string text = negative ? "-0x" : "0x";
    text += leading;
    if (!fraction.empty()) {
        text += '.';
        text += fraction;
    }
    text += exponent < 0 ? "p-" : "p+";
    text += std::to_string(exponent < 0 ? -exponent : exponent);
    return text;
}

template <class T>
std::string Shortest(T value)
{
    // The shortest form is at most about 30 characters for either type.
    char buffer[128];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc{})
        throw std::invalid_argument("ShortDecimal: no room for the number");
    return std::string(buffer, result.ptr);
}

// ---- reading ----

// Skips digits with at most one point; false unless there was at least one
// digit.
template <class IsDigit>
bool SkipMantissa(std::string_view text, std::size_t& at, IsDigit isDigit)
{
    bool digit = false;
    bool point = false;
    for (; at < text.size(); ++at) {
        if (isDigit(text[at]))
            digit = true;
        else if (text[at] == '.' && !point)
            point = true;
        else
            break;
    }
    return digit;
}

// An optional sign and at least one decimal digit, up to the end.
bool IsExponentToEnd(std::string_view text, std::size_t at)
{
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    if (at == text.size())
        return false;
    for (; at < text.size(); ++at)
        if (!IsDecimalDigit(text[at]))
            return false;
    return true;
}

// A number text split after the checks of its grammar: the sign, and the
// unsigned rest, which is either decimal or (for `hex`) "0x" and the digits.
struct NumberText {
    bool negative = false;
    bool hex = false;
    std::string_view magnitude;
};

std::optional<NumberText> CheckedNumberText(std::string_view text)
{
    NumberText number;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        number.negative = text[at] == '-';
        ++at;
    }
    number.magnitude = text.substr(at);
    if (text.size() - at >= 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        number.hex = true;
        at += 2;
        if (!SkipMantissa(text, at, IsHexDigit))
            return std::nullopt;
        if (at == text.size() || (text[at] != 'p' && text[at] != 'P'))
            return std::nullopt;
        return IsExponentToEnd(text, at + 1) ? std::optional(number) : std::nullopt;
    }
    if (!SkipMantissa(text, at, IsDecimalDigit))
        return std::nullopt;
    if (at == text.size())
        return number;
    if (text[at] != 'e' && text[at] != 'E')
        return std::nullopt;
    return IsExponentToEnd(text, at + 1) ? std::optional(number) : std::nullopt;
}

// Holds the caller's floating-point environment (the x87 and SSE status
// flags above all) and masks the traps while a number is converted: the C
// library raises overflow and underflow on the way to a refusal, and the
// flags of the programs' checked arithmetic must not pick that up.
class FloatEnvironmentGuard {
public:
    FloatEnvironmentGuard() { std::feholdexcept(&saved_); }
    ~FloatEnvironmentGuard() { std::fesetenv(&saved_); }
    FloatEnvironmentGuard(const FloatEnvironmentGuard&) = delete;
    FloatEnvironmentGuard& operator=(const FloatEnvironmentGuard&) = delete;

private:
    std::fenv_t saved_{};
};

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

// The C library's conversion under the "C" locale. libstdc++ 12's from_chars
// refuses every result its conversion flags as out of range: overflow, but
// also a value that underflows to zero and (for long double) every inexact
// subnormal one. The C library gives those the nearest value all the same,
// and an infinity only on overflow.
template <class T>
std::optional<T> CLibraryValue(std::string_view magnitude)
{
    const std::string text(magnitude);
    char* end = nullptr;
    T value;
    if constexpr (std::is_same_v<T, double>)
        value = strtod_l(text.c_str(), &end, CLocale());
    else
        value = strtold_l(text.c_str(), &end, CLocale());
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template <class T>
std::optional<T> ParseExact(std::string_view text)
{
    const std::optional<NumberText> number = CheckedNumberText(text);
    if (!number)
        return std::nullopt;
    // from_chars takes hexadecimal digits without their "0x".
    const std::string_view digits = number->hex ? number->magnitude.substr(2) : number->magnitude;
    const char* const end = digits.data() + digits.size();
    FloatEnvironmentGuard guard;
    T value{};
    const std::from_chars_result result = std::from_chars(
        digits.data(), end, value, number->hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const std::optional<T> nearest = CLibraryValue<T>(number->magnitude);
        if (!nearest)
            return std::nullopt;
        value = *nearest;
    } else if (result.ec != std::errc{} || result.ptr != end) {
        return std::nullopt; // not reached for a text of the grammar above
    }
    return number->negative ? -value : value;
}

} // namespace

std::string HexDouble(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF)
        throw std::invalid_argument("HexDouble: infinity or NaN");
    if (biased == 0 && fraction == 0)
        return HexConstant(negative, '0', "", 0);
    if (biased == 0)
        return HexConstant(negative, '0', HexNibbles(fraction, 13), -1022);
    return HexConstant(negative, '1', HexNibbles(fraction, 13), biased - 1023);
}

std::string HexExtended(long double value)
{
    // The 80-bit format: 64 significand bits with an explicit integer bit,
    // then 15 exponent bits and the sign (the rest of the 16 bytes is padding).
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&significand, &value, sizeof significand);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&value) + 8, sizeof signAndExponent);
    const bool negative = (signAndExponent >> 15) != 0;
    const int biased = signAndExponent & 0x7FFF;
    if (biased == 0x7FFF)
        throw std::invalid_argument("HexExtended: infinity or NaN");
    // A zero significand is zero whatever the exponent (a pseudo-zero too).
    if (significand == 0)
        return HexConstant(negative, '0', "", 0);
    // The value is significand * 2^(e - 16383 - 63), e being 1 for the
    // denormals; written with the top four bits before the point it is
    // d.ddd… * 2^(e - 16386). Unnormals and pseudo-denormals, which no
    // arithmetic makes, come out as the values their bits stand for.
    const int exponent = (biased == 0 ? 1 : biased) - 16386;
    const char leading = kHexDigits[significand >> 60];
    return HexConstant(negative, leading, HexNibbles(significand & ((std::uint64_t{1} << 60) - 1), 15), exponent);
}

std::string ShortDecimal(double value)
{
    return Shortest(value);
}

std::string ShortDecimal(long double value)
{
    return Shortest(value);
}

std::optional<double> ParseExactDouble(std::string_view text)
{
    return ParseExact<double>(text);
}

std::optional<long double> ParseExactExtended(std::string_view text)
{
    return ParseExact<long double>(text);
}

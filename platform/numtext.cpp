#include "platform/numtext.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <vector>

#include "platform/errors.h"
#include "platform/text.h"

namespace {

std::atomic<char> g_separator{'.'};

// ---------------------------------------------------------------------------
// Exact decimal expansion of an extended value.
//
// An x87 extended value is M · 2^E with a 64-bit integer M (the integer bit
// is explicit) and E from −16445 up. Its decimal expansion is finite; we
// compute it exactly with a little big-number arithmetic in base 10^9, so the
// rounding to 18 digits never depends on the C library, its locale or the
// rounding mode, and raises no floating-point flag.

constexpr std::uint32_t kLimbBase = 1000000000u; // 10^9 per limb
constexpr int kLimbDigits = 9;

// A non-negative integer in base 10^9, least significant limb first.
using BigDecimal = std::vector<std::uint32_t>;

BigDecimal FromUint64(std::uint64_t n)
{
    BigDecimal big;
    do {
        big.push_back(static_cast<std::uint32_t>(n % kLimbBase));
        n /= kLimbBase;
    } while (n != 0);
    return big;
}

// big ← big · factor, with factor < 2^31 so that every partial product and
// carry fits into 64 bits.
void MultiplySmall(BigDecimal& big, std::uint32_t factor)
{
    std::uint64_t carry = 0;
    for (auto& limb : big) {
        const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(product % kLimbBase);
        carry = product / kLimbBase;
    }
    while (carry != 0) {
        big.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
        carry /= kLimbBase;
    }
}

// big ← big · base^exponent, in steps of base^step (the largest power below 2^31).
void MultiplyPower(BigDecimal& big, std::uint32_t base, std::uint32_t step, int exponent)
{
    std::uint32_t stepFactor = 1;
    for (std::uint32_t i = 0; i < step; ++i)
        stepFactor *= base;
    for (; exponent >= static_cast<int>(step); exponent -= static_cast<int>(step))
        MultiplySmall(big, stepFactor);
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent)
        rest *= base;
    if (rest != 1)
        MultiplySmall(big, rest);
}

std::string DigitsOf(const BigDecimal& big)
{
    std::string text = std::to_string(big.back());
    for (std::size_t i = big.size() - 1; i-- > 0;) {
        const std::string limb = std::to_string(big[i]);
        text.append(kLimbDigits - limb.size(), '0');
        text += limb;
    }
    return text;
}

struct ExtendedParts {
    bool negative;
    bool special; // infinity or NaN
    bool nan;
    std::uint64_t mantissa; // M, with the explicit integer bit
    int exponent;           // E: value = M · 2^E
};

ExtendedParts SplitExtended(long double value)
{
    static_assert(sizeof(long double) >= 10, "x87 extended long double expected");
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof bytes);
    ExtendedParts parts{};
    std::memcpy(&parts.mantissa, bytes, 8);
    const unsigned signExponent = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8);
    const unsigned biased = signExponent & 0x7FFF;
    parts.negative = (signExponent & 0x8000) != 0;
    if (biased == 0x7FFF) {
        parts.special = true;
        parts.nan = (parts.mantissa << 1) != 0;
        return parts;
    }
    // Denormals (and pseudo-denormals) share the exponent of biased value 1.
    parts.exponent = (biased == 0 ? 1 : static_cast<int>(biased)) - 16383 - 63;
    return parts;
}

// All significant digits of |M · 2^E| and the number of integer digits:
// |value| = 0.digits · 10^exponent. Empty digits for zero.
Decimal18 ExactDecimal(const ExtendedParts& parts)
{
    Decimal18 exact;
    exact.negative = parts.negative;
    if (parts.mantissa == 0)
        return exact;
    BigDecimal big = FromUint64(parts.mantissa);
    int fractionDigits = 0;
    if (parts.exponent >= 0) {
        MultiplyPower(big, 2, 30, parts.exponent);
    } else {
        // M · 2^−k = M · 5^k / 10^k
        fractionDigits = -parts.exponent;
        MultiplyPower(big, 5, 13, fractionDigits);
    }
    std::string digits = DigitsOf(big);
    exact.exponent = static_cast<int>(digits.size()) - fractionDigits;
    const auto last = digits.find_last_not_of('0');
    digits.erase(last + 1);
    exact.digits = std::move(digits);
    return exact;
}

// Adds one unit in the last place of `digits` (all decimal digits, no sign).
// Returns true when the carry ran out of the front ("999" became "000"), in
// which case the caller writes a leading 1.
bool IncrementDigits(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

void TrimTrailingZeros(Decimal18& decimal)
{
    const auto last = decimal.digits.find_last_not_of('0');
    decimal.digits.erase(last == std::string::npos ? 0 : last + 1);
}

// Keeps the first `keep` digits; rounds up when `roundUp` says so. `keep`
// may be 0 or negative: the value then becomes 0 or one unit at position keep.
void RoundDigits(Decimal18& decimal, int keep, bool roundUp)
{
    if (keep < 0 || (keep == 0 && !roundUp)) {
        decimal.digits.clear();
        decimal.exponent = 0;
        return;
    }
    if (keep == 0) { // the first digit rounds up into a new leading 1
        decimal.digits.assign(1, '1');
        ++decimal.exponent;
        return;
    }
    decimal.digits.resize(static_cast<std::size_t>(keep));
    if (roundUp && IncrementDigits(decimal.digits)) {
        decimal.digits.insert(decimal.digits.begin(), '1');
        ++decimal.exponent;
    }
    TrimTrailingZeros(decimal);
    if (decimal.digits.empty())
        decimal.exponent = 0;
}

// Keeps `keep` leading digits (keep may be 0 or negative when the value is
// below the last place kept); the first dropped digit decides, 5 or more
// rounding up (halves away from zero).
void RoundHalfUp(Decimal18& decimal, int keep)
{
    if (keep >= static_cast<int>(decimal.digits.size()))
        return;
    const bool roundUp = keep >= 0 && decimal.digits[static_cast<std::size_t>(keep)] >= '5';
    RoundDigits(decimal, keep, roundUp);
}

// Rounds to `keep` leading digits, to nearest with ties to even.
void RoundHalfEven(Decimal18& decimal, int keep)
{
    if (keep >= static_cast<int>(decimal.digits.size()))
        return;
    const char first = decimal.digits[static_cast<std::size_t>(keep)];
    // Digits carry no trailing zeros, so anything after the first dropped
    // digit is non-zero exactly when there is anything after it.
    const bool beyondHalf = first > '5' || (first == '5' && decimal.digits.size() > static_cast<std::size_t>(keep) + 1);
    const bool tie = first == '5' && !beyondHalf;
    const bool lastOdd = keep > 0 && (decimal.digits[static_cast<std::size_t>(keep) - 1] - '0') % 2 == 1;
    RoundDigits(decimal, keep, beyondHalf || (tie && lastOdd));
}

constexpr int kPatternDigits = 18;
constexpr int kGeneralDigits = 15;

std::string SpecialText(const ExtendedParts& parts)
{
    if (parts.nan)
        return "NAN";
    return parts.negative ? "-INF" : "INF";
}

// "0.0…" patterns: at least one integer digit, exactly `decimals` decimals.
std::string FixedText(Decimal18 decimal, int decimals, char separator)
{
    RoundHalfUp(decimal, decimal.exponent + decimals);
    const bool zero = decimal.digits.empty();
    std::string text;
    if (decimal.negative && !zero)
        text += '-';
    const auto digitAt = [&](int index) {
        return index >= 0 && index < static_cast<int>(decimal.digits.size()) ? decimal.digits[static_cast<std::size_t>(index)] : '0';
    };
    if (zero || decimal.exponent <= 0)
        text += '0';
    else
        for (int i = 0; i < decimal.exponent; ++i)
            text += digitAt(i);
    if (decimals > 0) {
        text += separator;
        for (int i = 0; i < decimals; ++i)
            text += digitAt(decimal.exponent + i);
    }
    return text;
}

// General format: 15 significant digits, trailing zeros dropped; fixed
// notation while the value has at most 15 integer digits and is at least
// 0.0001, otherwise one digit before the separator and "E" with the exponent.
std::string GeneralText(Decimal18 decimal, char separator)
{
    RoundHalfUp(decimal, kGeneralDigits);
    const std::string& digits = decimal.digits;
    if (digits.empty())
        return "0";
    std::string text = decimal.negative ? "-" : "";
    const int count = static_cast<int>(digits.size());
    if (decimal.exponent > kGeneralDigits || decimal.exponent < -3) {
        text += digits[0];
        if (count > 1) {
            text += separator;
            text.append(digits, 1);
        }
        text += 'E';
        text += std::to_string(decimal.exponent - 1);
    } else if (decimal.exponent <= 0) {
        text += '0';
        text += separator;
        text.append(static_cast<std::size_t>(-decimal.exponent), '0');
        text += digits;
    } else {
        text.append(digits, 0, static_cast<std::size_t>(std::min(count, decimal.exponent)));
        if (count < decimal.exponent)
            text.append(static_cast<std::size_t>(decimal.exponent - count), '0');
        if (count > decimal.exponent) {
            text += separator;
            text.append(digits, static_cast<std::size_t>(decimal.exponent));
        }
    }
    return text;
}

// Pattern formatting: values of 10^18 and more (after the first rounding)
// have no room in the 18 digits and go to the general format.
std::string PatternText(long double value, int decimals, char separator)
{
    const ExtendedParts parts = SplitExtended(value);
    if (parts.special)
        return SpecialText(parts);
    const Decimal18 decimal = RoundToDecimal18(value);
    if (decimal.exponent > kPatternDigits)
        return GeneralText(decimal, separator);
    return FixedText(decimal, decimals, separator);
}

// ---------------------------------------------------------------------------
// Text to number.

// Checks the syntax and rewrites the number for strtold in the "C" locale
// ('.' as separator). Returns false for a text that is not a number.
bool NormaliseNumber(std::string_view text, char separator, std::string& normal)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    std::size_t i = begin;
    normal.clear();
    if (i < end && (text[i] == '+' || text[i] == '-'))
        normal += text[i++];
    bool anyDigit = false;
    bool seenSeparator = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (IsDecimalDigit(c)) {
            anyDigit = true;
            normal += c;
        } else if (c == separator && !seenSeparator) {
            seenSeparator = true;
            normal += '.';
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;
    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        normal += 'e';
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            normal += text[i++];
        const std::size_t exponentStart = i;
        while (i < end && IsDecimalDigit(text[i]))
            normal += text[i++];
        if (i == exponentStart)
            return false;
    }
    return i == end;
}

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

} // namespace

char DecimalSeparator()
{
    return g_separator.load();
}

void SetDecimalSeparator(char separator)
{
    g_separator.store(separator);
}

char CLibraryDecimalSeparator()
{
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    char separator = '.';
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        const char* point = std::localeconv()->decimal_point;
        if (point != nullptr && point[0] != '\0' && point[1] == '\0' && static_cast<unsigned char>(point[0]) < 0x80)
            separator = point[0];
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
    return separator;
}

std::string WithDecimalSeparator(std::string_view commaText, char separator)
{
    std::string text(commaText);
    std::replace(text.begin(), text.end(), ',', separator);
    return text;
}

Decimal18 RoundToDecimal18(long double value)
{
    const ExtendedParts parts = SplitExtended(value);
    if (parts.special)
        return Decimal18{parts.negative, {}, 0};
    Decimal18 decimal = ExactDecimal(parts);
    RoundHalfEven(decimal, kPatternDigits);
    return decimal;
}

std::string FormatFloat2(long double value, char separator)
{
    return PatternText(value, 2, separator);
}

std::string FormatFloatWhole(long double value, char separator)
{
    return PatternText(value, 0, separator);
}

std::string FormatFloat4(long double value, char separator)
{
    return PatternText(value, 4, separator);
}

std::string FormatGeneral15(long double value, char separator)
{
    const ExtendedParts parts = SplitExtended(value);
    if (parts.special)
        return SpecialText(parts);
    return GeneralText(RoundToDecimal18(value), separator);
}

long double TextToFloat(std::string_view text, char separator)
{
    std::string normal;
    if (!NormaliseNumber(text, separator, normal))
        throw EConvertError::NotAFloat(std::string(text));
    // strtold leaves overflow, underflow and inexact flags behind; the
    // caller's floating-point status must not see them (kernels test it).
    std::fenv_t environment;
    std::feholdexcept(&environment);
    const int savedErrno = errno;
    char* parsedEnd = nullptr;
    const long double value = strtold_l(normal.c_str(), &parsedEnd, CLocale());
    errno = savedErrno;
    std::fesetenv(&environment);
    if (parsedEnd != normal.c_str() + normal.size() || std::isinf(value))
        throw EConvertError::NotAFloat(std::string(text));
    return value;
}

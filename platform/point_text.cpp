#include "platform/point_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Places beyond which the plain form is mostly leading zeros (a value of
// 10^-4 or more never needs them: its type's digits end before).
constexpr int kMostPlainDecimals = 24;
// Integer digits beyond which a value is written with an exponent.
constexpr int kMostIntegerDigits = 15;

// The decimal exponent of the first digit of a non-zero finite value.
int LeadingExponent(long double value)
{
    return static_cast<int>(std::floor(std::log10(std::fabs(value))));
}

std::string WithSeparator(std::string text, char separator)
{
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

std::string Fixed(long double value, int decimals, char separator)
{
    char buffer[512];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return WithSeparator(std::string(buffer, result.ptr), separator);
}

// "1,5E-25": the exponent as the programs' general format writes it.
std::string Scientific(long double value, int significant, char separator)
{
    char buffer[128];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant - 1);
    std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    if (exponent.front() == '+')
        exponent.erase(0, 1);
    const bool negative = exponent.front() == '-';
    if (negative)
        exponent.erase(0, 1);
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return WithSeparator(mantissa, separator) + "E" + (negative ? "-" : "") + exponent;
}

} // namespace

std::optional<int> DecimalsForSpacing(long double spacing)
{
    if (!(spacing > 0) || !std::isfinite(spacing))
        return std::nullopt;
    const long double firstPlace = std::ceil(-std::log10(spacing));
    return static_cast<int>(firstPlace) + 1;
}

std::string CoordinateText(long double value, long double spacing, PointPrecision precision, char separator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    const int mostSignificant = static_cast<int>(precision);
    const std::optional<int> forSpacing = DecimalsForSpacing(spacing);
    if (value == 0)
        return Fixed(value, std::max(forSpacing.value_or(1), 1), separator);
    const int lead = LeadingExponent(value);
    // The value's own digits end here, whatever the spacing asks for.
    const int mostDecimals = mostSignificant - 1 - lead;
    const int decimals = std::min(forSpacing.value_or(mostDecimals), mostDecimals);
    if (lead < kMostIntegerDigits && decimals <= kMostPlainDecimals)
        return Fixed(value, std::max(decimals, 0), separator);
    const int significant = std::clamp(lead + decimals + 1, 1, mostSignificant);
    return Scientific(value, significant, separator);
}

PointLines PointText(long double re, long double im, long double spacing, PointPrecision precision, char separator)
{
    const auto line = [&](const char* name, long double value) {
        std::string text = CoordinateText(value, spacing, precision, separator);
        return std::string(name) + (text.front() == '-' ? "" : " ") + text;
    };
    return {line("Re ", re), line("Im ", im)};
}

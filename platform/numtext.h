// Numbers as text, with the decimal separator of the user's locale.
//
// The formatting follows the platform's pattern formatter: the value is first
// rounded to 18 significant decimal digits (nearest, ties to even), then to
// the pattern's decimals with a first dropped digit of 5 or more rounding up
// (halves away from zero). A value of 10^18 or more after the first rounding
// is written in the general format instead: 15 significant digits (5 or more
// rounds up), trailing zeros dropped, "E" and the exponent without sign or
// leading zeros, e.g. "1,8014398509482E18".
#pragma once

#include <string>
#include <string_view>

// The process-wide decimal separator, read where the programs ask for it.
// The Qt programs set it from the system locale at start-up (and again when
// the locale changes); the default is '.'.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// The decimal separator of the user's locale as the C library reads it from
// the environment (LC_ALL, LC_NUMERIC, LANG), for plane_render, which links
// no Qt.
// The same rule as the Qt side: a separator that is not one ASCII character,
// and a locale the C library does not know, give '.'. The process's own
// numeric locale is left as it was, so that no other conversion changes.
char CLibraryDecimalSeparator();

// A number text built into the programs, written there with a decimal comma
// ("0,33", "100,00 %"), with `separator` in place of the comma, so that it
// stays a number that the locale's conversion reads back.
std::string WithDecimalSeparator(std::string_view commaText, char separator);

// A finite value after the formatters' first rounding, to 18 significant
// digits (nearest, ties to even), computed exactly:
// value = ±0.digits × 10^exponent, at most 18 digits, no trailing zeros;
// `digits` is empty (and `exponent` 0) for zero. Infinity and NaN, which the
// programs never format, give an empty result as well.
struct Decimal18 {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};
Decimal18 RoundToDecimal18(long double value);

// The formatters below write infinity and NaN as "INF", "-INF" and "NAN".

// Pattern "0.00": at least one integer digit, exactly two decimals.
std::string FormatFloat2(long double value, char separator);
// Pattern "0.": a whole number, no separator.
std::string FormatFloatWhole(long double value, char separator);
// Pattern "0.0000": exactly four decimals. A negative value that rounds to
// zero is written without "-".
std::string FormatFloat4(long double value, char separator);
// The general format with 15 significant digits (halves away from zero,
// applied to the 18-digit value), trailing zeros and a bare separator
// dropped, "-" for negative values, zero as "0". Fixed notation while the
// value has at most 15 integer digits and is at least 0.0001 ("0,0001",
// "123456,789"); otherwise one digit before the separator, "E" and the
// exponent, "-" for negative exponents only ("1E15", "1,5E-5").
std::string FormatGeneral15(long double value, char separator);

// Text to number: blanks before and after, an optional "+" or "-", digits with
// at most one `separator` (at least one digit in all), and an optional
// exponent ("E" or "e", optional sign, digits). The result is the extended
// value nearest to the text. Anything else, and a value beyond the extended
// range, throws EConvertError ("'%s' ist kein gültiger Gleitkommawert") with
// the text exactly as given. Details:
//  * blanks are spaces only; a tab or any other character is rejected;
//  * "1," and ",5" are numbers; the other separator, digit grouping, a blank
//    between sign and digits, "nan", "inf" and hexadecimal forms are not;
//  * the exponent needs at least one digit ("1E" is rejected);
//  * a value too small for the extended range becomes a denormal or zero (with
//    the text's sign), which is no error.
// Independent of the process's C locale; leaves the floating-point status
// flags as they were.
long double TextToFloat(std::string_view text, char separator);

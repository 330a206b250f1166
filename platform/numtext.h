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

// Pattern "0.00": at least one integer digit, exactly two decimals.
std::string FormatFloat2(long double value, char separator);
// Pattern "0.": a whole number, no separator.
std::string FormatFloatWhole(long double value, char separator);
// Pattern "0.0000": exactly four decimals. A negative value that rounds to
// zero is written without "-".
std::string FormatFloat4(long double value, char separator);
// The general format with 15 significant digits.
std::string FormatGeneral15(long double value, char separator);

// Text to number: blanks before and after, an optional "+" or "-", digits with
// at most one `separator` (at least one digit in all), and an optional
// exponent ("E" or "e", optional sign, digits). The result is the extended
// value nearest to the text. Anything else, and a value beyond the extended
// range, throws EConvertError ("'%s' ist kein gültiger Gleitkommawert").
long double TextToFloat(std::string_view text, char separator);

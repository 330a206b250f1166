// Numbers as exact text, the same under every locale: the view records and
// plane_render's view options use these, never the locale's formatting.
//
// Values are written as C hexadecimal floating-point constants of their own
// type, which give back the value bit for bit:
//  * double: "-0x1.8p-1" (a normal value has the leading digit 1 and up to 13
//    fraction digits, trailing zeros dropped; a subnormal one "0x0.…p-1022");
//  * extended: all 64 significand bits, the leading digit being the top four
//    (8 to f for a normal value), e.g. "-0x9.e50d79435e50d79p-3" (a denormal
//    one with exponent -16385, leading digit below 8);
//  * zero as "0x0p+0" or "-0x0p+0".
// Every finite value is written; infinities and NaNs, which the programs'
// checked arithmetic never stores, are refused (std::invalid_argument).
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string HexDouble(double value);
std::string HexExtended(long double value);

// The shortest decimal text that reads back as the same value of its type
// ("-0.75", "1e-300"), for people reading a record beside the exact form.
std::string ShortDecimal(double value);
std::string ShortDecimal(long double value);

// A number as typed on the command line or found in a record: an optional
// sign, then either a decimal number, its point a "." under every locale
// ("-0.75", "1e-3", ".5", "2.", "2"), or a hexadecimal constant ("0x1.8p-1",
// "0X1P3", "0x.8p0"; the exponent is required). The result is the value of
// the type nearest to the text (ties to even). No value for anything else:
// blanks, a comma, "inf", "nan", an empty text, or a value beyond the type's
// finite range. A value that rounds below the smallest subnormal becomes zero
// with the text's sign. The caller's floating-point flags are left as they
// were.
std::optional<double> ParseExactDouble(std::string_view text);
std::optional<long double> ParseExactExtended(std::string_view text);

// Text helpers of the readers and the messages: digits, well-formed UTF-8,
// and user text quoted for a message. Numbers as text: platform/numtext.h
// (the locale's) and core/numbers/exact_numbers.h (exact ones).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

bool IsDecimalDigit(char c);
bool IsHexDigit(char c);
// The value of a hexadecimal digit (IsHexDigit), either case.
unsigned HexDigitValue(char c);
// A non-empty text of decimal digits only.
bool AllDecimalDigits(std::string_view text);
// Decimal digits without their leading zeros ("0" stays).
std::string_view WithoutLeadingZeros(std::string_view digits);

// The length of the well-formed UTF-8 character at `at`, or 0 when the bytes
// there are none (a stray continuation byte, an overlong form, a surrogate,
// a code point beyond U+10FFFF or a sequence cut short).
std::size_t Utf8Length(std::string_view text, std::size_t at);
// The C0 control bytes and DEL.
bool IsControlByte(unsigned char byte);
// "\xHH", two lower-case digits.
std::string HexByteEscape(unsigned char byte);

// How many characters of a user's text a message quotes.
inline constexpr std::size_t kQuotedCharacters = 40;

// User text for a message, in single quotes: at most kQuotedCharacters
// characters (a longer text is cut and ends in "…"), with control characters
// (C0, DEL, C1) and bytes that are no UTF-8 written as escapes, so that a
// message never breaks a line or a terminal.
std::string Quoted(std::string_view text);

// The same escapes on a whole text, uncut, and nothing else changed: for a
// message that already quotes a text in its own words (the platform's
// "'%s' ist kein gültiger Gleitkommawert") and goes to a terminal. A text
// without control characters comes back unchanged.
std::string EscapedText(std::string_view text);

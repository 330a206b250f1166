/*
 * Checks the conversion between extended-precision numbers and decimal text in both directions,
 * with a point or a comma as separator. The formatting tests expect two roundings in a row: to 18
 * significant digits with ties to even, then to the digits asked for with halves away from zero.
 * Tables cover the boundaries, and RoundToDecimal18 is also compared with the C library on random
 * bit patterns. The parsing tests expect the nearest extended value or an EConvertError that
 * carries the given text. Tests that change the separator, the environment or the process locale
 * put it back, because later tests in the same process share it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/fpenv.h"
#include "platform/numtext.h"

namespace {

// 2^n as an exact extended value, for any n of the extended range.
long double Pow2(int n)
{
    // The argument 1.0L selects the long double overload. With a plain 1.0 the result would
    // already be infinite at n = 1024, and the tests go up to 16000.
    return std::ldexp(1.0L, n);
}

// The zoom values of the plot label (half-width 2 · 2^n) and of the pane
// caption (half-width h), computed as the programs compute them.
long double LabelValue(int doublings)
{
    // For 5 doublings this is 1 / 64 * 200 = 3.125. Divisor and quotient are powers of two, so no
    // step rounds and the tables can rely on exact halves.
    return (1.0L / (2.0L * Pow2(doublings))) * 200.0L;
}
long double CaptionValue(long double halfWidth)
{
    // A half-width of 16 gives 12.5, and one of 2 gives 100, the same as LabelValue(0).
    return (1.0L / halfWidth) * 200.0L;
}

// The value stays long double all the way to the formatter; a double field would round it first
// and spoil the tie cases.
struct FormatCase {
    long double value;
    const char* text;
};

} // namespace

TEST(DecimalSeparator, DefaultsToPointAndCanBeSet)
{
    // The separator is state shared by the whole process, so this first check holds only while
    // nothing has set it before. The last call below returns it to the point.
    EXPECT_EQ(DecimalSeparator(), '.');
    SetDecimalSeparator(',');
    EXPECT_EQ(DecimalSeparator(), ',');
    SetDecimalSeparator('.');
    EXPECT_EQ(DecimalSeparator(), '.');
}

// plane_render without Qt: the separator as the C library reads the
// environment, the way the Qt side reads it from the same variables; the
// process's own numeric locale is left as it was.
TEST(DecimalSeparator, FromTheCLibraryLocaleOfTheEnvironment)
{
    // Created only to find out whether the locale is installed, then freed. Without it the comma
    // rows could not pass, so the test is skipped before it touches the environment.
    const locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t{});
    if (comma == locale_t{})
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    freelocale(comma);
    const char* const names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    std::vector<std::optional<std::string>> saved;
    // The values are copied into strings because the pointers from getenv may become invalid once
    // setenv runs. An unset variable is kept apart from an empty one, so that it can be unset
    // again.
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Copied for the same reason: a later setlocale call may overwrite the string it returned.
    const std::string processLocale = std::setlocale(LC_NUMERIC, nullptr);
    // A null pointer means that the variable is unset. The rows walk through the precedence
    // LC_ALL, then LC_NUMERIC, then LANG: in the second row "C" in LC_ALL wins over two German
    // settings and gives a point.
    const struct {
        const char* all;
        const char* numeric;
        const char* lang;
        char separator;
    } cases[] = {
        {"de_DE.UTF-8", "C", "C", ','},
        {"C", "de_DE.UTF-8", "de_DE.UTF-8", '.'},
        {nullptr, "de_DE.UTF-8", "C", ','},
        {nullptr, nullptr, "de_DE.UTF-8", ','},
        {nullptr, nullptr, nullptr, '.'},
        {"xx_NOWHERE.UTF-8", nullptr, nullptr, '.'}, // a locale the C library does not know
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.numeric ? c.numeric : "-") + " "
                     + (c.lang ? c.lang : "-"));
        // Same order as in names, since one index serves both arrays.
        const char* const values[] = {c.all, c.numeric, c.lang};
        for (std::size_t i = 0; i < 3; ++i) {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        // The separator has to come from the environment without a lasting setlocale: the locale's
        // name and its decimal point are both checked after each call.
        EXPECT_EQ(CLibraryDecimalSeparator(), c.separator);
        EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), processLocale);
        EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    }
    // The checks above are EXPECTs, which carry on after a failure, so a wrong separator does not
    // keep this loop from restoring the variables.
    for (std::size_t i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(FormatFloat2, ZoomLabelValues)
{
    // LabelValue(-53) is 100 * 2^53, which has 18 digits before the separator and is still written
    // in full. One doubling more makes 19 digits, and the text changes to 15 significant digits
    // with an exponent, trailing zeros dropped.
    const FormatCase cases[] = {
        {LabelValue(0), "100,00"},
        {LabelValue(-1), "200,00"},
        {LabelValue(1), "50,00"},
        {LabelValue(5), "3,13"}, // 3.125: the half rounds up
        {LabelValue(6), "1,56"}, // 1.5625
        {LabelValue(14), "0,01"}, // 0.006103515625
        {LabelValue(15), "0,00"},
        {LabelValue(40), "0,00"},
        {LabelValue(-53), "900719925474099200,00"},
        {LabelValue(-54), "1,8014398509482E18"}, // past 18 digits: general format
        {LabelValue(-1022), "4,49423283715579E309"},
        {LabelValue(1074), "0,00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat2(c.value, ','), c.text) << static_cast<double>(c.value);
    // The separator argument also applies to the general format, not just to the fixed one.
    EXPECT_EQ(FormatFloat2(LabelValue(0), '.'), "100.00");
    EXPECT_EQ(FormatFloat2(LabelValue(5), '.'), "3.13");
    EXPECT_EQ(FormatFloat2(LabelValue(-54), '.'), "1.8014398509482E18");
}

TEST(FormatFloat2, RoundsTheExtendedValueNotItsDoubleNeighbour)
{
    // The nearest double to 0.015 lies below it, the nearest extended value
    // above it; after 18 digits the extended one is an exact half.
    const FormatCase cases[] = {
        {0.015L, "0,02"},
        {static_cast<long double>(0.015), "0,01"},
        {2.675L, "2,68"},
        {static_cast<long double>(2.675), "2,67"},
        {0.005L, "0,01"},
        {0.0049L, "0,00"},
        {-1.005L, "-1,01"},
        {-0.004L, "0,00"},
        {-0.0L, "0,00"},
        {999.995L, "1000,00"},
        {123456.7L, "123456,70"},
    };
    // The double 0.015 is still below the half after rounding to 18 digits, so it goes down to
    // 0,01, while 0.015L becomes exactly 0.015 and goes up to 0,02. The cast to double here only
    // serves the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat2(c.value, ','), c.text) << static_cast<double>(c.value);
}

TEST(FormatFloat2, NineteenthDigitTiesGoToEven)
{
    // These values are exact in the extended format and have 19 or more
    // significant digits; the 18-digit rounding decides the text.
    const FormatCase cases[] = {
        {99999999999999999.25L, "99999999999999999,20"}, // tie, 2 is even
        {99999999999999999.75L, "99999999999999999,80"}, // tie, 7 goes up to 8
        {99999999999999999.2578125L, "99999999999999999,30"}, // just above the tie
        {999999999999999998.5L, "999999999999999998,00"}, // tie, stays even
        {999999999999999999.5L, "1E18"}, // tie rounds up to 10^18: general format
        {999999999999999999.0L, "999999999999999999,00"},
    };
    // In 99999999999999999.25 the final 5 is the 19th digit. The tie leaves the even 2, and the
    // second decimal is filled with a zero, giving ,20. Rounding straight to two decimals would
    // give ,25 and fail.
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat2(c.value, ','), c.text) << static_cast<double>(c.value);
}

TEST(FormatFloatWhole, ZoomCaptionValues)
{
    // The same switch to the general format applies without decimals: 200 * 2^52 has 18 digits and
    // is written out, 200 * 2^53 has 19 and is not.
    const FormatCase cases[] = {
        {CaptionValue(2), "100"},
        {CaptionValue(1), "200"},
        {CaptionValue(4), "50"},
        {CaptionValue(16), "13"}, // 12.5
        {CaptionValue(32), "6"},
        {CaptionValue(64), "3"},
        {CaptionValue(128), "2"},
        {CaptionValue(256), "1"}, // 0.78125
        {CaptionValue(512), "0"}, // 0.390625
        {CaptionValue(Pow2(-9)), "102400"},
        {CaptionValue(Pow2(-52)), "900719925474099200"},
        {CaptionValue(Pow2(-53)), "1,8014398509482E18"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloatWhole(c.value, ','), c.text) << static_cast<double>(c.value);
}

TEST(FormatFloatWhole, HalvesRoundAwayFromZero)
{
    // The minus sign depends on the rounded result: -0.4 becomes a plain 0, but -0.5 becomes -1.
    // The last value carries into a new digit, and with 18 digits it still stays in fixed form.
    const FormatCase cases[] = {
        {0.5L, "1"}, {1.5L, "2"}, {2.5L, "3"}, {0.49L, "0"},
        {-0.5L, "-1"}, {-2.5L, "-3"}, {-0.4L, "0"}, {-0.0L, "0"},
        {99999999999999999.5L, "100000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloatWhole(c.value, ','), c.text) << static_cast<double>(c.value);
}

TEST(FormatFloat4, ParameterValues)
{
    // A carry may lengthen the whole part: 9.99995 becomes 10,0000, one character more than its
    // neighbours.
    const FormatCase cases[] = {
        {0.0L, "0,0000"},
        {-0.0L, "0,0000"},
        {5.0L, "5,0000"},
        {-5.0L, "-5,0000"},
        {-1.25L, "-1,2500"},
        {-2.5L, "-2,5000"},
        {-2.0L, "-2,0000"},
        {1.2345L, "1,2345"},
        {-9.9999L, "-9,9999"},
        {0.33L, "0,3300"},
        {-0.00003L, "0,0000"}, // negative, rounds to zero: no "-"
        {-0.00005L, "-0,0001"}, // the half rounds away from zero
        {0.00005L, "0,0001"},
        {9.99995L, "10,0000"},
        {5.00001L, "5,0000"},
        {-8.5L, "-8,5000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat4(c.value, ','), c.text) << static_cast<double>(c.value);
    EXPECT_EQ(FormatFloat4(-1.25L, '.'), "-1.2500");
}

TEST(FormatGeneral15, FixedOrScientificWithFifteenDigits)
{
    // The fixed form reaches from 0.0001 to just below 1E15; 0.00001 and 1E15 are the first values
    // outside. Trailing zeros are dropped, and so is the separator when no decimals follow it.
    const FormatCase cases[] = {
        {0.0L, "0"},
        {-0.0L, "0"},
        {1.0L, "1"},
        {-1.5L, "-1,5"},
        {0.5L, "0,5"},
        {123456.789L, "123456,789"},
        {1.0L / 3.0L, "0,333333333333333"},
        {2.0L / 3.0L, "0,666666666666667"},
        {999999999999999.0L, "999999999999999"},
        {1e15L, "1E15"},
        {1234567890123456.0L, "1,23456789012346E15"},
        {0.0001L, "0,0001"},
        {0.00012345L, "0,00012345"},
        {0.00001L, "1E-5"},
        {-0.000015L, "-1,5E-5"},
        {9.999999999999995e20L, "1E21"}, // the 15-digit rounding carries into the exponent
        {9.99999999999999499e20L, "9,99999999999999E20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGeneral15(c.value, ','), c.text) << static_cast<double>(c.value);
    EXPECT_EQ(FormatGeneral15(0.5L, '.'), "0.5");
}

TEST(NumberFormatting, WholeExtendedRange)
{
    const long double max = std::numeric_limits<long double>::max();
    const long double denormMin = std::numeric_limits<long double>::denorm_min();
    const long double minNormal = std::numeric_limits<long double>::min();

    // These powers lie far outside the range of double. A formatter that passed through double
    // anywhere would turn the large ones into INF and the small ones into 0.
    EXPECT_EQ(FormatFloat2(100.0L * Pow2(16000), ','), "3,01946933723923E4818");
    EXPECT_EQ(FormatFloatWhole(100.0L * Pow2(16000), ','), "3,01946933723923E4818");
    EXPECT_EQ(FormatFloat2(100.0L * Pow2(-16000), ','), "0,00");
    EXPECT_EQ(FormatFloat4(-100.0L * Pow2(-16000), ','), "0,0000");
    EXPECT_EQ(FormatGeneral15(100.0L * Pow2(-16000), ','), "3,3118402219455E-4815");
    EXPECT_EQ(FormatGeneral15(max, ','), "1,18973149535723E4932");
    EXPECT_EQ(FormatGeneral15(-max, ','), "-1,18973149535723E4932");
    EXPECT_EQ(FormatGeneral15(minNormal, ','), "3,36210314311209E-4932");
    EXPECT_EQ(FormatGeneral15(denormMin, ','), "3,64519953188247E-4951");
    EXPECT_EQ(FormatFloat2(denormMin, ','), "0,00");

    // Decimal18 stands for 0.digits times 10^exponent, so this is 3.6451995318824746E-4951. Only
    // 17 digits appear because the 18th is a zero and trailing zeros are not kept.
    const Decimal18 d = RoundToDecimal18(denormMin);
    EXPECT_EQ(d.digits, "36451995318824746");
    EXPECT_EQ(d.exponent, -4950);

    // Infinity and NaN come out as bare words, with no separator or decimals; negative infinity
    // keeps its sign.
    EXPECT_EQ(FormatFloat2(std::numeric_limits<long double>::infinity(), ','), "INF");
    EXPECT_EQ(FormatGeneral15(-std::numeric_limits<long double>::infinity(), ','), "-INF");
    EXPECT_EQ(FormatFloat4(std::numeric_limits<long double>::quiet_NaN(), ','), "NAN");
}

namespace {

// The C library's own rounding to 18 digits, in the "C" locale whatever the
// process's locale is.
Decimal18 LibraryDecimal18(long double value)
{
    // Created on the first call and kept for the rest of the process, as the random test comes
    // here hundreds of times.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    const locale_t previous = uselocale(c);
    char buffer[64];
    // One digit before the point and 17 after it make the 18 significant digits. The longest text,
    // with sign and four-digit exponent, is well below 64 characters.
    std::snprintf(buffer, sizeof buffer, "%.17Le", value);
    uselocale(previous);
    Decimal18 d;
    const char* p = buffer;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    // Collects the digits up to the 'e' and leaves out the point, so "1.25e+02" yields "125".
    for (; *p != 'e'; ++p)
        if (*p != '.')
            d.digits += *p;
    // The C library writes d.ddd while Decimal18 is read as 0.dddd, so the exponent is one higher:
    // 1.25e+02 is 0.125 times 10^3.
    d.exponent = std::atoi(p + 1) + 1;
    // For zero every digit is '0' and nothing is found, so the whole string is erased and the
    // exponent is set to 0.
    const auto last = d.digits.find_last_not_of('0');
    d.digits.erase(last == std::string::npos ? 0 : last + 1);
    if (d.digits.empty())
        d.exponent = 0;
    return d;
}

// Builds a value from the bits of the x87 extended format: 64 bits of significand, then 16 bits
// with the sign on top of a 15-bit exponent.
long double FromBits(std::uint64_t mantissa, unsigned signExponent)
{
    // Zeroed first because long double is usually larger than the ten bytes filled here, and the
    // padding would otherwise be indeterminate.
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &mantissa, 8);
    // Low byte first, matching the little-endian layout of the format.
    bytes[8] = static_cast<unsigned char>(signExponent);
    bytes[9] = static_cast<unsigned char>(signExponent >> 8);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void ExpectSameDecimal(long double value, const Decimal18& expected)
{
    // Sign, digits and exponent are compared one by one, so a failure shows which part is off.
    const Decimal18 d = RoundToDecimal18(value);
    EXPECT_EQ(d.negative, expected.negative);
    EXPECT_EQ(d.digits, expected.digits) << FormatGeneral15(value, '.');
    EXPECT_EQ(d.exponent, expected.exponent) << FormatGeneral15(value, '.');
}

} // namespace

TEST(RoundToDecimal18, TiesToEvenBelowOne)
{
    // 52429 / 2^19 = 0.1000003814697265625 and 52431 / 2^19 =
    // 0.1000041961669921875: 19 digits each, the last one a 5.
    ExpectSameDecimal(52429.0L / Pow2(19), {false, "100000381469726562", 0});
    // Here the digit before the final 5 is a 7, so the tie goes up to 8; in the line above it is a
    // 2 and stays. The negative value has the same digits, as ties to even do not depend on the
    // sign.
    ExpectSameDecimal(52431.0L / Pow2(19), {false, "100004196166992188", 0});
    ExpectSameDecimal(-52431.0L / Pow2(19), {true, "100004196166992188", 0});
    // Without a tie: 18 digits exactly, and more digits just above a half.
    ExpectSameDecimal(0.375L, {false, "375", 0});
    ExpectSameDecimal(1.0L + Pow2(-63), {false, "1", 1}); // 1.000000000000000000108…
}

TEST(RoundToDecimal18, AgreesWithTheCLibraryAcrossTheRange)
{
    // glibc's printf expands the binary value exactly and rounds ties to even
    // in the default rounding mode; check that premise on known ties first.
    EXPECT_EQ(LibraryDecimal18(99999999999999999.25L).digits, "999999999999999992");
    EXPECT_EQ(LibraryDecimal18(99999999999999999.75L).digits, "999999999999999998");
    EXPECT_EQ(LibraryDecimal18(52429.0L / Pow2(19)).digits, "100000381469726562");

    // A fixed seed, so a failing case can be met again under its index i.
    std::mt19937_64 random(20240611);
    // The largest exponent, 0x7FFF, is left out because it marks infinities and NaN, which have no
    // digits to compare.
    std::uniform_int_distribution<unsigned> exponent(0, 0x7FFE);
    for (int i = 0; i < 400; ++i) {
        std::uint64_t mantissa = random();
        unsigned signExponent = exponent(random);
        // The format stores the leading 1 of the significand in bit 63. It has to be set for a
        // normal number and clear for exponent 0, the denormals; other combinations are not
        // ordinary encodings.
        if (signExponent != 0)
            mantissa |= std::uint64_t{1} << 63;
        else
            mantissa &= ~(std::uint64_t{1} << 63);
        // Every second value is negative. The sign is added only now, since it would make a zero
        // exponent look non-zero in the test above.
        if (i % 2)
            signExponent |= 0x8000;
        const long double value = FromBits(mantissa, signExponent);
        SCOPED_TRACE(i);
        ExpectSameDecimal(value, LibraryDecimal18(value));
    }
}

namespace {

struct ParseCase {
    const char* text;
    char separator;
    long double value;
};

} // namespace

TEST(TextToFloat, AcceptsDecimalNumbersWithTheGivenSeparator)
{
    // The text for max has 21 digits and has to round to the largest value instead of overflowing.
    // The twenty-digit exponents do not fit into 64 bits, yet a zero mantissa or a negative
    // exponent still gives zero.
    const long double max = std::numeric_limits<long double>::max();
    const ParseCase cases[] = {
        // Parameter fields (a blank where the sign position is empty) and step sizes.
        {"+1,2345", ',', 1.2345L},
        {"-0,5000", ',', -0.5L},
        {" 1,2345", ',', 1.2345L},
        {"+0,0000", ',', 0.0L},
        {"9,9999", ',', 9.9999L},
        {"-9,9999", ',', -9.9999L},
        {"0,33", ',', 0.33L},
        {"1,80", ',', 1.8L},
        {"2,30", ',', 2.3L},
        {"0,05", ',', 0.05L},
        {"0.33", '.', 0.33L},
        {"0,1", ',', 0.1L}, // correctly rounded, not 0.1 as a double
        {"0", ',', 0.0L},
        {"  7  ", ',', 7.0L},
        {"1,", ',', 1.0L},
        {",5", ',', 0.5L},
        {"-,5", ',', -0.5L},
        {"007", ',', 7.0L},
        {"1E3", ',', 1000.0L},
        {"1,5e-3", ',', 0.0015L},
        {"-1,5E+3", ',', -1500.0L},
        {"2E0004", '.', 20000.0L},
        {"1,18973149535723176502E4932", ',', max},
        {"1E-4950", ',', 1e-4950L}, // a denormal
        {"1E-5000", ',', 0.0L}, // underflows to zero: no error
        {"0E99999999999999999999", ',', 0.0L},
        {"1E-99999999999999999999", ',', 0.0L},
    };
    // Exact equality is asked for, so a result one unit off in the last place fails.
    for (const auto& c : cases)
        EXPECT_EQ(TextToFloat(c.text, c.separator), c.value) << '"' << c.text << '"';
    // Since -0.0 equals 0.0, the table cannot tell them apart; the sign of zero needs a check of
    // its own.
    EXPECT_TRUE(std::signbit(TextToFloat("-0,0000", ',')));
    EXPECT_FALSE(std::signbit(TextToFloat("+0,0000", ',')));
}

TEST(TextToFloat, RejectsEverythingElseWithTheTextAsGiven)
{
    // Blanks may surround a number but not split it, and tabs or newlines are refused. Overflow is
    // an error although underflow is not: 1,2E4932 lies just above the largest value, about
    // 1,19E4932.
    const struct {
        const char* text;
        char separator;
    } cases[] = {
        {"", ','}, {" ", ','}, {"+", ','}, {"-", ','}, {",", ','}, {" , ", ','},
        // The other separator, in either direction.
        {"1.5", ','}, {"0.33", ','}, {"+1,2345", '.'}, {"-0,5000", '.'}, {" 1,2345", '.'},
        {"+0,0000", '.'}, {"0,33", '.'}, {"1,80", '.'}, {"2,30", '.'}, {"0,05", '.'},
        {"1,2,3", ','}, {"1.000,5", ','}, {"abc", ','}, {"1 ,5", ','}, {"+ 1", ','},
        {"++1", ','}, {"1-", ','}, {"1,5x", ','}, {"1E", ','}, {"1E+", ','}, {"E5", ','},
        {"1E5,5", ','}, {"+ ,    ", ','}, {"\t1", ','}, {"1\t", ','}, {"1\n", ','},
        {"nan", '.'}, {"NAN", '.'}, {"inf", '.'}, {"-Infinity", '.'}, {"0x1p3", '.'}, {"0x10", '.'},
        {"1E5000", ','}, {"-1E5000", ','}, {"1,2E4932", ','}, {"1E99999999999999999999", ','},
    };
    for (const auto& c : cases) {
        try {
            TextToFloat(c.text, c.separator);
            ADD_FAILURE() << '"' << c.text << "\" converted with '" << c.separator << "'";
        } catch (const EConvertError& error) {
            // The text is quoted unchanged, with its blanks and control characters.
            EXPECT_EQ(error.Message(), std::string("'") + c.text + "' ist kein gültiger Gleitkommawert");
        }
    }
    // A text with a NUL inside is not cut short, neither in the test nor in the message.
    const std::string withNul("1\0" "2", 3);
    // The length 3 is given explicitly, because a string built from the pointer alone would end at
    // the NUL. Read only that far, the text would be a valid "1" and no error would come.
    try {
        TextToFloat(withNul, ',');
        ADD_FAILURE() << "text with NUL converted";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "'" + withNul + "' ist kein gültiger Gleitkommawert");
    }
}

TEST(TextToFloat, LeavesTheFloatingPointFlagsAlone)
{
    constexpr std::uint16_t kAllFlags = 0x3F;
    // The flags stay set until they are cleared, so leftovers from earlier work have to go first.
    // For the same reason one look at the end covers all three conversions, including the one that
    // throws.
    ClearFloatFlags();
    EXPECT_EQ(TextToFloat("1E-5000", ','), 0.0L); // underflow, inexact
    EXPECT_EQ(TextToFloat("0,1", ','), 0.1L); // inexact
    EXPECT_THROW(TextToFloat("1E5000", ','), EConvertError); // overflow
    EXPECT_EQ(FloatStatusWord() & kAllFlags, 0);
}

TEST(TextToFloat, IgnoresTheProcessLocale)
{
    const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"};
    // Copied before the search, as the calls below may overwrite the returned string.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    // A name that is not installed returns null and changes nothing, so the skip below needs no
    // restoring. The first one found stays active for the checks.
    for (const char* name : commaLocales)
        if (std::setlocale(LC_ALL, name) != nullptr) {
            found = name;
            break;
        }
    if (found == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // The C library's own strtold would now expect a comma. Only the separator passed in may
    // count, for parsing and for formatting.
    EXPECT_EQ(TextToFloat("0.5", '.'), 0.5L);
    EXPECT_EQ(TextToFloat("0,5", ','), 0.5L);
    EXPECT_THROW(TextToFloat("0,5", '.'), EConvertError);
    EXPECT_EQ(FormatFloat2(0.5L, '.'), "0.50");
    std::setlocale(LC_ALL, previous.c_str());
}

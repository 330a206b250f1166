/*
 * Takes double and 80-bit long double values to hexadecimal text and shortest decimal text and
 * back again. Fixed tables pin the spelling, the rounding edges and the refused input, while
 * random loops send each value through a writer and then the matching parser. Read-back results
 * are compared by bit pattern, because == would take -0 for 0. The helpers supply the random
 * values, the raw 80-bit patterns and the printf text that the writers must match. The generators
 * have fixed seeds, so a failing value comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

#include "core/numbers/exact_numbers.h"
#include "core/view/same_bits.h"

namespace {

using DoubleLimits = std::numeric_limits<double>;
using ExtendedLimits = std::numeric_limits<long double>;

// Builds an 80-bit value from its raw fields, including patterns that arithmetic does not produce.
// In memory the 64-bit significand fills the low eight bytes, and the sign and the 15-bit exponent
// the next two. For an exponent field e that is neither 0 nor 0x7FFF the value is significand *
// 2^(e - 16383 - 63), so (0x3FFF, 1) is 2^-63.
long double ExtendedOfBits(std::uint16_t signAndExponent, std::uint64_t significand)
{
    long double value = 0;
    std::memcpy(&value, &significand, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &signAndExponent, 2);
    return value;
}

// The C library's %a / %La. The test process never calls setlocale, so it
// runs under the "C" locale, where that form is the one the writers copy.
std::string PrintedHex(double value)
{
    // The longest double text, such as -0x1.fffffffffffffp-1022, has 24 characters, so nothing is
    // cut off.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

std::string PrintedHex(long double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%La", value);
    return buffer;
}

// Finite values from random bit patterns, every exponent alike likely, with
// zeros and subnormals mixed in.
double RandomDouble(std::mt19937_64& random)
{
    // One draw supplies sign, exponent and fraction together.
    std::uint64_t bits = random();
    // One draw in eight has its three low bits clear. The mask then drops the exponent (bits 52 to
    // 62) and keeps sign and fraction, so zeros and subnormals of both signs can come up.
    if (bits % 8 == 0)
        bits &= 0x800F'FFFF'FFFF'FFFFull; // subnormal or zero
    // An exponent of all ones would be an infinity or a NaN, which the writers refuse. Flipping
    // its lowest bit gives 0x7FE, the largest finite exponent.
    if (((bits >> 52) & 0x7FF) == 0x7FF)
        bits ^= std::uint64_t{1} << 52;
    return std::bit_cast<double>(bits);
}

// The 80-bit counterpart of RandomDouble. Significand and exponent come from separate draws
// because together they need more than 64 bits.
long double RandomExtended(std::mt19937_64& random)
{
    std::uint64_t significand = random();
    auto signAndExponent = static_cast<std::uint16_t>(random());
    // Turns 0x7FFF, the exponent of infinities and NaNs, into the finite 0x7FFE and leaves the
    // sign bit alone.
    if ((signAndExponent & 0x7FFF) == 0x7FFF)
        signAndExponent ^= 1;
    // Must come before the integer bit is settled below, since clearing the exponent changes what
    // that bit has to be.
    if (random() % 8 == 0)
        signAndExponent &= 0x8000; // denormal or zero
    // Only the canonical forms: the integer bit set exactly for normal values.
    if ((signAndExponent & 0x7FFF) == 0)
        significand &= ~(std::uint64_t{1} << 63);
    else
        significand |= std::uint64_t{1} << 63;
    // Other patterns are written by value, so they would read back with different bits and fail
    // the round trip.
    return ExtendedOfBits(signAndExponent, significand);
}

} // namespace

// Normal values start with the digit 1 and subnormals with 0 at the fixed exponent -1022. Zero
// digits at the end are dropped, along with a point that has nothing after it: 0.75 is 1.5 * 2^-1,
// and hexadecimal 1.8 is 1.5, hence 0x1.8p-1.
TEST(ExactNumbersTest, HexDoubleForms)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {-0.75, "-0x1.8p-1"},
        {1.0, "0x1p+0"},
        {0.1, "0x1.999999999999ap-4"},
        {0.0, "0x0p+0"},
        {-0.0, "-0x0p+0"},
        {DoubleLimits::denorm_min(), "0x0.0000000000001p-1022"},
        {-std::nextafter(DoubleLimits::min(), 0.0), "-0x0.fffffffffffffp-1022"},
        {DoubleLimits::min(), "0x1p-1022"},
        {DoubleLimits::max(), "0x1.fffffffffffffp+1023"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexDouble(c.value), c.text);
}

// The significand's top four bits, integer bit included, make the first digit, so normal values
// start with 8 to f and the exponent is three lower than in the double form: 2 is 8 * 2^-2.
// Subnormals keep the exponent -16385 and start with 0 to 7.
TEST(ExactNumbersTest, HexExtendedForms)
{
    const struct {
        long double value;
        const char* text;
    } cases[] = {
        {2.0L, "0x8p-2"},
        {-0.5L, "-0x8p-4"},
        {-0x9.e50d79435e50d79p-3L, "-0x9.e50d79435e50d79p-3"},
        {0.1L, "0xc.ccccccccccccccdp-7"},
        {0.0L, "0x0p+0"},
        {-0.0L, "-0x0p+0"},
        {ExtendedLimits::denorm_min(), "0x0.000000000000001p-16385"},
        {-std::nextafter(ExtendedLimits::min(), 0.0L), "-0x7.fffffffffffffffp-16385"},
        {ExtendedLimits::min(), "0x8p-16385"},
        {ExtendedLimits::max(), "0xf.fffffffffffffffp+16380"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexExtended(c.value), c.text);
}

TEST(ExactNumbersTest, HexFormsAreTheCLibrarysAndReadBackExactly)
{
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        const double d = RandomDouble(random);
        const std::string dText = HexDouble(d);
        // ASSERT ends the test at the first difference, where EXPECT could report thousands.
        ASSERT_EQ(dText, PrintedHex(d));
        const std::optional<double> dBack = ParseExactDouble(dText);
        // The && keeps an empty optional from being dereferenced when the parser refuses the text.
        ASSERT_TRUE(dBack && SameBits(*dBack, d)) << dText;

        const long double x = RandomExtended(random);
        const std::string xText = HexExtended(x);
        ASSERT_EQ(xText, PrintedHex(x));
        const std::optional<long double> xBack = ParseExactExtended(xText);
        ASSERT_TRUE(xBack && SameBits(*xBack, x)) << xText;
    }
}

TEST(ExactNumbersTest, NonFiniteValuesAreRefusedAndOddExtendedFormsWrittenByValue)
{
    // The parsers refuse "inf" and "nan" as well, so a written non-finite value could not be read
    // back.
    EXPECT_THROW(HexDouble(DoubleLimits::infinity()), std::invalid_argument);
    EXPECT_THROW(HexDouble(-DoubleLimits::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(HexExtended(-ExtendedLimits::infinity()), std::invalid_argument);
    EXPECT_THROW(HexExtended(ExtendedLimits::signaling_NaN()), std::invalid_argument);
    // The exponent is all ones but the integer bit is clear, so the refusal must not depend on
    // that bit being set.
    EXPECT_THROW(HexExtended(ExtendedOfBits(0x7FFF, 0)), std::invalid_argument); // pseudo-infinity

    // Bit patterns no x87 operation makes: a pseudo-denormal is the normal
    // value with the same bits and exponent 1, an unnormal its value, and a
    // pseudo-zero zero.
    const std::uint64_t significand = 0xC000'0000'0000'0001ull;
    // Exponent fields 0 and 1 both scale by 2^-16382, so these two patterns have the same value
    // and must give the same text.
    EXPECT_EQ(HexExtended(ExtendedOfBits(0x8000, significand)), HexExtended(ExtendedOfBits(0x8001, significand)));
    // The parser returns the canonical pattern of 2^-63, not the unnormal one that was written.
    const std::optional<long double> unnormal = ParseExactExtended(HexExtended(ExtendedOfBits(0x3FFF, 1)));
    ASSERT_TRUE(unnormal);
    EXPECT_TRUE(SameBits(*unnormal, 0x1p-63L));
    EXPECT_EQ(HexExtended(ExtendedOfBits(0x4000, 0)), "0x0p+0");
}

TEST(ExactNumbersTest, ShortDecimalIsShortestAndReadsBack)
{
    // The shortest text is the one with the fewest digits that still reads back to the same value
    // in its own type. The smallest extended value is about 3.6e-4951, and the single digit of
    // 4e-4951 is enough because its neighbours are 0 and 7.3e-4951.
    EXPECT_EQ(ShortDecimal(-0.75), "-0.75");
    EXPECT_EQ(ShortDecimal(1e-300), "1e-300");
    EXPECT_EQ(ShortDecimal(0x1p-40), "9.094947017729282e-13");
    EXPECT_EQ(ShortDecimal(-0.0), "-0");
    EXPECT_EQ(ShortDecimal(0.1L), "0.1");
    EXPECT_EQ(ShortDecimal(-0x9.e50d79435e50d79p-3L), "-1.2368421052631578947");
    EXPECT_EQ(ShortDecimal(ExtendedLimits::denorm_min()), "4e-4951");

    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const double d = RandomDouble(random);
        const std::optional<double> dBack = ParseExactDouble(ShortDecimal(d));
        ASSERT_TRUE(dBack && SameBits(*dBack, d)) << ShortDecimal(d);
        const long double x = RandomExtended(random);
        const std::optional<long double> xBack = ParseExactExtended(ShortDecimal(x));
        ASSERT_TRUE(xBack && SameBits(*xBack, x)) << ShortDecimal(x);
    }
}

// A sign is optional, digits may stand on either side of the point, and a hexadecimal number needs
// both 0x and a p exponent: 0xA.Bp+0 is 10 + 11/16 = 10.6875. Rounding goes to the nearest double
// and ties go to the even one. Results too small become a zero that keeps its sign.
TEST(ExactNumbersTest, ParseExactDouble)
{
    const double tiny = DoubleLimits::denorm_min();
    const struct {
        const char* text;
        double value;
    } accepted[] = {
        {"-0.75", -0.75},
        {"+1e-3", 1e-3},
        {".5", 0.5},
        {"2.", 2.0},
        {"2", 2.0},
        {"-0", -0.0},
        {"0x1.8p-1", 0.75},
        {"-0X1P3", -8.0},
        {"0x.8p0", 0.5},
        {"0xA.Bp+0", 10.6875},
        {"1.7976931348623158e308", DoubleLimits::max()},
        {"0x1.fffffffffffff7ffp1023", DoubleLimits::max()}, // just below the rounding to overflow
        {"1e-310", 1e-310},
        {"-0x1p-1074", -tiny},
        {"2.4703282292062328e-324", tiny}, // just above half the smallest subnormal
        {"0x1.0000001p-1075", tiny},
        {"0x1p-1075", 0.0}, // the half rounds to even: zero
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"-1e-99999999999999999999", -0.0},
        {"0e99999999999999999999", 0.0},
        // The tie between 0.3 and the next double goes to the even one; a
        // trace less does not.
        {"0.3000000000000000166533453693773481063544750213623046875", 0x1.3333333333334p-2},
        {"0.3000000000000000166533453693773481063544750213623046874", 0x1.3333333333333p-2},
    };
    for (const auto& c : accepted) {
        const std::optional<double> value = ParseExactDouble(c.text);
        // Must be an ASSERT, since the next line dereferences the value.
        ASSERT_TRUE(value) << c.text;
        EXPECT_TRUE(SameBits(*value, c.value)) << c.text << " gave " << HexDouble(*value);
    }
    // The whole text has to be a number, so spaces, a newline, a decimal comma or a type suffix
    // refuse it. In 0x1.8e3 the e is a digit, which leaves no p exponent. Overflow is refused too,
    // and it starts at the tie 0x1.fffffffffffff8p1023, halfway between the largest double and
    // 2^1024.
    for (const char* text : {"", " 1", "1 ", "1,5", "+", "-", ".", "-.", "1e", "1e+", "1e1.5", "1.2.3", "--1", "+-1",
                             "inf", "-infinity", "nan", "0x", "0x1", "0x1.8", "0xp0", "0x.p0", "0x1p", "0x1p+",
                             "0x1.8e3", "0b1", "1f", "1d", "1e400", "-1e400", "1.7976931348623159e308", "0x1p1024",
                             "0x1.fffffffffffff8p1023", "1e99999999999999999999", "\xd9\xa1", "1\n"})
        EXPECT_FALSE(ParseExactDouble(text)) << text;
}

// The same rules with 64 significand bits and a wider exponent range: 1e400, refused as a double,
// is an ordinary value here. 1e-4940 lies in the subnormal range, where values are whole multiples
// of 2^-16445, and rounds to 27433340514 of them.
TEST(ExactNumbersTest, ParseExactExtended)
{
    const long double tiny = ExtendedLimits::denorm_min();
    const struct {
        const char* text;
        long double value;
    } accepted[] = {
        {"-0x9.e50d79435e50d79p-3", -0x9.e50d79435e50d79p-3L},
        {"0.1", 0.1L},
        {"1e4000", 0xd.1ba8323fe558c61p+13284L},
        {"1e400", 0xd.a763fc8cb9ff9e6p+1325L},
        // Ties and near-ties at the 64th significand bit: 1 + 2^-64 and
        // 1 + 3 * 2^-64 exactly, then a trace above or below.
        {"1.0000000000000000000542101086242752217003726400434970855712890625", 1.0L},
        {"1.00000000000000000005421010862427522170037264004349708557128906251", 0x8.000000000000001p-3L},
        {"1.0000000000000000001626303258728256651011179201304912567138671875", 0x8.000000000000002p-3L},
        {"1.0000000000000000001626303258728256651011179201304912567138671874", 0x8.000000000000001p-3L},
        {"1.18973149535723176502e4932", ExtendedLimits::max()},
        {"0xf.fffffffffffffff7p+16380", ExtendedLimits::max()},
        {"0x1p-16445", tiny},
        {"-0x1p-16445", -tiny},
        {"0x1.0000001p-16446", tiny},
        {"1e-4940", std::ldexp(27433340514.0L, -16445)}, // inexact subnormal
        {"0x1p-16446", 0.0L},                           // the half rounds to even: zero
        {"1e-5000", 0.0L},
        {"-1e-5000", -0.0L},
    };
    for (const auto& c : accepted) {
        const std::optional<long double> value = ParseExactExtended(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_TRUE(SameBits(*value, c.value)) << c.text << " gave " << HexExtended(*value);
    }
    // 0xf.fffffffffffffff8p16380 is the tie between the largest value and 2^16384, and counts as
    // overflow.
    for (const char* text : {"", "1,5", "inf", "nan", "0x1", "1e5000", "-1e5000", "0x1p16384", "0xf.fffffffffffffff8p16380",
                             "1.18973149535723176509e4932", " 0x1p0"})
        EXPECT_FALSE(ParseExactExtended(text)) << text;
}

TEST(ExactNumbersTest, ParsingLeavesTheFloatFlagsAlone)
{
    // The flags are sticky, so any left by earlier arithmetic would be blamed on the parsers.
    std::feclearexcept(FE_ALL_EXCEPT);
    // The texts overflow, underflow or round in at least one of the two types, the cases where
    // plain floating-point arithmetic would raise a flag. 0x1p-1080, for one, is too small for a
    // double but exact as an extended value.
    for (const char* text : {"1e5000", "1e-5000", "1e-4940", "0.1", "0x1p-1080"}) {
        ParseExactDouble(text);
        ParseExactExtended(text);
    }
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

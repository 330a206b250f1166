// The plotters' draw: the start pictures against an independent plain
// computation, where the origin lies under each row mapping, step texts and
// their errors. Thread counts and faults part-way through a picture are
// compared with the one-pixel loop in plot_fast_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/image/builtin_strip.h"
#include "core/render/plot_rows.h"
#include "euler/euler.h"
#include "newton/newton.h"
#include "plotter/plot_draw.h"
#include "tests/support/test_support.h"

namespace {

// An independent, deliberately plain computation of the plotters' pictures:
// long double expressions, a cast to double wherever a double is stored, no
// check policies. It shares nothing with the kernels but the palette strip.
namespace plain {

struct Z {
    double re, im;
};

// Every narrowing in this namespace goes through here, so each D marks a place where a result is
// rounded to double.
double D(long double x)
{
    return static_cast<double>(x);
}

Z Mul(Z a, Z b)
{
    // Widening before multiplying leaves one rounding to double for each part, after the sum.
    // Products rounded to double first could change the last bits, and the pictures are compared
    // exactly.
    const long double ar = a.re, ai = a.im, br = b.re, bi = b.im;
    return {D(ar * br - ai * bi), D(ar * bi + ai * br)};
}

Z Add(Z a, Z b)
{
    return {D(static_cast<long double>(a.re) + b.re), D(static_cast<long double>(a.im) + b.im)};
}

Z Sub(Z a, Z b)
{
    return {D(static_cast<long double>(a.re) - b.re), D(static_cast<long double>(a.im) - b.im)};
}

// Conjugate over squared modulus: {2, 1} gives {0.4, -0.2}. With `guarded`, a zero denominator
// yields 1, so an Euler orbit goes on from a pole. Newton passes false because its step returns
// early at the origin.
Z Recip(Z z, bool guarded)
{
    const long double re = z.re, im = z.im;
    const long double d = re * re + im * im;
    if (guarded && d == 0)
        return {1, 0};
    return {D(re / d), D(-im / d)};
}

double Abs(Z z)
{
    const long double re = z.re, im = z.im;
    return D(std::sqrt(re * re + im * im));
}

// Multiplies from the left and rounds after each product, so n = 3 is (z*z)*z. Another grouping
// may differ in the last bits. Any n below 2 returns z unchanged.
Z Pow(Z z, int n)
{
    Z r = z;
    for (int k = 1; k < n; ++k)
        r = Mul(r, z);
    return r;
}

// Maps column j and row i to the square of half width 2 around 0. For size 480, column 240 gives 4
// * 240/480 - 2 = 0. Bottom-up rows count as size - i + 1, so row 241 lies on the real axis and
// row 0 slightly above 2.
Z Pixel(int j, int i, int size, bool bottomUp)
{
    const long double hw = 2.0L;
    const long double row = bottomUp ? size - i + 1 : i;
    return {D((2 * hw) * (static_cast<long double>(j) / size) + 0.0L - hw), D((2 * hw) * (row / size) + 0.0L - hw)};
}

// A is (z^3 - z) / (z^2 + 2z + 2iz + 1), and B is z(z - 2 - i)(z - 1) / ((2 + i)(z^2 + 1)). The
// nesting of the calls fixes the order of the roundings, so regrouping the terms can change
// pixels.
Z EulerF(Z z, bool a)
{
    if (a) {
        const Z num = Sub(Pow(z, 3), z);
        const Z den = Add(Pow(z, 2), Add(Mul({2, 0}, z), Add(Mul({0, 2}, z), {1, 0})));
        return Mul(Recip(den, true), num);
    }
    const Z num = Mul(z, Mul(Sub(z, {2, 1}), Mul(Sub(z, {1, 0}), Recip({2, 1}, true))));
    return Mul(Recip(Add(Pow(z, 2), {1, 0}), true), num);
}

TColor Euler(Z z, double h, bool a)
{
    // Starting at 1 lets the first step run for every start point, the origin included, before any
    // modulus is known.
    double r = 1.0;
    for (int i = 0; i < 300 && r > 1e-6L && r < 1e6; ++i) {
        z = Add(z, Mul({h, 0}, EulerF(z, a)));
        r = Abs(z);
    }
    // The test is for a modulus below 1, not for having reached 1e-6, so an orbit that used up its
    // 300 steps inside the unit circle is coloured too.
    return r < 1 ? (a ? 0x0000C8FFu : 0x000031FFu) : 0u;
}

Z NewtonStep(Z z, bool a)
{
    if (z.re == 0 && z.im == 0)
        return {0, 0};
    // A's factor is cut off after nine digits, and 2/3 in full would move the iterates: from 1 the
    // step must give 0.999999999333, not 1.
    const double factor = a ? 0.666666666 : 0.8;
    return Add(Recip(Mul({a ? 3.0 : 5.0, 0}, Pow(z, a ? 2 : 4)), false), Mul({factor, 0}, z));
}

TColor Newton(Z z, bool a)
{
    int count = 0;
    Z previous{0, 0};
    // `previous` holds no iterate until a step has run. Without the test on count, a start such as
    // 1e-7 would lie within 1e-5 of its initial zero and stop with count 0.
    while (Abs(z) != 0 && !(count > 0 && Abs(Sub(previous, z)) <= 1e-5L) && count < 256) {
        ++count;
        previous = z;
        z = NewtonStep(z, a);
    }
    // B ignores where the orbit ended. Counts 1 to 256 select columns 0 to 255, and count 0 has no
    // column, so it is black.
    if (!a)
        return count == 0 ? 0u : BuiltinStrip().At(count - 1, 0);
    if (Abs(z) == 0)
        return 0;
    const double s = 0.866025;
    // The three discs of radius 1e-6 do not overlap, so the order of these tests is free. An orbit
    // that ends outside them all stays black.
    if (Abs(Sub(z, {1, 0})) <= 1e-6L)
        return 0x000048FF;
    if (Abs(Sub(z, {-0.5, -s})) <= 1e-6L)
        return 0x00039F09;
    if (Abs(Sub(z, {-0.5, s})) <= 1e-6L)
        return 0x0000C8FF;
    return 0;
}

Picture StartPicture(PlotVariant v, int size)
{
    Picture p = MakeWhitePicture(size, size);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            // The Euler variants count rows from the bottom and the Newton ones from the top, as
            // their mappings in VariantInfo do.
            const bool euler = v == PlotVariant::EulerA || v == PlotVariant::EulerB;
            const Z z = Pixel(j, i, size, euler);
            TColor c = 0;
            switch (v) {
            // The step sizes 0.33 and 1.80 repeat the starting texts as numbers and must change
            // together with them.
            case PlotVariant::EulerA: c = Euler(z, 0.33, true); break;
            case PlotVariant::EulerB: c = Euler(z, 1.80, false); break;
            case PlotVariant::NewtonA: c = Newton(z, true); break;
            case PlotVariant::NewtonB: c = Newton(z, false); break;
            }
            p.pixels[static_cast<std::size_t>(i) * size + j] = c;
        }
    return p;
}

} // namespace plain

using test_support::FirstDifference;
using test_support::PictureDigest;

// Differs from white and from the colours the Euler plots paint, so an overwritten pixel shows.
constexpr TColor kFill = 0x00123456;

class PlotDrawTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

} // namespace

TEST_F(PlotDrawTest, StartPicturesMatchThePlainComputation)
{
    struct StartCase {
        PlotVariant v;
        std::uint64_t digest;
    };
    const StartCase cases[] = {
        {PlotVariant::EulerA, 0x9958fba37e5e5115u},
        {PlotVariant::EulerB, 0x618174afaed421a5u},
        {PlotVariant::NewtonA, 0x8162cd3159fa9642u},
        {PlotVariant::NewtonB, 0xee6dabd0fd7820e8u},
    };
    for (const StartCase& c : cases) {
        Picture picture = MakeWhitePicture(480, 480);
        DrawVariant(c.v, picture, kStartView, StartingStepText(c.v, ','), ',');
        const Picture expected = plain::StartPicture(c.v, 480);
        EXPECT_EQ(picture.pixels, expected.pixels) << int(c.v) << ": " << FirstDifference(picture, expected);
        // The plain computation reads the same palette strip as the kernels, so a changed strip
        // could pass the comparison above. The digest catches a change common to both sides.
        EXPECT_EQ(PictureDigest(picture), c.digest) << int(c.v) << std::hex << " digest 0x" << PictureDigest(picture);
    }
}

TEST_F(PlotDrawTest, OriginSitsWhereEachMappingPutsIt)
{
    const TColor euler = plain::Euler({0, 0}, 0.33, true);
    Picture picture = MakeWhitePicture(480, 480);
    DrawVariant(PlotVariant::EulerA, picture, kStartView, "0,33", ',');
    // Bottom-up, row 241 counts as 480 - 241 + 1 = 240, the middle. The top-down mapping below
    // reaches the origin at row 240 itself.
    EXPECT_EQ(picture.At(240, 241), euler);
    DrawVariant(PlotVariant::NewtonB, picture, kStartView, "", ',');
    EXPECT_EQ(picture.At(240, 240), clBlack);
}

TEST_F(PlotDrawTest, StepErrorsComeBeforeAnyPixel)
{
    struct StepCase {
        const char* text;
        bool convert; // else overflow
    };
    // "1e400" overflows when rounded to double, "1e308" in the first pixel.
    const StepCase cases[] = {{"abc", true}, {"0.33", true}, {"1e400", false}, {"1e308", false}};
    for (const StepCase& c : cases) {
        Picture picture = MakeWhitePicture(32, 32);
        std::fill(picture.pixels.begin(), picture.pixels.end(), kFill);
        const std::vector<TColor> before = picture.pixels;
        int canvasUses = 0;
        // Counts how often the draw asks for its picture. The step "1e308" fails only while a
        // pixel is computed, so that must happen before the first request; hence the size is
        // passed separately.
        const auto canvas = [&]() -> Picture& {
            ++canvasUses;
            return picture;
        };
        if (c.convert)
            EXPECT_THROW(DrawVariant(PlotVariant::EulerA, canvas, 32, 32, kStartView, c.text, ','), EConvertError);
        else
            EXPECT_THROW(DrawVariant(PlotVariant::EulerB, canvas, 32, 32, kStartView, c.text, ','), EOverflow);
        EXPECT_EQ(canvasUses, 0) << c.text; // a control without a picture keeps none
        EXPECT_EQ(picture.pixels, before) << c.text;
    }
}

TEST_F(PlotDrawTest, BuiltInStepTextsUseTheLocaleSeparator)
{
    EXPECT_EQ(StepListItems(','),
              (std::vector<std::string>{"2,30", "1,80", "1,40", "0,75", "0,66", "0,33", "0,20", "0,05"}));
    EXPECT_EQ(StartingStepText(PlotVariant::EulerA, ','), "0,33");
    EXPECT_EQ(StartingStepText(PlotVariant::EulerB, ','), "1,80");
    EXPECT_EQ(StartingStepText(PlotVariant::NewtonA, ','), "");
    // Under a decimal point they must still be numbers.
    EXPECT_EQ(StartingStepText(PlotVariant::EulerB, '.'), "1.80");
    // Each text must parse with the separator it was built with; a comma left in under '.' would
    // throw here.
    for (const std::string& item : StepListItems('.'))
        EXPECT_NO_THROW(EulerStepSize(item, '.')) << item;
    EXPECT_EQ(EulerStepSize(StepListItems('.').back(), '.'), 0.05);

    EXPECT_EQ(VariantInfo(PlotVariant::EulerA).mapping, rmBottomUp);
    EXPECT_EQ(VariantInfo(PlotVariant::NewtonB).mapping, rmTopDown);
    EXPECT_STREQ(VariantInfo(PlotVariant::EulerB).caption, "Eulerverfahren Konvergenz");
    EXPECT_STREQ(VariantInfo(PlotVariant::NewtonA).caption, "Newtonverfahren Einzugsbereich");
    EXPECT_TRUE(VariantInfo(PlotVariant::EulerB).hasStepList);
    EXPECT_FALSE(VariantInfo(PlotVariant::NewtonA).hasStepList);
}

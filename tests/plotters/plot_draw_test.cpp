#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/builtin_strip.h"
#include "core/plot_rows.h"
#include "plotter/plot_draw.h"
#include "euler/euler.h"
#include "newton/newton.h"

namespace {

// An independent, deliberately plain computation of the plotters' pictures:
// long double expressions, a cast to double wherever a double is stored, no
// check policies. It shares nothing with the kernels but the palette strip.
namespace plain {

struct Z {
    double re, im;
};

double D(long double x)
{
    return static_cast<double>(x);
}

Z Mul(Z a, Z b)
{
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

Z Pow(Z z, int n)
{
    Z r = z;
    for (int k = 1; k < n; ++k)
        r = Mul(r, z);
    return r;
}

Z Pixel(int j, int i, int size, bool bottomUp)
{
    const long double hw = 2.0L;
    const long double row = bottomUp ? size - i + 1 : i;
    return {D((2 * hw) * (static_cast<long double>(j) / size) + 0.0L - hw), D((2 * hw) * (row / size) + 0.0L - hw)};
}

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
    double r = 1.0;
    for (int i = 0; i < 300 && r > 1e-6L && r < 1e6; ++i) {
        z = Add(z, Mul({h, 0}, EulerF(z, a)));
        r = Abs(z);
    }
    return r < 1 ? (a ? 0x0000C8FFu : 0x000031FFu) : 0u;
}

Z NewtonStep(Z z, bool a)
{
    if (z.re == 0 && z.im == 0)
        return {0, 0};
    const double factor = a ? 0.666666666 : 0.8;
    return Add(Recip(Mul({a ? 3.0 : 5.0, 0}, Pow(z, a ? 2 : 4)), false), Mul({factor, 0}, z));
}

TColor Newton(Z z, bool a)
{
    int count = 0;
    Z previous{0, 0};
    while (Abs(z) != 0 && !(count > 0 && Abs(Sub(previous, z)) <= 1e-5L) && count < 256) {
        ++count;
        previous = z;
        z = NewtonStep(z, a);
    }
    if (!a)
        return count == 0 ? 0u : BuiltinStrip().At(count - 1, 0);
    if (Abs(z) == 0)
        return 0;
    const double s = 0.866025;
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
            const bool euler = v == PlotVariant::EulerA || v == PlotVariant::EulerB;
            const Z z = Pixel(j, i, size, euler);
            TColor c = 0;
            switch (v) {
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

std::uint64_t Digest(const Picture& p)
{
    std::uint64_t h = 0xcbf29ce484222325u; // FNV-1a over the pixels' bytes
    for (TColor c : p.pixels)
        for (int b = 0; b < 4; ++b) {
            h ^= (c >> (8 * b)) & 0xFFu;
            h *= 0x100000001b3u;
        }
    return h;
}

// First differing pixel, for readable failures.
std::string FirstDifference(const Picture& a, const Picture& b)
{
    for (std::size_t k = 0; k < a.pixels.size(); ++k)
        if (a.pixels[k] != b.pixels[k])
            return "pixel " + std::to_string(k % a.width) + "," + std::to_string(k / a.width) + ": " +
                   std::to_string(a.pixels[k]) + " vs " + std::to_string(b.pixels[k]);
    return "none";
}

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
        EXPECT_EQ(Digest(picture), c.digest) << int(c.v) << std::hex << " digest 0x" << Digest(picture);
    }
}

TEST_F(PlotDrawTest, OriginSitsWhereEachMappingPutsIt)
{
    const TColor euler = plain::Euler({0, 0}, 0.33, true);
    Picture picture = MakeWhitePicture(480, 480);
    DrawVariant(PlotVariant::EulerA, picture, kStartView, "0,33", ',');
    EXPECT_EQ(picture.At(240, 241), euler);
    DrawVariant(PlotVariant::NewtonB, picture, kStartView, "", ',');
    EXPECT_EQ(picture.At(240, 240), clBlack);
}

TEST_F(PlotDrawTest, ThreadCountDoesNotChangeThePicture)
{
    const TPlotView view{0.75, -0.25, 0.5};
    for (PlotVariant v : {PlotVariant::EulerB, PlotVariant::NewtonA}) {
        Picture one = MakeWhitePicture(160, 120);
        Picture two = MakeWhitePicture(160, 120);
        DrawVariant(v, one, view, "0,66", ',', 1);
        DrawVariant(v, two, view, "0,66", ',', 2);
        EXPECT_EQ(one.pixels, two.pixels) << FirstDifference(one, two);
    }
}

TEST_F(PlotDrawTest, FaultStopsAtTheFirstFailingPixelInRowOrder)
{
    struct FaultCase {
        PlotVariant v;
        TPlotView view;
        const char* step;
        int size;
    };
    const FaultCase cases[] = {
        // Newton B start points closer than about 4e-20 to the origin fault;
        // at this zoom the middle rows hold such points and the first do not.
        {PlotVariant::NewtonB, {0.0, 0.0, std::ldexp(1.0, -64)}, "", 96},
        // A huge step overflows in h * f(z) where f(z) is large enough.
        {PlotVariant::EulerB, kStartView, "5e307", 32},
    };
    for (const FaultCase& c : cases) {
        const double h = c.v == PlotVariant::EulerB ? EulerStepSize(c.step, ',') : 0.0;
        const auto colour = [&](auto p, TComplex z) {
            using P = decltype(p);
            return c.v == PlotVariant::EulerB ? EulerPointColour<P, EulerRhs::B>(z, h, BuiltinStrip())
                                              : NewtonPointColour<P, NewtonVariant::B>(z, BuiltinStrip());
        };
        const TRowMapping mapping = VariantInfo(c.v).mapping;
        // The plain loop: pixel after pixel until the first failure.
        Picture expected = MakeWhitePicture(c.size, c.size);
        std::fill(expected.pixels.begin(), expected.pixels.end(), kFill);
        std::size_t failing = expected.pixels.size();
        for (std::size_t k = 0; k < expected.pixels.size() && failing == expected.pixels.size(); ++k) {
            const int x = static_cast<int>(k % c.size), y = static_cast<int>(k / c.size);
            try {
                expected.pixels[k] = PaintedColour(PlotPixelColour(c.view, x, y, c.size, c.size, mapping, colour));
            } catch (const EMathError&) {
                failing = k;
            }
        }
        // Part-way: after the first row, in the middle of a row.
        ASSERT_GT(failing, static_cast<std::size_t>(c.size)) << int(c.v);
        ASSERT_LT(failing, expected.pixels.size() / 2) << int(c.v);
        ASSERT_NE(failing % c.size, 0u) << int(c.v);

        for (int threads : {1, 2}) {
            Picture picture = MakeWhitePicture(c.size, c.size);
            std::fill(picture.pixels.begin(), picture.pixels.end(), kFill);
            EXPECT_THROW(DrawVariant(c.v, picture, c.view, c.step, ',', threads), EMathError);
            EXPECT_EQ(picture.pixels, expected.pixels)
                << int(c.v) << ", " << threads << " threads: " << FirstDifference(picture, expected);
        }
    }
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

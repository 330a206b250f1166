// The explorer's pictures against an independent, deliberately plain
// computation: one long double loop per pixel written straight from the
// rules (point of a pixel, z <- z^2 + c with its operation order, the two
// escape tests, the count, the strip column), sharing nothing with the
// kernels. The start Mandelbrot picture and a Julia picture must come out
// pixel for pixel from the fast renders and their reference twins, for any
// number of threads; a digest pins the pictures themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "explorer/explorer_core.h"
#include "platform/fpenv.h"
#include "tests/support/test_support.h"

namespace {

namespace plain {

struct Z {
    long double re, im;
};

// The count of the escape-time iteration: the number of iterates computed
// before the first one of modulus 4 or more, at most 255. The Mandelbrot
// count compares the modulus rounded to double, the Julia count the
// extended modulus.
int Count(Z z, Z c, bool modulusAsDouble)
{
    for (int n = 0;; ++n) {
        const long double re = z.re * z.re - z.im * z.im; // the two products rounded, then the difference
        const long double im = (z.re * 2) * z.im;
        z = {re + c.re, im + c.im};
        const long double m = std::sqrt(z.re * z.re + z.im * z.im);
        if (n == 255)
            return 255;
        const bool inside = modulusAsDouble ? static_cast<double>(m) < 4.0 : m < 4.0L;
        if (!inside)
            return n;
    }
}

// ((h·2)/W)·x − h + centre, left to right in long double.
long double Coordinate(long double centre, long double h, int size, int i)
{
    return ((h * 2) / size) * i - h + centre;
}

// A picture of counts: every pixel the strip colour at column min(n, 255).
Picture Render(const TPaneView& view, int size, const Picture& strip, bool julia, Z parameter)
{
    Picture picture = MakeWhitePicture(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Z p{Coordinate(view.CenterRe, view.HalfWidth, size, x),
                      Coordinate(view.CenterIm, view.HalfWidth, size, y)};
            const int n = julia ? Count(p, parameter, false) : Count({0, 0}, p, true);
            picture.pixels[static_cast<std::size_t>(y) * size + x] = strip.At(std::min(n, 255), 0);
        }
    return picture;
}

} // namespace plain

// Column n has colour n: the pictures are the count maps themselves.
Picture CountStrip()
{
    Picture strip = MakeWhitePicture(256, 1);
    for (int x = 0; x < 256; ++x)
        strip.pixels[static_cast<std::size_t>(x)] = static_cast<TColor>(x);
    return strip;
}

class ExplorerPictures : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

struct PictureCase {
    const char* name;
    bool julia;
    TExtComplex parameter; // for the Julia picture
    TPaneView view;
    TColor cornerCount; // at pixel (0, 0), the point centre − (1 + i)·half-width
    std::uint64_t digest;
};

TEST_F(ExplorerPictures, MatchThePlainComputation)
{
    const PictureCase cases[] = {
        // −2.5 − 2i: z1 = −2.5 − 2i is inside, z2 = −0.25 + 8i is not.
        {"Mandelbrot start picture", false, {0, 0}, kMandelStartView, 1, 0x828c9d7cc0e72447u},
        // −2 − 2i: z1 = 8i + c escapes at once.
        {"Julia picture of -0.7526 + 0.2105i", true, {-0.7526L, 0.2105L}, kJuliaStartView, 0, 0xaaa9cc9487b02b2au},
    };
    const Picture strip = CountStrip();
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture expected = plain::Render(c.view, kPaneSize, strip, c.julia, {c.parameter.re, c.parameter.im});
        EXPECT_EQ(expected.At(0, 0), c.cornerCount);
        EXPECT_EQ(test_support::PictureDigest(expected), c.digest)
            << std::hex << "digest 0x" << test_support::PictureDigest(expected);
        for (bool reference : {false, true})
            for (int threads : {1, 2}) {
                SCOPED_TRACE((reference ? "reference, " : "fast, ") + std::to_string(threads) + " threads");
                Picture picture = MakeWhitePicture(kPaneSize, kPaneSize);
                if (c.julia && reference)
                    RenderJuliaViewReference(c.parameter, c.view, strip, picture, threads);
                else if (c.julia)
                    RenderJuliaView(c.parameter, c.view, strip, picture, threads);
                else if (reference)
                    RenderMandelViewReference(c.view, strip, picture, threads);
                else
                    RenderMandelView(c.view, strip, picture, threads);
                EXPECT_EQ(picture.pixels, expected.pixels) << test_support::FirstDifference(picture, expected);
            }
    }
}

} // namespace

// Shadow orbits (escape/shadow_orbit.h): a count they give is the plain
// loop's; where the escape test comes within a rounding of its threshold,
// or a value is not finite, they give the pixel up; and they do give the
// counts of ordinary exterior and interior pixels (else the rows gain
// nothing). They run for the target the program is held to, so that each
// target's build is tested (escape_tests.as_avx2, .as_baseline, and the AVX2
// build on an emulated processor without AVX-512, .on_haswell).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "escape/escape.h"
#include "escape/escape_x87.h"
#include "escape/shadow_orbit.h"
#include "platform/fpenv.h"
#include "tests/support/float_environment.h"

namespace {

struct ShadowCase {
    std::string what;
    bool julia;
    TExtComplex c;
    TExtComplex z0;
    enum { Decides, GivesUp, Either } expect;
};

// The shadow counts of the cases, asked together as a row asks (pixel i
// from its own z and c), so that several groups and a partial one run.
std::vector<int> ShadowCountsOf(const std::vector<ShadowCase>& cases, bool julia)
{
    using P = FloatCheck::None;
    std::vector<double> zre, zim, cre, cim;
    for (const ShadowCase& s : cases) {
        const TExtComplex z1 = ExtAdd<P>(ExtSquare<P>(s.z0), s.c);
        zre.push_back(ShadowPart(z1.re));
        zim.push_back(ShadowPart(z1.im));
        cre.push_back(ShadowPart(s.c.re));
        cim.push_back(ShadowPart(s.c.im));
    }
    ShadowRow row;
    row.cRe = cre.data();
    row.cIm = cim.data();
    if (julia) {
        row.zRe = zre.data();
        row.zIm = zim.data();
        row.firstIterate = 1;
    }
    row.threshold = julia ? kJuliaEscapeSquare : kMandelEscapeSquare;
    std::vector<std::int32_t> counts(cases.size(), -2);
    ShadowCounts(row, static_cast<int>(cases.size()), counts.data());
    ClearFloatFlags();
    return {counts.begin(), counts.end()};
}

int PlainCount(const ShadowCase& s)
{
    return s.julia ? JuliaCount(s.c, s.z0) : MandelCount(s.c);
}

// A c on the positive real axis whose k-th iterate has the sum of squares
// nearest 16 from below (bisection in extended): the escape test's tie.
long double TieOnTheAxis(int k)
{
    // z_k increases with c on [0,3; 4], from below 4 to above.
    long double low = 0.3L;
    long double high = 4.0L;
    for (int step = 0; step < 200; ++step) {
        const long double middle = (low + high) / 2;
        long double z = 0;
        for (int j = 0; j < k; ++j)
            z = z * z + middle;
        (z * z < 16 ? low : high) = middle;
    }
    return low;
}

TEST(ShadowOrbit, CountsLikeThePlainLoopOrGivesUp)
{
    const long double tie1 = TieOnTheAxis(1);
    const long double tie2 = TieOnTheAxis(2);
    const long double nan = std::nanl("");
    const auto mandel = [](const char* what, TExtComplex c, auto expect) {
        return ShadowCase{std::string("Mandelbrot ") + what, false, c, {}, expect};
    };
    const auto julia = [](const char* what, TExtComplex c, TExtComplex z0, auto expect) {
        return ShadowCase{std::string("Julia ") + what, true, c, z0, expect};
    };
    const std::vector<ShadowCase> mandelCases = {
        mandel("0", {0, 0}, ShadowCase::Decides),
        mandel("-1 (period 2)", {-1, 0}, ShadowCase::Decides),
        mandel("interior -0,1 + 0,1i", {-0.1L, 0.1L}, ShadowCase::Decides),
        mandel("exterior 0,3", {0.3L, 0}, ShadowCase::Decides),
        mandel("exterior 2,5", {2.5L, 0}, ShadowCase::Decides),
        mandel("exterior -2,1 + 0,5i", {-2.1L, 0.5L}, ShadowCase::Decides),
        mandel("beyond the cusp, 200 steps or more", {0.25L + 6e-5L, 0}, ShadowCase::Either),
        mandel("-2, the tip", {-2, 0}, ShadowCase::Either),
        mandel("4: |z1| = 4 exactly", {4, 0}, ShadowCase::GivesUp),
        mandel("|z1|² a unit below 16", {tie1, 0}, ShadowCase::GivesUp),
        mandel("|z2|² a unit below 16", {tie2, 0}, ShadowCase::GivesUp),
        mandel("|z2|² a unit above 16", {std::nextafter(tie2, 4.0L), 0}, ShadowCase::GivesUp),
        mandel("NaN", {nan, 0}, ShadowCase::GivesUp),
        mandel("2^30 (not taken)", {0x1p30L, 0}, ShadowCase::GivesUp),
        mandel("spiral of the deep view", {-0.743643887037151L, 0.131825904205330L}, ShadowCase::Either),
    };
    const std::vector<ShadowCase> juliaCases = {
        julia("c = 0 from 0,5", {0, 0}, {0.5L, 0}, ShadowCase::Decides),
        julia("c = 0 from 1,5", {0, 0}, {1.5L, 0}, ShadowCase::Decides),
        julia("c = -0,7526 + 0,2105i from 0,1", {-0.7526L, 0.2105L}, {0.1L, 0}, ShadowCase::Either),
        julia("c = 0 from 2: |z1| = 4", {0, 0}, {2, 0}, ShadowCase::GivesUp),
        julia("c = 0 from the unit circle", {0, 0}, {0.6L, 0.8L}, ShadowCase::Either),
        julia("NaN start", {0, 0}, {nan, 0}, ShadowCase::GivesUp),
    };
    for (const auto* cases : {&mandelCases, &juliaCases}) {
        const std::vector<int> counts = ShadowCountsOf(*cases, cases == &juliaCases);
        for (std::size_t i = 0; i < cases->size(); ++i) {
            const ShadowCase& s = (*cases)[i];
            SCOPED_TRACE(s.what);
            if (s.expect == ShadowCase::GivesUp) {
                EXPECT_EQ(counts[i], -1);
                continue;
            }
            if (s.expect == ShadowCase::Decides) {
                EXPECT_GE(counts[i], 0);
            }
            if (counts[i] >= 0) {
                EXPECT_EQ(counts[i], PlainCount(s));
            }
        }
    }
}

} // namespace

// Proven interiors (escape/trapped_orbit.h): a certificate is given only
// where the plain loop counts 255 without a fault, never on the boundary of
// a component, and it is given for the settled orbits of the usual interior
// pixels (else the rows gain nothing).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "escape/escape.h"
#include "escape/trapped_orbit.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "tests/support/float_environment.h"

namespace {

struct OrbitCase {
    std::string what;
    bool julia;
    TExtComplex c;
    TExtComplex z0;
};

OrbitCase Mandel(const char* what, TExtComplex c)
{
    return {std::string("Mandelbrot ") + what, false, c, {}};
}

OrbitCase Julia(const char* what, TExtComplex c, TExtComplex z0)
{
    return {std::string("Julia ") + what, true, c, z0};
}

// The first iterate at which the rows could certify the orbit, or 0.
int CertifiedAt(const OrbitCase& o)
{
    return FirstCertifiedIterate(o.julia, o.c, o.z0);
}

int PlainCount(const OrbitCase& o)
{
    return o.julia ? JuliaCount(o.c, o.z0) : MandelCount(o.c);
}

// A point of the real axis beyond the cusp 1/4 whose count lies in
// [low, 255): the orbit lingers near 1/2 for long before it escapes.
long double BeyondTheCusp(int low)
{
    long double step = 1e-3L;
    long double c = 0.25L + step;
    while (step > 1e-12L) {
        const int n = MandelCount({c, 0});
        if (n >= low && n < kMaxEscapeCount)
            return c;
        c += n < low ? -step : step;
        step /= 2;
    }
    return c;
}

TEST(TrappedOrbit, CertifiesSettledInteriorOrbits)
{
    for (const OrbitCase& o : {
             Mandel("c = 0 (superattracting fixed point)", {0, 0}),
             Mandel("c = -1 (superattracting 2-cycle)", {-1, 0}),
             Mandel("inside the main cardioid", {-0.1L, 0.1L}),
             Mandel("the rabbit's centre (period 3)", {-0.1225611668766536L, 0.7448617666197442L}),
             Mandel("period 4 on the real axis", {-1.3107026413368328L, 0}),
             Julia("c = 0 inside the unit disk", {0, 0}, {0.5L, -0.7L}),
             Julia("the rabbit", {-0.1225611668766536L, 0.7448617666197442L}, {0.1L, 0.1L}),
             Julia("c = -1 near the 2-cycle", {-1, 0}, {0.3L, 0.2L}),
             Julia("c = 0.3 + 0.5i (period 4)", {0.3L, 0.5L}, {0, 0}),
         }) {
        SCOPED_TRACE(o.what);
        EXPECT_EQ(PlainCount(o), kMaxEscapeCount);
        EXPECT_GT(CertifiedAt(o), 0);
    }
}

TEST(TrappedOrbit, NoCertificateOnBoundariesOrForEscapingOrbits)
{
    const long double late = BeyondTheCusp(200);
    std::vector<OrbitCase> cases{
        // Parabolic points: the orbit is bounded, but nothing contracts.
        Mandel("cusp c = 1/4", {0.25L, 0}),
        Mandel("c = -3/4 (multiplier -1)", {-0.75L, 0}),
        Mandel("c = -5/4 (2-cycle multiplier -1)", {-1.25L, 0}),
        Mandel("root of the 1/3 bulb", {-0.125L, 0.6495190528383290L}),
        // Multipliers within 1e-6 of 1 and of -1: interior, but the disks
        // cannot close within the steps there are.
        Mandel("multiplier 1 - 1e-6", {0.25L - 0.25e-12L, 0}),
        Mandel("2-cycle multiplier -1 + 1e-6", {-1.25L + 0.25e-6L, 0}),
        // Boundary points with no interior around: Misiurewicz points and a
        // dendrite's parameter.
        Mandel("c = -2", {-2, 0}),
        Mandel("c = i", {0, 1}),
        Julia("c = i from 0", {0, 1}, {0, 0}),
        Julia("c = 1/4 from 0 (the parabolic fixed point 1/2)", {0.25L, 0}, {0, 0}),
        Julia("c = -3/4 from 0", {-0.75L, 0}, {0, 0}),
        // Escapes after 200 to 254 steps.
        Mandel("just beyond the cusp", {late, 0}),
        Mandel("just above -3/4", {-0.75L, 0.0125L}),
        Julia("c = 1/4 + tiny from 0", {late, 0}, {0, 0}),
    };
    for (const OrbitCase& o : cases) {
        SCOPED_TRACE(o.what);
        EXPECT_EQ(CertifiedAt(o), 0);
    }
    EXPECT_GE(MandelCount({late, 0}), 200);
    EXPECT_LT(MandelCount({late, 0}), kMaxEscapeCount);
}

// The first iterate at which the plain loop's orbit of c lies in the
// pixel's own cycle disks, or 0.
int InOwnDisksAt(TExtComplex c)
{
    using P = FloatCheck::None;
    const CycleDisks disks = MandelCycleDisks(c.re, c.im);
    if (disks.period == 0)
        return 0; // (and no orbit that may escape far and overflow)
    TExtComplex z{0, 0};
    for (int k = 1; k < kLastIterate; ++k) {
        z = ExtAdd<P>(ExtSquare<P>(z), c);
        if (InCycleDisks(disks, z.re, z.im))
            return k;
    }
    return 0;
}

// The certificates that need no search: a Mandelbrot pixel decided at its
// first iterate or by its own cycle's disks at a later one, a Julia
// parameter's disks found once.
TEST(TrappedOrbit, FirstIteratesAndParameterDisks)
{
    struct Case {
        const char* what;
        TExtComplex c;
        bool firstIterate; // FirstIterateTrapped(c)
        int period;        // FindParameterTrap(c).period
        int cyclePeriod;   // MandelCycleDisks(c).period
    };
    for (const Case& t : {
             Case{"c = 0", {0, 0}, true, 1, 1},
             Case{"c = -1", {-1, 0}, true, 2, 2},
             Case{"inside the main cardioid", {-0.1L, 0.1L}, true, 1, 1},
             Case{"c = 0.2 (fixed point 0.28, multiplier 0.55)", {0.2L, 0}, true, 1, 1},
             Case{"the rabbit (period 3: no formula)", {-0.1225611668766536L, 0.7448617666197442L}, false, 3, 0},
             Case{"near the cardioid's edge (|w| = 0.45)", {0.45L - 0.2025L, 0}, false, 1, 1},
             Case{"near the cardioid's edge (w = 0.45i)", {0.2025L, 0.45L}, false, 1, 1},
             Case{"near the period-2 disk's edge", {-1.2L, 0.04L}, false, 2, 2},
             Case{"cusp c = 1/4", {0.25L, 0}, false, 0, 0},
             Case{"c = -3/4", {-0.75L, 0}, false, 0, 0},
             Case{"c = -5/4", {-1.25L, 0}, false, 0, 0},
             Case{"c = i", {0, 1}, false, 0, 0},
             Case{"c = -0.7526 + 0.2105i (outside)", {-0.7526L, 0.2105L}, false, 0, 0},
         }) {
        SCOPED_TRACE(t.what);
        ClearFloatFlags();
        EXPECT_EQ(FirstIterateTrapped(t.c.re, t.c.im), t.firstIterate);
        const ParameterTrap trap = FindParameterTrap(t.c);
        EXPECT_EQ(trap.period, t.period);
        EXPECT_EQ(MandelCycleDisks(t.c.re, t.c.im).period, t.cyclePeriod);
        // With disks of its own, the orbit enters them (at its first iterate
        // exactly when FirstIterateTrapped holds), and the loop counts 255.
        const int own = InOwnDisksAt(t.c);
        EXPECT_EQ(own > 0, t.cyclePeriod > 0);
        EXPECT_EQ(own == 1, t.firstIterate);
        if (own > 0) {
            EXPECT_EQ(MandelCount(t.c), kMaxEscapeCount);
        }
        EXPECT_FALSE(FloatFaultPending());
        if (t.firstIterate) {
            EXPECT_EQ(MandelCount(t.c), kMaxEscapeCount);
        }
        if (trap.period > 0) {
            // The cycle's own points are in the disks; far points are not.
            EXPECT_TRUE(InParameterTrap(trap, trap.disks[0].re, trap.disks[0].im));
            EXPECT_FALSE(InParameterTrap(trap, 3.4L, 0));
        }
    }
}

TEST(TrappedOrbit, RefusesWhatItCannotBound)
{
    const long double nan = __builtin_nanl("");
    // A parameter beyond the square |re|, |im| <= 4, an iterate beyond 3.5,
    // NaNs and huge values (no rounding to double may overflow).
    for (const auto& [z, c] : {std::pair{TExtComplex{0, 0}, TExtComplex{4.5L, 0}},
                               {TExtComplex{3.6L, 0}, TExtComplex{0, 0}},
                               {TExtComplex{nan, 0}, TExtComplex{0, 0}},
                               {TExtComplex{0, 0}, TExtComplex{0, nan}},
                               {TExtComplex{0x1p5000L, 0}, TExtComplex{0x1p5000L, 0}}}) {
        ClearFloatFlags();
        EXPECT_FALSE(OrbitTrapped(z, c));
        EXPECT_FALSE(FloatFaultPending());
    }
    // The same for the certificates without a search.
    const ParameterTrap aroundZero = FindParameterTrap({0, 0});
    for (const long double v : {4.5L, 3.6L, nan, 0x1p5000L, -0x1p5000L}) {
        ClearFloatFlags();
        EXPECT_FALSE(FirstIterateTrapped(v, 0));
        EXPECT_FALSE(FirstIterateTrapped(0, v));
        EXPECT_EQ(MandelCycleDisks(v, 0).period, 0);
        EXPECT_EQ(MandelCycleDisks(0, v).period, 0);
        EXPECT_FALSE(InCycleDisks(MandelCycleDisks(0, 0), v, 0));
        EXPECT_EQ(FindParameterTrap({0, v}).period, 0);
        EXPECT_FALSE(InParameterTrap(aroundZero, v, 0));
        EXPECT_FALSE(InParameterTrap(aroundZero, 0, v));
        EXPECT_FALSE(FloatFaultPending());
    }
}

} // namespace

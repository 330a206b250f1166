// The explorer's orbit tracers against a loop written out here from the
// kernel's steps, and against the counts and faults of the reference loops
// and the pictures.
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "core/numbers/exact_numbers.h"
#include "escape/count_colour.h"
#include "escape/escape_orbit.h"
#include "escape/escape_render.h"
#include "core/view/pane_view.h"
#include "platform/picture.h"

namespace {

using Each = FloatCheck::Each;

struct Expected {
    std::vector<TExtComplex> iterates;
    int count = -1;
    FloatFault fault = FloatFault::None;
};

// z ← z² + c, each iterate's modulus tested against 4 (Mandelbrot: rounded
// to double first) up to the 255th; the 256th is formed and its modulus
// taken, untested.
Expected EscapeLoop(TExtComplex z, TExtComplex c, bool roundModulus)
{
    Expected e;
    ClearFloatFlags();
    try {
        for (int n = 1;; ++n) {
            z = ExtAdd<Each>(ExtSquare<Each>(z), c);
            e.iterates.push_back(z);
            const long double m = ExtModulus<Each>(z);
            if (n == 256) {
                e.count = 255;
                break;
            }
            if (roundModulus ? !(StoreDouble<Each>(m) < 4.0) : !(m < 4.0L)) {
                e.count = n - 1;
                break;
            }
        }
    } catch (const EMathError& error) {
        e.fault = FaultOf(error);
    }
    return e;
}

std::string Exact(TExtComplex z)
{
    return HexExtended(z.re) + " " + HexExtended(z.im);
}

void ExpectSameOrbit(const EscapeOrbit& orbit, const Expected& expected, const std::string& what)
{
    ASSERT_EQ(orbit.iterates.size(), expected.iterates.size()) << what;
    for (std::size_t i = 0; i < orbit.iterates.size(); ++i)
        ASSERT_EQ(Exact(orbit.iterates[i]), Exact(expected.iterates[i])) << what << ", iterate " << i + 1;
    EXPECT_EQ(orbit.fault, expected.fault) << what;
    if (expected.fault == FloatFault::None) {
        EXPECT_EQ(orbit.count, expected.count) << what;
    }
}

// The reference loop's result: its count, or the exception it throws, which
// RaiseFloatFault of the tracer's fault must match in type and message.
template <class Count>
void ExpectReferenceAgrees(const EscapeOrbit& orbit, Count count, const std::string& what)
{
    if (orbit.fault == FloatFault::None) {
        EXPECT_EQ(count(), orbit.count) << what;
        return;
    }
    std::string thrownType, thrownMessage, tracedType, tracedMessage;
    try {
        count();
        ADD_FAILURE() << what << ": the reference loop did not throw";
    } catch (const EMathError& error) {
        thrownType = typeid(error).name();
        thrownMessage = error.Message();
    }
    try {
        RaiseFloatFault(orbit.fault);
    } catch (const EMathError& error) {
        tracedType = typeid(error).name();
        tracedMessage = error.Message();
    }
    EXPECT_EQ(tracedType, thrownType) << what;
    EXPECT_EQ(tracedMessage, thrownMessage) << what;
}

class EscapeOrbitTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

} // namespace

TEST_F(EscapeOrbitTest, MandelbrotOrbitsAreTheKernels)
{
    struct Case {
        const char* what;
        TExtComplex c;
        int count; // -1: a fault
        std::size_t iterates;
    };
    const Case cases[] = {
        {"origin stays", {0, 0}, 255, 256},
        {"cardioid stays", {-0.1L, 0.2L}, 255, 256},
        {"escapes at once", {3, 3}, 0, 1},
        {"escapes after one", {2, 2}, 1, 2},
        // Near the cardioid's cusp: escapes after 233 iterates.
        {"escapes late", {-0.75L, 0xd.d590c0ad03d9a95p-10L}, 233, 234},
        // |c| = 1e2000: z1 is formed, its modulus overflows when rounded to double.
        {"modulus overflows", {1e2000L, 0}, -1, 1},
        // z1 = c, whose squares in its modulus leave the extended range.
        {"modulus's square overflows", {1e3000L, 1e3000L}, -1, 1},
    };
    for (const Case& c : cases) {
        const EscapeOrbit orbit = TraceMandelOrbit(c.c);
        ExpectSameOrbit(orbit, EscapeLoop({0, 0}, c.c, true), c.what);
        ExpectReferenceAgrees(orbit, [&] { return MandelCount(c.c); }, c.what);
        EXPECT_EQ(orbit.iterates.size(), c.iterates) << c.what;
        if (c.count >= 0) {
            EXPECT_EQ(orbit.count, c.count) << c.what;
            EXPECT_EQ(orbit.Stays(), c.count == 255) << c.what;
        } else {
            EXPECT_EQ(orbit.fault, FloatFault::Overflow) << c.what;
            EXPECT_FALSE(orbit.Stays());
        }
        EXPECT_EQ(Exact(orbit.start), Exact({0, 0}));
    }
}

TEST_F(EscapeOrbitTest, JuliaOrbitsAreTheKernels)
{
    struct Case {
        const char* what;
        TExtComplex c;
        TExtComplex z0;
        int count; // -1: a fault
    };
    const Case cases[] = {
        {"basilica stays", {-1, 0}, {0.1L, 0.1L}, 255},
        {"escapes after 29", {-0.75L, 0.11L}, {0, 0xa.3d70a3d70a3d70ap-10L}, 29},
        {"far point escapes at once", {0, 0}, {3, 0}, 0},
        // The extended modulus is tested, not its double: z1's modulus lies
        // beyond the double range and is compared as it is.
        {"huge modulus escapes", {0, 0}, {1e1000L, 0}, 0},
        // z0's square leaves the extended range: no iterate is formed.
        {"square overflows", {0, 0}, {1e3000L, 0}, -1},
    };
    for (const Case& c : cases) {
        const EscapeOrbit orbit = TraceJuliaOrbit(c.c, c.z0);
        ExpectSameOrbit(orbit, EscapeLoop(c.z0, c.c, false), c.what);
        ExpectReferenceAgrees(orbit, [&] { return JuliaCount(c.c, c.z0); }, c.what);
        EXPECT_EQ(Exact(orbit.start), Exact(c.z0));
        if (c.count >= 0)
            EXPECT_EQ(orbit.count, c.count) << c.what;
        else
            EXPECT_EQ(orbit.fault, FloatFault::Overflow) << c.what;
    }
}

// The point of a pixel that the renders use gives the orbit whose count
// colours that pixel, in both pictures, whatever kernel draws them.
TEST_F(EscapeOrbitTest, PixelPointsGiveThePicturesCounts)
{
    const int size = 48;
    Picture strip = MakeWhitePicture(256, 1);
    for (int i = 0; i < 256; ++i)
        strip.pixels[static_cast<std::size_t>(i)] = static_cast<TColor>(0x010203u * static_cast<unsigned>(i) + 1u);
    const TPaneView mandelView{-0.75L, 0.1L, 0.0625L};
    const TPaneView juliaView{0, 0, 1.5L};
    const TExtComplex parameter{-0.75L, 0.11L};
    Picture mandel = MakeWhitePicture(size, size);
    Picture julia = MakeWhitePicture(size, size);
    RenderMandelView(mandelView, strip, mandel);
    RenderJuliaView(parameter, juliaView, strip, julia);
    for (int y = 0; y < size; y += 5)
        for (int x = 0; x < size; x += 3) {
            const std::size_t at = static_cast<std::size_t>(y * size + x);
            const EscapeOrbit m = TraceMandelOrbit(PixelToPoint(mandelView, x, y, size, size));
            ASSERT_EQ(m.fault, FloatFault::None);
            EXPECT_EQ(CountColour(strip, m.count), mandel.pixels[at]) << x << ", " << y;
            const EscapeOrbit j = TraceJuliaOrbit(parameter, PixelToPoint(juliaView, x, y, size, size));
            ASSERT_EQ(j.fault, FloatFault::None);
            EXPECT_EQ(CountColour(strip, j.count), julia.pixels[at]) << x << ", " << y;
        }
}

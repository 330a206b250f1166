// The plotters' orbit tracers against loops written out here from the
// kernels' steps, and against the colours, counts and faults of the
// reference loops and the pictures.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/builtin_strip.h"
#include "core/numbers/exact_numbers.h"
#include "core/view/plot_view.h"
#include "core/view/program_table.h"
#include "euler/euler_orbit.h"
#include "newton/newton_orbit.h"
#include "plotter/plot_draw.h"

namespace {

using Each = FloatCheck::Each;

// Joins the HexDouble texts of both parts, so iterates are compared as strings with no tolerance,
// and a failed assertion prints both numbers.
std::string Exact(TComplex z)
{
    return HexDouble(z.re) + " " + HexDouble(z.im);
}

// Builds a start from the raw bits of its two doubles. Cases whose last modulus differs from 1 by
// 2^-52 need this, because a change in the last bit of the start can change the outcome.
TComplex Bits(std::uint64_t re, std::uint64_t im)
{
    return {std::bit_cast<double>(re), std::bit_cast<double>(im)};
}

// The size check comes first because the loop indexes both vectors by the traced length. A failed
// ASSERT leaves only this helper, so the caller goes on with its other checks. Iterates are
// numbered from 1, since the start itself is not in the list.
void ExpectSameIterates(const std::vector<TComplex>& traced, const std::vector<TComplex>& expected,
                        const std::string& what)
{
    ASSERT_EQ(traced.size(), expected.size()) << what;
    for (std::size_t i = 0; i < traced.size(); ++i)
        ASSERT_EQ(Exact(traced[i]), Exact(expected[i])) << what << ", iterate " << i + 1;
}

// The reference loop's exception must be the one RaiseFloatFault of the
// tracer's fault throws: the same type, the same message.
template <class Reference>
void ExpectSameFault(FloatFault fault, Reference reference, const std::string& what)
{
    // "none" stands for no exception. Two runs without a fault therefore compare equal, while a
    // throw on one side only shows up as a difference in type.
    std::string thrownType = "none", tracedType = "none";
    std::string thrownMessage, tracedMessage;
    try {
        reference();
    } catch (const EMathError& error) {
        thrownType = typeid(error).name();
        thrownMessage = error.Message();
    }
    try {
        // RaiseFloatFault is called for a real fault only; with None the traced type stays "none".
        if (fault != FloatFault::None)
            RaiseFloatFault(fault);
    } catch (const EMathError& error) {
        tracedType = typeid(error).name();
        tracedMessage = error.Message();
    }
    EXPECT_EQ(tracedType, thrownType) << what;
    EXPECT_EQ(tracedMessage, thrownMessage) << what;
}

// r starts at 1, between both bounds, so at least one step is tried from any start, even the
// origin or a far point. A fault leaves the loop by exception before a stop is assigned, so stop
// is then still None.
struct EulerExpected {
    std::vector<TComplex> iterates;
    std::int32_t steps = 0;
    double r = 1.0;
    EulerStop stop = EulerStop::None;
    FloatFault fault = FloatFault::None;
};

// Steps z ← z + h f(z) while fewer than 300 were taken and 10^-6 < r < 10^6,
// r the modulus of the last iterate (1 before the first step).
template <EulerRhs V>
EulerExpected EulerLoop(TComplex z, double h)
{
    EulerExpected e;
    // Clears flags left by earlier arithmetic, so that they cannot be taken for a fault of this
    // orbit.
    ClearFloatFlags();
    try {
        for (;;) {
            // The cap is tested before the modulus: an orbit that gets past 10^6 on its 300th step
            // counts as StepCap, not FarAway.
            if (e.steps >= 300) {
                e.stop = EulerStop::StepCap;
                break;
            }
            // The bound is a long double constant because 10^-6 has no exact double; r is widened
            // for the comparison rather than the bound rounded. The upper bound 1e6 is exact in
            // double and needs no such care.
            if (static_cast<long double>(e.r) <= 1e-6L) {
                e.stop = EulerStop::NearOrigin;
                break;
            }
            if (e.r >= 1e6) {
                e.stop = EulerStop::FarAway;
                break;
            }
            z = EulerStep<Each, V>(z, h);
            // The iterate is stored before its modulus is taken. If the step throws, nothing is
            // added; if ComplexAbs throws, the list holds one iterate more than steps counts.
            e.iterates.push_back(z);
            e.r = ComplexAbs<Each>(z);
            ++e.steps;
        }
    } catch (const EMathError& error) {
        e.fault = FaultOf(error);
    }
    return e;
}

// end is filled only when the loop stops normally; after a fault it keeps its zeros, and the
// iterates taken up to then remain.
struct NewtonExpected {
    std::vector<TComplex> iterates;
    TComplex end{0.0, 0.0};
    std::int32_t count = 0;
    NewtonStop stop = NewtonStop::None;
    FloatFault fault = FloatFault::None;
};

// Steps until z is the origin, a step moved it no more than 1e-5, or 256
// steps were taken.
template <NewtonVariant V>
NewtonExpected NewtonLoop(TComplex z)
{
    NewtonExpected e;
    ClearFloatFlags();
    try {
        TComplex previous{0.0, 0.0};
        for (;;) {
            // The origin is tested before any step, so a start at 0 ends with count 0 and no
            // iterates.
            if (ComplexAbs<Each>(z) == 0.0) {
                e.stop = NewtonStop::Origin;
                break;
            }
            // Before the first step previous is only a placeholder 0. Without the count test, a
            // start such as 1e-6 would lie within 1e-5 of it and settle with no step taken.
            if (e.count > 0 && static_cast<long double>(ComplexAbs<Each>(ComplexSub<Each>(previous, z))) <= 1e-5L) {
                e.stop = NewtonStop::Settled;
                break;
            }
            // Tested after the settling test, so an orbit whose 256th step moves it by no more
            // than 1e-5 still counts as Settled.
            if (e.count == 256) {
                e.stop = NewtonStop::StepLimit;
                break;
            }
            // Must be saved before the step overwrites z, as the settling test measures the
            // distance between the two.
            previous = z;
            z = NewtonStep<Each, V>(z);
            e.iterates.push_back(z);
            ++e.count;
        }
        e.end = z;
    } catch (const EMathError& error) {
        e.fault = FaultOf(error);
    }
    return e;
}

// The strip column of variant A's roots 1 to 3.
int RootColumn(int root)
{
    // Root 1 reads column 3, root 2 column 27 and root 3 column 9. Root 0, meaning no root, would
    // index before the array, so callers handle it first.
    constexpr int columns[] = {3, 27, 9};
    return columns[root - 1];
}

// Sets the floating-point environment before each test, so the tracers and the loops they are
// compared with bit for bit run under the same settings.
class PlotOrbitTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

} // namespace

// Each case goes three ways: through the tracer, through EulerLoop and through EulerPointColour,
// which supplies the reference colour or exception. The table's own stop and inside values then
// guard against the tracer and the loop agreeing on a wrong outcome.
TEST_F(PlotOrbitTest, EulerOrbitsAreTheKernels)
{
    struct Case {
        const char* what;
        EulerRhs v;
        TComplex z0;
        double h;
        EulerStop stop; // None: a fault
        // True where the last modulus is below 1: modulus 1 itself is black, and 1 - 2^-52 is
        // inside.
        bool inside;
    };
    const Case cases[] = {
        {"B from 0.5+0.25i, 0,05: 300 steps, black", EulerRhs::B, {0.5, 0.25}, 0.05, EulerStop::StepCap, false},
        {"A origin: one step, inside", EulerRhs::A, {0.0, 0.0}, 0.33, EulerStop::NearOrigin, true},
        {"B origin", EulerRhs::B, {0.0, 0.0}, 1.8, EulerStop::NearOrigin, true},
        {"A far point with a long step", EulerRhs::A, {1e5, 1e5}, 1e3, EulerStop::FarAway, false},
        {"B fixed point 1: 300 steps at modulus 1, black", EulerRhs::B, {1.0, 0.0}, 1.8, EulerStop::StepCap, false},
        // Pixels (356, 78) of the start picture at 0,75 and (374, 88) at
        // 1,40: after 300 steps the modulus lies 2^-52 below and above 1.
        {"B modulus 1 - 2^-52: inside", EulerRhs::B, Bits(0x3FEEEEEEEEEEEEEF, 0x3FF5BBBBBBBBBBBC), 0.75,
         EulerStop::StepCap, true},
        {"B modulus 1 + 2^-52: black", EulerRhs::B, Bits(0x3FF1DDDDDDDDDDDE, 0x3FF4666666666666), 1.4,
         EulerStop::StepCap, false},
        // h f(z) leaves the double range in the first step.
        {"B step 1e308 overflows", EulerRhs::B, {-2.0, 2.0}, 1e308, EulerStop::None, false},
        {"A step 1e308 overflows", EulerRhs::A, {2.0, -2.0}, 1e308, EulerStop::None, false},
    };
    const Picture& strip = BuiltinStrip();
    for (const Case& c : cases) {
        const EulerOrbit orbit = TraceEulerOrbit(c.v, c.z0, c.h);
        // The kernel variant is a template argument, so the run-time value has to select one of
        // two instantiations.
        const EulerExpected e =
            c.v == EulerRhs::A ? EulerLoop<EulerRhs::A>(c.z0, c.h) : EulerLoop<EulerRhs::B>(c.z0, c.h);
        ExpectSameIterates(orbit.iterates, e.iterates, c.what);
        EXPECT_EQ(Exact(orbit.start), Exact(c.z0)) << c.what;
        EXPECT_EQ(orbit.fault, e.fault) << c.what;
        ExpectSameFault(orbit.fault, [&] { EulerPointColour(c.v, c.z0, c.h); }, c.what);
        if (c.stop == EulerStop::None) {
            EXPECT_NE(orbit.fault, FloatFault::None) << c.what;
            // A faulting case ends here: it has no stop to compare, and asking for its colour
            // below would throw again.
            continue;
        }
        ASSERT_EQ(orbit.fault, FloatFault::None) << c.what;
        EXPECT_EQ(orbit.steps, e.steps) << c.what;
        EXPECT_EQ(HexDouble(orbit.lastModulus), HexDouble(e.r)) << c.what;
        EXPECT_EQ(orbit.stop, e.stop) << c.what;
        EXPECT_EQ(orbit.stop, c.stop) << c.what;
        EXPECT_EQ(orbit.inside, c.inside) << c.what;
        const EulerStripCell cell = EulerPaletteCell(c.v);
        EXPECT_EQ(EulerPointColour(c.v, c.z0, c.h), c.inside ? StripLookup(strip, cell.column, cell.row) : clBlack)
            << c.what;
    }
    // The two points beside 1: within 10^-15 of it, on either side.
    EXPECT_EQ(TraceEulerOrbit(EulerRhs::B, Bits(0x3FEEEEEEEEEEEEEF, 0x3FF5BBBBBBBBBBBC), 0.75).lastModulus,
              1.0 - 0x1p-52);
    // Doubles are spaced 2^-53 apart just below 1 and 2^-52 just above, so both expected values
    // are exact and plain equality is meant.
    EXPECT_EQ(TraceEulerOrbit(EulerRhs::B, Bits(0x3FF1DDDDDDDDDDDE, 0x3FF4666666666666), 1.4).lastModulus,
              1.0 + 0x1p-52);
}

// Which test stops the steps is the one EulerGoesOn fails first.
TEST_F(PlotOrbitTest, EulerStopIsTheFailingTest)
{
    // Holds the lower bound, 10^-6, rounded to double. Its neighbours on either side are tested
    // too, so a bound compared in the wrong precision or with the wrong strictness shows up.
    const double r1e6 = static_cast<double>(kEulerLowerBound);
    // 299 is the last count that may go on and 300 the first that may not; each is paired with
    // moduli at, beside and far from both bounds.
    for (std::int32_t i : {0, 299, 300, 301})
        for (double r : {1.0, 0.0, r1e6, std::nextafter(r1e6, 1.0), std::nextafter(r1e6, 0.0), 1e6,
                         std::nextafter(1e6, 0.0), 1e300})
            EXPECT_EQ(EulerStopOf(i, r) == EulerStop::None, EulerGoesOn(i, r)) << i << " " << r;
    // Here both the cap and the upper bound fail, and the cap must be the one reported. The next
    // two lines have a low count, so only the modulus can decide.
    EXPECT_EQ(EulerStopOf(300, 1e7), EulerStop::StepCap);
    EXPECT_EQ(EulerStopOf(3, 0.0), EulerStop::NearOrigin);
    EXPECT_EQ(EulerStopOf(3, 1e6), EulerStop::FarAway);
}

TEST_F(PlotOrbitTest, NewtonOrbitsAreTheKernels)
{
    struct Case {
        const char* what;
        NewtonVariant v;
        TComplex z0;
        NewtonStop stop; // None: a fault
        // The root expected from the tracer, 1 to 3. It is 0 at the origin, after a fault, and
        // throughout variant B, even where B settles.
        int root;
    };
    const Case cases[] = {
        {"A settles at 1", NewtonVariant::A, {0.3, 0.7}, NewtonStop::Settled, 1},
        {"A settles at root 2", NewtonVariant::A, {-1.0, -1.0}, NewtonStop::Settled, 2},
        {"A settles at root 3", NewtonVariant::A, {-1.0, 1.0}, NewtonStop::Settled, 3},
        {"A origin", NewtonVariant::A, {0.0, 0.0}, NewtonStop::Origin, 0},
        {"B settles", NewtonVariant::B, {0.3, 0.7}, NewtonStop::Settled, 0},
        {"B origin", NewtonVariant::B, {0.0, 0.0}, NewtonStop::Origin, 0},
        // The power underflows to 0: 1/0 with a zero numerator, invalid.
        {"A tiny start: invalid operation", NewtonVariant::A, {1e-200, 0.0}, NewtonStop::None, 0},
        {"B huge start overflows", NewtonVariant::B, {1e300, 1e300}, NewtonStop::None, 0},
    };
    const Picture& strip = BuiltinStrip();
    for (const Case& c : cases) {
        const NewtonOrbit orbit = TraceNewtonOrbit(c.v, c.z0);
        const NewtonExpected e =
            c.v == NewtonVariant::A ? NewtonLoop<NewtonVariant::A>(c.z0) : NewtonLoop<NewtonVariant::B>(c.z0);
        ExpectSameIterates(orbit.iterates, e.iterates, c.what);
        EXPECT_EQ(orbit.fault, e.fault) << c.what;
        ExpectSameFault(orbit.fault, [&] { NewtonIterate(c.v, c.z0); }, c.what);
        if (c.stop == NewtonStop::None) {
            EXPECT_NE(orbit.fault, FloatFault::None) << c.what;
            continue;
        }
        ASSERT_EQ(orbit.fault, FloatFault::None) << c.what;
        // Run only after the fault cases have left the loop, because NewtonIterate throws for
        // those.
        const NewtonEnd reference = NewtonIterate(c.v, c.z0);
        EXPECT_EQ(orbit.end.count, reference.count) << c.what;
        EXPECT_EQ(Exact(orbit.end.z), Exact(reference.z)) << c.what;
        EXPECT_EQ(orbit.end.count, e.count) << c.what;
        EXPECT_EQ(orbit.stop, e.stop) << c.what;
        EXPECT_EQ(orbit.stop, c.stop) << c.what;
        EXPECT_EQ(orbit.root, c.root) << c.what;
        // Only A is coloured by its root, with black for none; B's colouring by step count is
        // checked in the picture test below.
        if (c.v == NewtonVariant::A) {
            EXPECT_EQ(NewtonPointColour(c.v, c.z0),
                      orbit.root == 0 ? clBlack : StripLookup(strip, RootColumn(orbit.root), 0))
                << c.what;
        }
    }
}

// The point of a pixel that the renders use, with the program's row
// mapping, gives the orbit whose outcome colours that pixel.
TEST_F(PlotOrbitTest, PixelPointsGiveThePicturesColours)
{
    const int size = 40;
    const Picture& strip = BuiltinStrip();
    const TPlotView view{0.25, 0.5, 1.0};
    for (PlotVariant variant : {PlotVariant::EulerA, PlotVariant::EulerB, PlotVariant::NewtonA, PlotVariant::NewtonB}) {
        const ProgramInfo& info = VariantInfo(variant);
        Picture picture = MakeWhitePicture(size, size);
        DrawVariant(variant, picture, view, "0,75", ',');
        // Strides of 3 and 7 sample 14 rows and 6 columns, 84 of the 1600 pixels for each variant.
        for (int y = 0; y < size; y += 3)
            for (int x = 0; x < size; x += 7) {
                const TComplex z = PixelToPoint(view, x, y, size, size, info.mapping);
                TColor colour = clBlack;
                if (variant == PlotVariant::EulerA || variant == PlotVariant::EulerB) {
                    const EulerRhs v = variant == PlotVariant::EulerA ? EulerRhs::A : EulerRhs::B;
                    // The same step as the text "0,75" given to DrawVariant, whose decimal
                    // separator is the comma; 0.75 is exact in binary, so both sides use the same
                    // value.
                    const EulerOrbit orbit = TraceEulerOrbit(v, z, 0.75);
                    ASSERT_EQ(orbit.fault, FloatFault::None);
                    const EulerStripCell cell = EulerPaletteCell(v);
                    colour = orbit.inside ? StripLookup(strip, cell.column, cell.row) : clBlack;
                } else {
                    const NewtonVariant v = variant == PlotVariant::NewtonA ? NewtonVariant::A : NewtonVariant::B;
                    const NewtonOrbit orbit = TraceNewtonOrbit(v, z);
                    ASSERT_EQ(orbit.fault, FloatFault::None);
                    // B takes its column from the step count: one step reads column 0, twelve
                    // steps column 11. For A, a point that reached no root keeps the black set
                    // above.
                    if (v == NewtonVariant::B)
                        colour = StripLookup(strip, orbit.end.count - 1, 0);
                    else if (orbit.root != 0)
                        colour = StripLookup(strip, RootColumn(orbit.root), 0);
                }
                // Pixels are stored row by row, so x = 7, y = 3 is entry 3 * 40 + 7 = 127. The
                // expected colour goes through PaintedColour first to match the form the picture
                // holds.
                EXPECT_EQ(PaintedColour(colour), picture.pixels[static_cast<std::size_t>(y * size + x)])
                    << info.command << " " << x << ", " << y;
            }
    }
}

// The short operand check of the plotters' complex operations in vector
// lanes against x87, at the thresholds the plotters' rows compare with (the
// long one: tools/ext80_check --pairs 100000000), and the cases it found.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/lane_check/complex_batch.h"
#include "tools/lane_check/lane_check.h"
#include "core/numbers/complex.h"
#include "euler/euler_rows.h"
#include "newton/newton_rows.h"
#include "core/render/render_switches.h"
#include "platform/fpenv.h"
#include "tests/support/test_support.h"

namespace {

class ComplexLanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CpuHasAvx512Kernels())
            GTEST_SKIP() << "no AVX-512 F/DQ/VL/BW on this processor";
        SetFloatEnvironment();
    }
};

TEST_F(ComplexLanes, EveryOperationLikeX87)
{
    const long double production[] = {EulerThresholds().lower, EulerThresholds().upper, NewtonSettleThreshold()};
    for (const LaneCheckTally& t : RunLaneCheck(50000, 99, LaneCheckRows::Plotters, production)) {
        EXPECT_EQ(t.mismatches, 0u) << t.operation << ": " << t.firstMismatch;
        EXPECT_EQ(t.pairs, 50000u) << t.operation;
        // The near-tie quotients reach the band the lanes must leave to x87,
        // and the decided side next to it.
        if (t.operation == "quotient near ties") {
            EXPECT_GT(t.open, 0u);
            EXPECT_LT(t.open, t.pairs);
        }
    }
}

using test_support::Hex;

// Sums of doubles whose binades lie more than 53 apart, within 2^-42 units
// of a tie of the extended grid: the part of the sum below the result's last
// bit then has more than 53 bits; the lanes must round as x87 rounds or
// leave the lane open.
TEST_F(ComplexLanes, FarApartSumsNextToTiesRoundLikeX87)
{
    const struct {
        DoubleLaneOp op;
        double a;
        double b;
    } cases[] = {
        {DoubleLaneOp::Sum, 0x1.2a00000000001p-105, -0x1.fffff334f52a8p-48},
        {DoubleLaneOp::Sum, -0x1.80400400008p-38, 0x1.5ffffffffffffp-99},
        {DoubleLaneOp::Difference, -0x1.0000000000021p-119, -0x1.ffffffffffcp-55},
        {DoubleLaneOp::Difference, -0x1.ffbffffffffffp-40, -0x1.fffffffffffffp+14},
    };
    for (const auto& c : cases) {
        const Operands<double> operands{c.a, c.b};
        LaneResult<Ext80Parts> got{};
        DoubleLaneBatch(c.op, &operands, &got, 1);
        const long double a = c.a, b = c.b;
        const long double want = c.op == DoubleLaneOp::Sum ? a + b : a - b;
        if (!got.open) {
            EXPECT_EQ(static_cast<long double>(got.value.h) + got.value.l, want)
                << Hex(a) << (c.op == DoubleLaneOp::Sum ? " + " : " - ") << Hex(b);
        }
    }
    // Stored, the unit decides a double midpoint: x87 keeps ...dd9.
    const Operands<TComplex> sum{{-0x1.b167105ab8dd9p+53, 1.0}, {0x1.ffbffffffffffp-1, 1.0}};
    LaneResult<TComplex> got{};
    ComplexLaneBatch(ComplexLaneOp::AddOf, &sum, &got, 1);
    if (!got.open) {
        EXPECT_EQ(got.value.re, ComplexAdd(sum.a, sum.b).re) << Hex(got.value.re);
    }
}

// Reciprocals whose real part lies just above 2^-1075, half the smallest
// subnormal (found by the operand check): x87 stores 2^-1074; the lanes
// must store that too or leave the lane open, never store 0.
TEST_F(ComplexLanes, SubnormalQuotientsStoredAsX87OrOpen)
{
    const TComplex cases[] = {
        {0x1.0d92379f64b6p-400, 0x1.7382d1e77ae64p+337},
        {0x1.d39efe422ad12p-400, 0x1.e94ec2d2b9936p+337},
        {-0x1.5b07de7ae57bcp+362, 0x1.d66e555f162f7p-351},
    };
    for (const TComplex& z : cases) {
        const Operands<TComplex> operands{z, z};
        LaneResult<TComplex> got{};
        ComplexLaneBatch(ComplexLaneOp::Reciprocal, &operands, &got, 1);
        const TComplex want = ComplexRecip(z);
        if (!got.open) {
            EXPECT_EQ(got.value.re, want.re) << Hex(z.re) << " " << Hex(z.im);
            EXPECT_EQ(got.value.im, want.im) << Hex(z.re) << " " << Hex(z.im);
        }
    }
}

} // namespace

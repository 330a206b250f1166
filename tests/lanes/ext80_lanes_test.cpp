// The short operand check of the vector lanes' extended arithmetic against
// x87 (the long one: tools/ext80_check --pairs 100000000).
#include <gtest/gtest.h>

#include "tools/lane_check/lane_check.h"
#include "core/render/render_switches.h"
#include "platform/fpenv.h"

namespace {

TEST(Ext80Lanes, EveryOperationLikeX87)
{
    if (!CpuHasAvx512Kernels())
        GTEST_SKIP() << "no AVX-512 F/DQ/VL/BW on this processor";
    SetFloatEnvironment();
    for (const LaneCheckTally& t : RunLaneCheck(200000, 99, LaneCheckRows::EscapeTime)) {
        EXPECT_EQ(t.mismatches, 0u) << t.operation << ": " << t.firstMismatch;
        // The lanes decide almost everything themselves, even from operands
        // built to sit on and next to midpoints.
        EXPECT_LT(t.open, t.pairs * 3 / 4) << t.operation;
    }
}

} // namespace

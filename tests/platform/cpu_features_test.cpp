// The hold on the kernels' target that lets one machine test every kind of
// processor.
#include <gtest/gtest.h>

#include "platform/cpu_features.h"

namespace {

TEST(CpuTarget, AHoldLowersTheTargetButNeverRaisesIt)
{
    const CpuTarget detected = DetectedCpuTarget();
    for (const CpuTarget held : {CpuTarget::Baseline, CpuTarget::Avx2, CpuTarget::Avx512}) {
        SCOPED_TRACE(CpuTargetName(held));
        HoldCpuTargetForTest(held);
        // The lower of the two wins, which relies on the enumerators rising from Baseline to
        // Avx512: where Avx2 is detected, holding Avx512 still gives Avx2, holding Baseline gives
        // Baseline.
        const CpuTarget expected = held < detected ? held : detected;
        EXPECT_EQ(HeldCpuTarget(), expected);
    }
    ReleaseCpuTargetForTest();
    EXPECT_EQ(HeldCpuTarget(), detected);
}

TEST(CpuTarget, NamesRoundTrip)
{
    for (const CpuTarget t : {CpuTarget::Baseline, CpuTarget::Avx2, CpuTarget::Avx512})
        EXPECT_EQ(CpuTargetNamed(CpuTargetName(t)), t);
    // Names match exactly, case included; an unknown one gives no target rather than falling back
    // to Baseline.
    for (const char* text : {"", "AVX2", "avx512f", "sse2", "native"})
        EXPECT_EQ(CpuTargetNamed(text), std::nullopt) << text;
}

} // namespace

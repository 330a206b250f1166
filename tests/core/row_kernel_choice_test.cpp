// The row kernel choice: the setting's texts and its override, forced
// kernels, and the measured choice of Auto (which kernel a class of rows
// keeps, how rarely the slower one is tried again, and the x87 stretch after
// a heavy vector row), fed with made-up row costs.
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "core/lane_stats.h"
#include "core/row_kernel_choice.h"
#include "platform/cpu_features.h"

namespace {

// Rows of 96 pixels (an eighth is 12) and, where it matters, 200 steps per
// pixel.
constexpr int kWidth = 96;
constexpr std::uint64_t kLongRowSteps = 200 * kWidth;

// A row of `stepsPerPixel` steps per pixel that took `nanosecondsPerStep`
// per step on `kernel`.
void RecordRow(RowKernelChoice& choice, LaneKernel kernel, int stepsPerPixel, int nanosecondsPerStep,
               const LaneStats& lanes = {})
{
    const std::uint64_t steps = static_cast<std::uint64_t>(stepsPerPixel) * kWidth;
    choice.Record(kernel, static_cast<std::int64_t>(steps) * nanosecondsPerStep, steps, kWidth, lanes);
}

TEST(ParseRowKernel, TextsOfTheSetting)
{
    const struct {
        const char* text;
        RowKernel kernel;
    } cases[] = {
        {"x87", RowKernel::X87},       {"vector", RowKernel::Vector}, {"reference", RowKernel::Reference},
        {nullptr, RowKernel::Auto},    {"", RowKernel::Auto},         {"auto", RowKernel::Auto},
        {"X87", RowKernel::Auto},      {"vector ", RowKernel::Auto},  {"fast", RowKernel::Auto},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRowKernel(c.text), c.kernel) << (c.text ? c.text : "(unset)");
}

TEST(SetRowKernel, OverridesTheEnvironmentUntilReset)
{
    const RowKernel environment = ParseRowKernel(std::getenv("PLANEPLOT_KERNEL"));
    EXPECT_EQ(ActiveRowKernel(), environment);
    for (RowKernel kernel : {RowKernel::X87, RowKernel::Vector, RowKernel::Reference, RowKernel::Auto}) {
        SetRowKernel(kernel);
        EXPECT_EQ(ActiveRowKernel(), kernel);
        EXPECT_EQ(ReferenceLoopsChosen(), kernel == RowKernel::Reference);
    }
    // A choice made without naming a kernel takes the process's.
    SetRowKernel(RowKernel::X87);
    EXPECT_EQ(RowKernelChoice().Pick(), LaneKernel::X87);
    ResetRowKernel();
    EXPECT_EQ(ActiveRowKernel(), environment);
}

// A forced kernel is what every row gets, whatever the rows cost and however
// heavy a vector row was; rows the lanes cannot take run on x87.
TEST(RowKernelChoice, ForcedKernelsIgnoreTheMeasurements)
{
    const LaneKernel vector = CpuHasAvx512Kernels() ? LaneKernel::Vector : LaneKernel::X87;
    const struct {
        RowKernel kernel;
        LaneKernel lanesTake;
        LaneKernel lanesRefuse;
    } cases[] = {
        {RowKernel::X87, LaneKernel::X87, LaneKernel::X87},
        {RowKernel::Vector, vector, LaneKernel::X87},
        {RowKernel::Reference, LaneKernel::Plain, LaneKernel::Plain},
    };
    const LaneStats heavy{kLongRowSteps, kLongRowSteps, kWidth};
    for (const auto& c : cases) {
        RowKernelChoice choice(c.kernel);
        for (int row = 0; row < 40; ++row) {
            ASSERT_EQ(choice.Pick(), c.lanesTake) << static_cast<int>(c.kernel) << ", row " << row;
            ASSERT_EQ(choice.Pick(false), c.lanesRefuse) << static_cast<int>(c.kernel) << ", row " << row;
            // The other kernel looks much faster, and the vector rows heavy.
            RecordRow(choice, LaneKernel::X87, 200, row % 2 == 0 ? 1 : 50);
            RecordRow(choice, LaneKernel::Vector, 200, row % 2 == 0 ? 50 : 1, heavy);
        }
    }
}

TEST(RowKernelChoice, AutoWithoutTheLanesRunsX87)
{
    RowKernelChoice choice(RowKernel::Auto);
    EXPECT_EQ(choice.Pick(false), LaneKernel::X87);
    if (!CpuHasAvx512Kernels()) {
        EXPECT_EQ(choice.Pick(), LaneKernel::X87);
    }
}

// Per class of rows, the kernel that took less time per step is kept after
// both were sampled; the slower one is tried again now and then, but rarely.
// Long rows and short rows are measured apart: here the lanes win the long
// rows and x87 the short ones, in one render; a near tie goes to x87.
TEST(RowKernelChoice, AutoKeepsTheFasterKernelPerClassOfRows)
{
    if (!CpuHasAvx512Kernels())
        GTEST_SKIP() << "no AVX-512 F/DQ/VL/BW on this processor";
    const struct {
        const char* rows;
        int stepsPerPixel;
        int x87NanosecondsPerStep;
        int vectorNanosecondsPerStep;
        LaneKernel faster;
    } phases[] = {
        {"long rows", 200, 3, 1, LaneKernel::Vector},
        {"short rows", 4, 1, 3, LaneKernel::X87},
        // The lanes 3 % faster: not enough to pay for the slower clock.
        {"near tie", 50, 100, 97, LaneKernel::X87},
    };
    constexpr int kRows = 1000;
    RowKernelChoice choice(RowKernel::Auto);
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.rows);
        int faster = 0;
        for (int row = 0; row < kRows; ++row) {
            const LaneKernel kernel = choice.Pick();
            faster += kernel == phase.faster;
            RecordRow(choice, kernel, phase.stepsPerPixel,
                      kernel == LaneKernel::X87 ? phase.x87NanosecondsPerStep : phase.vectorNanosecondsPerStep);
        }
        // Both sampled at the start, the slower tried again at least once
        // more, and at most about one row in a hundred lost to it.
        EXPECT_LE(kRows - faster, kRows / 50);
        EXPECT_GE(kRows - faster, 3);
        // Rows the lanes cannot take stay on x87 whatever was measured.
        EXPECT_EQ(choice.Pick(false), LaneKernel::X87);
    }
}

// A vector row that left more than 1/8 of its pixels or steps to x87 sends
// the thread's next kX87Rows rows to x87, then the measured choice resumes;
// exactly 1/8 is not heavy. Other threads, and the next render on the same
// thread, are not affected.
TEST(RowKernelChoice, HeavyVectorRowSendsTheThreadsNextRowsToX87)
{
    if (!CpuHasAvx512Kernels())
        GTEST_SKIP() << "no AVX-512 F/DQ/VL/BW on this processor";
    const struct {
        const char* what;
        LaneStats lanes;
        bool heavy;
    } cases[] = {
        {"steps just over 1/8", {kLongRowSteps, kLongRowSteps / 8 + 1, 0}, true},
        {"pixels just over 1/8", {kLongRowSteps, 0, kWidth / 8 + 1}, true},
        {"steps and pixels at 1/8", {kLongRowSteps, kLongRowSteps / 8, kWidth / 8}, false},
        {"nothing left to x87", {kLongRowSteps, 0, 0}, false},
    };
    RowKernelChoice choice(RowKernel::Auto);
    // The lanes are far faster on these rows, so that the measured choice
    // is the lanes for many rows in a row.
    for (int row = 0; row < 4; ++row) {
        RecordRow(choice, LaneKernel::X87, 200, 100);
        RecordRow(choice, LaneKernel::Vector, 200, 1);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(choice.Pick(), LaneKernel::Vector);
        RecordRow(choice, LaneKernel::Vector, 200, 1, c.lanes);
        if (c.heavy) {
            std::thread([&] { EXPECT_EQ(choice.Pick(), LaneKernel::Vector) << "another thread"; }).join();
            for (int row = 0; row < RowKernelChoice::kX87Rows; ++row)
                ASSERT_EQ(choice.Pick(), LaneKernel::X87) << "row " << row;
        }
        EXPECT_EQ(choice.Pick(), LaneKernel::Vector);
    }

    RecordRow(choice, LaneKernel::Vector, 200, 1, {kLongRowSteps, kLongRowSteps, kWidth});
    EXPECT_EQ(choice.Pick(), LaneKernel::X87);
    RowKernelChoice nextRender(RowKernel::Auto);
    EXPECT_EQ(nextRender.Pick(), LaneKernel::Vector);
}

} // namespace

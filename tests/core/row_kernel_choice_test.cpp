// The row kernel choice: the setting's texts and its override, forced
// kernels, and the measured choice of Auto (which kernel a class of rows
// keeps, how rarely the slower one is tried again, and the heavy rows'
// classes), fed with made-up row costs.
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "core/lanes/lane_stats.h"
#include "core/render/row_kernel_choice.h"

namespace {

// Rows of 96 pixels (an eighth is 12) and, where it matters, 200 steps per
// pixel.
constexpr int kWidth = 96;
constexpr std::uint64_t kLongRowSteps = 200 * kWidth;

// The policy as it runs on a processor with the lanes, whatever this one has:
// no row runs here, only made-up costs are fed.
constexpr bool kLanes = true;

// A row of `stepsPerPixel` steps per pixel that took `nanosecondsPerStep`
// per step on `kernel`.
void RecordRow(RowKernelChoice& choice, LaneKernel kernel, int stepsPerPixel, int nanosecondsPerStep,
               const LaneStats& lanes = {})
{
    const std::uint64_t steps = static_cast<std::uint64_t>(stepsPerPixel) * kWidth;
    choice.Record(kernel, static_cast<std::int64_t>(steps) * nanosecondsPerStep, steps, kWidth, lanes);
}

// Each test starts without what earlier choices of the process measured.
class RowKernelChoiceTest : public ::testing::Test {
protected:
    void SetUp() override { RowKernelChoice::ForgetEarlierRenders(); }
    void TearDown() override { RowKernelChoice::ForgetEarlierRenders(); }
};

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

TEST(ParseCpuTargetCap, TextsOfTheSetting)
{
    const struct {
        const char* text;
        CpuTarget cap;
    } cases[] = {
        {"baseline", CpuTarget::Baseline}, {"avx2", CpuTarget::Avx2}, {"avx512", CpuTarget::Avx512},
        {nullptr, CpuTarget::Avx512},      {"", CpuTarget::Avx512},   {"AVX2", CpuTarget::Avx512},
        {"sse2", CpuTarget::Avx512},       {"avx2 ", CpuTarget::Avx512},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCpuTargetCap(c.text), c.cap) << (c.text ? c.text : "(unset)");
}

TEST(ActiveCpuTarget, IsTheHeldTargetUnderTheEnvironmentsCap)
{
    const CpuTarget cap = ParseCpuTargetCap(std::getenv("PLANEPLOT_CPU"));
    const CpuTarget held = HeldCpuTarget();
    EXPECT_EQ(ActiveCpuTarget(), cap < held ? cap : held);
    EXPECT_EQ(CpuHasAvx512Kernels(), ActiveCpuTarget() == CpuTarget::Avx512);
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
TEST_F(RowKernelChoiceTest, ForcedKernelsIgnoreTheMeasurements)
{
    const LaneStats heavy{kLongRowSteps, kLongRowSteps, kWidth};
    for (const bool lanes : {true, false}) {
        SCOPED_TRACE(lanes ? "with the lanes" : "without the lanes");
        const struct {
            RowKernel kernel;
            LaneKernel lanesTake;
            LaneKernel lanesRefuse;
        } cases[] = {
            {RowKernel::X87, LaneKernel::X87, LaneKernel::X87},
            {RowKernel::Vector, lanes ? LaneKernel::Vector : LaneKernel::X87, LaneKernel::X87},
            {RowKernel::Reference, LaneKernel::Sequential, LaneKernel::Sequential},
        };
        for (const auto& c : cases) {
            RowKernelChoice choice(c.kernel, RowFamily::Other, lanes);
            for (int row = 0; row < 40; ++row) {
                ASSERT_EQ(choice.Pick(), c.lanesTake) << static_cast<int>(c.kernel) << ", row " << row;
                ASSERT_EQ(choice.Pick(false), c.lanesRefuse) << static_cast<int>(c.kernel) << ", row " << row;
                // The other kernel looks much faster, and the vector rows heavy.
                RecordRow(choice, LaneKernel::X87, 200, row % 2 == 0 ? 1 : 50);
                RecordRow(choice, LaneKernel::Vector, 200, row % 2 == 0 ? 50 : 1, heavy);
            }
        }
    }
}

// Rows the lanes cannot take run on x87, and so does every row of a
// processor without the lanes, whatever the lanes seemed to cost.
TEST_F(RowKernelChoiceTest, AutoWithoutTheLanesRunsX87)
{
    for (const bool lanes : {true, false}) {
        SCOPED_TRACE(lanes ? "with the lanes" : "without the lanes");
        RowKernelChoice choice(RowKernel::Auto, RowFamily::Other, lanes);
        EXPECT_EQ(choice.Pick(false), LaneKernel::X87);
        if (!lanes) {
            for (int row = 0; row < 8; ++row) {
                RecordRow(choice, LaneKernel::Vector, 200, 1);
                EXPECT_EQ(choice.Pick(), LaneKernel::X87) << "row " << row;
            }
        }
    }
}

// Per class of rows, the kernel that took less time per step is kept after
// both were sampled; the slower one is tried again now and then, but rarely.
// Long rows and short rows are measured apart: here the lanes win the long
// rows and x87 the short ones, in one render; a near tie goes to x87.
TEST_F(RowKernelChoiceTest, AutoKeepsTheFasterKernelPerClassOfRows)
{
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
    RowKernelChoice choice(RowKernel::Auto, RowFamily::Other, kLanes);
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

// A vector row that left more than 1/8 of its pixels or steps to x87 is
// heavy (exactly 1/8 is not), and the thread's next rows are chosen from the
// heavy rows' own measurements: where x87 wins them, they run on x87 with a
// look at the lanes every kX87Rows rows (back to the light rows' choice when
// that row is light); where the lanes win them too, they stay on the lanes.
// Other threads, and the next render on the same thread, are not affected.
TEST_F(RowKernelChoiceTest, HeavyRowsAreMeasuredOnTheirOwn)
{
    const LaneStats heavy{kLongRowSteps, kLongRowSteps / 8 + 1, 0};
    const struct {
        const char* what;
        LaneStats lanes;
        bool heavy;
    } rows[] = {
        {"steps just over 1/8", heavy, true},
        {"pixels just over 1/8", {kLongRowSteps, 0, kWidth / 8 + 1}, true},
        {"steps and pixels at 1/8", {kLongRowSteps, kLongRowSteps / 8, kWidth / 8}, false},
        {"nothing left to x87", {kLongRowSteps, 0, 0}, false},
    };
    // The lanes are far faster on light rows.
    const auto lanesWinLightRows = [](RowKernelChoice& choice) {
        for (int row = 0; row < 4; ++row) {
            RecordRow(choice, LaneKernel::X87, 200, 100);
            RecordRow(choice, LaneKernel::Vector, 200, 1);
        }
    };

    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        RowKernelChoice::ForgetEarlierRenders();
        RowKernelChoice choice(RowKernel::Auto, RowFamily::Other, kLanes);
        lanesWinLightRows(choice);
        ASSERT_EQ(choice.Pick(), LaneKernel::Vector);
        RecordRow(choice, LaneKernel::Vector, 200, r.heavy ? 1000 : 1, r.lanes);
        if (!r.heavy) {
            EXPECT_EQ(choice.Pick(), LaneKernel::Vector);
            continue;
        }
        // Heavy rows have samples of the lanes only: x87 is sampled next.
        std::thread([&] { EXPECT_EQ(choice.Pick(), LaneKernel::Vector) << "another thread"; }).join();
        ASSERT_EQ(choice.Pick(), LaneKernel::X87);
    }

    // x87 wins the heavy rows (one vendor's cores): they stay on x87, with a
    // look at the lanes every kX87Rows rows; a light look ends the stretch.
    RowKernelChoice::ForgetEarlierRenders();
    RowKernelChoice x87Wins(RowKernel::Auto, RowFamily::Other, kLanes);
    lanesWinLightRows(x87Wins);
    RecordRow(x87Wins, LaneKernel::Vector, 200, 1000, heavy);
    RecordRow(x87Wins, LaneKernel::Vector, 200, 1000, heavy);
    for (int row = 0; row < 2; ++row) {
        ASSERT_EQ(x87Wins.Pick(), LaneKernel::X87);
        RecordRow(x87Wins, LaneKernel::X87, 200, 10);
    }
    for (int row = 2; row < RowKernelChoice::kX87Rows; ++row) {
        ASSERT_EQ(x87Wins.Pick(), LaneKernel::X87) << "row " << row;
        RecordRow(x87Wins, LaneKernel::X87, 200, 10);
    }
    ASSERT_EQ(x87Wins.Pick(), LaneKernel::Vector);
    RecordRow(x87Wins, LaneKernel::Vector, 200, 1, {kLongRowSteps, 0, 0});
    EXPECT_EQ(x87Wins.Pick(), LaneKernel::Vector);

    // The lanes win the heavy rows too (the other vendor's): they stay on
    // the lanes once both are sampled.
    RowKernelChoice::ForgetEarlierRenders();
    RowKernelChoice lanesWin(RowKernel::Auto, RowFamily::Other, kLanes);
    lanesWinLightRows(lanesWin);
    RecordRow(lanesWin, LaneKernel::Vector, 200, 1, heavy);
    RecordRow(lanesWin, LaneKernel::Vector, 200, 1, heavy);
    for (int row = 0; row < 2; ++row) {
        ASSERT_EQ(lanesWin.Pick(), LaneKernel::X87);
        RecordRow(lanesWin, LaneKernel::X87, 200, 10);
    }
    for (int row = 0; row < 2 * RowKernelChoice::kX87Rows; ++row) {
        ASSERT_EQ(lanesWin.Pick(), LaneKernel::Vector) << "row " << row;
        RecordRow(lanesWin, LaneKernel::Vector, 200, 1, heavy);
    }
}

// A render starts from what the previous one measured: no kernel is sampled
// again where the previous render knew the faster one (after one row of the
// lanes, a fresh start would sample x87 next). Without AVX-512 nothing is
// measured at all.
TEST_F(RowKernelChoiceTest, ARenderStartsFromThePreviousRendersMeasurements)
{
    for (const bool lanesFaster : {true, false}) {
        SCOPED_TRACE(lanesFaster ? "the lanes were faster" : "x87 was faster");
        RowKernelChoice::ForgetEarlierRenders();
        {
            RowKernelChoice first(RowKernel::Auto, RowFamily::Other, kLanes);
            for (int row = 0; row < 4; ++row) {
                RecordRow(first, LaneKernel::X87, 200, lanesFaster ? 100 : 1);
                RecordRow(first, LaneKernel::Vector, 200, lanesFaster ? 1 : 100);
            }
        }
        RowKernelChoice next(RowKernel::Auto, RowFamily::Other, kLanes);
        RecordRow(next, lanesFaster ? LaneKernel::Vector : LaneKernel::X87, 200, 1);
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(next.Pick(), lanesFaster ? LaneKernel::Vector : LaneKernel::X87) << "row " << row;
    }
    RowKernelChoice::ForgetEarlierRenders();
    RowKernelChoice fresh(RowKernel::Auto, RowFamily::Other, kLanes);
    RecordRow(fresh, LaneKernel::Vector, 200, 1);
    EXPECT_EQ(fresh.Pick(), LaneKernel::X87);
}

} // namespace

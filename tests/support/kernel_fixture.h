// The fixture of the tests that run once per row kernel (core/render/row_kernel_choice.h):
// the process's kernel is set for the test and reset after it, the vector
// kernels are skipped where the kernels may not use AVX-512 (a processor
// without it, or a run held to a lower target), and each test starts in
// the programs' floating-point environment with the lanes' totals at zero.
// RowKernel::Reference leaves the process's kernel alone: a test instantiated
// with it runs the sequential one-pixel rows of the row kernels itself.
//
// Link planeplot_core.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "core/lanes/lane_stats.h"
#include "core/render/row_kernel_choice.h"
#include "core/render/render_switches.h"
#include "platform/fpenv.h"

namespace test_support {

class PerKernelTest : public ::testing::TestWithParam<RowKernel> {
protected:
    void SetUp() override
    {
        if (GetParam() == RowKernel::Vector && !CpuHasAvx512Kernels())
            GTEST_SKIP() << "the vector kernels need AVX-512 F/DQ/VL/BW; this run has "
                         << CpuTargetName(ActiveCpuTarget());
        SetFloatEnvironment();
        if (GetParam() != RowKernel::Reference)
            SetRowKernel(GetParam());
        ResetLaneTotals();
    }
    void TearDown() override { ResetRowKernel(); }
};

// The kernels' names in the tests' names.
inline std::string KernelTestName(const ::testing::TestParamInfo<RowKernel>& info)
{
    switch (info.param) {
    case RowKernel::X87:
        return "X87";
    case RowKernel::Vector:
        return "Vector";
    case RowKernel::Auto:
        return "Auto";
    case RowKernel::Reference:
        break;
    }
    return "SequentialRows";
}

} // namespace test_support

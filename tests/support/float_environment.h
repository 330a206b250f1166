// Every test of the executable that includes this runs in the programs'
// floating-point environment (extended precision, round to nearest), as the
// programs' computing threads do.
#pragma once

#include <gtest/gtest.h>

#include "platform/fpenv.h"

namespace test_support {

class FloatEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetFloatEnvironment(); }
};
// Inline: one registration for the whole executable, whichever files include this.
inline const auto* const g_floatEnvironment = ::testing::AddGlobalTestEnvironment(new FloatEnvironment);

} // namespace test_support

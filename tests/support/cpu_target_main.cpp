// The main of the GoogleTest programs. --cpu-target=baseline|avx2|avx512
// runs the whole program as a processor of that kind would: the kernels are
// held to that target (platform/cpu_features.h), so that a machine with
// AVX-512 also tests what a processor without it runs. A target above the
// processor's is refused: the run would not be what it says.
#include <cstdio>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/cpu_features.h"

int main(int argc, char** argv)
{
    constexpr std::string_view kOption = "--cpu-target=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with(kOption)) {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string refused = HoldCpuTargetNamed(argument.substr(kOption.size()));
        if (!refused.empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[0], refused.c_str());
            return 2;
        }
        std::printf("Kernels held to %s\n", CpuTargetName(HeldCpuTarget()));
    }
    argc = kept;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

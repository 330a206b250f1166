// Checks the vector lanes' extended arithmetic against x87, operand pair by
// operand pair:
//     build/tools/ext80_check --pairs 100000000 [--seed N]
// Prints per operation the pairs checked, how many the lanes leave to x87
// (undecided) and the mismatches among the rest; exits 1 on any mismatch.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cpu_features.h"
#include "platform/fpenv.h"
#include "tools/ext80_check_lib.h"

int main(int argc, char** argv)
{
    std::uint64_t pairs = 1000000;
    std::uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
            pairs = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: %s [--pairs N] [--seed S]\n", argv[0]);
            return 2;
        }
    }
    if (!CpuHasAvx512Kernels()) {
        std::fprintf(stderr, "this processor lacks AVX-512 F/DQ/VL/BW: nothing to check\n");
        return 2;
    }
    SetFloatEnvironment();
    bool clean = true;
    std::printf("%-22s %14s %12s %10s\n", "operation", "pairs", "undecided", "mismatches");
    for (const Ext80CheckTally& t : RunExt80Check(pairs, seed)) {
        std::printf("%-22s %14llu %12llu %10llu\n", t.operation.c_str(), static_cast<unsigned long long>(t.pairs),
                    static_cast<unsigned long long>(t.undecided), static_cast<unsigned long long>(t.mismatches));
        if (t.mismatches != 0) {
            std::printf("  first mismatch: %s\n", t.firstMismatch.c_str());
            clean = false;
        }
    }
    return clean ? 0 : 1;
}

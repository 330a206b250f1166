// Checks the vector lanes' arithmetic against x87 operand by operand: the
// escape-time kernels' extended arithmetic (core/lanes/ext80_avx512.h) and the
// plotters' complex operations (core/lanes/complex_avx512.h), the table in
// tools/lane_check/lane_check.cpp:
//     build/tools/ext80_check --pairs 100000000 [--seed N]
// Prints per operation the pairs checked, how many the lanes leave to x87
// (open: undecided roundings, values outside the working range) and the
// mismatches among the rest; exits 1 on any mismatch.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/lane_check/lane_check.h"
#include "euler/euler_rows.h"
#include "newton/newton_rows.h"
#include "core/render/render_switches.h"
#include "platform/fpenv.h"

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
    std::printf("%-22s %14s %12s %10s %8s\n", "operation", "pairs", "open", "mismatches", "seconds");
    const auto start = std::chrono::steady_clock::now();
    // The sums of squares the plotters' rows compare with.
    const long double production[] = {EulerThresholds().lower, EulerThresholds().upper, NewtonSettleThreshold()};
    RunLaneCheck(pairs, seed, LaneCheckRows::All, production, [&clean](const LaneCheckTally& t) {
        std::printf("%-22s %14llu %12llu %10llu %8.1f\n", t.operation.c_str(), static_cast<unsigned long long>(t.pairs),
                    static_cast<unsigned long long>(t.open), static_cast<unsigned long long>(t.mismatches), t.seconds);
        if (t.mismatches != 0) {
            std::printf("  first mismatch: %s\n", t.firstMismatch.c_str());
            clean = false;
        }
        std::fflush(stdout); // the long run takes minutes: each line as it is done
    });
    std::printf("%.0f s in all\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return clean ? 0 : 1;
}

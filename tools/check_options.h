// The command line of the long checks (repeat_check, settle_check,
// trap_check): --points N, --seed S, --threads T where the check runs
// several, and --cpu-target=baseline|avx2|avx512, which holds the kernels to
// that target (platform/cpu_features.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cpu_features.h"

struct CheckOptions {
    std::uint64_t points;
    std::uint64_t seed = 1;
    unsigned threads = 1; // taken only where `threaded`
};

// The options over `defaults`; nullopt after the usage or the reason on
// stderr (exit status 2 for the caller).
inline std::optional<CheckOptions> ReadCheckOptions(int argc, char** argv, CheckOptions defaults, bool threaded = false)
{
    CheckOptions options = defaults;
    constexpr std::string_view kTarget = "--cpu-target=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--points" && i + 1 < argc) {
            options.points = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--seed" && i + 1 < argc) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (threaded && argument == "--threads" && i + 1 < argc) {
            options.threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (argument.starts_with(kTarget)) {
            const std::string refused = HoldCpuTargetNamed(argument.substr(kTarget.size()));
            if (!refused.empty()) {
                std::fprintf(stderr, "%s: %s\n", argv[0], refused.c_str());
                return std::nullopt;
            }
        } else {
            std::fprintf(stderr, "usage: %s [--points N] [--seed S]%s [--cpu-target=baseline|avx2|avx512]\n", argv[0],
                         threaded ? " [--threads T]" : "");
            return std::nullopt;
        }
    }
    return options;
}

/*
 * Combines two values into the target in force: what the processor offers, found once and kept,
 * and an atomic upper limit that tests may lower. The smaller is worked out anew at each call, so
 * holding or releasing needs no new detection.
 */
#include "platform/cpu_features.h"

#include <atomic>

namespace {

CpuTarget Detect()
{
    __builtin_cpu_init();
    // The whole set must be present: a processor with AVX-512 F but without BW falls through to
    // the AVX2 test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
        return CpuTarget::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("f16c"))
        return CpuTarget::Avx2;
    return CpuTarget::Baseline;
}

// The highest target a test allows; Avx512 (the highest there is) when no
// test holds it.
std::atomic<CpuTarget> g_held{CpuTarget::Avx512};

} // namespace

CpuTarget DetectedCpuTarget()
{
    // Initialised by the first call; C++ makes threads arriving meanwhile wait for it.
    static const CpuTarget detected = Detect();
    return detected;
}

CpuTarget HeldCpuTarget()
{
    const CpuTarget held = g_held.load(std::memory_order_relaxed);
    const CpuTarget detected = DetectedCpuTarget();
    // Relies on the enumerators rising from Baseline to Avx512: held Avx512 on an Avx2 processor
    // gives Avx2, held Baseline gives Baseline.
    return held < detected ? held : detected;
}

void HoldCpuTargetForTest(CpuTarget target)
{
    g_held.store(target);
}

void ReleaseCpuTargetForTest()
{
    g_held.store(CpuTarget::Avx512);
}

const char* CpuTargetName(CpuTarget target)
{
    switch (target) {
    case CpuTarget::Baseline:
        return "baseline";
    case CpuTarget::Avx2:
        return "avx2";
    case CpuTarget::Avx512:
        break;
    }
    return "avx512";
}

std::optional<CpuTarget> CpuTargetNamed(std::string_view name)
{
    for (const CpuTarget t : {CpuTarget::Baseline, CpuTarget::Avx2, CpuTarget::Avx512})
        if (name == CpuTargetName(t))
            return t;
    return std::nullopt;
}

std::string HoldCpuTargetNamed(std::string_view name)
{
    const std::optional<CpuTarget> target = CpuTargetNamed(name);
    if (!target)
        return "--cpu-target takes baseline, avx2 or avx512";
    // Checked before anything is stored, so a refused name leaves an earlier hold in force.
    if (*target > DetectedCpuTarget())
        return std::string("this processor cannot run as ") + CpuTargetName(*target) + " (it is " +
               CpuTargetName(DetectedCpuTarget()) + ")";
    HoldCpuTargetForTest(*target);
    return {};
}

// What the processor offers beyond plain x86-64, asked once at run time, and
// the hold that lets tests run as a lesser processor.
//
// The kernels know three targets: Baseline (plain x86-64: x87 and SSE2),
// Avx2 (AVX2 with FMA, BMI1, BMI2 and F16C: every such processor since
// 2013, what most laptops have, and what the vector code's AVX2 build
// assumes) and Avx512 (AVX-512 F, DQ, VL and BW with the operating system's
// support for the wide registers, which the compiler's check includes).
// What the kernels may use is ActiveCpuTarget (core/render/render_switches.h):
// the held target here, capped further by PLANEPLOT_CPU.
//
// Tests hold the target to a lower one (HoldCpuTargetForTest), so that every
// processor-dependent test runs as each kind of processor on any machine
// that has the highest: the test programs take --cpu-target=NAME for it
// (tests/support/cpu_target_main.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class CpuTarget : std::uint8_t { Baseline, Avx2, Avx512 };

// What the processor has.
CpuTarget DetectedCpuTarget();
// The detected target, or the lower one a test holds it to.
CpuTarget HeldCpuTarget();

// Holds the kernels to `target` or below (a higher one than the processor
// has changes nothing); set it only while no render runs.
void HoldCpuTargetForTest(CpuTarget target);
// Back to the detected target.
void ReleaseCpuTargetForTest();

// "baseline", "avx2", "avx512"; and a target by that name (nullopt for any
// other text).
const char* CpuTargetName(CpuTarget target);
std::optional<CpuTarget> CpuTargetNamed(std::string_view name);

// The option --cpu-target=NAME of the test and check programs: holds the
// kernels to the target named and returns an empty text, or returns why not
// (an unknown name, a target above the processor's) and holds nothing.
std::string HoldCpuTargetNamed(std::string_view name);

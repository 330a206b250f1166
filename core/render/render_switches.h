// The switches that tests and measurements set on the renders, read from the
// environment here and nowhere else. None changes a pixel or a fault: every
// kernel computes the same pictures, with or without the shortcuts.
//
// PLANEPLOT_KERNEL forces the rows' kernel: "x87", "vector" (x87 on a
// processor without AVX-512) or "reference" (the checked one-pixel
// reference loops of the whole picture, the baseline of the speed report).
// Unset or any other text: Auto, which measures (core/render/row_kernel_choice.h).
//
// PLANEPLOT_SHORTCUTS=off makes the fast kernels iterate every pixel to its
// end instead of stopping it as soon as its outcome is decided (an iterate
// that repeats an earlier one bit for bit, an orbit proven to be trapped, a
// count read off a shadow orbit in double whose distance from the loop's is
// bounded), so that benchmarks can measure what the shortcuts gain. Each
// shortcut carries its proof beside its code, and the checked reference
// loops never take one. Unset or any other text: on.
//
// PLANEPLOT_CPU=baseline|avx2|avx512 caps what the kernels may use of the
// processor (platform/cpu_features.h), for measurements and bug reports: a
// machine with AVX-512 then renders as a lesser processor would, with the
// same pixels. Unset or any other text: all the processor has.
//
// Each is read once, at first use; the Set functions override it for the
// whole process (tests, benchmarks) and may be called only while no render
// runs.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"

enum class RowKernel : std::uint8_t { Auto, X87, Vector, Reference };

// PLANEPLOT_KERNEL's text as a kernel (nullptr, "" and unknown texts: Auto).
RowKernel ParseRowKernel(const char* text);

// The process's kernel: the one set by SetRowKernel, else PLANEPLOT_KERNEL's.
RowKernel ActiveRowKernel();
void SetRowKernel(RowKernel kernel);
// Back to PLANEPLOT_KERNEL's choice.
void ResetRowKernel();

// True when whole pictures run the checked reference loops.
bool ReferenceLoopsChosen();

// Whether the fast kernels stop decided pixels early: the one set by
// SetDecidedPixelShortcuts, else PLANEPLOT_SHORTCUTS's.
bool DecidedPixelShortcuts();
void SetDecidedPixelShortcuts(bool on);
// Back to PLANEPLOT_SHORTCUTS's choice.
void ResetDecidedPixelShortcuts();

// What the kernels may use: the processor's target (held lower by a test)
// capped by PLANEPLOT_CPU. Every choice of instructions asks this.
CpuTarget ActiveCpuTarget();
// PLANEPLOT_CPU's text as a cap (nullptr and unknown texts: none, Avx512).
CpuTarget ParseCpuTargetCap(const char* text);
// True when the AVX-512 subsets the vector kernels use may be used.
bool CpuHasAvx512Kernels();

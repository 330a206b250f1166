// What the processor offers beyond plain x86-64, asked once at run time, and
// which row kernels a process uses (the explorer's and the plotters').
//
// The vector kernels need AVX-512 F, DQ, VL and BW (and the operating system's
// support for the wide registers, which the compiler's check includes). A
// processor without them runs the x87 kernels. The environment variable
// PLANEPLOT_KERNEL forces a choice ("x87" or "vector"; unset or empty = the
// best available), so that tests and benchmarks can run both paths on one
// machine; "vector" on a processor without the features falls back to x87.
// "reference" runs the checked one-pixel reference loops instead of any fast
// kernel (with plane_render's --threads 1: the one-pixel one-thread loop that
// speed is measured against); the pictures and errors are the same.
// With the best available, a caller may still pick per piece of work (the
// explorer takes x87 for rows of very short iterations, see escape_rows.h).
#pragma once

// True when the AVX-512 subsets the vector kernels use are available.
bool CpuHasAvx512Kernels();

// The kernel family a process uses for its renders.
// Best: no choice forced, and the vector kernels are available.
// Reference: the plain one-pixel loops, on any processor.
enum class KernelChoice : unsigned char { X87, Vector, Best, Reference };

// The choice from PLANEPLOT_KERNEL and the processor, read once.
KernelChoice DefaultKernelChoice();

// PLANEPLOT_KERNEL's value as a choice: "reference", "x87", "vector" (X87
// when the vector kernels are not available), or nothing/empty: Best, or X87
// when they are not available; any other text is treated as unset.
KernelChoice ParseKernelChoice(const char* text, bool vectorAvailable);

// What the processor offers beyond plain x86-64, asked once at run time.
//
// The vector kernels need AVX-512 F, DQ, VL and BW (and the operating
// system's support for the wide registers, which the compiler's check
// includes); a processor without them runs the x87 kernels. Which kernel a
// render runs is decided in core/render/row_kernel_choice.h.
#pragma once

// True when the AVX-512 subsets the vector kernels use are available.
bool CpuHasAvx512Kernels();

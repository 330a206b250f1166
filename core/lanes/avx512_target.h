// The AVX-512 subsets the lanes are built for. The code between
// PLANEPLOT_AVX512_BEGIN and PLANEPLOT_AVX512_END is compiled for them; the
// rest of a file, and whatever it includes before or after, for every x86-64
// processor, so that no inline function or template met there comes out in
// instructions an older processor lacks. Only code reached after
// CpuHasAvx512Kernels() (platform/cpu_features.h) may lie between the two,
// and none of it may be shared with the rest of the program (ctest
// vector_objects, tests/layers/check_vector_objects.py).
#pragma once

#define PLANEPLOT_AVX512_BEGIN \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512dq,avx512vl,avx512bw\")")
#define PLANEPLOT_AVX512_END _Pragma("GCC pop_options")

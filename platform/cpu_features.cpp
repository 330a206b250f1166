/*
 * Asks the processor once for four AVX-512 subsets and answers later calls from the stored result.
 */
#include "platform/cpu_features.h"

bool CpuHasAvx512Kernels()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    }();
    return has;
}

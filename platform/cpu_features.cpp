#include "platform/cpu_features.h"

#include <cstdlib>
#include <cstring>

bool CpuHasAvx512Kernels()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    }();
    return has;
}

KernelChoice ParseKernelChoice(const char* text, bool vectorAvailable)
{
    if (text != nullptr && std::strcmp(text, "reference") == 0)
        return KernelChoice::Reference;
    if (!vectorAvailable)
        return KernelChoice::X87;
    if (text != nullptr && std::strcmp(text, "x87") == 0)
        return KernelChoice::X87;
    if (text != nullptr && std::strcmp(text, "vector") == 0)
        return KernelChoice::Vector;
    return KernelChoice::Best;
}

KernelChoice DefaultKernelChoice()
{
    static const KernelChoice choice = ParseKernelChoice(std::getenv("PLANEPLOT_KERNEL"), CpuHasAvx512Kernels());
    return choice;
}

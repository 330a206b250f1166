// Vector code written once with Google Highway (hwy/highway.h) and built for
// every target the kernels know (platform/cpu_features.h): Avx512 as
// Highway's AVX3 (eight doubles a vector), Avx2 as its AVX2 (four) and
// Baseline as its SCALAR (one). The build leaves out Highway's other x86
// targets (core/render/CMakeLists.txt, planeplot_vector), so that each of
// ours is one of Highway's and the choice between them stays ours:
// ActiveCpuTarget (core/render/render_switches.h), which tests hold lower
// and PLANEPLOT_CPU caps. Highway's own dispatch is not used.
//
// A source file of such code is built the Highway way: it defines
// HWY_TARGET_INCLUDE as its own path, includes <hwy/foreach_target.h> and
// then <hwy/highway.h> (the library's headers, in angle brackets), and
// writes its functions in namespace HWY_NAMESPACE (at file scope) between
// HWY_BEFORE_NAMESPACE() and HWY_AFTER_NAMESPACE().
// After "#if HWY_ONCE" it calls the one for the active target:
//
//     PLANEPLOT_FOR_ACTIVE_TARGET(EulerShadowColours)(arguments...);
//
// Each target's code has its own namespace, so nothing compiled for a wide
// target is shared with code that runs everywhere, as long as the code
// between the two macros instantiates no template from outside them
// (ctest vector_objects checks the objects).
#pragma once

#include "core/render/render_switches.h"

template <class Function>
Function ForCpuTarget(CpuTarget target, Function avx512, Function avx2, Function baseline)
{
    switch (target) {
    case CpuTarget::Avx512:
        return avx512;
    case CpuTarget::Avx2:
        return avx2;
    case CpuTarget::Baseline:
        break;
    }
    return baseline;
}

#define PLANEPLOT_FOR_TARGET(target, function) ForCpuTarget((target), &N_AVX3::function, &N_AVX2::function, &N_SCALAR::function)
#define PLANEPLOT_FOR_ACTIVE_TARGET(function) PLANEPLOT_FOR_TARGET(ActiveCpuTarget(), function)

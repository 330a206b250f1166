#include "escape/escape_plan.h"

#include "core/render/render_switches.h"
#include "core/render/row_kernel_choice.h"
#include "escape/escape_render.h"
#include "escape/shadow_orbit.h"

namespace {

// Whether the rows may run on the vector lanes, as RowKernelChoice decides:
// the shadows are built for the same processors.
bool LanesMayRun()
{
    const RowKernel kernel = ActiveRowKernel();
    return CpuHasAvx512Kernels() && (kernel == RowKernel::Auto || kernel == RowKernel::Vector);
}

// A parameter's proven disks, or none.
ParameterTrap TrapOf(TExtComplex c)
{
    ParameterTrap trap = FindParameterTrap(c);
    if (trap.period <= 0)
        trap = {};
    return trap;
}

} // namespace

EscapePlan MandelPlan(const TPaneView& view)
{
    EscapePlan plan;
    if (ReferenceLoopsChosen()) {
        plan.referenceLoops = true;
        return plan;
    }
    if (!DecidedPixelShortcuts())
        return plan;
    plan.mirrorRows = !EscapeRenderMayFail(view, {});
    plan.firstIterates = true;
    plan.shadows = LanesMayRun();
    plan.certificates = true;
    return plan;
}

EscapePlan JuliaPlan(TExtComplex c, const TPaneView& view)
{
    EscapePlan plan;
    plan.julia = true;
    plan.c = c;
    if (ReferenceLoopsChosen()) {
        plan.referenceLoops = true;
        return plan;
    }
    if (!DecidedPixelShortcuts())
        return plan;
    // Conjugate points of a Julia picture have the same count when c is real.
    plan.mirrorRows = c.im == 0 && !EscapeRenderMayFail(view, c);
    plan.trap = TrapOf(c);
    // With more disks than the shadows test, the rows' checkpoints test them.
    plan.shadows = LanesMayRun() && plan.trap.period <= kSharedShadowTraps;
    return plan;
}

EscapePlan MandelPlanOfEveryWay(bool lanes)
{
    EscapePlan plan;
    plan.firstIterates = true;
    plan.shadows = lanes && CpuHasAvx512Kernels();
    plan.certificates = true;
    plan.gated = false;
    return plan;
}

EscapePlan JuliaPlanOfEveryWay(TExtComplex c, bool lanes)
{
    EscapePlan plan;
    plan.julia = true;
    plan.c = c;
    plan.trap = TrapOf(c);
    plan.shadows = lanes && CpuHasAvx512Kernels() && plan.trap.period <= kSharedShadowTraps;
    plan.gated = false;
    return plan;
}

const char* EscapeWayName(EscapeWay way)
{
    switch (way) {
    case EscapeWay::ReferenceLoops:
        return "ReferenceLoops";
    case EscapeWay::MirroredRow:
        return "MirroredRow";
    case EscapeWay::FirstIterateRun:
        return "FirstIterateRun";
    case EscapeWay::FirstIterate:
        return "FirstIterate";
    case EscapeWay::ParameterDisksAtZ1:
        return "ParameterDisksAtZ1";
    case EscapeWay::Shadow:
        return "Shadow";
    case EscapeWay::OwnDisks:
        return "OwnDisks";
    case EscapeWay::Certificate:
        return "Certificate";
    case EscapeWay::ParameterDisks:
        return "ParameterDisks";
    case EscapeWay::Kernel:
        return "Kernel";
    case EscapeWay::FaultReference:
        break;
    }
    return "FaultReference";
}

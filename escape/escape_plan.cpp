#include "escape/escape_plan.h"

#include "core/render/render_switches.h"
#include "core/render/row_kernel_choice.h"
#include "escape/escape_render.h"
#include "escape/shadow_orbit.h"

namespace {

// The ways of a picture with the shortcuts on; `lanes`: the shadows may run.
EscapePlan MandelWays(bool lanes)
{
    EscapePlan plan;
    plan.firstIterates = true;
    plan.shadows = lanes;
    plan.certificates = true;
    return plan;
}

EscapePlan JuliaWays(TExtComplex c, bool lanes)
{
    EscapePlan plan;
    plan.julia = true;
    plan.c = c;
    plan.trap = FindParameterTrap(c);
    if (plan.trap.period <= 0)
        plan.trap = {};
    // With more disks than the shadows test, the rows' checkpoints test them.
    plan.shadows = lanes && plan.trap.period <= kSharedShadowTraps;
    return plan;
}

// The plan when the switches leave the shortcuts out: the reference loops
// when they are forced, else the kernels alone.
EscapePlan WithoutShortcuts(bool julia, TExtComplex c)
{
    EscapePlan plan;
    plan.julia = julia;
    plan.c = c;
    plan.referenceLoops = ReferenceLoopsChosen();
    return plan;
}

bool ShortcutsChosen()
{
    return !ReferenceLoopsChosen() && DecidedPixelShortcuts();
}

} // namespace

EscapePlan MandelPlan(const TPaneView& view)
{
    if (!ShortcutsChosen())
        return WithoutShortcuts(false, {});
    EscapePlan plan = MandelWays(VectorRowsAllowed());
    plan.mirrorRows = !EscapeRenderMayFail(view, {});
    return plan;
}

EscapePlan JuliaPlan(TExtComplex c, const TPaneView& view)
{
    if (!ShortcutsChosen())
        return WithoutShortcuts(true, c);
    EscapePlan plan = JuliaWays(c, VectorRowsAllowed());
    // Conjugate points of a Julia picture have the same count when c is real.
    plan.mirrorRows = c.im == 0 && !EscapeRenderMayFail(view, c);
    return plan;
}

EscapePlan MandelPlanOfEveryWay(bool lanes)
{
    EscapePlan plan = MandelWays(lanes && CpuHasAvx512Kernels());
    plan.gated = false;
    return plan;
}

EscapePlan JuliaPlanOfEveryWay(TExtComplex c, bool lanes)
{
    EscapePlan plan = JuliaWays(c, lanes && CpuHasAvx512Kernels());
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

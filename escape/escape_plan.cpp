#include "escape/escape_plan.h"

#include "core/render/render_switches.h"
#include "escape/escape_render.h"
#include "escape/shadow_orbit.h"

namespace {

// The ways of a picture with the shortcuts on; `shadows`: the shadows may run.
EscapePlan MandelWays(bool shadows)
{
    EscapePlan plan;
    plan.firstIterates = true;
    plan.shadows = shadows;
    plan.certificates = true;
    return plan;
}

EscapePlan JuliaWays(TExtComplex c, bool shadows)
{
    EscapePlan plan;
    plan.julia = true;
    plan.c = c;
    plan.trap = FindParameterTrap(c);
    if (plan.trap.period <= 0)
        plan.trap = {};
    // With more disks than the shadows test, the rows' checkpoints test them.
    plan.shadows = shadows && plan.trap.period <= kSharedShadowTraps;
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

// Whether a picture's rows try the shadows: where they pay on the target
// (ShadowOrbitsPay), whichever kernel computes what they leave, as in the
// plotters. A processor without them is PLANEPLOT_CPU=baseline.
bool ShadowsChosen()
{
    return ShadowOrbitsPay(ActiveCpuTarget());
}

} // namespace

EscapePlan MandelPlan(const TPaneView& view)
{
    if (!ShortcutsChosen())
        return WithoutShortcuts(false, {});
    EscapePlan plan = MandelWays(ShadowsChosen());
    plan.mirrorRows = !EscapeRenderMayFail(view, {});
    return plan;
}

EscapePlan JuliaPlan(TExtComplex c, const TPaneView& view)
{
    if (!ShortcutsChosen())
        return WithoutShortcuts(true, c);
    EscapePlan plan = JuliaWays(c, ShadowsChosen());
    // Conjugate points of a Julia picture have the same count when c is real.
    plan.mirrorRows = c.im == 0 && !EscapeRenderMayFail(view, c);
    return plan;
}

bool ShadowOrbitsPay(CpuTarget target)
{
    return target == CpuTarget::Avx512 || target == CpuTarget::Avx2;
}

EscapePlan MandelPlanOfEveryWay(bool shadows)
{
    EscapePlan plan = MandelWays(shadows && ShadowOrbitsPay(ActiveCpuTarget()));
    plan.gated = false;
    return plan;
}

EscapePlan JuliaPlanOfEveryWay(TExtComplex c, bool shadows)
{
    EscapePlan plan = JuliaWays(c, shadows && ShadowOrbitsPay(ActiveCpuTarget()));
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

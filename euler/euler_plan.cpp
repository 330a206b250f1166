#include "euler/euler_plan.h"

#include "core/render/render_switches.h"

EulerPlan EulerPlanOf(EulerRhs v, double h)
{
    EulerPlan plan{v, h};
    if (ReferenceLoopsChosen()) {
        plan.referenceLoops = true;
        return plan;
    }
    plan.repetition = DecidedPixelShortcuts();
    return plan;
}

EulerPlan EulerPlanOfEveryWay(EulerRhs v, double h)
{
    EulerPlan plan{v, h};
    plan.repetition = true;
    return plan;
}

/*
 * Turns the process's switches into a plan: forced reference loops win over the shortcuts, and
 * with neither, shadows and far orbits stay off.
 */
#include "newton/newton_plan.h"

#include "core/render/render_switches.h"

NewtonPlan NewtonPlanOf(NewtonVariant v)
{
    if (ReferenceLoopsChosen()) {
        NewtonPlan plan{v};
        plan.referenceLoops = true;
        return plan;
    }
    if (DecidedPixelShortcuts())
        return NewtonPlanOfEveryWay(v);
    return NewtonPlan{v};
}

NewtonPlan NewtonPlanOfEveryWay(NewtonVariant v)
{
    NewtonPlan plan{v};
    plan.shadow = true;
    plan.far = &NewtonFarOf(v);
    return plan;
}

#include "newton/newton_plan.h"

#include "core/render/render_switches.h"

NewtonPlan NewtonPlanOf(NewtonVariant v)
{
    NewtonPlan plan{v};
    plan.referenceLoops = ReferenceLoopsChosen();
    return plan;
}

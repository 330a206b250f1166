/*
 * Fills a plan whose shortcuts all start off, then switches on those the right-hand side and step
 * allow.
 */
#include "euler/euler_plan.h"

#include "core/render/render_switches.h"
#include "euler/euler_shadow.h"
#include "euler/fixed_point_one.h"

namespace {

// The shortcuts a picture of right-hand side v and step h can take.
void TakeShortcuts(EulerPlan& plan)
{
    plan.repetition = true;
    plan.shadows = EulerShadowTakes(plan.h);
    // With h = 2 this is true for B, false for A.
    plan.fixedPointOne = plan.rhs == EulerRhs::B && EulerFixedPointOneTakes(plan.h);
}

} // namespace

EulerPlan EulerPlanOf(EulerRhs v, double h)
{
    EulerPlan plan{v, h};
    // Tested first: returning here leaves every shortcut flag false, whatever
    // DecidedPixelShortcuts says.
    if (ReferenceLoopsChosen()) {
        plan.referenceLoops = true;
        return plan;
    }
    if (DecidedPixelShortcuts())
        TakeShortcuts(plan);
    return plan;
}

EulerPlan EulerPlanOfEveryWay(EulerRhs v, double h)
{
    EulerPlan plan{v, h};
    TakeShortcuts(plan);
    return plan;
}

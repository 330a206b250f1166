/*
 * Turns the variant chosen at run time into a template argument and runs the header's step, loop
 * or colour inside RunChecked, where the type of the argument p is the policy P of each complex
 * operation; colours come from the built-in strip.
 */
#include "newton/newton.h"

#include "core/image/builtin_strip.h"

TComplex NewtonStep(NewtonVariant v, TComplex z)
{
    return RunChecked([&](auto p) {
        using P = decltype(p);
        return v == NewtonVariant::A ? NewtonStep<P, NewtonVariant::A>(z) : NewtonStep<P, NewtonVariant::B>(z);
    });
}

NewtonEnd NewtonIterate(NewtonVariant v, TComplex z)
{
    return RunChecked([&](auto p) {
        using P = decltype(p);
        return v == NewtonVariant::A ? NewtonIterate<P, NewtonVariant::A>(z) : NewtonIterate<P, NewtonVariant::B>(z);
    });
}

TColor NewtonPointColour(NewtonVariant v, TComplex z0)
{
    const Picture& strip = BuiltinStrip();
    return RunChecked([&](auto p) {
        using P = decltype(p);
        return v == NewtonVariant::A ? NewtonPointColour<P, NewtonVariant::A>(z0, strip)
                                     : NewtonPointColour<P, NewtonVariant::B>(z0, strip);
    });
}

/*
 * Turns the run-time right-hand side into a template argument, then runs the checked loop once,
 * filling one EulerOrbit by reference.
 */
#include "euler/euler_orbit.h"

namespace {

template <EulerRhs V>
void Trace(EulerOrbit& orbit, double h)
{
    orbit.fault = RunCheckedCatching([&](auto check) {
        using P = decltype(check);
        const EulerEnd end =
            EulerRun<P, V>(orbit.start, h, [&](const TComplex& z) { orbit.iterates.push_back(z); });
        // If EulerRun throws, these four fields keep their defaults while iterates holds what was
        // already pushed.
        orbit.steps = end.steps;
        orbit.lastModulus = end.r;
        orbit.stop = EulerStopOf(end.steps, end.r);
        orbit.inside = EulerInsideAt(end.r);
    });
}

} // namespace

EulerOrbit TraceEulerOrbit(EulerRhs v, TComplex z0, double h)
{
    EulerOrbit orbit;
    orbit.start = z0;
    if (v == EulerRhs::A)
        Trace<EulerRhs::A>(orbit, h);
    else
        Trace<EulerRhs::B>(orbit, h);
    return orbit;
}

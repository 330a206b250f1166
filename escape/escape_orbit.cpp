/*
 * Runs a count loop under the fault check, gathering its iterates and outcome into one orbit.
 */
#include "escape/escape_orbit.h"

namespace {

template <class Count>
EscapeOrbit Trace(TExtComplex start, Count count)
{
    EscapeOrbit orbit;
    orbit.start = start;
    orbit.fault = RunCheckedCatching([&](auto check) {
        // A fault thrown here skips the assignment: count stays 0, iterates already pushed remain.
        orbit.count = count(check, [&](const TExtComplex& z) { orbit.iterates.push_back(z); });
    });
    return orbit;
}

} // namespace

EscapeOrbit TraceMandelOrbit(TExtComplex c)
{
    return Trace(TExtComplex{0, 0}, [c](auto check, auto&& seen) { return MandelCount<decltype(check)>(c, seen); });
}

EscapeOrbit TraceJuliaOrbit(TExtComplex c, TExtComplex z0)
{
    // Trace only records its z0; the loop starts from the captured one.
    return Trace(z0, [c, z0](auto check, auto&& seen) { return JuliaCount<decltype(check)>(c, z0, seen); });
}

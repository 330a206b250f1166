/*
 * Records one start point's orbit by running the header's own loop with an observer, then asks the
 * stop and root tests again of its last values.
 */
#include "newton/newton_orbit.h"

namespace {

template <NewtonVariant V>
void Trace(NewtonOrbit& orbit)
{
    orbit.fault = RunCheckedCatching([&](auto check) {
        using P = decltype(check);
        const NewtonEnd end =
            NewtonIterate<P, V>(orbit.start, [&](const TComplex& z) { orbit.iterates.push_back(z); });
        // The tests that ended the loop, asked again of the same values.
        const std::size_t n = orbit.iterates.size();
        // The iterate before the last, or the start after a single step; with no step the count is
        // 0 and the settle test skips it.
        const TComplex previous = n >= 2 ? orbit.iterates[n - 2] : n == 1 ? orbit.start : TComplex{0.0, 0.0};
        orbit.end = end;
        orbit.stop = NewtonStopOf<P>(end.z, previous, end.count);
        if constexpr (V == NewtonVariant::A)
            orbit.root = NewtonRootOf<P>(end.z);
    });
}

} // namespace

NewtonOrbit TraceNewtonOrbit(NewtonVariant v, TComplex z0)
{
    NewtonOrbit orbit;
    orbit.start = z0;
    if (v == NewtonVariant::A)
        Trace<NewtonVariant::A>(orbit);
    else
        Trace<NewtonVariant::B>(orbit);
    return orbit;
}

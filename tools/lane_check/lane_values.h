// What the operand check hands to the vector lanes and gets back from them
// (tools/lane_check/ext80_batch.h, tools/lane_check/complex_batch.h). Plain aggregates without
// member functions or initialisers: the AVX-512 adapters include this too,
// and nothing they compile may be an inline function the rest also defines.
#pragma once

#include <cstddef>
#include <cstdint>

// An extended value as the lanes hold it: h + l exactly, |l| <= ulp(h).
struct Ext80Parts {
    double h;
    double l;
};

// An operation's operands; unary operations leave b unread.
template <class A, class B = A>
struct Operands {
    A a;
    B b;
};

// A lane's result; open is 1 where the lane leaves the operation to x87
// (an undecided rounding, a value outside the working range), and the value
// is then the lane's own, possibly off.
template <class T>
struct LaneResult {
    T value;
    std::uint8_t open;
};

// Values one lane passes through the range check of its doubt, as a step
// checks the state it starts from: values[0] … values[count − 1].
struct CheckedValues {
    static constexpr std::size_t kMost = 3;
    double values[kMost];
    std::uint8_t count;
};

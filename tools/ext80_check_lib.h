// Operand check of the vector emulation of x87 extended arithmetic
// (core/ext80_batch.h): every emulated operation against x87 itself, over
// operand generators that stress what the emulation could get wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Ext80CheckTally {
    std::string operation;
    std::uint64_t pairs = 0;
    // Left to x87 by the kernels, not compared: undecided roundings, and for
    // the plotters' operations (tools/complex_check_lib.h) also lanes whose
    // operands or stored values lie outside the working range.
    std::uint64_t open = 0;
    std::uint64_t mismatches = 0; // decided, and different from x87: must be 0
    std::string firstMismatch;    // operands and both results, in hex
    double seconds = 0;           // processor time of the check
};

// Checks `pairs` operand pairs per operation (Mul, Square, Twice, Add, Sub,
// and the two escape tests) from the generators seeded with `seed`.
std::vector<Ext80CheckTally> RunExt80Check(std::uint64_t pairs, std::uint64_t seed);

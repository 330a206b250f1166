// Operand check of the plotters' complex operations in vector lanes
// (core/complex_avx512.h, over arrays in core/complex_batch.h) against x87
// itself (core/complex.h with the fast rows' policy FreeOrder, and plain
// `long double` arithmetic): the double-level operations the complex ones
// are built from, the complex operations, the exact comparisons with a
// threshold, and the range part of the lanes' doubt.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/ext80_check_lib.h"

// Checks `pairs` operands or operand pairs per operation from the generators
// seeded with `seed`. A lane left open is not compared but counted; a
// decided lane must give x87's bits (zeros compared by value), and what the
// doubt is stated to leave open must be open.
std::vector<Ext80CheckTally> RunComplexLaneCheck(std::uint64_t pairs, std::uint64_t seed);

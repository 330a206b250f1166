// The text plane_render orbit prints for one orbit: a line per input, a line
// per iterate (from z0, the start), then the outcome in words.
//
// Each number is written twice: exactly, as a hexadecimal constant of its
// type (core/numbers/exact_numbers.h; extended for the explorer, double for the
// plotters), and as the shortest decimal that reads back as it, with
// `separator` as the decimal separator. A line of a complex number holds the
// real part, then the imaginary part:
//
//   point 0x1p-1 0x1p-2  0,5 0,25
//     0  0x1p-1 0x1p-2  0,5 0,25
//     1  0x1.0c...p-1 -0x1.3...p-3  0,52... -0,14...
//   outcome: 300 steps, stopped by the limit of 300 steps; last modulus ...
#pragma once

#include <string>

#include "escape/escape_orbit.h"
#include "euler/euler_orbit.h"
#include "newton/newton_orbit.h"

// "point HEX HEX  DEC DEC" and the like, for the inputs.
std::string ComplexInputLine(const char* name, TExtComplex z, char separator);
std::string ComplexInputLine(const char* name, TComplex z, char separator);
std::string RealInputLine(const char* name, double value, char separator);

// The iterate lines and the outcome line; after a fault, the iterates
// formed before it and the fault's German message.
std::string EscapeOrbitLines(const EscapeOrbit& orbit, char separator);
std::string EulerOrbitLines(const EulerOrbit& orbit, char separator);
std::string NewtonOrbitLines(NewtonVariant variant, const NewtonOrbit& orbit, char separator);

// A complex number in 80-bit extended precision: the points, parameters and
// iterates of the explorer's escape-time pictures.
#pragma once

struct TExtComplex {
    long double re = 0;
    long double im = 0;
};

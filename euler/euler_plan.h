// How a pixel of an Euler picture gets its colour: the plan of one picture,
// built once before its rows run, and the ways it names.
//
// Every way gives the colour (and the fault) of the checked one-pixel loop,
// EulerPointColour (euler/euler.h), by the argument in the file named;
// `repeat_check` checks the plan's kernels against that loop. The plan is
// the only code that reads the switches the ways depend on
// (core/render/render_switches.h).
//
//  #  EulerWay        decides                                        taken where                           proof
//  1  ReferenceLoops  every pixel, by the checked loop               referenceLoops: PLANEPLOT_KERNEL=     euler/euler.h
//                                                                    reference
//  2  Repetition      a pixel whose iterate repeats one of the two   repetition: shortcuts on              core/render/plot_rows.h
//                     before it bit for bit: its end is known                                              ("Exact repetition")
//  3  Kernel          the row kernel's colour: x87 (two pixels       always; RowKernelChoice::Pick,        core/render/plot_rows.h,
//                     interleaved), vector lanes or one at a time    the lanes for a step size in range    euler/euler_lanes.h
//  4  FaultReference  every pixel of a row whose fast run raised a   always                                core/render/plot_rows.h
//                     fault flag, by the checked loop
//  5  Shadow          a pixel whose every test is decided by its     shadows: shortcuts on and a step      docs/proofs/euler_shadow.md
//                     double orbit with a bound of its distance      size EulerShadowTakes (|h| <= 2^100)  (euler/euler_shadow.h)
//                     from the loop's; the others go to way 3
//  6  FixedPointOne   a pixel of B whose iterate is (1, y),          fixedPointOne: shortcuts on, B and    euler/fixed_point_one.h
//                     |y| <= 2^-60: black, its count to the cap      0 <= h <= 4
//                     ... or (1 + d, y), d a few ulps, y near −d/3:  the same switch, 2^-10 <= h <= 1.45   euler/near_one_band.h
//                     inside when d < 0, its count to the cap        (NearOneBandOf)
//
// Way 2 is a test inside the kernels' step (CountAfterRepeat): a repeating
// pixel takes the steps left to the cap's iterate at once; way 6 likewise
// (OnFixedPointOne, OnNearOneBand). Way 5 runs over a row's points before
// the kernel, which then iterates only the pixels the shadows gave up, from
// their start.
#pragma once

#include "euler/euler.h"

enum class EulerWay : unsigned char { ReferenceLoops = 1, Repetition, Kernel, FaultReference, Shadow, FixedPointOne };

struct EulerPlan {
    EulerRhs rhs = EulerRhs::A;
    double h = 0;
    bool referenceLoops = false; // 1: nothing else runs
    bool repetition = false;     // 2
    bool shadows = false;        // 5
    bool fixedPointOne = false;  // 6
};

// The plan of a picture with right-hand side v and step h, from the
// process's switches: the kernel forced (PLANEPLOT_KERNEL) and the
// shortcuts (PLANEPLOT_SHORTCUTS).
EulerPlan EulerPlanOf(EulerRhs v, double h);

// Every way but the reference loops, whatever the switches say: the long
// check's plan.
EulerPlan EulerPlanOfEveryWay(EulerRhs v, double h);

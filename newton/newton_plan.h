// How a pixel of a Newton picture gets its colour: the plan of one picture,
// built once before its rows run, and the ways it names.
//
// Every way gives the colour (and the fault) of the checked one-pixel loop,
// NewtonPointColour (newton/newton.h), by the argument in the file named.
// The plan is the only code that reads the switch the ways depend on
// (core/render/render_switches.h).
//
//  #  NewtonWay       decides                                        taken where                           proof
//  1  ReferenceLoops  every pixel, by the checked loop               referenceLoops: PLANEPLOT_KERNEL=     newton/newton.h
//                                                                    reference
//  2  Shadow          a pixel whose shadow orbit in double, with a   shadow: shortcuts on                  docs/proofs/newton_shadow.md
//                     bound of its distance from the loop's orbit,                                         (newton/newton_shadow.h)
//                     decides every test: its end and colour
//  3  FarOrbit        a pixel whose iterate z_k is so far out that   far: shortcuts on; in the x87 rows,   docs/proofs/newton_far.md
//                     it cannot settle before step 256: count 256    the vector lanes and the shadows      (newton/newton_far.h)
//  4  Kernel          the row kernel's colour: x87 (two pixels       always; RowKernelChoice::Pick         core/render/plot_rows.h,
//                     interleaved), vector lanes or one at a time    (the pixels way 2 left)               newton/newton_lanes.h
//  5  FaultReference  every pixel of a row whose fast run raised a   always                                core/render/plot_rows.h
//                     fault flag, by the checked loop
//
// Way 2 runs first over a row's points (from the start points, then for
// the pixels given up from the loop's own first iterates); the pixels it
// leaves are gathered and run through way 4 from their start points, whose
// kernels end an orbit by way 3 (one compare per step with the table of its
// step count). The shadows are double vector code: they leave the x87
// fault flags of way 5 alone. They need no gate: they make even the start
// views faster (docs/proofs/newton_shadow.md, "Measurements").
// `settle_check` checks the plan's ways against the checked loop.
//
// The Newton rows look for no repetition: why is in core/render/plot_rows.h.
#pragma once

#include "newton/newton.h"
#include "newton/newton_far.h"

enum class NewtonWay : unsigned char { ReferenceLoops = 1, Shadow, FarOrbit, Kernel, FaultReference };

struct NewtonPlan {
    NewtonVariant variant = NewtonVariant::A;
    bool referenceLoops = false; // 1: nothing else runs
    bool shadow = false;         // 2
    // 3: the thresholds of far orbits, or NewtonNeverFar() (never null).
    const NewtonFarTable* far = &NewtonNeverFar();
};

// The plan of a picture of variant v, from the process's switches: the
// kernel forced (PLANEPLOT_KERNEL) and the shortcuts (PLANEPLOT_SHORTCUTS).
NewtonPlan NewtonPlanOf(NewtonVariant v);

// Every way but the reference loops, whatever the switches say: the long
// check's plan.
NewtonPlan NewtonPlanOfEveryWay(NewtonVariant v);

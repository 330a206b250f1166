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
//  2  Kernel          the row kernel's colour: x87 (two pixels       always; RowKernelChoice::Pick         core/render/plot_rows.h,
//                     interleaved), vector lanes or one at a time                                          newton/newton_lanes.h
//  3  FaultReference  every pixel of a row whose fast run raised a   always                                core/render/plot_rows.h
//                     fault flag, by the checked loop
//
// The Newton rows look for no repetition: why is in core/render/plot_rows.h.
#pragma once

#include "newton/newton.h"

enum class NewtonWay : unsigned char { ReferenceLoops = 1, Kernel, FaultReference };

struct NewtonPlan {
    NewtonVariant variant = NewtonVariant::A;
    bool referenceLoops = false; // 1: nothing else runs
};

// The plan of a picture of variant v, from the process's switches: the
// kernel forced (PLANEPLOT_KERNEL).
NewtonPlan NewtonPlanOf(NewtonVariant v);

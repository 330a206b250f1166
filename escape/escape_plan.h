// How a pixel of a Mandelbrot or Julia picture gets its count: the plan of
// one picture, built once before its rows run, and the eleven ways it names.
//
// Every way gives the count (and the fault) of the checked one-pixel loop,
// MandelCount or JuliaCount (escape/escape.h), by the argument in the file
// named; `trap_check` checks the ways a plan takes against that loop through
// the same rows. A row tries the ways in the order of the table, and a pixel
// takes the first one that decides it. The plan below is the only code that
// reads the switches they depend on (core/render/render_switches.h, what
// the processor's target runs, the view).
//
//  #  EscapeWay          decides                                     taken where                                proof
//  1  ReferenceLoops     every pixel, by the checked loop            referenceLoops: PLANEPLOT_KERNEL=reference escape/escape.h
//  2  MirroredRow        a row, as the mirror image of a finished    mirrorRows: shortcuts on; Mandelbrot, or   escape/mirror_rows.h
//                        row in the real axis                        Julia with c real; a view that cannot fault
//  3  FirstIterateRun    a run of Mandelbrot pixels at z1, by one    firstIterates: shortcuts on, Mandelbrot;   escape/trapped_orbit.h
//                        proof                                       rows near the cardioid and the 2-disk
//  4  FirstIterate       a Mandelbrot pixel whose z1 lies in its     firstIterates                              escape/trapped_orbit.h
//                        own cycle's disks                                                                      (MandelCycleDisks)
//  5  ParameterDisksAtZ1 a Julia pixel whose z1 lies in the          trap.period > 0: shortcuts on, Julia, c    escape/trapped_orbit.h
//                        parameter's proven disks                    with an attracting cycle proven; rows      (FindParameterTrap)
//                                                                    without the shadows (way 6 tests the
//                                                                    disks at z1 itself)
//  6  Shadow             a count read off a double orbit whose       shadows: shortcuts on, a target where      escape/shadow_orbit.h
//                        distance from the loop's is bounded         they pay (AVX-512, AVX2: ShadowOrbitsPay);
//                                                                    Julia: trap.period <= kSharedShadowTraps;
//                                                                    the worker's shadow gate open
//  7  OwnDisks           a Mandelbrot pixel in its own cycle's       certificates: shortcuts on, Mandelbrot;    escape/trapped_orbit.h
//                        disks at a checkpoint (the first at 16)     pixels that kept disks at 4; gate open
//  8  Certificate        a pixel whose orbit, searched at a          certificates; the worker's certificate     escape/trapped_orbit.h
//                        checkpoint, is proven trapped               gate open                                  (OrbitsTrapped)
//  9  ParameterDisks     a Julia pixel in the parameter's disks at   trap.period > 0                            escape/trapped_orbit.h
//                        a checkpoint
// 10  Kernel             the row kernel's count: x87, vector lanes   always; RowKernelChoice::Pick              escape/escape_x87.h,
//                        or sequential C++                           (core/render/row_kernel_choice.h)          escape/escape_lanes.h
// 11  FaultReference     every pixel of a row whose fast run raised  always                                     escape/escape_rows.h
//                        a fault flag, by the checked loop
//
// Ways 7 to 9 are tested where the kernel pauses (its checkpoints:
// kTrapCheckpoints, kParameterTrapCheckpoints); a pixel none of 2 to 9
// decides is counted by the kernel to its end. The gates (TrapGate in
// escape/escape_rows.cpp) only choose whether a worker tries a way on its
// next rows, from how often it paid on the last ones: they never change a
// count.
#pragma once

#include <cstdint>

#include "core/view/pane_view.h"
#include "platform/cpu_features.h"
#include "escape/escape.h"
#include "escape/trapped_orbit.h"

enum class EscapeWay : std::uint8_t {
    ReferenceLoops = 1,
    MirroredRow,
    FirstIterateRun,
    FirstIterate,
    ParameterDisksAtZ1,
    Shadow,
    OwnDisks,
    Certificate,
    ParameterDisks,
    Kernel,
    FaultReference,
};
inline constexpr int kEscapeWays = 11;

// The ways a picture's rows may take (ways 10 and 11 always can).
struct EscapePlan {
    bool julia = false;
    TExtComplex c{};             // Julia's parameter
    bool referenceLoops = false; // 1: nothing else runs
    bool mirrorRows = false;     // 2
    bool firstIterates = false;  // 3, 4
    bool shadows = false;        // 6
    bool certificates = false;   // 7, 8
    ParameterTrap trap{};        // 5, 9 where trap.period > 0
    // false: every gate stays open, so that each way is tried on every row
    // (the long checks); the counts are the same either way.
    bool gated = true;
};

// The plans of a picture of `view`, from the process's switches: the kernel
// forced (PLANEPLOT_KERNEL), the shortcuts (PLANEPLOT_SHORTCUTS), whether
// the shadows run (the target, ActiveCpuTarget, and the kernel forced), and
// whether the view can fault (EscapeRenderMayFail).
EscapePlan MandelPlan(const TPaneView& view);
EscapePlan JuliaPlan(TExtComplex c, const TPaneView& view);

// Whether the shadow orbits are faster than leaving their pixels to the
// kernel on `target` (measured on whole pictures: on the baseline, one
// pixel a step, they are not).
bool ShadowOrbitsPay(CpuTarget target);

// Every way a picture of that kind can take on the active target with the
// shadows (`shadows`, where they pay there) or without, whatever the
// switches say (not the reference loops): the long checks' plans, ungated.
EscapePlan MandelPlanOfEveryWay(bool shadows);
EscapePlan JuliaPlanOfEveryWay(TExtComplex c, bool shadows);

// The way's name as the table gives it.
const char* EscapeWayName(EscapeWay way);

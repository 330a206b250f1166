// One row of a Mandelbrot or Julia picture, fast: the row's counts come from
// the two-lane kernel of explorer/escape_x87.h or its AVX-512 twin
// (explorer/escape_avx512.h), with the pixels, the error and the failing
// pixel of the one-pixel reference loop.
//
// A row runs with cleared fault flags: the points, the first iterates and the
// kernel. If no flag is raised, no pixel of the row faults in the reference
// either and the counts are the reference's. If a flag is raised, the row is
// computed again one pixel at a time with the checked reference kernels,
// which throw the first fault at its pixel (`done` then counts the pixels
// before it), exactly like the plain loop.
//
// Memory: a per-thread work list of one row (grown once, then reused).
#pragma once

#include <span>

#include "platform/picture.h"
#include "explorer/escape.h"

struct TPaneView;

// Which row kernel a render uses: the x87 two-lane kernel, its plain C++
// one-lane twin (tests and benchmarks), the AVX-512 kernel
// (explorer/escape_avx512.h), or Auto: the process's setting below.
enum class EscapeKernel : std::uint8_t { X87, Plain, Vector, Auto };

// The process's setting: X87, Vector, Plain or Auto. Auto, where the processor has
// the AVX-512 kernels' features and PLANEPLOT_KERNEL forces nothing
// (platform/cpu_features.h), runs the vector kernel, except that a thread
// whose last row took fewer than kShortRowSteps iteration steps per pixel
// runs its next row on x87 (there the vector kernel's cost per pixel
// outweighs its faster steps), and one whose last vector row finished many
// pixels on x87 runs the next rows there (escape_rows.cpp); the pixels are
// the same either way.
// PLANEPLOT_KERNEL=x87|vector|reference sets X87, Vector or Plain. Setting
// it here (tests, benchmarks) overrides that for the whole process; Vector on
// a processor without the features runs X87; Auto restores the default. Set
// it only while no render runs.
inline constexpr int kShortRowSteps = 12;
// A row counts as heavy on x87 when more than 1/kX87HeavyShare of its pixels
// finished there; the next kX87ProbeRows rows of that thread then run on x87.
inline constexpr int kX87HeavyShare = 8;
inline constexpr int kX87ProbeRows = 64;
EscapeKernel ActiveEscapeKernel();
void SetActiveEscapeKernel(EscapeKernel kernel);

// Row y of a width x height Mandelbrot picture of `view`, coloured with
// `strip` as the renders colour (CountColour).
void RenderMandelRow(const TPaneView& view, int y, int width, int height, const Picture& strip,
                     std::span<TColor> row, int& done, EscapeKernel kernel = EscapeKernel::Auto);

// Row y of a Julia picture of `view` for the parameter c.
void RenderJuliaRow(TExtComplex c, const TPaneView& view, int y, int width, int height, const Picture& strip,
                    std::span<TColor> row, int& done, EscapeKernel kernel = EscapeKernel::Auto);

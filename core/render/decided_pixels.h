// Whether the fast kernels stop a pixel as soon as its outcome is decided
// (an iterate that repeats an earlier one bit for bit, an orbit proven to be
// trapped, a count read off a shadow orbit in double whose distance from the
// loop's is bounded) instead of iterating it to the end. Pixels and faults are the
// same either way: each shortcut carries its proof beside its code, and the
// checked reference loops never take one.
//
// The environment variable PLANEPLOT_SHORTCUTS, read here and nowhere else,
// turns them off with "off", so that benchmarks can measure what they gain
// against the kernels that iterate every pixel to its end. Unset or any other
// text: on.
#pragma once

bool DecidedPixelShortcuts();
// Overrides PLANEPLOT_SHORTCUTS for the whole process (tests, benchmarks);
// set it only while no render runs.
void SetDecidedPixelShortcuts(bool on);
// Back to PLANEPLOT_SHORTCUTS's choice.
void ResetDecidedPixelShortcuts();

// Proven interiors: a certificate that the escape-time loop, from an iterate
// it has reached, never lets the orbit reach modulus 4 and raises no fault,
// so that the pixel's count is 255 without iterating to the end.
//
// What it offers: the search of an orbit (or of many side by side) for an
// attracting cycle at the rows' checkpoints (OrbitTrapped, OrbitsTrapped);
// a Julia parameter's disks, found once per picture (FindParameterTrap,
// InParameterTrap); the Mandelbrot pixels decided at their first iterate
// (FirstIterateTrapped, FirstIteratesTrapped) and a pixel's own cycle disks
// (MandelCycleDisks, InCycleDisks).
//
// What it guarantees: a true answer for an iterate z_k means that every
// later iterate, z_k itself and the 256th included, has modulus at most 3.5
// whatever the roundings of the loop's extended arithmetic do, and that none
// of the steps skipped would raise a fault flag; the count is then 255 (the
// iterates before z_k having been tested by the loop that reached it). When
// in doubt there is no certificate, and the pixel is simply iterated on.
//
// Why this is exact (the disks D_0 ... D_p, the loop's roundings, the
// certificate's own double arithmetic, the membership test L_j, how the
// period, centre and radius are found): docs/proofs/trapped_orbit.md.
#pragma once

#include <span>

#include "escape/escape.h"
#include "escape/escape_x87.h"

// The longest period tried.
inline constexpr int kMaxTrapPeriod = 32;

// The iterates at which the rows pause a pixel still inside and look for a
// trapped orbit, with the longest period looked for there; the last runs
// every pixel left to its end. A pause costs a pixel about as much as 20 to
// 40 steps (it leaves its kernel and comes back, its orbit is searched), so
// checkpoints are sparse. Measured on the start view and a cardioid
// close-up (steps and tries counted, then timed): most interior pixels lie
// in the main cardioid or the period-2 disk and are decided at their first
// iterate (FirstIterateTrapped below); of the rest, few settle within a
// dozen steps (a checkpoint at 12 certified one try in fifteen and cost 3 %
// of the start view's time), most by 32 or 80; the one at 160 holds the
// orbits near a component's edge that settle slowly (a tenth of the
// interior steps left on both views).
struct TrapCheckpoint {
    int iterate;
    int longestPeriod;
};
inline constexpr TrapCheckpoint kTrapCheckpoints[] = {
    {32, 4}, {80, kMaxTrapPeriod}, {160, kMaxTrapPeriod}, {kLastIterate, 0}};

// True when the orbit of the escape-time loop from the iterate z (with
// parameter c) provably stays below modulus 3.5 for ever, without a fault:
// the pixel's count is then 255 provided z's predecessors were tested.
// Periods up to longestPeriod (at most kMaxTrapPeriod) are looked for.
// The proof: docs/proofs/trapped_orbit.md.
bool OrbitTrapped(TExtComplex z, TExtComplex c, int longestPeriod = kMaxTrapPeriod);

// The proven disks D_0 ... D_{period-1} of a parameter (period 0: none found,
// for c outside the Mandelbrot set, on its boundary, or with a cycle too
// long or too weakly attracting). Why each is a trap by itself:
// docs/proofs/trapped_orbit.md, "The disks of a parameter".
struct TrapDisk {
    double re;
    double im;
    double radius;
    double limit; // L_j of the membership test (docs/proofs/trapped_orbit.md)
};
struct ParameterTrap {
    int period = 0;
    TrapDisk disks[kMaxTrapPeriod];
};
ParameterTrap FindParameterTrap(TExtComplex c);

// True when the iterate z lies in one of the trap's disks: from there the
// orbit provably stays below modulus 3.5 for ever without a fault.
bool InParameterTrap(const ParameterTrap& trap, const long double& re, const long double& im);

// The Mandelbrot pixel c whose first iterate z_1 already lies in proven
// disks of its attracting cycle: such a pixel is decided before its first
// step. From z_0 = 0 the loop forms z_1 = (0·0 − 0·0 + c.re, (0·2)·0 + c.im)
// = c exactly (every product is +0, and +0 + v = v), without a flag; z_0
// itself never escapes. The disks D_0, D_1 ... are proven as for any orbit
// (docs/proofs/trapped_orbit.md) for the attracting cycle that formulas
// give: in the main cardioid the fixed point w = (1 − √(1 − 4c))/2 with
// multiplier 2w, radius 0.9·(1 − |2w|); in the disk of period 2 the cycle
// of w² + w + c + 1 = 0 with multiplier 4(c + 1), radius
// 0.3·(1 − |4(c + 1)|). c is then tested like an iterate against the disks
// of a parameter (InParameterTrap above). Three fifths of the cardioid's
// pixels and a half of the period-2 disk's pass; the others are searched
// at the checkpoints as usual.
bool FirstIterateTrapped(const long double& cre, const long double& cim);


// The same for a run of pixels of a Mandelbrot row at once: true when every
// c with c.im = cim and c.re between creA and creB (in either order) has
// its first iterate in proven disks of its attracting cycle. One cycle's
// disks are proven for all of them: centred on the cycle of the run's
// middle c (in double), their radius a share of the room its multiplier
// leaves, and with every c within a `spread` of that middle, which the
// disk arithmetic takes as the parameter's error (the same argument as for
// one pixel, whose c is within its rounding of its double). The run lies
// within the spread of the middle since its real parts lie between creA
// and creB: a row's real parts ((h·2)/W·x − h) + centre are monotone in
// the column x, every operation and its rounding being monotone in the
// operand that varies. Then z_1 = c lies in a disk for every pixel of the
// run when the middle's distance from the disk's centre plus the spread is
// below its radius.
bool FirstIteratesTrapped(const long double& creA, const long double& creB, const long double& cim);

// The same disks for any iterate of a Mandelbrot pixel: a pixel of the main
// cardioid or the period-2 disk that FirstIterateTrapped does not decide
// keeps them (period 0: none proven), and a later iterate z_k of its orbit
// in one of them decides it, by the argument of a Julia parameter's disks
// (docs/proofs/trapped_orbit.md; the map is the same, z ↦ z² + c with the
// pixel's c). So such a pixel needs no search at the checkpoints: a few
// operations test it.
// Nearer the cardioid's edge than c itself may lie in the fixed point's
// disk, the disk is still proven (0.9·(1 − |2w|) around w), for the later
// iterates.
inline constexpr int kMaxCycleDisks = 2;
struct CycleDisks {
    int period = 0;
    TrapDisk disks[kMaxCycleDisks];
};
CycleDisks MandelCycleDisks(const long double& cre, const long double& cim);
bool InCycleDisks(const CycleDisks& disks, const long double& re, const long double& im);

// Whether FirstIterateTrapped may hold, from a double estimate of c: inside
// the main cardioid or the period-2 disk, roughly (no rigour: it only
// chooses which pixels are asked).
inline bool FirstIterateLikely(double cr, double ci)
{
    const double q = (cr - 0.25) * (cr - 0.25) + ci * ci;
    return q * (q + (cr - 0.25)) < 0.25 * ci * ci || (cr + 1) * (cr + 1) + ci * ci < 0.0625;
}

// Whether a row with this imaginary part may hold such pixels at all: the
// main cardioid reaches |c.im| = 3√3/8 < 0,65, the period-2 disk 0,25.
inline bool FirstIterateLikelyInRow(double ci)
{
    return ci > -0.65 && ci < 0.65;
}

// Julia's iterates at which a pixel pauses to be tested against its
// parameter's disks. The test is cheap; the pause is what costs (weighed as
// 30 steps, the steps and pauses of Julia pictures at c = 0, −1, the rabbit
// and 0,3 + 0,5i were counted for several lists: denser lists save a few
// steps and pay more in pauses; 200 catches the orbits that settle late).
inline constexpr int kParameterTrapCheckpoints[] = {12, 40, 120, 200, kLastIterate};

// The same for many orbits at once, as the rows ask (several orbits are
// searched side by side, which is much cheaper per orbit): trapped[i] is 1
// for the iterate queries[i].z with parameter queries[i].c when its orbit
// is trapped, else 0.
struct TrapQuery {
    TExtComplex z;
    TExtComplex c;
};
void OrbitsTrapped(std::span<const TrapQuery> queries, int longestPeriod, std::span<unsigned char> trapped);

// Where the rows could first certify a pixel's orbit: the index k of the
// first iterate z_k (1 ≤ k ≤ 255, formed by the plain loop's arithmetic)
// for which one of the certificates above holds, or 0 when none does before
// the orbit escapes. Mandelbrot (julia false, z0 ignored): its first iterate
// by FirstIterateTrapped, at every iterate by the pixel's MandelCycleDisks,
// and the checkpoints' searches (at each checkpoint's iterate and the one
// after it, where the two kernels pause).
// Julia: the parameter's disks at every iterate when it has them, else the
// searches as for the Mandelbrot set. For the checks of the certificates
// against the plain loop: a k > 0 must mean a count of 255 without a fault.
int FirstCertifiedIterate(bool julia, TExtComplex c, TExtComplex z0);

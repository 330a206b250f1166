#include "escape/trapped_orbit.h"

#include <algorithm>
#include <cmath>

#include "core/lanes/lane_range.h"
#include "escape/period_search.h"
#include "platform/fpenv.h"

namespace {

// What the extended loop's roundings add to an iterate per step.
constexpr double kLoopError = 0x1p-56;
// Inflation of every computed upper bound (covers seven roundings of 2^-53).
constexpr double kUp = 1 + 0x1p-49;
// Absolute slack for products that may be subnormal.
constexpr double kTiny = 0x1p-500;
// The smallest radius tried: far above the loop's error per step, so that
// it never decides a certificate.
constexpr double kTrapMinRadius = 0x1p-36;
// Newton steps towards the cycle's point (kTrapSlope, kTryShare: the
// search's, escape/period_search.h).
constexpr int kNewtonSteps = 2;
// The share of the room 1 − |multiplier| the disks of a run of pixels take
// (FirstIteratesTrapped): what the parameter's spread leaves (measured on
// the start view: 0.8 decided the most pixels of 0.5 to 0.9).
constexpr double kSpanRadiusShare = 0.8;

// |v| < 4 for an extended value, read from its exponent field (values in
// [2, 4) have the biased exponent 16384): no x87 operation, so no flag, and
// a NaN or an infinity (exponent 32767) is simply not small.
bool BelowFour(const long double& v)
{
    return ExtendedExponentField(&v) <= kExtendedExponentBias + 1;
}

// An upper bound of |v − D(v)| + |w − D(w)| for extended v, w and their
// roundings to double (nearest): half a unit of each double, at most 2^-53
// of its magnitude, or 2^-1075 where the double is subnormal.
double RoundingDistance(double re, double im)
{
    return 0x1p-52 * (std::fabs(re) + std::fabs(im)) + kTiny;
}

struct Disk {
    double re;
    double im;
    double radius;
    double modulus; // an upper bound of |(re, im)|
};

// An upper bound of |(re, im)|.
double ModulusAbove(double re, double im)
{
    return std::sqrt(re * re + im * im) * kUp + kTiny;
}

// D_{j+1} from D_j: the image of the disk under w² + c for every c within
// `parameterError` of (cr, ci), plus the loop's rounding. False when the new
// disk reaches kTrapModulus.
bool StepDisk(Disk& d, double cr, double ci, double parameterError)
{
    const double re2 = d.re * d.re;
    const double im2 = d.im * d.im;
    const double re = (re2 - im2) + cr;
    const double im = (d.re + d.re) * d.im + ci;
    const double centreError = 0x1p-50 * (re2 + im2 + std::fabs(re) + std::fabs(im)) + kTiny;
    const double radius =
        (d.radius * (2 * d.modulus + d.radius) + parameterError + centreError + kLoopError) * kUp;
    d = {re, im, radius, ModulusAbove(re, im)};
    return d.modulus + radius <= kTrapModulus;
}

// L_j of a disk of the given radius (docs/proofs/trapped_orbit.md, "The
// disks of a parameter"): a double the squared distance of an iterate from
// the centre must stay below.
double MembershipLimit(double radius)
{
    const double inner = radius - 0x1p-48;
    return (inner * inner) * (1 - 0x1p-45);
}

// The rigorous part: D_0 = (re, im, radius) with the disks of `period` steps;
// D_0 ... D_{period-1} are written to `chain` when it is given.
bool DiskMapsIntoItself(double re, double im, double radius, int period, double cr, double ci,
                        double parameterError, TrapDisk* chain = nullptr)
{
    const Disk start{re, im, radius, ModulusAbove(re, im)};
    if (!(start.modulus + start.radius <= kTrapModulus))
        return false;
    Disk d = start;
    for (int j = 0; j < period; ++j) {
        if (chain != nullptr)
            chain[j] = {d.re, d.im, d.radius, MembershipLimit(d.radius)};
        if (!StepDisk(d, cr, ci, parameterError))
            return false;
    }
    const double distance = ModulusAbove(d.re - start.re, d.im - start.im);
    return (distance + d.radius) * kUp <= start.radius;
}

// F^p and its derivative at w, in double (no rigour needed: they only
// propose a disk).
struct Return {
    double re, im, slopeRe, slopeIm;
};

Return IterateDouble(double re, double im, double cr, double ci, int period)
{
    double slopeRe = 1, slopeIm = 0;
    for (int j = 0; j < period; ++j) {
        const double nSlopeRe = 2 * (re * slopeRe - im * slopeIm);
        slopeIm = 2 * (re * slopeIm + im * slopeRe);
        slopeRe = nSlopeRe;
        const double nre = (re * re - im * im) + cr;
        im = 2 * re * im + ci;
        re = nre;
    }
    return {re, im, slopeRe, slopeIm};
}

// The attracting cycle's point w* near w (Newton's method on F^p(w) − w)
// and |(F^p)'(w*)|; false when Newton's method fails or the cycle does not
// attract strongly enough.
struct CyclePoint {
    double re, im, slope;
};

bool FindCyclePoint(double re, double im, double cr, double ci, int period, CyclePoint& point)
{
    Return r{};
    for (int step = 0; step < kNewtonSteps; ++step) {
        r = IterateDouble(re, im, cr, ci, period);
        // w ← w − (F^p(w) − w) / ((F^p)'(w) − 1)
        const double fRe = r.re - re, fIm = r.im - im;
        const double dRe = r.slopeRe - 1, dIm = r.slopeIm;
        const double norm = dRe * dRe + dIm * dIm;
        if (!(norm > 0))
            return false;
        re -= (fRe * dRe + fIm * dIm) / norm;
        im -= (fIm * dRe - fRe * dIm) / norm;
    }
    r = IterateDouble(re, im, cr, ci, period);
    const double slope = std::sqrt(r.slopeRe * r.slopeRe + r.slopeIm * r.slopeIm);
    point = {re, im, slope};
    return slope < kTrapSlope;
}

// The rigorous part for one lane whose search found a period p: the disk is
// centred on the attracting cycle's point w* near w_0, where F^p contracts
// most, with radius (1 − |(F^p)'(w*)|)/2 (for p = 1 half the room the
// square leaves), or smaller ones; it must hold z itself.
bool TryPeriod(const PeriodSearch& s, int l)
{
    const int period = static_cast<int>(s.period[l]);
    const double cr = s.cr[l];
    const double ci = s.ci[l];
    CyclePoint w{};
    if (!FindCyclePoint(s.re0[l], s.im0[l], cr, ci, period, w))
        return false;
    // How far z lies from the centre, from above (z's rounding to double
    // included).
    const double reach = ModulusAbove(s.re0[l] - w.re, s.im0[l] - w.im) * kUp + RoundingDistance(s.re0[l], s.im0[l]);
    const double parameterError = RoundingDistance(cr, ci);
    for (double radius = (1 - w.slope) / 2; radius >= kTrapMinRadius && reach < radius; radius /= 8) {
        if (DiskMapsIntoItself(w.re, w.im, radius, period, cr, ci, parameterError))
            return true;
    }
    return false;
}

} // namespace

void OrbitsTrapped(std::span<const TrapQuery> queries, int longestPeriod, std::span<unsigned char> trapped)
{
    PeriodSearch s{};
    for (std::size_t first = 0; first < queries.size(); first += kTrapBatch) {
        const std::size_t n = std::min<std::size_t>(kTrapBatch, queries.size() - first);
        bool bounded[kTrapBatch];
        for (int l = 0; l < kTrapBatch; ++l) {
            // Lanes beyond the queries, and queries that cannot be bounded,
            // search from 0 with c = 0 (harmless, and never used).
            const TrapQuery* q = static_cast<std::size_t>(l) < n ? &queries[first + static_cast<std::size_t>(l)] : nullptr;
            bounded[l] = q != nullptr && BelowFour(q->z.re) && BelowFour(q->z.im) && BelowFour(q->c.re) &&
                         BelowFour(q->c.im);
            s.re0[l] = bounded[l] ? static_cast<double>(q->z.re) : 0;
            s.im0[l] = bounded[l] ? static_cast<double>(q->z.im) : 0;
            s.cr[l] = bounded[l] ? static_cast<double>(q->c.re) : 0;
            s.ci[l] = bounded[l] ? static_cast<double>(q->c.im) : 0;
        }
        SearchPeriods(s, longestPeriod);
        for (std::size_t l = 0; l < n; ++l)
            trapped[first + l] = bounded[l] && s.period[l] > 0 && TryPeriod(s, static_cast<int>(l)) ? 1 : 0;
    }
}

bool OrbitTrapped(TExtComplex z, TExtComplex c, int longestPeriod)
{
    const TrapQuery query{z, c};
    unsigned char trapped = 0;
    OrbitsTrapped(std::span<const TrapQuery>(&query, 1), longestPeriod, std::span<unsigned char>(&trapped, 1));
    return trapped != 0;
}

// The orbit of 0 settles on the attracting cycle if there is one (every
// attracting cycle attracts the critical point). kSettleSteps steps in
// double bring it close, the search finds the period, and the largest disk
// that proves is kept: the larger the disks, the earlier the pixels' orbits
// enter them. The radii tried: 0.9·(1 − |(F^p)'|), then halves.
ParameterTrap FindParameterTrap(TExtComplex c)
{
    ParameterTrap trap;
    if (!(BelowFour(c.re) && BelowFour(c.im)))
        return trap;
    const double cr = static_cast<double>(c.re);
    const double ci = static_cast<double>(c.im);
    constexpr int kSettleSteps = 2000;
    double re = 0, im = 0;
    for (int j = 0; j < kSettleSteps; ++j) {
        const double nre = (re * re - im * im) + cr;
        im = 2 * re * im + ci;
        re = nre;
        if (!(re * re + im * im < kTrapModulus * kTrapModulus))
            return trap;
    }
    PeriodSearch s{};
    s.re0[0] = re;
    s.im0[0] = im;
    s.cr[0] = cr;
    s.ci[0] = ci;
    SearchPeriods(s, kMaxTrapPeriod);
    const int period = static_cast<int>(s.period[0]);
    CyclePoint w{};
    if (period <= 0 || !FindCyclePoint(re, im, cr, ci, period, w))
        return trap;
    const double parameterError = RoundingDistance(cr, ci);
    for (double radius = 0.9 * (1 - w.slope); radius >= kTrapMinRadius; radius /= 2) {
        if (DiskMapsIntoItself(w.re, w.im, radius, period, cr, ci, parameterError, trap.disks)) {
            trap.period = period;
            return trap;
        }
    }
    return trap;
}

namespace {

// Whether the extended iterate (re, im) lies in one of the proven disks
// (the membership test of docs/proofs/trapped_orbit.md).
bool InDisks(const TrapDisk* disks, int count, const long double& re, const long double& im)
{
    if (!(BelowFour(re) && BelowFour(im)))
        return false;
    const double wre = static_cast<double>(re);
    const double wim = static_cast<double>(im);
    for (int j = 0; j < count; ++j) {
        const double dre = wre - disks[j].re;
        const double dim = wim - disks[j].im;
        if (dre * dre + dim * dim < disks[j].limit)
            return true;
    }
    return false;
}

} // namespace

bool InParameterTrap(const ParameterTrap& trap, const long double& re, const long double& im)
{
    return InDisks(trap.disks, trap.period, re, im);
}

namespace {

// Complex numbers for proposing a cycle's point (no rigour needed, and
// cheaper than the library's, which guard against overflow).
struct Point {
    double re, im;
};

double Magnitude(Point z)
{
    return std::sqrt(z.re * z.re + z.im * z.im);
}

// The principal square root.
Point SquareRoot(Point z)
{
    const double m = Magnitude(z);
    return {std::sqrt((m + z.re) / 2), std::copysign(std::sqrt((m - z.re) / 2), z.im)};
}

// The proven disks of radius factor·(1 − slope) around the cycle's point w,
// for every parameter within parameterError of (cr, ci).
CycleDisks ProvenCycleDisks(Point w, double slope, int period, double factor, double cr, double ci,
                            double parameterError)
{
    CycleDisks disks;
    const double radius = factor * (1 - slope);
    if (period <= kMaxCycleDisks && radius >= kTrapMinRadius &&
        DiskMapsIntoItself(w.re, w.im, radius, period, cr, ci, parameterError, disks.disks))
        disks.period = period;
    return disks;
}

// Where the formulas' cycles are: the main cardioid and the disk of period 2,
// roughly (no rigour: the disks are proven or refused afterwards).
bool InMainCardioid(double cr, double ci)
{
    const double q = (cr - 0.25) * (cr - 0.25) + ci * ci;
    return q * (q + (cr - 0.25)) < 0.25 * ci * ci;
}

bool InPeriodTwoDisk(double cr, double ci)
{
    return (cr + 1) * (cr + 1) + ci * ci < 0.0625;
}

// The fixed point w = (1 − √(1 − 4c))/2 of the main cardioid, whose
// multiplier is 2w.
Point CardioidFixedPoint(double cr, double ci)
{
    const Point root = SquareRoot({1 - 4 * cr, -4 * ci});
    return {(1 - root.re) / 2, -root.im / 2};
}

// A point of the cycle of period 2, a root of w² + w + c + 1 = 0; its
// multiplier is 4(c + 1).
Point PeriodTwoPoint(double cr, double ci)
{
    const Point root = SquareRoot({-3 - 4 * cr, -4 * ci});
    return {(root.re - 1) / 2, root.im / 2};
}

// The cycle's disks of c, with `nearFirst`: only where c itself may lie in
// them (what FirstIterateTrapped needs).
CycleDisks FormulaDisks(const long double& cre, const long double& cim, bool nearFirst)
{
    if (!(BelowFour(cre) && BelowFour(cim)))
        return {};
    const double cr = static_cast<double>(cre);
    const double ci = static_cast<double>(cim);
    const double parameterError = RoundingDistance(cr, ci);
    if (InMainCardioid(cr, ci)) {
        const Point w = CardioidFixedPoint(cr, ci);
        // c − w = −w², so c lies in the disk only when |w|² < 0.9·(1 − 2|w|):
        // closer to the cardioid's edge c itself is never in it (its later
        // iterates may be).
        const double size = Magnitude(w);
        if (nearFirst && !(size < 0.41))
            return {};
        return ProvenCycleDisks(w, 2 * size, 1, 0.9, cr, ci, parameterError);
    }
    if (InPeriodTwoDisk(cr, ci))
        return ProvenCycleDisks(PeriodTwoPoint(cr, ci), 4 * Magnitude({cr + 1, ci}), 2, 0.3, cr, ci,
                                parameterError);
    return {};
}

} // namespace

CycleDisks MandelCycleDisks(const long double& cre, const long double& cim)
{
    return FormulaDisks(cre, cim, false);
}

bool InCycleDisks(const CycleDisks& disks, const long double& re, const long double& im)
{
    return InDisks(disks.disks, disks.period, re, im);
}

bool FirstIterateTrapped(const long double& cre, const long double& cim)
{
    return InCycleDisks(FormulaDisks(cre, cim, true), cre, cim);
}

bool FirstIteratesTrapped(const long double& creA, const long double& creB, const long double& cim)
{
    if (!(BelowFour(creA) && BelowFour(creB) && BelowFour(cim)))
        return false;
    const double a = static_cast<double>(creA);
    const double b = static_cast<double>(creB);
    const double ci = static_cast<double>(cim);
    // Every c of the span within `spread` of (mid, ci): the span's real parts
    // lie between creA and creB, each within a rounding of a or b.
    const double mid = (a + b) / 2;
    const double spread =
        (std::max(std::fabs(a - mid), std::fabs(b - mid)) + RoundingDistance(a, ci) + RoundingDistance(b, 0)) * kUp;
    CycleDisks disks;
    if (InMainCardioid(mid, ci)) {
        const Point w = CardioidFixedPoint(mid, ci);
        disks = ProvenCycleDisks(w, 2 * Magnitude(w), 1, kSpanRadiusShare, mid, ci, spread);
    } else if (InPeriodTwoDisk(mid, ci)) {
        disks = ProvenCycleDisks(PeriodTwoPoint(mid, ci), 4 * Magnitude({mid + 1, ci}), 2, kSpanRadiusShare / 3,
                                 mid, ci, spread);
    }
    // z_1 = c (see FirstIterateTrapped): the whole span in one disk.
    for (int j = 0; j < disks.period; ++j) {
        const TrapDisk& d = disks.disks[j];
        if ((ModulusAbove(mid - d.re, ci - d.im) + spread) * kUp < d.radius)
            return true;
    }
    return false;
}

namespace {

bool SearchedAtCheckpoint(int k, TExtComplex z, TExtComplex c)
{
    for (const TrapCheckpoint& checkpoint : kTrapCheckpoints)
        if ((checkpoint.iterate == k || checkpoint.iterate + 1 == k) && checkpoint.longestPeriod > 0 &&
            OrbitTrapped(z, c, checkpoint.longestPeriod))
            return true;
    return false;
}

} // namespace

int FirstCertifiedIterate(bool julia, TExtComplex c, TExtComplex z0)
{
    using P = FloatCheck::None;
    const ParameterTrap trap = julia ? FindParameterTrap(c) : ParameterTrap{};
    const CycleDisks cycle = julia ? CycleDisks{} : MandelCycleDisks(c.re, c.im);
    int at = 0;
    TExtComplex z = julia ? z0 : TExtComplex{0, 0};
    for (int k = 1; k < kLastIterate && at == 0; ++k) {
        z = ExtAdd<P>(ExtSquare<P>(z), c);
        bool certified = false;
        if (trap.period > 0)
            certified = InParameterTrap(trap, z.re, z.im);
        else
            certified = (!julia && k == 1 && FirstIterateTrapped(c.re, c.im)) || InCycleDisks(cycle, z.re, z.im) ||
                        SearchedAtCheckpoint(k, z, c);
        if (certified)
            at = k;
        const long double m = ExtModulus<P>(z);
        if (julia ? !(m < 4.0L) : !(StoreDouble<P>(m) < 4.0))
            break;
    }
    // The plain loop's own flags (an orbit escaping far) are not the
    // caller's concern.
    ClearFloatFlags();
    return at;
}

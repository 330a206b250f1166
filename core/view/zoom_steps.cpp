#include "core/view/zoom_steps.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/errors.h"

namespace {

using u128 = unsigned __int128;

// A non-negative integer, 32-bit limbs, least significant first, no leading
// zero limbs.
using Natural = std::vector<std::uint32_t>;

Natural NaturalOf(u128 value)
{
    Natural n;
    for (; value != 0; value >>= 32)
        n.push_back(static_cast<std::uint32_t>(value));
    return n;
}

Natural Product(const Natural& a, const Natural& b)
{
    if (a.empty() || b.empty())
        return {};
    Natural p(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const std::uint64_t t = static_cast<std::uint64_t>(a[i]) * b[j] + p[i + j] + carry;
            p[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        p[i + b.size()] = static_cast<std::uint32_t>(carry);
    }
    while (!p.empty() && p.back() == 0)
        p.pop_back();
    return p;
}

// n^32, by five squarings.
Natural Power32(u128 value)
{
    Natural n = NaturalOf(value);
    for (int i = 0; i < 5; ++i)
        n = Product(n, n);
    return n;
}

Natural ShiftedLeft(const Natural& n, long long bits)
{
    if (n.empty())
        return n;
    const std::size_t limbs = static_cast<std::size_t>(bits / 32);
    const int rest = static_cast<int>(bits % 32);
    Natural s(limbs, 0);
    std::uint32_t carry = 0;
    for (const std::uint32_t limb : n) {
        s.push_back(rest == 0 ? limb : (limb << rest) | carry);
        carry = rest == 0 ? 0 : limb >> (32 - rest);
    }
    if (carry != 0)
        s.push_back(carry);
    return s;
}

int Compare(const Natural& a, const Natural& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// X = H · 2^E · 2^(t/32), 0 < t < 32, H > 0.
struct Scaled {
    std::uint64_t H;
    long long E;
    int t;
};

// The sign of X − Z · 2^w (Z > 0): of H^32 · 2^(32E + t) − Z^32 · 2^(32w).
int CompareWith(const Scaled& x, u128 z, long long w)
{
    const long long left = 32 * x.E + x.t;
    const long long right = 32 * w;
    const long long low = left < right ? left : right;
    const Natural a = ShiftedLeft(Power32(x.H), left - low);
    const Natural b = ShiftedLeft(Power32(z), right - low);
    return Compare(a, b);
}

// The target format: `precision` significand bits, the smallest subnormal
// 2^tiny, the largest finite value below 2^(top + 1).
struct Format {
    int precision;
    long long tiny;
    long long top;
};
constexpr Format kDouble{53, -1074, 1023};
constexpr Format kExtended{64, -16445, 16383};

// X rounded to nearest in `format`, as Y · 2^q; throws EOverflow beyond
// the largest finite value.
long double RoundScaled(const Scaled& x, const Format& format)
{
    // The binade: 2^k <= X < 2^(k+1), from an estimate, made exact.
    const long double estimate = static_cast<long double>(x.H) * std::exp2l(static_cast<long double>(x.t) / 32.0L);
    long long k = std::ilogb(estimate) + x.E;
    while (CompareWith(x, 1, k) < 0)
        --k;
    while (CompareWith(x, 1, k + 1) >= 0)
        ++k;
    if (k > format.top)
        throw EOverflow();
    // Below half the smallest subnormal (never equal to it: X is
    // irrational): zero.
    if (k < format.tiny - 1)
        return 0;
    // The spacing of the representable values at X: 2^q.
    long long q = k - (format.precision - 1);
    if (q < format.tiny)
        q = format.tiny;
    // A candidate near X / 2^q, then the nearest integer Y by exact
    // comparisons with the midpoints (Y ± 1/2) · 2^q = (2Y ± 1) · 2^(q−1).
    const long double scaledEstimate = std::ldexp(estimate, static_cast<int>(x.E - q));
    // (Up to 2^64 for the extended format: beyond a long long.)
    u128 y = static_cast<u128>(scaledEstimate + 0.5L);
    while (CompareWith(x, 2 * y + 1, q - 1) > 0)
        ++y;
    while (y > 0 && CompareWith(x, 2 * y - 1, q - 1) < 0)
        --y;
    // Y may be 2^precision (X rounded up to 2^(k+1)), still representable;
    // beyond the range only when k is the top binade.
    if (k == format.top && y >> format.precision != 0)
        throw EOverflow();
    return std::ldexp(static_cast<long double>(y), static_cast<int>(q));
}

// H · 2^E rounded once to `format`: ldexp rounds to nearest, ties to even,
// also into the subnormal range; a double's significand has at most 53
// bits, so converting H to double is exact.
long double ScaledByPowerOfTwo(const Scaled& x, const Format& format)
{
    // Far below the smallest subnormal: zero (and no huge exponent for ldexp).
    if (x.E + 64 < format.tiny - 1)
        return 0;
    if (x.E + 64 > format.top + 1)
        throw EOverflow();
    const int e = static_cast<int>(x.E);
    const long double scaled = format.precision == kDouble.precision
        ? static_cast<long double>(std::ldexp(static_cast<double>(x.H), e))
        : std::ldexp(static_cast<long double>(x.H), e);
    if (std::isinf(scaled))
        throw EOverflow();
    return scaled;
}

template <class Float>
long double Zoomed(Float halfWidth, int eighths, const Format& format)
{
    if (halfWidth == 0 || eighths == 0)
        return halfWidth;
    const bool negative = halfWidth < 0;
    const long double magnitude = std::fabs(static_cast<long double>(halfWidth));
    // −s = 32a + t, 0 <= t < 32.
    const long long minusS = -static_cast<long long>(eighths);
    long long a = minusS / 32;
    int t = static_cast<int>(minusS % 32);
    if (t < 0) {
        t += 32;
        --a;
    }
    int e = 0;
    const long double fraction = std::frexp(magnitude, &e); // magnitude = fraction · 2^e, fraction in [1/2, 1)
    const Scaled x{static_cast<std::uint64_t>(std::ldexp(fraction, 64)), static_cast<long long>(e) - 64 + a, t};
    const long double result = t == 0 ? ScaledByPowerOfTwo(x, format) : RoundScaled(x, format);
    return negative ? -result : result;
}

} // namespace

double ZoomedHalfWidth(double halfWidth, int eighths)
{
    return static_cast<double>(Zoomed(halfWidth, eighths, kDouble));
}

long double ZoomedHalfWidth(long double halfWidth, int eighths)
{
    return Zoomed(halfWidth, eighths, kExtended);
}

/*
 * Maps pixels to points, zooms a view at a click and writes its zoom as a label. Arithmetic runs
 * inside RunChecked, whose policy type is handed to the header's templates. Both labels start from
 * the same percentage and differ in how they shorten it.
 */
#include "core/view/plot_view.h"

#include "platform/numtext.h"

void ResetView(TPlotView& view)
{
    view = kStartView;
}

TComplex PixelToPoint(const TPlotView& view, int column, int row, int width, int height, TRowMapping mapping)
{
    return RunChecked([&](auto p) { return PixelToPoint<decltype(p)>(view, column, row, width, height, mapping); });
}

void ZoomAtPixel(TPlotView& view, int x, int y, int width, int height, TMouseButton button, TRowMapping mapping)
{
    // All three results derive from this old half-width. A left click at x = 360 of 480 in the
    // start view gives CenterRe = 4 * 0.75 + 0 - 2 = 1, then HalfWidth = 1.
    const long double halfWidth = view.HalfWidth;
    view.CenterRe = RunChecked([&](auto p) {
        using P = decltype(p);
        return StoreDouble<P>(PlotAxisValue<P>(halfWidth, view.CenterRe, x, width));
    });
    view.CenterIm = RunChecked([&](auto p) {
        using P = decltype(p);
        return StoreDouble<P>(PlotAxisValue<P>(halfWidth, view.CenterIm, MappedRow(y, height, mapping), height));
    });
    view.HalfWidth = RunChecked([&](auto p) {
        using P = decltype(p);
        return StoreDouble<P>(button == mbLeft ? P::Op(halfWidth / 2.0L) : P::Op(2.0L * halfWidth));
    });
}

namespace {

// (1 / HalfWidth) * 200, the zoom in per cent.
long double ZoomPercent(const TPlotView& view)
{
    return RunChecked([&](auto p) {
        using P = decltype(p);
        return P::Op(P::Op(1.0L / static_cast<long double>(view.HalfWidth)) * 200.0L);
    });
}

// Keeps the first `keep` digits of a rounded decimal, a first dropped digit
// of 5 or more rounding up, and drops trailing zeros.
void KeepDigitsRoundingUp(Decimal18& decimal, std::size_t keep)
{
    std::string& digits = decimal.digits;
    if (digits.size() > keep) {
        const bool roundUp = digits[keep] >= '5';
        digits.resize(keep);
        std::size_t i = keep;
        // The carry runs left over nines: 1996 kept to three digits is cut to 199, becomes 100
        // here, and the 1 is raised below to give 200.
        for (; roundUp && i > 0 && digits[i - 1] == '9'; --i)
            digits[i - 1] = '0';
        // Every kept digit was a nine: 9996 has become 000, so a leading 1 replaces one zero and
        // the exponent rises to keep the value near 10000.
        if (roundUp && i == 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++decimal.exponent;
        } else if (roundUp) {
            ++digits[i - 1];
        }
    }
    // For digits that are all zeros the search gives npos, and npos + 1 wraps to 0, emptying the
    // string.
    digits.erase(digits.find_last_not_of('0') + 1);
}

} // namespace

std::string ZoomLabelText(const TPlotView& view, char separator)
{
    return FormatFloat2(ZoomPercent(view), separator) + " %";
}

std::string ZoomLabelCompactText(const TPlotView& view, char separator)
{
    Decimal18 decimal = RoundToDecimal18(ZoomPercent(view));
    KeepDigitsRoundingUp(decimal, 3);
    // The percentage is positive and finite, so there is a first digit.
    std::string text(1, decimal.digits.at(0));
    if (decimal.digits.size() > 1) {
        text += separator;
        // The 1 is a start position, not a count: all digits after the first are appended.
        text.append(decimal.digits, 1);
    }
    // The exponent counts the digits before the decimal point, so 12800 has 5 and prints as E4.
    return text + 'E' + std::to_string(decimal.exponent - 1) + " %";
}

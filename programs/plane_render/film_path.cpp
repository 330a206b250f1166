#include "programs/plane_render/film_path.h"

#include <cmath>
#include <variant>

#include "platform/fpenv.h"

namespace {

template <class P>
long double PowerOf(long double q, int k)
{
    long double result = 1;
    long double square = q;
    for (unsigned bits = static_cast<unsigned>(k); bits != 0;) {
        if ((bits & 1u) != 0)
            result = P::Op(result * square);
        bits >>= 1;
        // Squared only while bits remain: a square nobody uses must not
        // overflow.
        if (bits != 0)
            square = P::Op(square * square);
    }
    return result;
}

// Rounds towards minus infinity, unlike the division of int.
int FloorDivide(int e, int n)
{
    const int quotient = e / n;
    return (e % n != 0 && e < 0) ? quotient - 1 : quotient;
}

template <class P>
long double RootOf(long double r, int n)
{
    if (n == 1)
        return r;
    // r = m * 2^e and 2^e = 2^(n*a) * 2^b: the root of the power of two a
    // part is exact, and y = m * 2^b lies in [0.5, 2^(n-1)), whose root lies
    // below 2.
    int e = 0;
    const long double m = std::frexp(r, &e);
    const int a = FloorDivide(e, n);
    const long double y = std::ldexp(m, e - a * n);
    // x^n - y is convex above 0, so Newton's method from above the root
    // comes down to it without overshooting; once the rounding stops it
    // from going down, x is as close as it gets.
    long double x = 2;
    for (;;) {
        const long double below = PowerOf<P>(x, n - 1);
        const long double excess = P::Op(P::Op(below * x) - y);
        const long double slope = P::Op(static_cast<long double>(n) * below);
        const long double next = P::Op(x - P::Op(excess / slope));
        if (!(next < x))
            break;
        x = next;
    }
    return std::ldexp(x, a);
}

template <class P>
std::vector<TPaneView> ViewsOfPath(const TPaneView& a, const TPaneView& b, int frames)
{
    const int n = frames - 1;
    if (n <= 0)
        return {a};
    const long double q = a.HalfWidth == b.HalfWidth ? 1.0L : RootOf<P>(P::Op(b.HalfWidth / a.HalfWidth), n);
    std::vector<long double> powers(static_cast<std::size_t>(n) + 1);
    std::vector<long double> sums(static_cast<std::size_t>(n) + 1);
    sums[0] = 0;
    for (int j = 0; j <= n; ++j) {
        powers[j] = PowerOf<P>(q, j);
        if (j < n)
            sums[j + 1] = P::Op(sums[j] + powers[j]);
    }
    const long double dRe = P::Op(a.CenterRe - b.CenterRe);
    const long double dIm = P::Op(a.CenterIm - b.CenterIm);
    std::vector<TPaneView> views(static_cast<std::size_t>(frames));
    for (int k = 0; k <= n; ++k) {
        const long double t = P::Op(P::Op(powers[k] * sums[n - k]) / sums[n]);
        TPaneView& view = views[k];
        view.HalfWidth = P::Op(a.HalfWidth * powers[k]);
        view.CenterRe = P::Op(b.CenterRe + P::Op(dRe * t));
        view.CenterIm = P::Op(b.CenterIm + P::Op(dIm * t));
    }
    return views;
}

bool ZoomsJuliaPane(ExplorerPicture picture)
{
    return picture == ExplorerPicture::Julia || picture == ExplorerPicture::JuliaXXL;
}

TPaneView& ZoomedPane(ExplorerRecord& record)
{
    return ZoomsJuliaPane(record.picture) ? record.juliaView : record.mandelView;
}

// The frame's view, stored as the record stores it.
ViewRecord WithView(const ViewRecord& start, const TPaneView& view, int size)
{
    if (const auto* plotter = std::get_if<PlotterRecord>(&start)) {
        PlotterRecord frame = *plotter;
        frame.view.CenterRe = static_cast<double>(view.CenterRe);
        frame.view.CenterIm = static_cast<double>(view.CenterIm);
        frame.view.HalfWidth = static_cast<double>(view.HalfWidth);
        frame.size = size;
        return frame;
    }
    ExplorerRecord frame = std::get<ExplorerRecord>(start);
    ZoomedPane(frame) = view;
    frame.size = size;
    return frame;
}

} // namespace

long double FilmRoot(long double r, int n)
{
    return RunChecked([&](auto policy) { return RootOf<decltype(policy)>(r, n); });
}

long double FilmPower(long double q, int k)
{
    return RunChecked([&](auto policy) { return PowerOf<decltype(policy)>(q, k); });
}

std::vector<TPaneView> FilmViews(const TPaneView& a, const TPaneView& b, int frames)
{
    return RunChecked([&](auto policy) { return ViewsOfPath<decltype(policy)>(a, b, frames); });
}

TPaneView ZoomedView(const ViewRecord& record)
{
    if (const auto* plotter = std::get_if<PlotterRecord>(&record))
        return {plotter->view.CenterRe, plotter->view.CenterIm, plotter->view.HalfWidth};
    ExplorerRecord explorer = std::get<ExplorerRecord>(record);
    return ZoomedPane(explorer);
}

std::vector<ViewRecord> FilmFrames(const ViewRecord& a, const ViewRecord& b, int frames, int size)
{
    const TPaneView first = ZoomedView(a);
    const TPaneView last = ZoomedView(b);
    std::vector<TPaneView> views = FilmViews(first, last, frames);
    views.front() = first;
    if (frames > 1)
        views.back() = last;
    std::vector<ViewRecord> records;
    records.reserve(views.size());
    for (const TPaneView& view : views)
        records.push_back(WithView(a, view, size));
    return records;
}

/*
 * Copies the two pane views and the Julia parameter between the live state, the ExplorerViews
 * value and the view record, and compares two such values. The copies do no arithmetic, clamping
 * or checking.
 */
#include "explorer/explorer_views.h"

#include "core/same_bits.h"

namespace {

// Compares bits instead of using ==, so a NaN matches a NaN with the same bits and does not make
// an unchanged view look new.
bool SamePane(const TPaneView& a, const TPaneView& b)
{
    return SameBits(a.CenterRe, b.CenterRe) && SameBits(a.CenterIm, b.CenterIm) && SameBits(a.HalfWidth, b.HalfWidth);
}

TPaneView PaneOf(const ExtendedView& view)
{
    return {view.CenterRe, view.CenterIm, view.HalfWidth};
}

ExtendedView RecordedPane(const TPaneView& view)
{
    return {view.CenterRe, view.CenterIm, view.HalfWidth};
}

} // namespace

bool SameViews(const ExplorerViews& a, const ExplorerViews& b)
{
    return SamePane(a.mandel, b.mandel) && SamePane(a.julia, b.julia) && SameBits(a.parameter.re, b.parameter.re) &&
           SameBits(a.parameter.im, b.parameter.im);
}

ExplorerViews ViewsOf(const ExplorerState& state)
{
    return {state.MandelView, state.JuliaView, state.JuliaParameter};
}

void SetViews(ExplorerState& state, const ExplorerViews& views)
{
    // The strips are not part of the views and stay loaded.
    state.MandelView = views.mandel;
    state.JuliaView = views.julia;
    state.JuliaParameter = views.parameter;
}

ExplorerViews ViewsOf(const ExplorerRecord& record)
{
    // The record's picture and size are dropped here; RecordOf needs them supplied again.
    return {PaneOf(record.mandelView), PaneOf(record.juliaView), {record.parameterRe, record.parameterIm}};
}

ExplorerRecord RecordOf(const ExplorerViews& views, ExplorerPicture picture, int size)
{
    ExplorerRecord record;
    record.mandelView = RecordedPane(views.mandel);
    record.juliaView = RecordedPane(views.julia);
    record.parameterRe = views.parameter.re;
    record.parameterIm = views.parameter.im;
    record.picture = picture;
    record.size = size;
    return record;
}

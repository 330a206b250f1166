/*
 * Carries the explorer's views between the live state, the plain value and the record. The palette
 * strips take no part, and nothing here renders.
 */
#include "explorer/explorer_views.h"

#include "core/view/same_bits.h"

bool SameViews(const ExplorerViews& a, const ExplorerViews& b)
{
    return SameBits(a.mandel, b.mandel) && SameBits(a.julia, b.julia) && SameBits(a.parameter.re, b.parameter.re) &&
           SameBits(a.parameter.im, b.parameter.im);
}

ExplorerViews ViewsOf(const ExplorerState& state)
{
    return {state.MandelView, state.JuliaView, state.JuliaParameter};
}

// The strips stay untouched, so a later render of these views keeps its colours.
void SetViews(ExplorerState& state, const ExplorerViews& views)
{
    state.MandelView = views.mandel;
    state.JuliaView = views.julia;
    state.JuliaParameter = views.parameter;
}

ExplorerViews ViewsOf(const ExplorerRecord& record)
{
    return {record.mandelView, record.juliaView, {record.parameterRe, record.parameterIm}};
}

// ViewsOf(record) drops the picture and size again, so a round trip gives back the same views.
ExplorerRecord RecordOf(const ExplorerViews& views, ExplorerPicture picture, int size)
{
    ExplorerRecord record;
    record.mandelView = views.mandel;
    record.juliaView = views.julia;
    record.parameterRe = views.parameter.re;
    record.parameterIm = views.parameter.im;
    record.picture = picture;
    record.size = size;
    return record;
}

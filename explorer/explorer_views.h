// The explorer's views as one value: both panes' views and the Julia
// parameter as stored. It is what Back and Forward move through and what a
// view record of the explorer holds (with the picture and its size).
#pragma once

#include "core/view/view_record.h"
#include "explorer/explorer_core.h"

struct ExplorerViews {
    TPaneView mandel = kMandelStartView;
    TPaneView julia = kJuliaStartView;
    TExtComplex parameter{0, 0};
};

// Bitwise equality of every value (-0 and 0 differ, as they do in a view).
bool SameViews(const ExplorerViews& a, const ExplorerViews& b);

ExplorerViews ViewsOf(const ExplorerState& state);
void SetViews(ExplorerState& state, const ExplorerViews& views);

ExplorerViews ViewsOf(const ExplorerRecord& record);
ExplorerRecord RecordOf(const ExplorerViews& views, ExplorerPicture picture, int size);

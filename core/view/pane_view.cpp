/*
 * Instantiates the header's pixel mapping with the policy RunChecked supplies.
 */
#include "core/view/pane_view.h"

TExtComplex PixelToPoint(const TPaneView& view, int x, int y, int width, int height)
{
    return RunChecked([&](auto check) { return PixelToPoint<decltype(check)>(view, x, y, width, height); });
}

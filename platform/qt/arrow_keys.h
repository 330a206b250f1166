// The arrow keys that pan a window's picture: Left, Right, Up and Down,
// alone or with Shift, while the keyboard focus is on one of the window's
// push buttons or on the window itself. The controls that use the arrows
// themselves keep them: the text fields and the step list move their
// cursor, the radio buttons switch. The arrows with Alt are Back and
// Forward (platform/qt/view_actions.h).
#pragma once

#include <cstdint>
#include <functional>

class QWidget;

// dx and dy: −1, 0 or 1 (screen directions: dx > 0 right, dy > 0 down);
// `onePixel`: Shift was held; `ms`: the key event's time. Each press (also
// a repeat while the key is held) runs `pan` as an event handler
// (RunHandler).
using ArrowPan = std::function<void(int dx, int dy, bool onePixel, std::int64_t ms)>;
void InstallArrowPan(QWidget& window, ArrowPan pan);

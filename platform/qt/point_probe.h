// The point under the pointer and the orbit of a pixel, the same in every
// window that shows pictures:
//  * F2 shows the point under the pointer in a box beside it, while the
//    pointer is over a picture; F2 again hides it;
//  * F3 pins the orbit of the pixel under the pointer: the path of its
//    iterates over the picture and its outcome in words; F3 again, or
//    Escape, takes it away. A new picture (a zoom, a draw) takes it away too,
//    as the path belongs to the picture it was pinned on.
// Both are painted over the picture by its image control and never change
// the picture. F2 and F3 are window shortcuts, which no designed control
// uses; Escape takes the orbit away when the control with the focus leaves
// the key alone (a parameter field with changes takes it to undo them).
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include <QStringList>

#include "platform/pixel_orbit.h"
#include "platform/point_text.h"
#include "platform/qt/point_overlay.h"

class ImageControl;
class QWidget;

// An orbit as a window draws it, and the error the iteration raised, if
// any: the path then ends at the last iterate before the fault, and the
// error is shown in the error box once the path is drawn.
struct ProbedOrbit {
    OrbitDrawing drawing;
    std::exception_ptr fault;
};

// A picture of the window and what its pixels stand for, as the picture on
// screen shows them (core/view/views_on_screen.h). Both functions take a
// pixel of the picture and give no value where it shows nothing that a view
// describes (no picture yet, a start colour); the boxes then say so
// (NothingDrawnText). They may throw the platform's errors (a point that
// cannot be formed): for the point, the box then shows the message; for the
// orbit, the error box shows it and nothing is drawn.
struct ProbedPicture {
    ImageControl* image = nullptr;
    std::function<std::optional<QStringList>(int x, int y)> point;
    std::function<std::optional<ProbedOrbit>(int x, int y)> orbit;
};

// What the point's box and the orbit's box say over such a pixel.
QString NothingDrawnText();

// The pure forms as the probe takes them: the box's two lines, and an
// orbit with its fault (thrown as the reference loop throws it).
QStringList BoxLines(const PointLines& lines);
ProbedOrbit Probed(const PixelOrbit& orbit);

// Installs the keys on `window` for its pictures. The returned object
// belongs to the window.
class PointProbe;
PointProbe* InstallPointProbe(QWidget& window, std::vector<ProbedPicture> pictures);

// The keys' actions, for the windows' tests as for the keys themselves.
void TogglePointerPoint(PointProbe& probe);
void ToggleOrbit(PointProbe& probe);
void RemoveOrbit(PointProbe& probe);

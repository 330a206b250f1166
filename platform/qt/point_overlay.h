// What the windows draw over a picture without touching it: the box with the
// point under the pointer, and the path of a point's iterates with its
// outcome. The image control paints these on top of its picture; the
// picture's pixels stay as they are, and taking the items away repaints the
// picture as it was.
#pragma once

#include <optional>
#include <vector>

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QStringList>

class QPainter;

// The box beside the pointer, at `at` (the pointer's position on the picture).
struct PointerBox {
    QPoint at;
    QStringList lines;
};

// A path of iterates z0, z1, ..., each as a position on the picture in
// pixels (the centre of pixel (x, y) at x + 0.5, y + 0.5; far outside the
// picture for iterates that left it), the place of the pixel whose orbit it
// is (marked with a ring), and the outcome in words.
struct OrbitDrawing {
    QPointF pixel;
    std::vector<QPointF> path;
    QStringList outcome;
};

struct PictureOverlay {
    std::optional<PointerBox> pointer;
    std::optional<OrbitDrawing> orbit;

    bool Empty() const { return !pointer && !orbit; }
};

// Paints `overlay` over a picture that covers `picture`; the boxes are kept
// inside `visible`, the part of the picture the user sees (a scrolled window
// shows only some of it).
void PaintOverlay(QPainter& painter, const QRect& picture, const QRect& visible, const PictureOverlay& overlay);

// The part of the segment a–b inside `box`, if any (the segments of a path
// are drawn clipped, so that iterates far outside the picture cost nothing).
std::optional<std::pair<QPointF, QPointF>> ClipSegment(QPointF a, QPointF b, const QRectF& box);

// Which iterates of a path get their number written beside their marker:
// each one whose number does not cover an earlier number (so the first ones,
// and later ones where the path has moved on), none outside `picture`.
// Indexes into `path` (z0 is never numbered), ascending.
std::vector<int> NumberedIterates(const std::vector<QPointF>& path, const QRect& picture, int digitWidth,
                                  int textHeight);

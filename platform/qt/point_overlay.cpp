/*
 * Paints the pointer's box and an orbit over a picture, in the coordinates of the painter it is
 * given. PaintOverlay sets the font and the clip, has PaintOrbit draw the path, and adds the text
 * boxes through PaintBox, the pointer's box last so that it lies on top. The font must be set
 * before anything is measured, because box sizes, baselines and the spacing of the numbers all
 * come from the painter's current font. ClipSegment and NumberedIterates need no painter: they
 * calculate which parts of a path and which numbers are drawn.
 */
#include "platform/qt/point_overlay.h"

#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// The path and its markers stand out on every palette: a light line on a
// dark outline.
const QColor kPathColour(255, 230, 40);
const QColor kOutlineColour(0, 0, 0);
const QColor kStartColour(255, 255, 255);
const QColor kBoxColour(255, 255, 240, 225);
const QColor kTextColour(0, 0, 0);

constexpr double kMarkerRadius = 2.5;
constexpr double kStartRadius = 4.5;
constexpr int kBoxPadding = 3;
// The pointer's box keeps this far from the pointer, below and to the right
// (or wherever it fits).
constexpr int kPointerGap = 16;

QFont OverlayFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    return font;
}

// The size a box needs for its lines, with its corner at (0, 0); the caller moves it into place.
// Two lines of height 13 give 2 * 13 + 2 * 3 = 32 pixels.
QRect BoxFor(const QFontMetrics& metrics, const QStringList& lines)
{
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return QRect(0, 0, width + 2 * kBoxPadding, static_cast<int>(lines.size()) * metrics.height() + 2 * kBoxPadding);
}

void PaintBox(QPainter& painter, const QRect& box, const QStringList& lines)
{
    painter.setPen(QPen(kOutlineColour, 1));
    painter.setBrush(kBoxColour);
    // With a pen one pixel wide, drawRect covers one pixel more than the rectangle's width and
    // height, so the rectangle is made one smaller.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(kTextColour);
    const QFontMetrics metrics = painter.fontMetrics();
    // drawText takes the baseline and not the top of the text, hence the ascent.
    int baseline = box.top() + kBoxPadding + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(box.left() + kBoxPadding, baseline, line);
        baseline += metrics.height();
    }
}

// The pointer's box: below and to the right of the pointer, or on the other
// side where it would leave the visible part.
QRect PointerBoxRect(const QRect& size, QPoint at, const QRect& visible)
{
    // With a visible part that ends at x = 399, a box 100 wide and the pointer at 350, the box
    // would span 366 to 465; it is moved to end at 334 and spans 235 to 334.
    QRect box = size.translated(at.x() + kPointerGap, at.y() + kPointerGap);
    if (box.right() > visible.right())
        box.moveRight(at.x() - kPointerGap);
    if (box.bottom() > visible.bottom())
        box.moveBottom(at.y() - kPointerGap);
    // Left and top are checked last and so win: a box larger than the visible part keeps the start
    // of its lines in view.
    if (box.left() < visible.left())
        box.moveLeft(visible.left());
    if (box.top() < visible.top())
        box.moveTop(visible.top());
    return box;
}

// The edges count as inside. A NaN coordinate fails the comparisons, so such an iterate gets
// neither marker nor number.
bool Inside(const QRectF& box, QPointF p)
{
    return p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() && p.y() <= box.bottom();
}

void PaintOrbit(QPainter& painter, const QRect& picture, const OrbitDrawing& orbit)
{
    const std::vector<QPointF>& path = orbit.path;
    // A little beyond the picture, so that a clipped line still reaches its edge.
    const QRectF clip = QRectF(picture).adjusted(-4, -4, 4, 4);
    QPainterPath lines;
    for (std::size_t i = 1; i < path.size(); ++i)
        if (const auto part = ClipSegment(path[i - 1], path[i], clip)) {
            // Each part starts afresh, since clipping may have cut the end of the one before; the
            // round caps of the pens close the joints.
            lines.moveTo(part->first);
            lines.lineTo(part->second);
        }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kOutlineColour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(lines);
    painter.setPen(QPen(kPathColour, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(lines);

    painter.setPen(QPen(kOutlineColour, 1));
    painter.setBrush(kPathColour);
    for (const QPointF& z : path)
        if (Inside(clip, z))
            painter.drawEllipse(z, kMarkerRadius, kMarkerRadius);
    // A ring round the pixel the orbit belongs to.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kOutlineColour, 3));
    painter.drawEllipse(orbit.pixel, kStartRadius, kStartRadius);
    painter.setPen(QPen(kStartColour, 1.5));
    painter.drawEllipse(orbit.pixel, kStartRadius, kStartRadius);

    const QFontMetrics metrics = painter.fontMetrics();
    for (const int i : NumberedIterates(path, picture, metrics.horizontalAdvance(QLatin1Char('0')),
                                        metrics.height())) {
        const QString number = QString::number(i);
        const QPointF at = path[static_cast<std::size_t>(i)] + QPointF(4, -4);
        QPainterPath text;
        text.addText(at, painter.font(), number);
        painter.setPen(QPen(kOutlineColour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(text);
        painter.fillPath(text, kStartColour);
    }
}

} // namespace

std::optional<std::pair<QPointF, QPointF>> ClipSegment(QPointF a, QPointF b, const QRectF& box)
{
    // Liang and Barsky: the parameter range of a + t (b - a) inside each pair
    // of edges, narrowed edge by edge.
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double enter = 0;
    double leave = 1;
    // Handles one edge, with p the direction across it and q the distance to it. For a = (-50,
    // 50), b = (150, 50) and a box from 0 to 100 both ways, the left edge gives enter = -50 / -200
    // = 0.25 and the right edge leave = 150 / 200 = 0.75, so the part runs from (0, 50) to (100,
    // 50).
    const auto narrow = [&](double p, double q) {
        // Parallel to this edge, the segment lies on its inner side for its whole length or not at
        // all; dividing by p would be meaningless.
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    // An infinite or NaN difference, also from two huge coordinates whose difference overflows,
    // could put NaN into the points returned.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return std::nullopt;
    if (!narrow(-dx, a.x() - box.left()) || !narrow(dx, box.right() - a.x()) || !narrow(-dy, a.y() - box.top())
        || !narrow(dy, box.bottom() - a.y()))
        return std::nullopt;
    return std::pair{QPointF(a.x() + enter * dx, a.y() + enter * dy), QPointF(a.x() + leave * dx, a.y() + leave * dy)};
}

std::vector<int> NumberedIterates(const std::vector<QPointF>& path, const QRect& picture, int digitWidth,
                                  int textHeight)
{
    std::vector<int> numbered;
    std::vector<QRectF> taken;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!Inside(QRectF(picture), path[i]))
            continue;
        const int digits = static_cast<int>(QString::number(i).size());
        // The room the number takes where PaintOrbit writes it, 4 to the right of and 4 above the
        // iterate, with a small margin. For an iterate at (50, 50), digits 7 wide and text 13
        // high, a single digit takes x from 53 to 62 and y from 33 to 48.
        const QRectF label(path[i].x() + 3, path[i].y() - 4 - textHeight, digits * digitWidth + 2, textHeight + 2);
        bool free = true;
        for (const QRectF& other : taken)
            free = free && !other.intersects(label);
        if (!free)
            continue;
        numbered.push_back(static_cast<int>(i));
        taken.push_back(label);
    }
    return numbered;
}

void PaintOverlay(QPainter& painter, const QRect& picture, const QRect& visible, const PictureOverlay& overlay)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(OverlayFont());
    painter.setClipRect(picture);
    if (overlay.orbit) {
        PaintOrbit(painter, picture, *overlay.orbit);
        if (!overlay.orbit->outcome.isEmpty()) {
            const QRect box =
                BoxFor(painter.fontMetrics(), overlay.orbit->outcome).translated(visible.topLeft() + QPoint(4, 4));
            PaintBox(painter, box, overlay.orbit->outcome);
        }
    }
    if (overlay.pointer && !overlay.pointer->lines.isEmpty()) {
        const QRect size = BoxFor(painter.fontMetrics(), overlay.pointer->lines);
        PaintBox(painter, PointerBoxRect(size, overlay.pointer->at, visible), overlay.pointer->lines);
    }
    painter.restore();
}

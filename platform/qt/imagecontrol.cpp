#include "platform/qt/imagecontrol.h"

#include <bit>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

QImage ToQImage(const Picture& picture)
{
    if (picture.Empty())
        return QImage();
    // A true colour 00BBGGRR lies in memory (little-endian) as the bytes R, G,
    // B, 0: Qt's byte-ordered RGBX layout. Qt reads the buffer as it stands
    // and the conversion gives an image that owns its pixels, with the unused
    // byte made opaque.
    static_assert(std::endian::native == std::endian::little);
    const QImage view(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                      static_cast<qsizetype>(picture.width) * 4, QImage::Format_RGBX8888);
    return view.convertToFormat(QImage::Format_RGB32);
}

ImageControl::ImageControl(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

Picture& ImageControl::Canvas()
{
    const QSize size = PixelSize();
    return raster_.Use(size.width(), size.height());
}

void ImageControl::SetPictureOnDevicePixels()
{
    pixels_ = Pixels::Device;
}

void ImageControl::SetFixedPixelSize(QSize size)
{
    pixels_ = Pixels::Fixed;
    fixedSize_ = size;
}

QSize ImageControl::PixelSize() const
{
    switch (pixels_) {
    case Pixels::Control:
        break;
    case Pixels::Device: {
        if (raster_.HasPicture())
            return QSize(raster_.Current().width, raster_.Current().height);
        const double ratio = devicePixelRatio();
        return QSize(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
    }
    case Pixels::Fixed:
        return fixedSize_;
    }
    return size();
}

double ImageControl::PixelsPerPoint() const
{
    if (pixels_ == Pixels::Control || width() <= 0)
        return 1;
    return static_cast<double>(PixelSize().width()) / width();
}

// Rounded down: the device pixel at logical 240.5 of a picture enlarged
// twice shows picture pixel 240, and at a ratio of 1 the positions are
// whole numbers already.
QPoint ImageControl::PixelAt(QPointF position) const
{
    const double perPoint = PixelsPerPoint();
    return QPoint(static_cast<int>(std::floor(position.x() * perPoint)),
                  static_cast<int>(std::floor(position.y() * perPoint)));
}

void ImageControl::SetPicture(Picture picture)
{
    raster_ = PictureRaster();
    Picture& target = raster_.Use(picture.width, picture.height);
    target = std::move(picture);
    ShowPicture();
}

void ImageControl::ShowPicture()
{
    shown_ = raster_.HasPicture() ? ToQImage(raster_.Current()) : QImage();
    if (isVisible())
        repaint();
    emit pictureShown();
}

void ImageControl::SetOverlay(PictureOverlay overlay)
{
    if (overlay_.Empty() && overlay.Empty())
        return;
    overlay_ = std::move(overlay);
    // The picture is painted again from the image shown, not drawn again.
    update();
}

namespace {

// The overlay's places are picture pixels; it is painted in the control's
// logical coordinates, its boxes and lines at their designed sizes.
PictureOverlay InLogicalPoints(PictureOverlay overlay, double perPoint)
{
    if (overlay.pointer)
        overlay.pointer->at = (QPointF(overlay.pointer->at) / perPoint).toPoint();
    if (overlay.orbit) {
        overlay.orbit->pixel /= perPoint;
        for (QPointF& p : overlay.orbit->path)
            p /= perPoint;
    }
    return overlay;
}

} // namespace

// A picture enlarged by the platform's scaling is sampled at the nearest
// pixel (the painter's default, never smoothed): each picture pixel covers
// whole device pixels, n x n of them at an integer ratio n. A picture of the
// device's pixels is painted one to one.
void ImageControl::paintEvent(QPaintEvent*)
{
    if (shown_.isNull() && overlay_.Empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double perPoint = PixelsPerPoint();
    if (!shown_.isNull()) {
        if (perPoint == 1)
            painter.drawImage(0, 0, shown_);
        else
            painter.drawImage(QRectF(0, 0, shown_.width() / perPoint, shown_.height() / perPoint), shown_);
    }
    if (!overlay_.Empty())
        PaintOverlay(painter, rect(), visibleRegion().boundingRect(),
                     perPoint == 1 ? overlay_ : InLogicalPoints(overlay_, perPoint));
}

void ImageControl::mouseMoveEvent(QMouseEvent* event)
{
    pointerOnScreen_ = event->globalPosition();
    const QPoint p = PixelAt(event->position());
    emit pointerMoved(p.x(), p.y());
    QWidget::mouseMoveEvent(event);
}

void ImageControl::wheelEvent(QWheelEvent* event)
{
    const int angle = event->angleDelta().y();
    if (angle == 0) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint p = PixelAt(event->position());
    emit wheelTurned(angle, p.x(), p.y(), static_cast<qint64>(event->timestamp()));
}

void ImageControl::leaveEvent(QEvent* event)
{
    pointerOnScreen_.reset();
    emit pointerLeft();
    QWidget::leaveEvent(event);
}

// Scrolling moves the control and leaves the pointer where it is; no mouse
// event comes, so the pointer's new place on the control is told here.
void ImageControl::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!pointerOnScreen_)
        return;
    const QPoint p = PixelAt(mapFromGlobal(*pointerOnScreen_));
    emit pointerMoved(p.x(), p.y());
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    pressedButton_ = event->button();
    const QPoint p = PixelAt(event->position());
    emit mousePressed(event->button(), p.x(), p.y());
}

// The platform delivers a double click as a second press.
void ImageControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = PixelAt(event->position());
    const bool click = event->button() == pressedButton_ && QRect(QPoint(0, 0), PixelSize()).contains(p);
    pressedButton_ = Qt::NoButton;
    emit mouseReleased(event->button(), p.x(), p.y());
    if (click)
        emit clicked(event->button());
}

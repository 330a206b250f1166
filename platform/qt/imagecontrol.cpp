#include "platform/qt/imagecontrol.h"

#include <bit>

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
    return raster_.Use(width(), height());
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

void ImageControl::paintEvent(QPaintEvent*)
{
    if (shown_.isNull() && overlay_.Empty())
        return;
    QPainter painter(this);
    if (!shown_.isNull())
        painter.drawImage(0, 0, shown_);
    if (!overlay_.Empty())
        PaintOverlay(painter, rect(), visibleRegion().boundingRect(), overlay_);
}

void ImageControl::mouseMoveEvent(QMouseEvent* event)
{
    pointerOnScreen_ = event->globalPosition();
    const QPoint p = event->position().toPoint();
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
    const QPoint p = event->position().toPoint();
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
    const QPoint p = mapFromGlobal(*pointerOnScreen_).toPoint();
    emit pointerMoved(p.x(), p.y());
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    pressedButton_ = event->button();
    const QPoint p = event->position().toPoint();
    emit mousePressed(event->button(), p.x(), p.y());
}

// The platform delivers a double click as a second press.
void ImageControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const bool click = event->button() == pressedButton_ && rect().contains(p);
    pressedButton_ = Qt::NoButton;
    emit mouseReleased(event->button(), p.x(), p.y());
    if (click)
        emit clicked(event->button());
}

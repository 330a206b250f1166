#include "platform/qt/imagecontrol.h"

#include <QMouseEvent>
#include <QPainter>

QImage ToQImage(const Picture& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const TColor* row = picture.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            const TColor c = row[x];
            line[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
    }
    return image;
}

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {}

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
}

void ImageControl::paintEvent(QPaintEvent*)
{
    if (shown_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, shown_);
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

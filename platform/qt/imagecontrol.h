// An image control: shows a picture raster and reports mouse presses,
// releases and clicks on it. Its picture does not exist until first used;
// then it is a white raster of the control's size at that moment.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/picture.h"

// The picture as a Qt image (for display and for tests).
QImage ToQImage(const Picture& picture);

class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr);

    bool HasPicture() const { return raster_.HasPicture(); }
    // The picture to draw into: created white at the control's size on first use.
    Picture& Canvas();
    const PictureRaster& Raster() const { return raster_; }
    // Replaces the picture (a loaded palette strip).
    void SetPicture(Picture picture);
    // Shows the current picture on screen at once.
    void ShowPicture();

signals:
    void mousePressed(Qt::MouseButton button, int x, int y);
    void mouseReleased(Qt::MouseButton button, int x, int y);
    // A press and a release of the same button, both on the control.
    void clicked(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    PictureRaster raster_;
    QImage shown_;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
};

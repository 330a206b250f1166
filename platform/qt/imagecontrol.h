// An image control: shows a picture raster and reports mouse presses,
// releases and clicks on it, and where the pointer moves over it. Its
// picture does not exist until first used; then it is a white raster of the
// control's size at that moment. Over the picture it paints its overlay (the
// pointer's point, an orbit), which never changes the picture's pixels.
#pragma once

#include <optional>

#include <QImage>
#include <QWidget>

#include "platform/picture.h"
#include "platform/qt/point_overlay.h"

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

    // What is painted over the picture; an empty overlay shows the picture alone.
    const PictureOverlay& Overlay() const { return overlay_; }
    void SetOverlay(PictureOverlay overlay);

signals:
    void mousePressed(Qt::MouseButton button, int x, int y);
    void mouseReleased(Qt::MouseButton button, int x, int y);
    // A press and a release of the same button, both on the control.
    void clicked(Qt::MouseButton button);
    // The pointer over the control at (x, y), with or without a button held,
    // and the pointer gone from it. A control that moves under a pointer
    // that stays (the picture of a scrolled window, scrolled by the wheel or
    // the keys) reports the pointer at its new place on the control.
    void pointerMoved(int x, int y);
    void pointerLeft();
    // ShowPicture has shown a new picture.
    void pictureShown();
    // The vertical wheel turned by `angle` (120 a notch, > 0 away from the
    // user) with the pointer at (x, y), at the event's time in milliseconds.
    // The control takes the turn: a scrolled window around it does not
    // scroll by it (a horizontal turn still scrolls).
    void wheelTurned(int angle, int x, int y, qint64 ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    PictureRaster raster_;
    QImage shown_;
    PictureOverlay overlay_;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
    // Where on the screen the pointer was last seen over the control, while
    // it is there.
    std::optional<QPointF> pointerOnScreen_;
};

// An image control: shows a picture raster and reports mouse presses,
// releases and clicks on it, and where the pointer moves over it. Its
// picture does not exist until first used; then it is a white raster of the
// control's size at that moment. Over the picture it paints its overlay (the
// pointer's point, an orbit), which never changes the picture's pixels.
//
// Where the platform scales windows (a device pixel ratio above 1), the
// picture's pixels and the screen's pixels part: the control either has a
// picture of as many pixels as the screen gives it (SetPictureOnDevicePixels:
// the plotters draw the scaled size with more pixels), or a picture of its
// own fixed size that is enlarged without smoothing, each picture pixel on
// whole device pixels (the explorer's panes), or one whose size is fixed
// apart from the control's (SetFixedPixelSize: the XXL picture, shown one to
// one on device pixels where the ratio allows it). Positions the control
// reports are always in the picture's pixels: the logical position times
// the pixels per logical pixel, rounded down, so a pointer on a device pixel
// names the picture pixel shown there. At a ratio of 1 all three are the
// control's size and the logical positions.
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

    // The picture follows the device's pixels: Canvas creates it at the
    // control's size times the device pixel ratio at that moment (rounded),
    // and it is painted one to one on device pixels as long as the ratio
    // stays (it keeps its size for the whole run, as every picture does).
    void SetPictureOnDevicePixels();
    // The picture is `size` pixels whatever the control's size is; the
    // window sizes the control (size / n logical pixels shows it one to one
    // at an integer device pixel ratio n).
    void SetFixedPixelSize(QSize size);
    // The size in pixels of the picture Canvas gives (of the picture there
    // is, once there is one), in which positions are reported.
    QSize PixelSize() const;
    // Picture pixels per logical pixel of the control (1 at scale 1, and
    // for the pictures of the control's own size).
    double PixelsPerPoint() const;
    // The picture pixel under a position given in the control's logical
    // coordinates.
    QPoint PixelAt(QPointF position) const;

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
    enum class Pixels { Control, Device, Fixed };

    PictureRaster raster_;
    Pixels pixels_ = Pixels::Control;
    QSize fixedSize_;
    QImage shown_;
    PictureOverlay overlay_;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
    // Where on the screen the pointer was last seen over the control, while
    // it is there.
    std::optional<QPointF> pointerOnScreen_;
};

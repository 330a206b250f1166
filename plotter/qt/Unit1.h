// The plot window of the four plotters: one design and one set of handlers;
// the variant (caption, point colours, row mapping, step list, positions) is
// chosen by the program's entry point.
//
// The window is thin: each handler forwards to the plotters' handler logic
// (plotter/plotter_controller.h) and the window shows what it is given.
// Handlers run on the user-interface thread to their end; a draw blocks the
// event loop, so input made meanwhile is handled afterwards, in order.
//
// Beside the designed controls the window takes views as data: Alt+Left and
// Alt+Right go back and forward through the views it has shown,
// Ctrl+Shift+C copies its view record to the clipboard, Ctrl+Shift+V shows
// the record on the clipboard, and a PNG file with a record dropped onto the
// window shows that record's view and step. None of these keys is one the
// file name field or the step list uses.
//
// F2 shows the point under the pointer beside it, F3 pins the orbit of the
// pixel under the pointer over the picture (F3 again or Escape takes it
// away); platform/qt/point_probe.h.
//
// The mouse wheel over the picture zooms about the pointer by the fourth
// root of 2 a notch, and the arrow keys pan the picture by an eighth of it
// (with Shift by one pixel), each picture exact and drawn as the views
// waiting in between are skipped (plotter/plotter_controller.h); F1 opens
// the help that lists these keys (platform/qt/help_window.h).
#pragma once

#include <optional>

#include <QFont>
#include <QWidget>

#include "core/view/plot_view.h"
#include "plotter/plotter_controller.h"
#include "platform/qt/waiting_view.h"

class ImageControl;
class PointProbe;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm1 : public QWidget, private PlotScreen {
    Q_OBJECT
public:
    // Builds the window from its design and runs FormCreate, so the first
    // picture is drawn before the window is shown. An error in FormCreate is
    // reported in the error box and the window is usable all the same.
    explicit TForm1(PlotVariant variant, QWidget* parent = nullptr);
    ~TForm1() override;

    PlotVariant Variant() const { return variant_; }

    // The controls, in the order they are created.
    ImageControl* Image1 = nullptr;
    QPushButton* Button1 = nullptr;
    ImageControl* Image2 = nullptr; // hidden; its picture is the built-in strip
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr; // the Euler plotters only

    // The handlers. They throw the platform's errors; the event connections
    // run them through RunHandler, which shows the error box.
    void Button1Click(); // draw the picture of PlotView
    void Button2Click(); // save Image1's picture as Edit1's text + ".bmp"
    void FormCreate();   // reset, draw, label
    void Button3Click(); // reset, draw, label
    // A mouse release on Image1 at (x, y) relative to its top-left corner,
    // in the picture's pixels (which a scaled window has more of than
    // logical ones: platform/qt/imagecontrol.h).
    void Image1MouseUp(TMouseButton button, int x, int y);

    // Views as data, each run through RunHandler by its key or drop; the
    // record's keys and drops: core/view/qt/view_record_actions.h.
    void GoBack();        // Alt+Left
    void GoForward();     // Alt+Right

    // F2 and F3 (platform/qt/point_probe.h).
    PointProbe& Probe() const { return *probe_; }

    // The wheel turned by `angle` (120 a notch) over pixel (x, y) of the
    // picture, at `ms`; an arrow key, dx and dy in -1, 0, 1, by one picture
    // pixel or an eighth of the picture's pixels. Each keeps the view it leads to waiting,
    // and the zero-timer shows it (ShowWaitingView).
    void Image1Wheel(int angle, int x, int y, qint64 ms);
    void PanKey(int dx, int dy, bool onePixel, qint64 ms);
    // Shows the view waiting, if any.
    void ShowWaitingView();
    bool HasWaitingView() const { return controller_.HasWaitingView(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void ConnectViewActions();
    void ConnectPointProbe();
    void ConnectWheelAndKeys();
    void ShowLabelText(const QString& text, const QFont& font);

    // What the handler logic shows and reads.
    Picture& Canvas() override;
    const PictureRaster& Raster() const override;
    int CanvasWidth() const override;
    int CanvasHeight() const override;
    std::string StepText() const override;
    void SetStepText(const std::string& text) override;
    void PictureDone() override;
    void SetZoomLabel(const std::string& text) override;
    void Busy(bool busy) override;
    ViewsOnScreen<PlotShown>* PictureViews() override { return &views_; }

    PlotVariant variant_;
    // What the picture's pixels stand for.
    ViewsOnScreen<PlotShown> views_;
    PlotterController controller_;
    // The label's designed font, and the room it has before the file name
    // field begins.
    QFont labelFont_;
    int labelRoom_ = 0;
    PointProbe* probe_ = nullptr;
    WheelEighths wheel_;
    std::optional<WaitingView> showWaiting_; // made by ConnectWheelAndKeys
};

// The view every draw shows; the one window of the program.
extern TPlotView PlotView;
extern TForm1* Form1;

// The whole program: application, platform, window, event loop.
int RunPlotter(int argc, char** argv, PlotVariant variant);

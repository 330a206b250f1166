// The explorer's main window: the Mandelbrot picture on the left, the Julia
// picture of the chosen parameter on the right, the mode switch for clicks on
// the left pane, the two parameter fields with "Go", the save buttons and the
// buttons that render either view again in the XXL window.
//
// The window is thin: each handler forwards to the explorer's handler logic
// (explorer/explorer_controller.h), and the window shows what it is given. A handler renders synchronously on
// the user-interface thread (the render's workers compute while this thread
// waits), so input made meanwhile stays queued and is handled afterwards, in
// order, each as its own event.
//
// Beside the designed controls the window takes views as data: Alt+Left and
// Alt+Right go back and forward through the views it has shown (both panes
// and the parameter), Ctrl+Shift+C copies the view record to the clipboard,
// Ctrl+Shift+V shows the record on the clipboard, and a PNG file with a
// record dropped onto the window shows that record. None of these keys is
// one the parameter fields use.
//
// F2 shows the point under the pointer beside it, in either pane; F3 pins
// the orbit of the pixel under the pointer over its pane (the Julia pane's
// for the parameter it shows), F3 again or Escape takes it away
// (platform/qt/point_probe.h).
//
// The mouse wheel over a pane zooms it about the pointer by the fourth root
// of 2 a notch, and the arrow keys pan the pane under the pointer (else the
// pane last worked on) by an eighth of it (with Shift by one pixel), each
// picture exact and drawn as the views waiting in between are skipped
// (explorer/explorer_controller.h); F1 opens the help that lists these keys
// (platform/qt/help_window.h).
#pragma once

#include <functional>
#include <optional>

#include <QFont>
#include <QWidget>

#include "explorer/explorer_controller.h"
#include "platform/qt/waiting_view.h"

class ImageControl;
class PointProbe;
struct EscapePicture;
class MaskEdit;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class SavePictureDialog;

class TForm1 : public QWidget, private ExplorerScreen {
    Q_OBJECT
public:
    // Builds the window from its design and runs FormCreate, so the start
    // pictures exist before the window is shown. An error in FormCreate is
    // shown in the error box and the window opens all the same.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls.
    QFrame* ScrollBox1 = nullptr;
    ImageControl* Image2 = nullptr; // the Mandelbrot picture
    QFrame* ScrollBox2 = nullptr;
    ImageControl* Image3 = nullptr; // the Julia picture
    ImageControl* Image1 = nullptr; // hidden; holds the Mandelbrot strip
    ImageControl* Image4 = nullptr; // hidden; holds the Julia strip
    QRadioButton* RadioButton1 = nullptr; // "Zoom"
    QRadioButton* RadioButton2 = nullptr; // "Juliamenge"
    QLabel* Label2 = nullptr;
    MaskEdit* MaskEdit1 = nullptr; // real part of the Julia parameter
    QLabel* Label3 = nullptr;
    MaskEdit* MaskEdit2 = nullptr; // imaginary part
    QPushButton* Button3 = nullptr; // "Go"
    QPushButton* Button2 = nullptr; // "Save" of the left pane
    QPushButton* Button4 = nullptr; // "XXL" of the left pane
    QLabel* Label1 = nullptr;       // zoom caption of the left pane
    QPushButton* Button1 = nullptr; // "Save" of the right pane
    QPushButton* Button5 = nullptr; // "XXL" of the right pane
    QLabel* Label4 = nullptr;       // zoom caption of the right pane
    SavePictureDialog* SavePictureDialog1 = nullptr; // shared by both "Save"

    // The handlers. They throw the platform's errors; the event connections
    // run them through RunHandler, which shows the error box.
    void FormCreate();
    // A press on a pane at (x, y) of its picture.
    void Image2MouseDown(Qt::MouseButton button, int x, int y);
    void Image3MouseDown(Qt::MouseButton button, int x, int y);
    void Button1Click(); // save the Julia picture
    void Button2Click(); // save the Mandelbrot picture
    void Button3Click(); // "Go": the typed parameter
    void Button4Click(); // XXL of the Mandelbrot view
    void Button5Click(); // XXL of the Julia view

    // Views as data, each run through RunHandler by its key or drop, each
    // shown all or nothing: on an error both windows stay as they were. The
    // XXL window's keys and drops come here with `xxl`, whose picture is
    // then rendered again for the views shown.
    void GoBack(XxlScreen* xxl = nullptr);    // Alt+Left
    void GoForward(XxlScreen* xxl = nullptr); // Alt+Right
    // Ctrl+Shift+V or a PNG file dropped: the record shown
    // (core/view/qt/view_record_actions.h).
    void ApplyRecord(const ViewRecord& record, XxlScreen* xxl = nullptr);
    // The record of the state's views for a pane, at 380 pixels.
    ExplorerRecord PaneRecord(ExplorerPicture picture) const;
    // The record of what the panes show, naming `pane`'s picture: the views
    // its pixels stand for, with the other pane's views as that pane shows
    // them where it shows one whole picture. None while `pane` shows no
    // view's whole picture (the start colour, or parts of two views after a
    // render that failed). A PNG save of a pane holds it.
    std::optional<ExplorerRecord> ShownRecord(ExplorerPicture pane) const;
    // What Ctrl+Shift+C copies: the ShownRecord of the pane last worked on
    // (the left pane at start; a pick, a press on the right pane or "Go"
    // make it the right one, a zoom of the left pane the left one again,
    // each once its picture is shown), or of the other pane while that one
    // shows no whole picture; none while neither does.
    std::optional<ExplorerRecord> CopiedRecord() const;

    // F2 and F3 (platform/qt/point_probe.h).
    PointProbe& Probe() const { return *probe_; }

    // The wheel turned by `angle` (120 a notch) over pixel (x, y) of a pane,
    // or of the XXL window's picture (`xxl`), at `ms`; an arrow key, dx and
    // dy in -1, 0, 1, by one pixel or an eighth of the pane. Each keeps the
    // view it leads to waiting, and a zero-timer shows it (ShowWaitingView).
    void PaneWheel(Pane pane, int angle, int x, int y, qint64 ms);
    void XxlWheel(XxlScreen& xxl, int angle, int x, int y, int size, qint64 ms);
    void PanKey(int dx, int dy, bool onePixel, qint64 ms);
    void ShowWaitingView();
    bool HasWaitingView() const { return controller_.HasWaitingView(); }

private:
    void CreateControls();
    void ConnectHandlers();
    void ConnectViewActions();
    void ConnectPointProbe();
    void ConnectWheelAndKeys();
    void ShowWaitingSoon();

    // What the handler logic shows.
    ImageControl* PaneImage(Pane pane) const;
    Picture& Canvas(Pane pane) override;
    void PictureDone(Pane pane) override;
    void SetCaption(Pane pane, const std::string& text) override;
    void SetParameterTexts(const std::string& re, const std::string& im) override;
    void ShowStrips(const Picture& mandelStrip, const Picture& juliaStrip) override;
    bool Shows(Pane pane) const override;
    void Busy(bool busy) override;
    ViewsOnScreen<ExplorerRecord>* PaneViews(Pane pane) override;
    const ViewsOnScreen<ExplorerRecord>& PaneViewsOf(ExplorerPicture pane) const;

    ExplorerController controller_;
    ExplorerPicture workedOn_ = ExplorerPicture::Mandel; // the pane a copy names
    // What the panes' pixels stand for.
    ViewsOnScreen<ExplorerRecord> mandelViews_;
    ViewsOnScreen<ExplorerRecord> juliaViews_;
    PointProbe* probe_ = nullptr;
    WheelEighths wheel_;
    std::optional<WaitingView> showWaiting_; // made by ConnectWheelAndKeys
    std::optional<Pane> pointerOver_; // the pane the pointer is over
};

// The explorer's state: the two views, the Julia parameter and the strips
// as loaded at start-up.
extern ExplorerState Explorer;
extern TForm1* Form1;

// The "Save" of both explorer windows: asks for a name in the window's
// picture-save dialog and writes the image's picture there: as a PNG file
// when the dialog's choice is PNG (its PNG filter, or a name ending in
// ".png"), else as BMP whatever the name's extension. The PNG file carries
// `record`, the view of the picture; a picture that no view describes (no
// record: the start colour, parts of two views) is written without one.
// Nothing is written when the dialog is cancelled, nor as PNG while the
// image has no picture yet.
void SavePictureAs(SavePictureDialog& dialog, const ImageControl& image, const std::optional<ExplorerRecord>& record);

// What the pixels of a picture stand for: the views and parameter of
// `views`, with the Julia panes' parameter clamped as their render clamps it
// (the XXL window's Julia picture takes it as stored).
EscapePicture EscapePictureOf(const ExplorerViews& views, ExplorerPicture picture, int size);

// The pointer's point and the orbit of `image`'s pixels, each standing for
// the picture `views` gives for it at the moment of asking (none: nothing a
// view describes is drawn there).
struct ProbedPicture;
ProbedPicture ProbedEscapePicture(ImageControl* image, const ViewsOnScreen<ExplorerRecord>& views);

// The font of both explorer windows.
QFont ExplorerFont();

// The mask of the parameter fields for a decimal separator: a digit, sign or
// blank, a required digit, the separator and four required digits.
QString ParameterMask(char separator);

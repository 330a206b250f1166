// The XXL window: the current Mandelbrot or Julia view of the main window
// rendered again at 1600 x 1600 pixels in a scrollable window; a click on the
// picture saves it. It reads the main window's views, parameter and strips
// and changes none of them. Its keys and drops are the main window's:
// Alt+Left and Alt+Right go back and forward through the main window's
// views, Ctrl+Shift+V and a dropped PNG file show a record there, and each
// renders this picture again for the views shown; Ctrl+Shift+C copies the
// view record of its picture to the clipboard. The arrow keys without Alt
// still scroll. F2 and F3 show the point under the pointer and pin the
// orbit of a pixel of the picture, as in the main window. The mouse wheel
// over the picture zooms the view it shows about the pointer (the main
// window's pane follows; explorer/explorer_controller.h); F1 opens the help.
#pragma once

#include <optional>

#include <QWidget>

#include "explorer/explorer_controller.h"

class ImageControl;
class QScrollArea;
class SavePictureDialog;

class TForm2 : public QWidget, public XxlScreen {
    Q_OBJECT
public:
    // Created hidden; the first XXL render shows it. Closing it only hides it.
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    QScrollArea* ScrollArea = nullptr; // the window's scrolled client area
    ImageControl* Image1 = nullptr;    // the XXL picture
    SavePictureDialog* SavePictureDialog1 = nullptr; // this window's own

    // A click of the primary button on the picture: save it.
    void Image1Click();
    // Ctrl+Shift+C: the record of the picture as text (nothing while it is
    // not one view's whole picture: before the first render, or when a render
    // that failed left parts of two).
    void CopyView();
    std::optional<ViewRecord> ShownRecord() const;
    // The view whose whole picture the window shows, if any; a render that
    // failed before its first pixel leaves the picture and its view as they
    // were.
    std::optional<ExplorerRecord> Record() const;

    // What the main window's "XXL" handlers show here (explorer_controller.h):
    // the window comes to the front, then its picture is rendered.
    void ShowInFront() override;
    Picture& Canvas() override;
    void PictureDone() override;
    void Busy(bool busy) override;
    void SetRecord(const ExplorerRecord& record) override;
    ViewsOnScreen<ExplorerRecord>* PictureViews() override { return &views_; }

private:
    // n where the picture is shown one to one at an integer device pixel
    // ratio n, else 1; and the control's logical size from it.
    int PointsPerPixelDivisor() const;
    void FitPictureToScreen();

    bool shownBefore_ = false;
    // What the picture's pixels stand for.
    ViewsOnScreen<ExplorerRecord> views_;
};

extern TForm2* Form2;

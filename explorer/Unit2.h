// The XXL window: the current Mandelbrot or Julia view of the main window
// rendered again at 1600 x 1600 pixels in a scrollable window; a click on the
// picture saves it. It reads the main window's views, parameter and strips
// and changes none of them.
#pragma once

#include <QWidget>

#include "explorer/explorer_core.h"

class ImageControl;
class QScrollArea;
class SavePictureDialog;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    // Created hidden; the first XXL render shows it. Closing it only hides it.
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    QScrollArea* ScrollArea = nullptr; // the window's scrolled client area
    ImageControl* Image1 = nullptr;    // the XXL picture
    SavePictureDialog* SavePictureDialog1 = nullptr; // this window's own

    // Show the window (in front), render the view with centre c_re + c_im·i
    // and half-width h over the whole picture, show the picture. `strip` is
    // the main window's strip for the picture.
    void RenderMandelXXL(long double c_re, long double c_im, long double h, const Picture& strip);
    // The same for the Julia set of `c`, which is used unclamped.
    void RenderJuliaXXL(TExtComplex c, long double c_re, long double c_im, long double h, const Picture& strip);

    // A click of the primary button on the picture: save it.
    void Image1Click();

private:
    void ShowInFront();

    bool shownBefore_ = false;
};

extern TForm2* Form2;

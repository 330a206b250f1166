// escape_explorer: the Mandelbrot set beside the Julia set of a picked
// parameter, with the XXL window for large renders.
#include <QApplication>

#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "platform/qt/application.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitPlatform(app);
    // The main window's start-up renders its first picture; the XXL window
    // waits hidden for the first XXL render.
    TForm1 form1;
    TForm2 form2;
    form1.show();
    return app.exec();
}

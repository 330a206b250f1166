// Shared parts of the plot window tests: a main that sets the locale before
// the application exists, the error box seam, mouse input that goes through
// the window like real input (so the platform's implicit grab applies), and
// the picture the pure draw gives for a view.
#pragma once

// Mouse events go to the window and are routed to the controls by Qt itself.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <string>
#include <vector>

#include "core/image/builtin_strip.h"
#include "platform/numtext.h"
#include "platform/picture.h"
#include "platform/qt/application.h"
#include "platform/qt/errorbox.h"
#include "platform/qt/imagecontrol.h"
#include "plotter/plot_draw.h"
#include "plotter/qt/Unit1.h"

// Runs a test object under an application created with LC_ALL = `locale`.
inline int RunPlotWindowTests(QObject& tests, int argc, char** argv, const char* locale)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", locale);
    QApplication app(argc, argv);
    InitPlatform(app);
    return QTest::qExec(&tests, argc, argv);
}

// Collects the texts of the error boxes shown while it lives.
class ErrorBoxes {
public:
    ErrorBoxes()
    {
        SetErrorBoxFunction([this](const QString& title, const QString& text) {
            titles.push_back(title);
            texts.push_back(text);
        });
    }
    ~ErrorBoxes() { SetErrorBoxFunction({}); }
    ErrorBoxes(const ErrorBoxes&) = delete;
    ErrorBoxes& operator=(const ErrorBoxes&) = delete;

    QStringList titles;
    QStringList texts;
};

inline bool SamePicture(const Picture& a, const Picture& b)
{
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The picture of `view` drawn by the pure draw over `before` (white 480 x 480
// when not given), on `threads` threads (0: all cores); a failing draw leaves
// it as the window's draw should.
inline Picture ExpectedPicture(PlotVariant variant, const TPlotView& view, const std::string& stepText,
                               int threads = 0, Picture before = MakeWhitePicture(480, 480))
{
    try {
        DrawVariant(variant, before, view, stepText, DecimalSeparator(), threads);
    } catch (const std::exception&) {
    }
    return before;
}

inline std::string StepText(const TForm1& form)
{
    return form.ComboBox1 ? form.ComboBox1->currentText().toStdString() : std::string();
}

inline const Picture& ShownPicture(const TForm1& form)
{
    return form.Image1->Raster().Current();
}

inline bool SameView(const TPlotView& a, const TPlotView& b)
{
    return a.CenterRe == b.CenterRe && a.CenterIm == b.CenterIm && a.HalfWidth == b.HalfWidth;
}

inline QByteArray ViewText(const TPlotView& v)
{
    return QByteArray::number(v.CenterRe, 'g', 17) + ", " + QByteArray::number(v.CenterIm, 'g', 17) + ", " +
        QByteArray::number(v.HalfWidth, 'g', 17);
}

#define COMPARE_VIEW(actual, expected)                                                                  \
    QVERIFY2(SameView((actual), (expected)), ViewText(actual) + " instead of " + ViewText(expected))

// Mouse input at a position of the window (client coordinates); Qt delivers
// it to the control under the press, as it delivers real input.
inline void PressAt(TForm1& form, Qt::MouseButton button, QPoint at)
{
    QTest::mousePress(form.windowHandle(), button, {}, at);
}
inline void ReleaseAt(TForm1& form, Qt::MouseButton button, QPoint at)
{
    QTest::mouseRelease(form.windowHandle(), button, {}, at);
}
inline void ClickAt(TForm1& form, Qt::MouseButton button, QPoint at)
{
    QTest::mouseClick(form.windowHandle(), button, {}, at);
}

// Shows the window and waits until it is the active window, so that input
// and accelerators reach it.
inline bool ShowAndWait(TForm1& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

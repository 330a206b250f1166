// Zooming by mouse releases on the picture: which releases zoom, where to,
// the redraw and the label after it, input that waits during a draw, and
// zooms that fail. Beyond them: the wheel's zoom about the pointer, the
// arrow keys' pan, their gestures in the history, and the help key.
#include <cmath>

#include <QDialog>
#include <QWheelEvent>

#include "core/view/pan_view.h"
#include "core/view/wheel_zoom.h"
#include "core/view/zoom_steps.h"
#include "tests/plot_window/plot_window_fixture.h"

namespace {

TPlotView Zoomed(TPlotView view, QPoint at, TMouseButton button, TRowMapping mapping)
{
    ZoomAtPixel(view, at.x(), at.y(), 480, 480, button, mapping);
    return view;
}

QString Label(const TPlotView& view)
{
    return QString::fromStdString(ZoomLabelText(view, ','));
}

// The wheel turned by `angle` over pixel `at` of the picture, at `ms`, as
// the platform delivers it to the control under the pointer.
void Wheel(TForm1& form, QPoint at, int angle, qint64 ms)
{
    const QPointF global = form.Image1->mapToGlobal(QPointF(at));
    QWheelEvent event(QPointF(at), global, QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(static_cast<ulong>(ms));
    QApplication::sendEvent(form.Image1, &event);
}

// A key press with its time, to the control with the focus.
void KeyAt(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers, qint64 ms)
{
    QWidget* focus = QApplication::focusWidget();
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    event.setTimestamp(static_cast<ulong>(ms));
    QApplication::sendEvent(focus != nullptr ? focus : &form, &event);
}

// The views waiting for the zero-timer are shown.
void Settle(TForm1& form)
{
    QTRY_VERIFY(!form.HasWaitingView());
}

} // namespace

class PlotWindowZoomTest : public QObject {
    Q_OBJECT

private slots:
    void leftReleaseZoomsInAroundThePoint()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));

        ClickAt(form, Qt::LeftButton, {240, 240});
        COMPARE_VIEW(PlotView, (TPlotView{0.0, 0.0, 1.0}));
        QCOMPARE(form.Label1->text(), QString("200,00 %"));
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::NewtonA, PlotView, "")));
        QVERIFY(boxes.texts.isEmpty());
    }

    // Where the press began and where the release happens decide whether a
    // release zooms: the left button's release belongs to the control it
    // was pressed on; the other buttons zoom when released over the picture.
    void releasesThatZoomAndReleasesThatDoNot_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<bool>("zooms");
        const QPoint picture(100, 300);
        const QPoint belowPicture(300, 500); // on Edit1
        const QPoint onButton1(40, 500);
        const QPoint onButton3(120, 500);
        const QPoint onWindow(200, 484); // the window's own background
        QTest::newRow("left on the picture") << Qt::LeftButton << picture << picture << true;
        QTest::newRow("right on the picture") << Qt::RightButton << picture << picture << true;
        QTest::newRow("middle on the picture") << Qt::MiddleButton << picture << picture << true;
        QTest::newRow("left from the picture to outside") << Qt::LeftButton << picture << belowPicture << true;
        QTest::newRow("left from a button to the picture") << Qt::LeftButton << onButton3 << picture << false;
        QTest::newRow("right from a button to the picture") << Qt::RightButton << onButton1 << picture << true;
        QTest::newRow("middle from the window to the picture") << Qt::MiddleButton << onWindow << picture << true;
        QTest::newRow("right from the picture to outside") << Qt::RightButton << picture << belowPicture << false;
    }

    void releasesThatZoomAndReleasesThatDoNot()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        QFETCH(bool, zooms);

        ErrorBoxes boxes;
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));
        const Picture before = ShownPicture(form);
        QSignalSpy buttonClicks(form.Button3, &QPushButton::clicked);

        PressAt(form, button, press);
        ReleaseAt(form, button, release);

        const TMouseButton zoomButton = button == Qt::LeftButton ? mbLeft : button == Qt::RightButton ? mbRight : mbMiddle;
        const TPlotView expected = zooms ? Zoomed(kStartView, release, zoomButton, rmTopDown) : kStartView;
        COMPARE_VIEW(PlotView, expected);
        QCOMPARE(form.Label1->text(), Label(expected));
        QVERIFY(SamePicture(ShownPicture(form), zooms ? ExpectedPicture(PlotVariant::NewtonA, expected, "") : before));
        QCOMPARE(buttonClicks.count(), 0);
        QVERIFY(boxes.texts.isEmpty());
    }

    // Two releases, two zooms, each with its own draw and label.
    void doubleClickZoomsTwice()
    {
        TForm1 form(PlotVariant::NewtonB);
        QVERIFY(ShowAndWait(form));
        QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, {360, 120});
        const TPlotView once = Zoomed(kStartView, {360, 120}, mbLeft, rmTopDown);
        const TPlotView twice = Zoomed(once, {360, 120}, mbLeft, rmTopDown);
        COMPARE_VIEW(PlotView, twice);
        QCOMPARE(PlotView.HalfWidth, 0.5);
        QCOMPARE(form.Label1->text(), QString("400,00 %"));
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::NewtonB, twice, "")));
    }

    // Input queued while the window is busy is handled afterwards, in order,
    // each release with its whole draw.
    void queuedReleasesAreHandledInOrder()
    {
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));
        const QPoint first(60, 400), second(420, 90);
        // One mouse per click: events of one device share its current point,
        // so two clicks waiting together need two devices.
        const QPointingDevice mouse1(QStringLiteral("mouse 1"), 1001, QInputDevice::DeviceType::Mouse,
                                     QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
        const QPointingDevice mouse2(QStringLiteral("mouse 2"), 1002, QInputDevice::DeviceType::Mouse,
                                     QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
        for (auto [at, mouse] : {std::pair{first, &mouse1}, std::pair{second, &mouse2}}) {
            const QPointF global = form.windowHandle()->mapToGlobal(QPointF(at));
            QCoreApplication::postEvent(form.windowHandle(),
                                        new QMouseEvent(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier, mouse));
            QCoreApplication::postEvent(form.windowHandle(),
                                        new QMouseEvent(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier, mouse));
        }
        // Connected after the window's own handler: sees the state each
        // release's handling leaves behind.
        QList<double> halfWidths;
        QStringList labels;
        connect(form.Image1, &ImageControl::mouseReleased, this, [&] {
            halfWidths << PlotView.HalfWidth;
            labels << form.Label1->text();
        });
        COMPARE_VIEW(PlotView, kStartView);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(halfWidths, QList<double>({1.0, 0.5}));
        QCOMPARE(labels, QStringList({"200,00 %", "400,00 %"}));
        const TPlotView expected = Zoomed(Zoomed(kStartView, first, mbLeft, rmTopDown), second, mbLeft, rmTopDown);
        COMPARE_VIEW(PlotView, expected);
        QCOMPARE(form.Label1->text(), QString("400,00 %"));
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::NewtonA, expected, "")));
    }

    // The Euler plotters' rows run bottom-up; a release makes the point that
    // was drawn at the released pixel the new centre.
    void eulerZoomCentresOnTheReleasedPoint()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerB);
        QVERIFY(ShowAndWait(form));
        ClickAt(form, Qt::LeftButton, {240, 120});
        const TComplex shown = PixelToPoint(kStartView, 240, 120, 480, 480, rmBottomUp);
        COMPARE_VIEW(PlotView, (TPlotView{shown.re, shown.im, 1.0}));
        QCOMPARE(PlotView.CenterIm, 1.0 + 1.0 / 120.0);
        QCOMPARE(form.Label1->text(), QString("200,00 %"));
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::EulerB, PlotView, StepText(form))));
        QVERIFY(boxes.texts.isEmpty());
    }

    // Zooming out past the double range: the centre has moved, the half-width
    // stays, nothing is drawn and the label keeps its text.
    void zoomOutOverflowKeepsPictureAndLabel()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));
        const Picture before = ShownPicture(form);
        PlotView = {0.0, 0.0, std::ldexp(1.0, 1023)};

        ClickAt(form, Qt::RightButton, {360, 360});
        QCOMPARE(boxes.texts, QStringList{"Gleitkommaüberlauf."});
        QCOMPARE(boxes.titles, QStringList{ErrorBoxTitleForThisProgram()});
        QCOMPARE(PlotView.HalfWidth, std::ldexp(1.0, 1023));
        QCOMPARE(PlotView.CenterRe, std::ldexp(1.0, 1022));
        QVERIFY(SamePicture(ShownPicture(form), before));
        QCOMPARE(form.Label1->text(), QString("100,00 %"));
    }

    // Four notches over the centre of the picture halve the view about it,
    // exactly; the notches that came while nothing was drawn are drawn as
    // one picture, the exact one of the last view.
    void fourWheelNotchesHalveTheViewAboutTheCentre()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));
        QSignalSpy drawn(form.Image1, &ImageControl::pictureShown);
        for (int notch = 0; notch < 4; ++notch)
            Wheel(form, {240, 240}, 120, 1000 + 50 * notch);
        Settle(form);
        COMPARE_VIEW(PlotView, (TPlotView{0.0, 0.0, 1.0}));
        QCOMPARE(form.Label1->text(), QString("200,00 %"));
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::NewtonA, PlotView, "")));
        QCOMPARE(drawn.count(), 1);
        // Out again by four notches, one picture each: the start view exactly.
        for (int notch = 0; notch < 4; ++notch) {
            Wheel(form, {240, 240}, -120, 1300 + 50 * notch);
            Settle(form);
        }
        COMPARE_VIEW(PlotView, kStartView);
        QCOMPARE(drawn.count(), 5);
        QVERIFY(boxes.texts.isEmpty());
    }

    // A high-resolution wheel's small angles add up to eighths of a notch;
    // the point under the pointer stays there (the Euler plotters' rows run
    // bottom-up), and the label shows the zoom as the designed texts do.
    void smallWheelAnglesZoomInProportionAboutThePointer()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerB);
        QVERIFY(ShowAndWait(form));
        const QPoint at(100, 300);
        Wheel(form, at, 10, 0); // less than an eighth: nothing yet
        Settle(form);
        COMPARE_VIEW(PlotView, kStartView);
        Wheel(form, at, 50, 20); // 60 in all: four eighths, half a notch
        Settle(form);
        const TPlotView half = WheelZoomedView(kStartView, at.x(), at.y(), 480, 480, rmBottomUp, 4);
        COMPARE_VIEW(PlotView, half);
        QCOMPARE(PlotView.HalfWidth, ZoomedHalfWidth(2.0, 4));
        const TComplex before = PixelToPoint(kStartView, at.x(), at.y(), 480, 480, rmBottomUp);
        const TComplex after = PixelToPoint(PlotView, at.x(), at.y(), 480, 480, rmBottomUp);
        QVERIFY(std::fabs(after.re - before.re) < 1e-15 && std::fabs(after.im - before.im) < 1e-15);
        QCOMPARE(form.Label1->text(), QString("109,05 %")); // 100 · 2^(1/8)
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::EulerB, half, StepText(form))));
        QVERIFY(boxes.texts.isEmpty());
    }

    // A gesture is one entry of the history however many pictures it
    // showed; a pause of half a second starts the next one. A click ends
    // a gesture and keeps its designed zoom.
    void aGestureIsOneEntryOfTheHistory()
    {
        TForm1 form(PlotVariant::NewtonB);
        QVERIFY(ShowAndWait(form));
        const QPoint at(400, 100);
        for (int notch = 0; notch < 3; ++notch) {
            Wheel(form, at, 120, 100 * notch);
            Settle(form);
        }
        const TPlotView first = PlotView;
        QCOMPARE(first.HalfWidth, ZoomedHalfWidth(2.0, 24));
        Wheel(form, at, 120, 900); // after a pause
        Settle(form);
        const TPlotView second = PlotView;
        form.GoBack();
        COMPARE_VIEW(PlotView, first);
        form.GoBack();
        COMPARE_VIEW(PlotView, kStartView);
        form.GoBack(); // nothing before the start
        COMPARE_VIEW(PlotView, kStartView);
        form.GoForward();
        form.GoForward();
        COMPARE_VIEW(PlotView, second);
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::NewtonB, second, "")));

        ClickAt(form, Qt::LeftButton, {240, 240});
        TPlotView clicked = second;
        ZoomAtPixel(clicked, 240, 240, 480, 480, mbLeft, rmTopDown);
        COMPARE_VIEW(PlotView, clicked);
        form.GoBack();
        COMPARE_VIEW(PlotView, second);
    }

    // The arrows pan by an eighth of the picture, with Shift by one pixel,
    // while a button has the focus; a gesture of presses is one entry.
    void arrowKeysPanByWholePixels()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerA);
        QVERIFY(ShowAndWait(form));
        form.Button1->setFocus();
        KeyAt(form, Qt::Key_Right, Qt::NoModifier, 0);
        KeyAt(form, Qt::Key_Right, Qt::NoModifier, 100);
        KeyAt(form, Qt::Key_Up, Qt::ShiftModifier, 200);
        Settle(form);
        // Up on the screen is a larger imaginary part in the Euler plotters.
        const TPlotView panned = PannedView(kStartView, 120, -1, 480, 480, rmBottomUp);
        COMPARE_VIEW(PlotView, panned);
        QCOMPARE(PlotView.CenterRe, 1.0);
        QCOMPARE(PlotView.CenterIm, 4.0 / 480);
        QCOMPARE(form.Label1->text(), QString("100,00 %"));
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::EulerA, panned, StepText(form))));
        QCOMPARE(QApplication::focusWidget(), form.Button1);
        form.GoBack();
        COMPARE_VIEW(PlotView, kStartView);
        // The step list keeps its arrows.
        form.ComboBox1->lineEdit()->setFocus();
        KeyAt(form, Qt::Key_Left, Qt::NoModifier, 2000);
        Settle(form);
        COMPARE_VIEW(PlotView, kStartView);
        QVERIFY(boxes.texts.isEmpty());
    }

    void f1OpensTheHelp()
    {
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));
        QTest::keyClick(&form, Qt::Key_F1);
        auto* help = form.findChild<QDialog*>(QStringLiteral("help"));
        QVERIFY(help != nullptr);
        QVERIFY(help->isVisible());
        QCOMPARE(help->windowTitle(), QString("Hilfe"));
    }

    // Zooming in past the smallest half-width: the picture is drawn at a zero
    // half-width (every pixel the centre's colour), the label fails.
    void zoomInToZeroDrawsButCannotLabel()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::NewtonB);
        QVERIFY(ShowAndWait(form));
        PlotView = {1.0, 0.0, std::ldexp(1.0, -1074)};

        ClickAt(form, Qt::LeftButton, {240, 240});
        QCOMPARE(boxes.texts, QStringList{"Gleitkommadivision durch Null."});
        COMPARE_VIEW(PlotView, (TPlotView{1.0, 0.0, 0.0}));
        const Picture& shown = ShownPicture(form);
        QVERIFY(SamePicture(shown, ExpectedPicture(PlotVariant::NewtonB, PlotView, "")));
        QCOMPARE(shown.pixels.front(), shown.pixels.back());
        QCOMPARE(form.Label1->text(), QString("100,00 %"));
    }
};

int main(int argc, char** argv)
{
    PlotWindowZoomTest tests;
    return RunPlotWindowTests(tests, argc, argv, "de_DE.UTF-8");
}

#include "plot_window_zoom_test.moc"

// Zooming by mouse releases on the picture: which releases zoom, where to,
// the redraw and the label after it, input that waits during a draw, and
// zooms that fail.
#include <cmath>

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

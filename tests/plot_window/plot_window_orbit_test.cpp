// The pointer's point (F2) and the orbit of a pixel (F3, Escape) over the
// plot window's picture: the texts and the path are the pure ones for the
// pixel under the pointer, and the picture itself never changes.
#include "tests/plot_window/plot_window_fixture.h"

#include "core/view/view_record.h"
#include "plotter/plot_orbit.h"
#include "plotter/plotter_record.h"
#include "platform/qt/point_probe.h"
#include "platform/qt/view_actions.h"

namespace {

void MoveTo(TForm1& form, QPoint at)
{
    QTest::mouseMove(form.windowHandle(), form.Image1->mapTo(&form, at));
}

void Key(TForm1& form, Qt::Key key)
{
    QTest::keyClick(&form, key);
}

// What the control shows on screen, overlay included.
QImage ShownOnScreen(const TForm1& form)
{
    return form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage PictureAlone(const TForm1& form)
{
    return ToQImage(ShownPicture(form));
}

} // namespace

class PlotWindowOrbitTest : public QObject {
    Q_OBJECT

private slots:
    // F2 shows the point under the pointer as the pure text gives it,
    // following the pointer, and F2 again hides it.
    void pointerPointFollowsThePointer()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));
        MoveTo(form, {100, 200});
        QVERIFY(!form.Image1->Overlay().pointer);
        Key(form, Qt::Key_F2);
        QVERIFY(form.Image1->Overlay().pointer);
        QCOMPARE(form.Image1->Overlay().pointer->lines,
                 BoxLines(PlotPointText(PlotVariant::NewtonA, PlotView, 100, 200, 480, 480, ',')));
        QCOMPARE(form.Image1->Overlay().pointer->lines, (QStringList{"Re -1,1667", "Im -0,3333"}));

        // Deeper, the text has more digits: neighbours still read apart.
        for (int i = 0; i < 20; ++i)
            ClickAt(form, Qt::LeftButton, {101, 200});
        MoveTo(form, {101, 200});
        const QStringList here = form.Image1->Overlay().pointer->lines;
        MoveTo(form, {102, 200});
        const QStringList right = form.Image1->Overlay().pointer->lines;
        QCOMPARE(right, BoxLines(PlotPointText(PlotVariant::NewtonA, PlotView, 102, 200, 480, 480, ',')));
        QVERIFY(here[0] != right[0]);
        QVERIFY(here[0].size() >= 12);

        Key(form, Qt::Key_F2);
        QVERIFY(form.Image1->Overlay().Empty());
        QVERIFY(boxes.texts.isEmpty());
    }

    // F3 pins the orbit of the pixel under the pointer: the pure path and
    // outcome, drawn over the picture; Escape takes it away, and the
    // picture's pixels are the same all the while.
    void orbitIsDrawnOverThePictureAndTakenAway()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerB);
        QVERIFY(ShowAndWait(form));
        form.ComboBox1->setEditText("0,33");
        form.Button1->click();
        const Picture before = ShownPicture(form);
        const QImage screenBefore = ShownOnScreen(form);
        QCOMPARE(screenBefore, PictureAlone(form));

        MoveTo(form, {330, 300});
        Key(form, Qt::Key_F3);
        QVERIFY(form.Image1->Overlay().orbit);
        const OrbitDrawing& drawn = *form.Image1->Overlay().orbit;
        const ProbedOrbit expected =
            Probed(PlotPixelOrbit(PlotVariant::EulerB, PlotView, "0,33", ',', 330, 300, 480, 480));
        QCOMPARE(drawn.path, expected.drawing.path);
        QCOMPARE(drawn.pixel, QPointF(330.5, 300.5));
        QCOMPARE(drawn.outcome, (QStringList{"300 Schritte: Höchstzahl erreicht",
                                             QString::fromUtf8("|z| = 1,0000000000000102 \u2265 1: schwarz")}));
        QVERIFY(ShownOnScreen(form) != screenBefore);
        QVERIFY(SamePicture(ShownPicture(form), before));

        // Moving on keeps the pinned path; Escape removes it and the screen
        // shows the picture as it was, which was never drawn again.
        MoveTo(form, {10, 10});
        QVERIFY(form.Image1->Overlay().orbit);
        Key(form, Qt::Key_Escape);
        QVERIFY(form.Image1->Overlay().Empty());
        QCOMPARE(ShownOnScreen(form), screenBefore);
        QVERIFY(SamePicture(ShownPicture(form), before));

        // F3 twice: pinned and taken away again; a zoom takes it away too.
        MoveTo(form, {330, 300});
        Key(form, Qt::Key_F3);
        QVERIFY(form.Image1->Overlay().orbit);
        Key(form, Qt::Key_F3);
        QVERIFY(!form.Image1->Overlay().orbit);
        Key(form, Qt::Key_F3);
        ClickAt(form, Qt::LeftButton, {330, 300});
        QVERIFY(!form.Image1->Overlay().orbit);
        QVERIFY(boxes.texts.isEmpty());
    }

    // The orbit uses the step the picture was drawn with, not a text typed
    // into the list since.
    void orbitUsesTheDrawnStep()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerA);
        QVERIFY(ShowAndWait(form));
        form.ComboBox1->setEditText("0,05");
        MoveTo(form, {200, 150});
        Key(form, Qt::Key_F3);
        QCOMPARE(form.Image1->Overlay().orbit->path,
                 Probed(PlotPixelOrbit(PlotVariant::EulerA, PlotView, "0,33", ',', 200, 150, 480, 480)).drawing.path);
        QVERIFY(boxes.texts.isEmpty());
    }

    // A zoom whose draw fails before its first pixel (far out, with the step
    // 1E306 the first step overflows) keeps the view it zoomed to, but the
    // picture stays the one drawn before at "0,33": F2, F3 and Ctrl+Shift+C
    // describe that picture, not the zoomed view nor the step that failed.
    void aFailedDrawLeavesThePictureItDescribes()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerA);
        QVERIFY(ShowAndWait(form));
        const TPlotView drawnView{0.0, 0.0, 1024.0};
        PlotView = drawnView;
        form.Button1->click();
        QVERIFY(boxes.texts.isEmpty());
        const Picture before = ShownPicture(form);
        form.ComboBox1->setEditText("1E306");
        ClickAt(form, Qt::LeftButton, {300, 200});
        QCOMPARE(boxes.texts, QStringList{QString::fromUtf8("Gleitkommaüberlauf.")});
        QVERIFY(!SameView(PlotView, drawnView));
        QVERIFY(SamePicture(ShownPicture(form), before));

        MoveTo(form, {1, 1});
        Key(form, Qt::Key_F2);
        QCOMPARE(form.Image1->Overlay().pointer->lines,
                 BoxLines(PlotPointText(PlotVariant::EulerA, drawnView, 1, 1, 480, 480, ',')));
        Key(form, Qt::Key_F3);
        const ProbedOrbit drawn = Probed(PlotPixelOrbit(PlotVariant::EulerA, drawnView, "0,33", ',', 1, 1, 480, 480));
        QCOMPARE(form.Image1->Overlay().orbit->path, drawn.drawing.path);
        QCOMPARE(form.Image1->Overlay().orbit->outcome, drawn.drawing.outcome);
        QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const ViewRecord copied = ReadViewRecord(ClipboardText());
        QVERIFY(SameRecord(copied, PlotterRecordOf(PlotVariant::EulerA, drawnView, "0,33", ',', 480)));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(SamePicture(ShownPicture(form), before));
    }
};

int main(int argc, char** argv)
{
    PlotWindowOrbitTest tests;
    return RunPlotWindowTests(tests, argc, argv, "de_DE.UTF-8");
}

#include "plot_window_orbit_test.moc"

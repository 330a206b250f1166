// The pointer's point (F2) and the orbit of a pixel (F3, Escape) over the
// explorer's panes and the XXL picture: the pure texts and paths for the
// pixel under the pointer, the Julia pane's with the clamped parameter it
// shows and the XXL window's with the stored one, and pictures that never
// change.
#include <memory>

#include <QClipboard>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "core/view/view_record.h"
#include "explorer/explorer_orbit.h"
#include "platform/qt/view_actions.h"
#include "explorer/qt/maskedit.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/imagecontrol.h"
#include "platform/qt/point_probe.h"
#include "explorer_fixture.h"

class ExplorerOrbitWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitPlatform(*qApp);
        SetDecimalSeparator(',');
    }
    void init()
    {
        fixture_ = std::make_unique<ExplorerFixture>();
        form_ = std::make_unique<TForm1>();
        xxl_ = std::make_unique<TForm2>();
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    void cleanup()
    {
        xxl_.reset();
        form_.reset();
        fixture_.reset();
    }

    // Both panes show the point under the pointer, each of its own view; the
    // right pane's start colour stands for no point until its first render,
    // and F3 says so instead of tracing an orbit nobody drew.
    void pointerPointInBothPanes()
    {
        TForm1& f = *form_;
        QTest::keyClick(&f, Qt::Key_F2);
        MoveTo(f.Image2, {100, 120});
        QCOMPARE(f.Image2->Overlay().pointer->lines, (QStringList{"Re -1,447", "Im -0,737"}));
        MoveTo(f.Image3, {100, 120});
        QVERIFY(!f.Image2->Overlay().pointer);
        QCOMPARE(f.Image3->Overlay().pointer->lines, QStringList{NothingDrawnText()});
        QTest::keyClick(&f, Qt::Key_F3);
        QVERIFY(f.Image3->Overlay().orbit);
        QVERIFY(f.Image3->Overlay().orbit->path.empty());
        QCOMPARE(f.Image3->Overlay().orbit->outcome, QStringList{NothingDrawnText()});

        ClickAt(f.Image3, Qt::MiddleButton, {100, 120}); // the same view, now rendered
        QVERIFY(!f.Image3->Overlay().orbit);
        const EscapePicture julia =
            EscapePictureOf(ViewsOf(f.PaneRecord(ExplorerPicture::Julia)), ExplorerPicture::Julia, kPaneSize);
        QCOMPARE(f.Image3->Overlay().pointer->lines, BoxLines(EscapePointText(julia, 100, 120, ',')));
        QTest::keyClick(&f, Qt::Key_F3);
        QCOMPARE(f.Image3->Overlay().orbit->outcome, Probed(EscapePixelOrbit(julia, 100, 120)).drawing.outcome);
        QVERIFY(fixture_->errors.empty());
    }

    // A Julia XXL render that fails at its first pixel (the stored parameter
    // far beyond the range) leaves the Mandelbrot picture in the XXL window:
    // F2, F3 and Ctrl+Shift+C go on describing that picture.
    void aFailedXxlRenderLeavesThePictureItDescribes()
    {
        TForm1& f = *form_;
        TForm2& w = *xxl_;
        f.Button4->click();
        const std::optional<ExplorerRecord> mandel = w.Record();
        QVERIFY(mandel && mandel->picture == ExplorerPicture::MandelXXL);
        ExplorerViews huge;
        huge.parameter = {1e3000L, 0};
        f.ApplyRecord(RecordOf(huge, ExplorerPicture::Julia, kPaneSize));
        const Picture before = ShownPicture(w.Image1);
        f.Button5->click();
        QCOMPARE(fixture_->errors.size(), std::size_t{1});
        QCOMPARE(fixture_->errors[0].text, QString::fromUtf8("Gleitkommaüberlauf."));
        QVERIFY(SamePixels(ShownPicture(w.Image1), before));

        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const EscapePicture shown = EscapePictureOf(ViewsOf(*mandel), ExplorerPicture::MandelXXL, kXXLSize);
        MoveTo(w.Image1, {900, 700});
        QTest::keyClick(&w, Qt::Key_F2);
        QCOMPARE(w.Image1->Overlay().pointer->lines, BoxLines(EscapePointText(shown, 900, 700, ',')));
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(w.Image1->Overlay().orbit->path, Probed(EscapePixelOrbit(shown, 900, 700)).drawing.path);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const ViewRecord copied = ReadViewRecord(ClipboardText());
        QVERIFY(std::get<ExplorerRecord>(copied).picture == ExplorerPicture::MandelXXL);
        QVERIFY(SameViews(ViewsOf(std::get<ExplorerRecord>(copied)), ViewsOf(*mandel)));
        QCOMPARE(fixture_->errors.size(), std::size_t{1});
    }

    // The wheel scrolls the XXL picture under a pointer that stays where it
    // is: the F2 box follows to the pixel now under the pointer.
    void pointerPointFollowsAScrolledPicture()
    {
        TForm1& f = *form_;
        TForm2& w = *xxl_;
        f.Button4->click();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F2);
        const QPoint inWindow = w.Image1->mapTo(&w, QPoint(700, 800));
        QTest::mouseMove(w.windowHandle(), inWindow);
        QCOMPARE(w.Image1->Overlay().pointer->at, QPoint(700, 800));

        // The picture leaves the wheel to the scroll area's viewport, which
        // scrolls (a wheel event made here does not travel up by itself).
        const int scrolled = w.ScrollArea->verticalScrollBar()->value();
        QWidget* viewport = w.ScrollArea->viewport();
        const QPoint inViewport = viewport->mapFrom(&w, inWindow);
        QWheelEvent wheel(inViewport, viewport->mapToGlobal(inViewport), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        const int down = w.ScrollArea->verticalScrollBar()->value() - scrolled;
        QVERIFY(down > 0);
        const QPoint now(700, 800 + down);
        QCOMPARE(w.Image1->Overlay().pointer->at, now);
        const EscapePicture picture = EscapePictureOf(ViewsOf(*w.Record()), ExplorerPicture::MandelXXL, kXXLSize);
        QCOMPARE(w.Image1->Overlay().pointer->lines, BoxLines(EscapePointText(picture, now.x(), now.y(), ',')));
    }

    // A typed parameter beyond 5: the Julia pane's orbit uses the clamped
    // copy it shows, the XXL picture's the stored value; each picture stays
    // as it was rendered.
    void orbitsOfTheJuliaPaneAndTheXxlPicture()
    {
        TForm1& f = *form_;
        TypeInto(f.MaskEdit1, " 90000");
        TypeInto(f.MaskEdit2, " 05000");
        f.Button3->click();
        const ExplorerViews views = ViewsOf(f.PaneRecord(ExplorerPicture::Julia));
        QCOMPARE(views.parameter.re, 9.0L);
        const Picture pane = ShownPicture(f.Image3);

        MoveTo(f.Image3, {200, 150});
        QTest::keyClick(&f, Qt::Key_F3);
        QVERIFY(f.Image3->Overlay().orbit);
        const PixelOrbit clamped = EscapePixelOrbit(EscapePictureOf(views, ExplorerPicture::Julia, kPaneSize), 200, 150);
        QCOMPARE(f.Image3->Overlay().orbit->path, Probed(clamped).drawing.path);
        QCOMPARE(f.Image3->Overlay().orbit->outcome, Probed(clamped).drawing.outcome);
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(f.Image3->Overlay().Empty());
        QVERIFY(SamePixels(ShownPicture(f.Image3), pane));

        f.Button5->click();
        QVERIFY(xxl_->isVisible());
        xxl_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(xxl_.get()));
        const Picture big = ShownPicture(xxl_->Image1);
        MoveTo(xxl_->Image1, {900, 700});
        QTest::keyClick(xxl_.get(), Qt::Key_F3);
        QVERIFY(xxl_->Image1->Overlay().orbit);
        const PixelOrbit stored = EscapePixelOrbit(EscapePictureOf(views, ExplorerPicture::JuliaXXL, kXXLSize), 900, 700);
        QCOMPARE(xxl_->Image1->Overlay().orbit->path, Probed(stored).drawing.path);
        QTest::keyClick(xxl_.get(), Qt::Key_F3);
        QVERIFY(xxl_->Image1->Overlay().Empty());
        QVERIFY(SamePixels(ShownPicture(xxl_->Image1), big));
        QVERIFY(fixture_->errors.empty());
    }

    // "Go" whose imaginary part fails stores the real part but renders
    // nothing: the pane's pixels still stand for the parameter it shows.
    void orbitFollowsThePictureShownNotAHalfTypedParameter()
    {
        TForm1& f = *form_;
        TypeInto(f.MaskEdit1, " 05000");
        f.Button3->click();
        const ExplorerViews shown = ViewsOf(f.PaneRecord(ExplorerPicture::Julia));
        f.MaskEdit2->SetText(QString());
        TypeInto(f.MaskEdit1, "+10000");
        f.Button3->click();
        QCOMPARE(fixture_->errors.size(), std::size_t{1});
        QCOMPARE(Explorer.JuliaParameter.re, 1.0L);

        MoveTo(f.Image3, {250, 100});
        QTest::keyClick(&f, Qt::Key_F3);
        const PixelOrbit expected = EscapePixelOrbit(EscapePictureOf(shown, ExplorerPicture::Julia, kPaneSize), 250, 100);
        QCOMPARE(f.Image3->Overlay().orbit->path, Probed(expected).drawing.path);
    }

    // The Mandelbrot pane: the path from 0 through the pixel; Escape and a
    // zoom (a new picture) take the pinned path away.
    void mandelOrbitAndAZoomThatEndsIt()
    {
        TForm1& f = *form_;
        const Picture before = ShownPicture(f.Image2);
        MoveTo(f.Image2, {100, 120});
        QTest::keyClick(&f, Qt::Key_F3);
        QVERIFY(f.Image2->Overlay().orbit);
        QCOMPARE(f.Image2->Overlay().orbit->outcome, (QStringList{QString::fromUtf8("Zählwert 3"),
                                                                 QString::fromUtf8("|z4| \u2265 4")}));
        QCOMPARE(f.Image2->Overlay().orbit->path.size(), std::size_t{5});
        QVERIFY(SamePixels(ShownPicture(f.Image2), before));

        // A parameter field with changes takes Escape to undo them; without
        // changes it leaves the key to the window, which takes the path away.
        const QString typed = f.MaskEdit1->Text();
        f.MaskEdit1->setFocus();
        TypeInto(f.MaskEdit1, "12345");
        QTest::keyClick(f.MaskEdit1, Qt::Key_Escape);
        QCOMPARE(f.MaskEdit1->Text(), typed);
        QVERIFY(f.Image2->Overlay().orbit);
        QTest::keyClick(f.MaskEdit1, Qt::Key_Escape);
        QVERIFY(!f.Image2->Overlay().orbit);

        QTest::keyClick(&f, Qt::Key_F3);
        QVERIFY(f.Image2->Overlay().orbit);
        QWidget* window = f.Image2->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, f.Image2->mapTo(window, QPoint(190, 190)));
        QVERIFY(!f.Image2->Overlay().orbit);
    }

private:

    std::unique_ptr<ExplorerFixture> fixture_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm2> xxl_;
};

QTEST_MAIN(ExplorerOrbitWindowTest)

#include "explorer_orbit_window_test.moc"

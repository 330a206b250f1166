// The explorer where the platform scales windows twice (ctest runs this
// program with QT_SCALE_FACTOR=2): the panes keep their 380 x 380 pictures
// and show each pixel as an exact 2 x 2 block of device pixels, never
// smoothed, with presses naming the picture pixel under the pointer; the XXL
// picture keeps its 1600 x 1600 pixels and is shown one to one on device
// pixels, 800 logical pixels each way.
#include <algorithm>
#include <memory>

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "core/view/same_bits.h"
#include "core/view/wheel_zoom.h"
#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "explorer_fixture.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/imagecontrol.h"

namespace {

// What the control puts on the device's pixels, as the screen would show it.
QImage Grabbed(ImageControl* image)
{
    return image->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Each picture pixel fills exactly the n x n device pixels under it.
bool ShownInBlocks(const QImage& shown, const Picture& picture, int n)
{
    if (shown.width() != picture.width * n || shown.height() != picture.height * n)
        return false;
    const QImage expected = ToQImage(picture);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x / n, y / n))
                return false;
    return true;
}

} // namespace

class ExplorerWindowScaledTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        InitPlatform(*qApp);
        SetDecimalSeparator(',');
    }
    void init()
    {
        fixture_ = std::make_unique<ExplorerFixture>();
        form_ = std::make_unique<TForm1>();
        xxl_ = std::make_unique<TForm2>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup()
    {
        xxl_.reset();
        form_.reset();
        fixture_.reset();
    }

    // Both panes, the rendered one and the flat one, in exact blocks; a
    // press at logical (x, y) zooms at pixel (x, y) of the 380, and the
    // wheel between two logical points at the pixel shown there.
    void panesShowTheirPixelsInExactBlocks()
    {
        TForm1& f = *form_;
        QCOMPARE(ShownPicture(f.Image2).width, kPaneSize);
        QVERIFY(SamePixels(ShownPicture(f.Image2), ExpectedMandel(kMandelStartView)));
        QVERIFY(ShownInBlocks(Grabbed(f.Image2), ShownPicture(f.Image2), 2));
        QVERIFY(ShownInBlocks(Grabbed(f.Image3), ShownPicture(f.Image3), 2));

        ClickAt(f.Image2, Qt::LeftButton, {100, 300});
        TPaneView expected = kMandelStartView;
        ZoomView(expected, 100, 300, kPaneSize, kPaneSize, mbLeft);
        QVERIFY(SameBits(Explorer.MandelView, expected));
        QVERIFY(SamePixels(ShownPicture(f.Image2), ExpectedMandel(expected)));
        QVERIFY(ShownInBlocks(Grabbed(f.Image2), ShownPicture(f.Image2), 2));
        QCOMPARE(f.Label1->text(), QStringLiteral("200 %"));

        // Logical 190.5 is the second device pixel of picture pixel 190.
        const QPointF at(190.5, 100.5);
        QWheelEvent wheel(at, f.Image3->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        wheel.setTimestamp(0);
        QApplication::sendEvent(f.Image3, &wheel);
        QTRY_VERIFY(!f.HasWaitingView());
        const TPaneView wheeled = WheelZoomedView(kJuliaStartView, 190, 100, kPaneSize, kPaneSize, 8);
        QVERIFY(SameBits(Explorer.JuliaView, wheeled));
        QVERIFY(SamePixels(ShownPicture(f.Image3), ExpectedJulia({0, 0}, wheeled)));
        QVERIFY(ShownInBlocks(Grabbed(f.Image3), ShownPicture(f.Image3), 2));
        QVERIFY(fixture_->errors.empty());
    }

    // 1600 pixels on 800 logical ones: one to one on the device, scrolled
    // first towards the designed pixel's logical place; the wheel at logical
    // (400, 200) zooms about pixel (800, 400).
    void xxlPictureIsShownOneToOne()
    {
        TForm1& f = *form_;
        TForm2& w = *xxl_;
        QTest::mouseClick(f.Button4, Qt::LeftButton);
        QVERIFY(w.isVisible());
        QCOMPARE(w.Image1->size(), QSize(800, 800));
        QCOMPARE(w.Image1->PixelSize(), QSize(kXXLSize, kXXLSize));
        const Picture& picture = ShownPicture(w.Image1);
        QVERIFY(MandelGridMatches(picture, kMandelStartView));
        // The 800 x 800 window holds nearly all of it now; it scrolls as far
        // towards the designed place as it can.
        const QScrollBar* across = w.ScrollArea->horizontalScrollBar();
        const QScrollBar* down = w.ScrollArea->verticalScrollBar();
        QCOMPARE(across->value(), std::min(417 / 2, across->maximum()));
        QCOMPARE(down->value(), std::min(428 / 2, down->maximum()));
        QVERIFY(ShownInBlocks(Grabbed(w.Image1), picture, 1));

        QWheelEvent wheel(QPointF(400, 200), w.Image1->mapToGlobal(QPointF(400, 200)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(0);
        QApplication::sendEvent(w.Image1, &wheel);
        QTRY_VERIFY(!f.HasWaitingView());
        const TPaneView expected = WheelZoomedView(kMandelStartView, 800, 400, kXXLSize, kXXLSize, 8);
        QVERIFY(SameBits(Explorer.MandelView, expected));
        QVERIFY(MandelGridMatches(ShownPicture(w.Image1), expected));
        QVERIFY(fixture_->errors.empty());
    }

private:
    std::unique_ptr<ExplorerFixture> fixture_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm2> xxl_;
};

QTEST_MAIN(ExplorerWindowScaledTest)
#include "explorer_window_scaled_test.moc"

// The plot window where the platform scales windows twice (ctest runs this
// program with QT_SCALE_FACTOR=2): the picture covers the scaled size with
// twice the pixels each way and shows the same square of the plane, so the
// start picture and the saved file are the pure draw at 960 x 960; clicks,
// the wheel and the arrow keys work in those pixels, the pointer's logical
// place naming the pixel shown under it; the label is the designed one; and
// the picture is shown one to one on the device's pixels.
#include <span>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "core/image/bmp_codec.h"
#include "core/view/pan_view.h"
#include "core/view/wheel_zoom.h"
#include "tests/plot_window/plot_window_fixture.h"

namespace {

constexpr int kScaled = 960;

Picture Expected960(PlotVariant variant, const TPlotView& view, const std::string& stepText)
{
    return ExpectedPicture(variant, view, stepText, 0, MakeWhitePicture(kScaled, kScaled));
}

QByteArray BmpOf(const Picture& picture)
{
    const std::vector<std::uint8_t> bytes = EncodeBmp(picture);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray FileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Settle(TForm1& form)
{
    QTRY_VERIFY(!form.HasWaitingView());
}

} // namespace

class PlotWindowScaledTest : public QObject {
    Q_OBJECT

private slots:
    // Without the platform's scaling the rest proves nothing.
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    // The window keeps its designed logical size; its picture has 960 x 960
    // pixels, the pure draw's at that size, saved as it is and shown one to
    // one on the device's pixels.
    void startPictureHasTheScaledSizesPixels()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));
        QCOMPARE(form.Image1->size(), QSize(480, 480));
        QCOMPARE(form.Image1->PixelSize(), QSize(kScaled, kScaled));
        const Picture expected = Expected960(PlotVariant::NewtonA, kStartView, "");
        QVERIFY(SamePicture(ShownPicture(form), expected));
        QCOMPARE(form.Label1->text(), QString("100,00 %"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        const QByteArray saved = FileBytes("FileName.bmp");
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(saved, BmpOf(expected));
        const Picture decoded =
            DecodeBmp(std::span(reinterpret_cast<const std::uint8_t*>(saved.constData()), saved.size()));
        QCOMPARE(decoded.width, kScaled);
        QCOMPARE(decoded.height, kScaled);

        const QImage grabbed = form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(grabbed.size(), QSize(kScaled, kScaled));
        QVERIFY(grabbed == ToQImage(expected));
        QVERIFY(boxes.texts.isEmpty());
    }

    // A release at logical (x, y) zooms at picture pixel (2x, 2y) of the 960
    // pixels, whichever button and whichever of the window's two ways of
    // taking the release; the label reads as at scale 1.
    void releasesZoomAtThePixelUnderThePointer_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("label");
        QTest::newRow("left at the centre")
            << int(PlotVariant::NewtonA) << int(Qt::LeftButton) << QPoint(240, 240) << QString("200,00 %");
        QTest::newRow("left, Euler rows bottom-up")
            << int(PlotVariant::EulerA) << int(Qt::LeftButton) << QPoint(120, 360) << QString("200,00 %");
        QTest::newRow("right") << int(PlotVariant::NewtonB) << int(Qt::RightButton) << QPoint(360, 100)
                               << QString("50,00 %");
    }
    void releasesZoomAtThePixelUnderThePointer()
    {
        QFETCH(int, variant);
        QFETCH(int, button);
        QFETCH(QPoint, at);
        QFETCH(QString, label);
        ErrorBoxes boxes;
        const auto plot = static_cast<PlotVariant>(variant);
        TForm1 form(plot);
        QVERIFY(ShowAndWait(form));
        ClickAt(form, static_cast<Qt::MouseButton>(button), at);
        TPlotView expected = kStartView;
        ZoomAtPixel(expected, 2 * at.x(), 2 * at.y(), kScaled, kScaled, button == Qt::LeftButton ? mbLeft : mbRight,
                    VariantInfo(plot).mapping);
        COMPARE_VIEW(PlotView, expected);
        if (at == QPoint(240, 240))
            COMPARE_VIEW(PlotView, (TPlotView{0.0, 0.0, 1.0}));
        QCOMPARE(form.Label1->text(), label);
        QVERIFY(SamePicture(ShownPicture(form), Expected960(plot, PlotView, StepText(form))));
        QVERIFY(boxes.texts.isEmpty());
    }

    // A half logical pixel is a whole picture pixel: the wheel at logical
    // (100.5, 300) zooms about pixel (201, 600); an arrow pans by an eighth
    // of the 960 pixels, with Shift by one of them.
    void wheelAndArrowsWorkInPicturePixels()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerB);
        QVERIFY(ShowAndWait(form));
        const QPointF at(100.5, 300);
        QWheelEvent wheel(at, form.Image1->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        wheel.setTimestamp(1000);
        QApplication::sendEvent(form.Image1, &wheel);
        Settle(form);
        const TPlotView wheeled = WheelZoomedView(kStartView, 201, 600, kScaled, kScaled, rmBottomUp, 8);
        COMPARE_VIEW(PlotView, wheeled);
        QVERIFY(SamePicture(ShownPicture(form), Expected960(PlotVariant::EulerB, wheeled, StepText(form))));

        form.Button1->setFocus();
        for (const auto& [modifiers, ms] : {std::pair{Qt::NoModifier, 5000}, std::pair{Qt::ShiftModifier, 5100}}) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, modifiers);
            key.setTimestamp(static_cast<ulong>(ms));
            QApplication::sendEvent(form.Button1, &key);
        }
        Settle(form);
        COMPARE_VIEW(PlotView, PannedView(wheeled, kScaled / 8 + 1, 0, kScaled, kScaled, rmBottomUp));
        QVERIFY(boxes.texts.isEmpty());
    }
};

int main(int argc, char** argv)
{
    PlotWindowScaledTest tests;
    return RunPlotWindowTests(tests, argc, argv, "de_DE.UTF-8");
}

#include "plot_window_scaled_test.moc"

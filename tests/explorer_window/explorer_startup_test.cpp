// The explorer's start-up when a palette file is missing, and the window
// under a locale with a decimal comma (from the environment) and with a
// decimal point.
#include <memory>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "explorer/qt/maskedit.h"
#include "explorer_fixture.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/imagecontrol.h"
#include "platform/qt/locale_separator.h"

class ExplorerStartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void missingMandelStripIsReportedAndWindowOpens();
    void missingJuliaStripLeavesMandelStrip();
    void commaLocaleFromEnvironment();
    void pointLocaleReadsItsOwnTexts();
    void negativeZeroComponentReadsBackAsZero();
};

void ExplorerStartupTest::initTestCase()
{
    InitPlatform(*qApp);
}

void ExplorerStartupTest::cleanup()
{
    SetDecimalSeparator(SystemDecimalSeparator());
}

void ExplorerStartupTest::missingMandelStripIsReportedAndWindowOpens()
{
    ExplorerFixture fixture(false, true);
    TForm1 form;
    TForm2 xxl;
    QCOMPARE(fixture.errors.size(), std::size_t{1});
    QCOMPARE(fixture.errors[0].text, QString::fromUtf8("Datei 00.bmp kann nicht geöffnet werden."));
    QCOMPARE(fixture.errors[0].title, QStringLiteral("explorer_startup_test"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Nothing after the failed load ran: no strips, no pictures, designed texts.
    QVERIFY(!form.Image1->HasPicture());
    QVERIFY(!form.Image4->HasPicture());
    QVERIFY(!form.Image2->HasPicture());
    QVERIFY(!form.Image3->HasPicture());
    QCOMPARE(form.Label1->text(), QStringLiteral("100 %"));
    QCOMPARE(form.MaskEdit1->Text(), QStringLiteral("+0,0000"));

    // A picture never drawn is not saved, neither as BMP nor as PNG, and no
    // error is shown.
    fixture.dialogAnswers = {fixture.QPath("never.bmp"), fixture.QPath("never.png")};
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(!QFile::exists(fixture.QPath("never.bmp")));
    QVERIFY(!QFile::exists(fixture.QPath("never.png")));
    QCOMPARE(fixture.errors.size(), std::size_t{1});

    // The views start all the same, so zooming works and paints black.
    QCOMPARE(Explorer.MandelView.HalfWidth, 2.0L);
    ClickAt(form.Image2, Qt::LeftButton, {190, 190});
    QCOMPARE(fixture.errors.size(), std::size_t{1});
    QCOMPARE(form.Label1->text(), QStringLiteral("200 %"));
    for (TColor c : form.Image2->Raster().Current().pixels)
        QCOMPARE(c, clBlack);
}

void ExplorerStartupTest::missingJuliaStripLeavesMandelStrip()
{
    ExplorerFixture fixture(true, false);
    TForm1 form;
    TForm2 xxl;
    QCOMPARE(fixture.errors.size(), std::size_t{1});
    QCOMPARE(fixture.errors[0].text, QString::fromUtf8("Datei 01.bmp kann nicht geöffnet werden."));
    QVERIFY(SamePixels(form.Image1->Raster().Current(), MandelTestStrip()));
    QVERIFY(!form.Image4->HasPicture());
    QVERIFY(!form.Image2->HasPicture());
    // The Mandelbrot XXL render has its strip.
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    QCOMPARE(xxl.Image1->Raster().Current().At(800, 800), MandelColour(255));
}

void ExplorerStartupTest::commaLocaleFromEnvironment()
{
    QCOMPARE(SystemDecimalSeparator(), ',');
    QCOMPARE(DecimalSeparator(), ',');
    ExplorerFixture fixture;
    TForm1 form;
    TForm2 xxl;
    QCOMPARE(form.MaskEdit1->Text(), QStringLiteral("+0,0000"));
    form.MaskEdit1->selectAll();
    QTest::keyClicks(form.MaskEdit1, QStringLiteral("-12500"));
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QVERIFY(fixture.errors.empty());
    QCOMPARE(Explorer.JuliaParameter.re, -1.25L);
    QCOMPARE(form.MaskEdit1->Text(), QStringLiteral("-1,2500"));
}

// Under a locale with a decimal point, the fields and their designed texts
// use the point, so "Go" reads what the fields show.
void ExplorerStartupTest::pointLocaleReadsItsOwnTexts()
{
    SetDecimalSeparator('.');
    ExplorerFixture fixture;
    TForm1 form;
    TForm2 xxl;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.MaskEdit1->Text(), QStringLiteral("+0.0000"));
    QCOMPARE(form.MaskEdit2->Text(), QStringLiteral("+0.0000"));
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QVERIFY(fixture.errors.empty());

    form.MaskEdit2->selectAll();
    QTest::keyClicks(form.MaskEdit2, QStringLiteral("+3,.7500"));
    QCOMPARE(form.MaskEdit2->Text(), QStringLiteral("+3.7500"));
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QVERIFY(fixture.errors.empty());
    QCOMPARE(Explorer.JuliaParameter.im, 3.75L);
    QCOMPARE(form.MaskEdit2->Text(), QStringLiteral("+3.7500"));

    QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
    ClickAt(form.Image2, Qt::LeftButton, {95, 0});
    QCOMPARE(form.MaskEdit1->Text(), QStringLiteral("-1.5000"));
    QCOMPARE(form.MaskEdit2->Text(), QStringLiteral("-2.0000"));
}

// A negative component that rounds to zero is written with six characters;
// the field shows it so that "Go" reads it back as zero.
void ExplorerStartupTest::negativeZeroComponentReadsBackAsZero()
{
    ExplorerFixture fixture;
    TForm1 form;
    TForm2 xxl;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Explorer.JuliaParameter = {-0.00003L, 1};
    ClickAt(form.Image3, Qt::MiddleButton, {190, 190}); // renders the stored parameter again
    QCOMPARE(form.MaskEdit1->Text(), QStringLiteral(" 0,0000"));
    QCOMPARE(form.MaskEdit1->EditText(), QStringLiteral(" 0,0000"));
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QVERIFY(fixture.errors.empty());
    QCOMPARE(Explorer.JuliaParameter.re, 0.0L);
    QCOMPARE(Explorer.JuliaParameter.im, 1.0L);
    QCOMPARE(form.MaskEdit1->Text(), QStringLiteral("+0,0000"));
}

int main(int argc, char** argv)
{
    // The locale the user would have; the platform reads it at start-up.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QApplication app(argc, argv);
    ExplorerStartupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "explorer_startup_test.moc"

// The explorer's main window and XXL window driven through their widgets:
// presses on the panes, the mode buttons, typed parameters, "Go", saves and
// the XXL renders, checked against the core's pictures and texts.
#include <memory>

#include <QDialog>
#include <QWheelEvent>

#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "explorer/qt/maskedit.h"
#include "core/view/pan_view.h"
#include "core/view/same_bits.h"
#include "core/view/wheel_zoom.h"
#include "explorer_fixture.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/imagecontrol.h"
#include "tests/support/window_layout.h"

// Drives the real main window and XXL window with synthetic mouse, wheel and key events and
// compares the result with pictures, views and texts worked out independently of the widgets. A
// press on a pane runs its handler, which changes the global Explorer, draws the pane again and
// rewrites captions and parameter fields; the tests then read all of these back. The fixture
// collects error messages and scripts the answers of the save dialog. Clicks take effect before
// the call returns, while wheel and arrow input leaves a waiting view, so those tests wait for
// HasWaitingView to turn false before they check.
class ExplorerWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void designMatchesTheLayout();
    void startUpShowsStartPictures();
    void leftPaneZoomsWithEachButton_data();
    void leftPaneZoomsWithEachButton();
    void doubleClickZoomsTwice();
    void pickSetsParameterWithAnyButton();
    void pickBeyondFiveShowsClampedButXXLUsesStored();
    void rightPaneZoomReplacesTypedText();
    void goStoresTypedValueAndResetsJuliaView();
    void goKeepsRealPartWhenImaginaryPartFails();
    void savesShareOneDialogAndWriteBmp();
    void failedSaveShowsCreateError();
    void theRealDialogGivesATypedNameTheFiltersExtension_data();
    void theRealDialogGivesATypedNameTheFiltersExtension();
    void xxlRendersViewsAndKeepsItsWindow();
    void xxlPictureSavesOnPrimaryClickOnly();
    void inputDuringAHandlerWaitsItsTurn();
    void wheelZoomsAPaneAboutThePointer();
    void wheelOverTheXxlPictureZoomsItsPane();
    void arrowKeysPanThePaneUnderThePointer();
    void f1OpensTheHelp();

private:
    // Clicks go to the window at the picture's pixel, as the platform sends
    // them (a widget-level QTest click cannot hit pixel (0, 0)).
    void PressLeft(Qt::MouseButton button, QPoint at) { ClickAt(form_->Image2, button, at); }
    void PressRight(Qt::MouseButton button, QPoint at) { ClickAt(form_->Image3, button, at); }

    std::unique_ptr<ExplorerFixture> fixture_;
    std::unique_ptr<TForm1> form_;
    // No test hands this window to form_, yet the XXL buttons of form_ render into it. It
    // therefore has to exist before a test clicks Button4 or Button5.
    std::unique_ptr<TForm2> xxl_;
};

void ExplorerWindowTest::initTestCase()
{
    InitPlatform(*qApp);
    // The parameter fields and error texts are compared with a decimal comma, as in "+0,0000", so
    // the separator is fixed here and not left to the locale of the machine.
    SetDecimalSeparator(',');
}

// Qt Test calls this before each test function and before each row of a data-driven one, so every
// row starts from new windows and the start views, whatever the row before it did.
void ExplorerWindowTest::init()
{
    // The fixture comes before the windows, so that errors raised while they are built and shown
    // are already collected; startUpShowsStartPictures checks that there were none.
    fixture_ = std::make_unique<ExplorerFixture>();
    form_ = std::make_unique<TForm1>();
    xxl_ = std::make_unique<TForm2>();
    form_->show();
    // Clicks are sent to the native window at a picture's position, and one test grabs the pane,
    // so the window has to be on the screen before a test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void ExplorerWindowTest::cleanup()
{
    // Qt Test runs this after a failed check too. The windows go in the reverse order of their
    // creation, and the fixture goes last, so it outlives both of them.
    xxl_.reset();
    form_.reset();
    fixture_.reset();
}

void ExplorerWindowTest::designMatchesTheLayout()
{
    TForm1& f = *form_;
    QCOMPARE(f.windowTitle(), QString::fromUtf8("Apfelmännchen und Juliamengen"));
    // Minimum and maximum both equal to the current size make the window one of fixed size; the
    // XXL window is checked for the opposite further down.
    QCOMPARE(f.minimumSize(), f.size());
    QCOMPARE(f.maximumSize(), f.size());
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);

    // The controls: inside the window, apart from each other, their texts
    // fitting; no control the design does not have.
    const window_layout::Controls controls = {
        {"ScrollBox1", f.ScrollBox1},     {"ScrollBox2", f.ScrollBox2},     {"Image1", f.Image1},
        {"Image4", f.Image4},             {"RadioButton1", f.RadioButton1}, {"RadioButton2", f.RadioButton2},
        {"MaskEdit1", f.MaskEdit1},       {"MaskEdit2", f.MaskEdit2},       {"Button1", f.Button1},
        {"Button2", f.Button2},           {"Button3", f.Button3},           {"Button4", f.Button4},
        {"Button5", f.Button5},           {"Label1", f.Label1},             {"Label2", f.Label2},
        {"Label3", f.Label3},             {"Label4", f.Label4},
    };
    // The three helpers return a description of what they find, and an empty string means no
    // fault, so the string itself serves as the failure message.
    const QString placement = window_layout::PlacementFaults(f, controls);
    QVERIFY2(placement.isEmpty(), qPrintable(placement));
    const QString texts = window_layout::TextFaults(controls);
    QVERIFY2(texts.isEmpty(), qPrintable(texts));
    const QString unlisted = window_layout::UnlistedControls(f, controls);
    QVERIFY2(unlisted.isEmpty(), qPrintable(unlisted));

    // The pictures fill their frames' client areas exactly.
    QCOMPARE(f.Image2->size(), QSize(380, 380));
    QCOMPARE(f.Image3->size(), QSize(380, 380));
    QCOMPARE(f.Image2->parentWidget(), f.ScrollBox1);
    // The picture's position counts from the frame's outer corner, so it has to equal the top left
    // of the contents rectangle, which leaves out the border. Together with the size of 380 x 380
    // this keeps the border from covering any pixel.
    QCOMPARE(f.ScrollBox1->contentsRect().topLeft(), f.Image2->pos());
    QCOMPARE(f.Image3->parentWidget(), f.ScrollBox2);
    QCOMPARE(f.ScrollBox2->contentsRect().topLeft(), f.Image3->pos());
    QVERIFY(f.ScrollBox1->x() < f.ScrollBox2->x()); // the Mandelbrot pane on the left
    // These two hold the test strips that startUpShowsStartPictures compares; they are part of the
    // window but are not shown to the user.
    QVERIFY(!f.Image1->isVisible());
    QVERIFY(!f.Image4->isVisible());

    QCOMPARE(f.RadioButton1->text(), QStringLiteral("Zoom"));
    QCOMPARE(f.RadioButton2->text(), QStringLiteral("Juliamenge"));
    QVERIFY(f.RadioButton1->isChecked());
    QCOMPARE(f.Label2->text(), QStringLiteral("r: "));
    QCOMPARE(f.Label3->text(), QStringLiteral("i: "));
    QCOMPARE(f.Button3->text(), QStringLiteral("Go"));
    QCOMPARE(f.Button1->text(), QStringLiteral("Save"));
    QCOMPARE(f.Button2->text(), QStringLiteral("Save"));
    QCOMPARE(f.Button4->text(), QStringLiteral("XXL"));
    QCOMPARE(f.Button5->text(), QStringLiteral("XXL"));

    // Tab order from the first focusable control.
    const QWidget* order[] = {f.Button2, f.RadioButton2, f.RadioButton1, f.Button3, f.MaskEdit2,
                              f.MaskEdit1, f.Button1, f.Button4, f.Button5};
    // The focus chain also runs through widgets that take no focus, such as frames and labels, so
    // those are skipped before the comparison. The second condition ends the inner loop when the
    // chain has come round to its start. Nine controls give eight pairs; the step from the last
    // control back to the first is not checked.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus && next != order[i])
            next = next->nextInFocusChain();
        QCOMPARE(next, order[i + 1]);
    }

    // The XXL window: resizable, scrolled client, 1600 x 1600 picture.
    QCOMPARE(xxl_->windowTitle(), QStringLiteral("XXL"));
    QVERIFY(!xxl_->isVisible());
    QVERIFY(xxl_->minimumSize() != xxl_->maximumSize());
    QCOMPARE(xxl_->Image1->size(), QSize(1600, 1600));
    QCOMPARE(xxl_->ScrollArea->widget(), xxl_->Image1);
}

void ExplorerWindowTest::startUpShowsStartPictures()
{
    TForm1& f = *form_;
    QVERIFY(fixture_->errors.empty());
    QCOMPARE(f.Label1->text(), QStringLiteral("100 %"));
    QCOMPARE(f.Label4->text(), QStringLiteral("100 %"));
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("+0,0000"));
    QCOMPARE(f.MaskEdit2->Text(), QStringLiteral("+0,0000"));

    QVERIFY(SamePixels(f.Image1->Raster().Current(), MandelTestStrip()));
    QVERIFY(SamePixels(f.Image4->Raster().Current(), JuliaTestStrip()));

    const Picture& mandel = ShownPicture(f.Image2);
    QVERIFY(SamePixels(mandel, ExpectedMandel(kMandelStartView)));
    // The corner pixel stands for -2.5 - 2i in the start view and the middle pixel for -0.5 + 0i.
    // The two colours tie the picture to fixed points of the plane, apart from the comparison with
    // the core's rendering above.
    QCOMPARE(mandel.At(0, 0), MandelColour(1));
    QCOMPARE(mandel.At(190, 190), MandelColour(255));

    const Picture& julia = ShownPicture(f.Image3);
    QCOMPARE(julia.width, 380);
    // No Julia set is drawn at start: the whole pane has one colour until a pick, a zoom or "Go"
    // renders it.
    for (TColor c : julia.pixels)
        QCOMPARE(c, JuliaColour(0));

    // What the screen shows is the picture.
    const QImage screen = f.Image2->grab().toImage();
    // The mask drops the top byte, the alpha channel, since the grabbed image and the converted
    // picture may differ there while the colour is the same.
    QCOMPARE(screen.pixel(190, 190) & 0xFFFFFF, ToQImage(mandel).pixel(190, 190) & 0xFFFFFF);
}

void ExplorerWindowTest::leftPaneZoomsWithEachButton_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<double>("centreRe");
    QTest::addColumn<double>("centreIm");
    QTest::addColumn<double>("halfWidth");
    QTest::addColumn<QString>("caption");
    // A left press halves the half-width and a right press doubles it, about the pressed point.
    // The start view has the centre -0.5 + 0i and half-width 2, so pixel (0, 0) is -0.5 - 2 = -2.5
    // and 0 - 2 = -2, and the caption is 100 · 2 / half-width: 200 % for 1, 50 % for 4.
    QTest::newRow("left at the centre") << Qt::LeftButton << QPoint(190, 190) << -0.5 << 0.0 << 1.0 << "200 %";
    QTest::newRow("right at the corner") << Qt::RightButton << QPoint(0, 0) << -2.5 << -2.0 << 4.0 << "50 %";
    // The view stays as it is, but the test still expects the marks set before the press to be
    // gone: a middle press draws the pane and writes the caption again.
    QTest::newRow("middle changes nothing") << Qt::MiddleButton << QPoint(10, 20) << -0.5 << 0.0 << 2.0 << "100 %";
}

void ExplorerWindowTest::leftPaneZoomsWithEachButton()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, at);
    QFETCH(double, centreRe);
    QFETCH(double, centreIm);
    QFETCH(double, halfWidth);
    QFETCH(QString, caption);
    TForm1& f = *form_;
    // A marked pixel shows whether the pane was rendered again.
    SetPixel(f.Image2->Canvas(), 5, 5, 0x123456);
    f.Label1->setText(QStringLiteral("marked"));

    PressLeft(button, at);

    // The table holds doubles while the views hold long doubles. Exact comparison works because
    // each expected value is a short binary fraction, which both types represent exactly.
    QCOMPARE(Explorer.MandelView.CenterRe, static_cast<long double>(centreRe));
    QCOMPARE(Explorer.MandelView.CenterIm, static_cast<long double>(centreIm));
    QCOMPARE(Explorer.MandelView.HalfWidth, static_cast<long double>(halfWidth));
    QCOMPARE(f.Label1->text(), caption);
    // This fails if the pixel marked above is still there, so it proves a new rendering even in
    // the row where the view does not change.
    QVERIFY(SamePixels(ShownPicture(f.Image2), ExpectedMandel(Explorer.MandelView)));
    // The right pane and the parameter are untouched.
    QCOMPARE(f.Label4->text(), QStringLiteral("100 %"));
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("+0,0000"));
    QCOMPARE(ShownPicture(f.Image3).At(0, 0), JuliaColour(0));
}

void ExplorerWindowTest::doubleClickZoomsTwice()
{
    QWidget* window = form_.get();
    // Qt Test sends a double click as a full click followed by the second press, so the pane gets
    // two presses. Both hit the centre: the half-width goes from 2 to 1 to 0.5, and the caption to
    // 400 %.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, form_->Image2->mapTo(window, QPoint(190, 190)));
    QCOMPARE(Explorer.MandelView.HalfWidth, 0.5L);
    QCOMPARE(form_->Label1->text(), QStringLiteral("400 %"));
}

void ExplorerWindowTest::pickSetsParameterWithAnyButton()
{
    TForm1& f = *form_;
    // From here on a press on the left pane picks the Julia parameter instead of zooming.
    QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
    QVERIFY(f.RadioButton2->isChecked());
    QVERIFY(!f.RadioButton1->isChecked());
    // The zoom makes the reset visible: without it the Julia view would already be the start view,
    // and the checks after the pick would pass even if the pick left the view alone.
    PressRight(Qt::LeftButton, {190, 190}); // the Julia view zoomed in
    QCOMPARE(f.Label4->text(), QStringLiteral("200 %"));
    // A copy and not a reference, so that a later rendering of the pane could not change what it
    // is compared with.
    const Picture mandelBefore = ShownPicture(f.Image2);

    // In this mode the right button picks as well. Pixel (0, 0) of the start view gives -2.5 - 2i;
    // the zoom mode would have doubled the half-width instead, which the checks on the left pane
    // rule out.
    PressLeft(Qt::RightButton, {0, 0});

    QCOMPARE(Explorer.JuliaParameter.re, -2.5L);
    QCOMPARE(Explorer.JuliaParameter.im, -2.0L);
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("-2,5000"));
    QCOMPARE(f.MaskEdit2->Text(), QStringLiteral("-2,0000"));
    QCOMPARE(Explorer.JuliaView.CenterRe, 0.0L);
    QCOMPARE(Explorer.JuliaView.CenterIm, 0.0L);
    QCOMPARE(Explorer.JuliaView.HalfWidth, 2.0L);
    QCOMPARE(f.Label4->text(), QStringLiteral("100 %"));
    QVERIFY(SamePixels(ShownPicture(f.Image3), ExpectedJulia({-2.5L, -2.0L}, kJuliaStartView)));
    // The left pane neither zooms nor renders.
    QCOMPARE(Explorer.MandelView.HalfWidth, 2.0L);
    QCOMPARE(f.Label1->text(), QStringLiteral("100 %"));
    QVERIFY(SamePixels(ShownPicture(f.Image2), mandelBefore));

    // The middle button picks too: the centre pixel is -0.5 + 0i, and zero is written with a plus
    // sign.
    PressLeft(Qt::MiddleButton, {190, 190});
    QCOMPARE(Explorer.JuliaParameter.re, -0.5L);
    QCOMPARE(Explorer.JuliaParameter.im, 0.0L);
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("-0,5000"));
    QCOMPARE(f.MaskEdit2->Text(), QStringLiteral("+0,0000"));
}

void ExplorerWindowTest::pickBeyondFiveShowsClampedButXXLUsesStored()
{
    TForm1& f = *form_;
    // Two right presses at the centre double the half-width from 2 to 4 to 8, so that the corner
    // of the pane lies beyond the range the fields show.
    PressLeft(Qt::RightButton, {190, 190});
    PressLeft(Qt::RightButton, {190, 190});
    QCOMPARE(Explorer.MandelView.HalfWidth, 8.0L);
    QCOMPARE(f.Label1->text(), QStringLiteral("25 %"));
    QTest::mouseClick(f.RadioButton2, Qt::LeftButton);

    PressLeft(Qt::LeftButton, {0, 0});

    // With half-width 8 the corner is -0.5 - 8 = -8.5 and 0 - 8 = -8. The stored parameter keeps
    // these values, while the fields and the right pane use each part limited to -5.
    QCOMPARE(Explorer.JuliaParameter.re, -8.5L);
    QCOMPARE(Explorer.JuliaParameter.im, -8.0L);
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("-5,0000"));
    QCOMPARE(f.MaskEdit2->Text(), QStringLiteral("-5,0000"));
    QVERIFY(SamePixels(ShownPicture(f.Image3), ExpectedJulia({-5, -5}, kJuliaStartView)));

    QTest::mouseClick(f.Button5, Qt::LeftButton);
    QVERIFY(xxl_->isVisible());
    // The XXL render starts from the stored parameter and not from the field texts. The second
    // check makes sure that the grid comparison can tell the two parameters apart, and the lines
    // after it that the render left the stored value and the fields alone.
    QVERIFY(JuliaGridMatches(ShownPicture(xxl_->Image1), {-8.5L, -8.0L}, kJuliaStartView));
    QVERIFY(!JuliaGridMatches(ShownPicture(xxl_->Image1), {-5, -5}, kJuliaStartView));
    QCOMPARE(Explorer.JuliaParameter.re, -8.5L);
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("-5,0000"));
}

void ExplorerWindowTest::rightPaneZoomReplacesTypedText()
{
    TForm1& f = *form_;
    // Without a sign the first digit lands in the sign's position: "12345" fills the mask as
    // "12,345_", and the last place stays open. The text differs from the stored parameter's, so
    // its replacement can be seen.
    TypeInto(f.MaskEdit1, QStringLiteral("12345"));
    QCOMPARE(f.MaskEdit1->EditText(), QStringLiteral("12,345_"));
    const QString typed = f.MaskEdit1->Text();
    QVERIFY(typed != QStringLiteral("+0,0000"));

    PressRight(Qt::RightButton, {95, 285});

    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("+0,0000"));
    QCOMPARE(f.MaskEdit2->Text(), QStringLiteral("+0,0000"));
    // Pixel 95 is half a pane's half-width left of the middle, and 285 the same distance below it:
    // (95 - 190) / 190 · 2 = -1 and (285 - 190) / 190 · 2 = 1. The imaginary part grows downwards.
    QCOMPARE(Explorer.JuliaView.CenterRe, -1.0L);
    QCOMPARE(Explorer.JuliaView.CenterIm, 1.0L);
    QCOMPARE(Explorer.JuliaView.HalfWidth, 4.0L);
    QCOMPARE(f.Label4->text(), QStringLiteral("50 %"));
    // The picture belongs to the parameter 0 + 0i: a zoom draws with the stored value and discards
    // typed text that was not confirmed with "Go".
    QVERIFY(SamePixels(ShownPicture(f.Image3), ExpectedJulia({0, 0}, Explorer.JuliaView)));
    QCOMPARE(Explorer.MandelView.HalfWidth, 2.0L);
}

void ExplorerWindowTest::goStoresTypedValueAndResetsJuliaView()
{
    TForm1& f = *form_;
    PressRight(Qt::LeftButton, {190, 190});
    PressRight(Qt::LeftButton, {190, 190});
    QCOMPARE(f.Label4->text(), QStringLiteral("400 %"));

    TypeInto(f.MaskEdit1, QStringLiteral("-99999"));
    // A blank in the sign's position counts as plus; "Go" then writes the field again as
    // "+0,1250".
    TypeInto(f.MaskEdit2, QStringLiteral(" 01250"));
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("-9,9999"));
    QCOMPARE(f.MaskEdit2->Text(), QStringLiteral(" 0,1250"));
    QTest::mouseClick(f.Button3, Qt::LeftButton);

    QVERIFY(fixture_->errors.empty());
    // The value 9.9999 has no exact binary form, so the expected number comes from the same text
    // conversion. 0.125 is exact and can be written as a literal.
    QCOMPARE(Explorer.JuliaParameter.re, TextToFloat("-9,9999", ','));
    QCOMPARE(Explorer.JuliaParameter.im, 0.125L);
    // "Go" stores -9.9999 in full but shows and draws the real part limited to -5, the same rule
    // as for a pick.
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("-5,0000"));
    QCOMPARE(f.MaskEdit2->Text(), QStringLiteral("+0,1250"));
    QCOMPARE(Explorer.JuliaView.HalfWidth, 2.0L);
    QCOMPARE(Explorer.JuliaView.CenterRe, 0.0L);
    QCOMPARE(f.Label4->text(), QStringLiteral("100 %"));
    QVERIFY(SamePixels(ShownPicture(f.Image3), ExpectedJulia({-5, 0.125L}, kJuliaStartView)));
}

void ExplorerWindowTest::goKeepsRealPartWhenImaginaryPartFails()
{
    TForm1& f = *form_;
    // Moves the Julia view away from its start, so that the checks below can tell whether the
    // failed "Go" reset it.
    PressRight(Qt::LeftButton, {190, 190});
    // A text the field never gets from typing alone: every position empty.
    f.MaskEdit2->SetText(QString());
    TypeInto(f.MaskEdit1, QStringLiteral("+10000"));
    const QImage julia = ToQImage(ShownPicture(f.Image3));

    QTest::mouseClick(f.Button3, Qt::LeftButton);

    QCOMPARE(fixture_->errors.size(), std::size_t{1});
    QCOMPARE(fixture_->errors[0].text, QStringLiteral("'  ,    ' ist kein gültiger Gleitkommawert."));
    // The real part is read and stored before the imaginary part is converted. The failure
    // therefore leaves the new real part with the old imaginary part, while the view, the caption
    // and the picture stay as they were, since they would only be renewed after both conversions.
    QCOMPARE(Explorer.JuliaParameter.re, 1.0L);
    QCOMPARE(Explorer.JuliaParameter.im, 0.0L);
    QCOMPARE(Explorer.JuliaView.HalfWidth, 1.0L);
    QCOMPARE(f.Label4->text(), QStringLiteral("200 %"));
    QCOMPARE(ToQImage(ShownPicture(f.Image3)), julia);
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("+1,0000"));
}

void ExplorerWindowTest::savesShareOneDialogAndWriteBmp()
{
    TForm1& f = *form_;
    ExplorerFixture& x = *fixture_;
    // With the bitmap filter, any name but one ending in ".png" is a BMP file;
    // a name without an extension gets ".bmp".
    const QString left = x.QPath("left.jpg");
    const QString right = x.QPath("right.bmp");
    // One answer for each time the dialog opens; nullopt stands for Cancel. The second has no
    // extension, so the file is expected under right.bmp.
    x.dialogAnswers = {left, x.QPath("right"), std::nullopt};

    QTest::mouseClick(f.Button2, Qt::LeftButton);
    // The content follows the filter and not the name: left.jpg starts with the BMP signature and
    // reads back as a bitmap.
    QVERIFY(StartsWithBM(left.toStdString()));
    QVERIFY(SamePixels(ReadBmp(left.toStdString()), ShownPicture(f.Image2)));

    // Before any pick the Julia picture is the flat start colour.
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    const Picture saved = ReadBmp(right.toStdString());
    QCOMPARE(saved.width, 380);
    for (TColor c : saved.pixels)
        QCOMPARE(c, JuliaColour(0));

    // Cancel writes nothing and keeps the last name.
    QFile::remove(right);
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QVERIFY(!QFile::exists(right));
    // The names the dialog started with: empty at first, then the name chosen before. The second
    // save came from the other pane's button and still began with the left pane's name, so both
    // buttons use one dialog, and the third start includes the added ".bmp".
    QCOMPARE(x.dialogStarts, (std::vector<QString>{QString(), left, right}));
    QVERIFY(x.errors.empty());
}

void ExplorerWindowTest::failedSaveShowsCreateError()
{
    ExplorerFixture& x = *fixture_;
    // The file lies in a subfolder that the test does not create, so creating it fails and the
    // save has to report an error.
    const QString name = x.QPath("missing/folder.bmp");
    x.dialogAnswers = {name};
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCOMPARE(x.errors.size(), std::size_t{1});
    QCOMPARE(x.errors[0].text, QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(name));
    QCOMPARE(x.errors[0].title, QStringLiteral("explorer_window_test"));
}

void ExplorerWindowTest::theRealDialogGivesATypedNameTheFiltersExtension_data()
{
    QTest::addColumn<int>("filter"); // steps down the list of file types
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<SavedFormat>("format");
    // Each row counts the steps down from the first file type. The format goes with the file type
    // and not with the name: "bild.bmp" under the PNG type stays as typed but is to be written as
    // PNG.
    QTest::newRow("Bitmaps") << 0 << "xxl1" << "xxl1.bmp" << SavedFormat::Bmp;
    QTest::newRow("PNG-Bilder") << 1 << "xxl1" << "xxl1.png" << SavedFormat::Png;
    QTest::newRow("Alle Dateien") << 2 << "xxl1" << "xxl1" << SavedFormat::Bmp;
    QTest::newRow("an extension stays") << 0 << "xxl1.jpg" << "xxl1.jpg" << SavedFormat::Bmp;
    QTest::newRow("even a foreign one") << 1 << "bild.bmp" << "bild.bmp" << SavedFormat::Png;
}

// The platform's own dialog, typed into as the user does: a name without an
// extension gets that of the file type chosen, a name with one stays as
// typed, and so does any name under "Alle Dateien".
void ExplorerWindowTest::theRealDialogGivesATypedNameTheFiltersExtension()
{
    QFETCH(int, filter);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(SavedFormat, format);
    // Takes away the scripted answers, so that Execute opens the real dialog.
    SetSaveDialogFunction({});
    SavePictureDialog dialog(form_.get(), true);
    bool typedIn = false;
    // Execute does not return until the dialog closes, so the typing is queued beforehand and runs
    // in the dialog's own event loop, once it is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(open);
        // These are the object names Qt gives the parts of its own widget dialog; a native dialog
        // of the desktop would have no such children.
        auto* types = open->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(types && name);
        for (int i = 0; i < filter; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        QTest::keyClicks(name, typed);
        // A failed QVERIFY inside the lambda leaves the lambda and not the test function. The flag
        // tells the test that all of the typing was done; it is set before Return, which closes
        // the dialog.
        typedIn = true;
        QTest::keyClick(name, Qt::Key_Return);
    });
    QVERIFY(dialog.Execute());
    QVERIFY(typedIn);
    QCOMPARE(QFileInfo(dialog.FileName()).fileName(), chosen);
    QCOMPARE(dialog.Format(), format);
}

void ExplorerWindowTest::xxlRendersViewsAndKeepsItsWindow()
{
    TForm1& f = *form_;
    TForm2& w = *xxl_;
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    QVERIFY(w.isVisible());
    // On its first opening the window scrolls to this designed place; after that the position
    // belongs to the user, as the second half of the test shows.
    QCOMPARE(w.ScrollArea->horizontalScrollBar()->value(), 417);
    QCOMPARE(w.ScrollArea->verticalScrollBar()->value(), 428);
    const Picture& picture = ShownPicture(w.Image1);
    QVERIFY(MandelGridMatches(picture, kMandelStartView));
    QCOMPARE(picture.At(0, 0), MandelColour(1));
    // Pixel 800 is the middle of 1600, so this is the same point, -0.5 + 0i, as pixel 190 of the
    // 380 wide pane, and it has the same colour.
    QCOMPARE(picture.At(800, 800), MandelColour(255));
    // The main window is unchanged.
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("+0,0000"));
    QCOMPARE(ShownPicture(f.Image3).At(0, 0), JuliaColour(0));

    // Closing only hides; the next render shows it again where the user left it.
    w.ScrollArea->horizontalScrollBar()->setValue(5);
    w.ScrollArea->verticalScrollBar()->setValue(6);
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    QVERIFY(w.isVisible());
    QCOMPARE(w.ScrollArea->horizontalScrollBar()->value(), 5);
    QCOMPARE(w.ScrollArea->verticalScrollBar()->value(), 6);
    // Right after start the Julia view of the parameter 0 + 0i, although the
    // right pane still shows its flat colour.
    QVERIFY(JuliaGridMatches(ShownPicture(w.Image1), {0, 0}, kJuliaStartView));
    QCOMPARE(ShownPicture(f.Image3).At(190, 190), JuliaColour(0));
}

// The XXL window's own dialog: it starts empty although the main window's
// dialog was used, and only a click of the primary button opens it.
void ExplorerWindowTest::xxlPictureSavesOnPrimaryClickOnly()
{
    ExplorerFixture& x = *fixture_;
    x.dialogAnswers = {x.QPath("main.bmp")};
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QVERIFY(QFile::exists(x.QPath("main.bmp")));
    // Clears the record of the main window's dialog, so that the starts counted below are those of
    // the XXL window.
    x.dialogStarts.clear();
    x.dialogAnswers.clear();
    QTest::mouseClick(form_->Button4, Qt::LeftButton);
    QTest::mouseClick(xxl_->Image1, Qt::RightButton, {}, QPoint(600, 600));
    QTest::mouseClick(xxl_->Image1, Qt::MiddleButton, {}, QPoint(600, 600));
    QVERIFY(x.dialogStarts.empty());

    const QString name = x.QPath("xxl.bmp");
    x.dialogAnswers = {name, std::nullopt};
    QTest::mouseClick(xxl_->Image1, Qt::LeftButton, {}, QPoint(600, 600));
    QVERIFY(SamePixels(ReadBmp(name.toStdString()), ShownPicture(xxl_->Image1)));
    // Empties the file, so that its size still being 0 after the cancelled second save proves that
    // nothing was written.
    QFile(name).resize(0);
    QTest::mouseClick(xxl_->Image1, Qt::LeftButton, {}, QPoint(600, 600));
    QCOMPARE(x.dialogStarts, (std::vector<QString>{QString(), name}));
    QCOMPARE(QFileInfo(name).size(), 0);
}

// A handler never lets the platform deliver other input while it runs: a
// press queued before it is handled after it, as an event of its own.
void ExplorerWindowTest::inputDuringAHandlerWaitsItsTurn()
{
    TForm1& f = *form_;
    const QPointF at(190, 190);
    // The event is queued and not delivered; the queue owns it from here on, which is why it is
    // allocated with new and not deleted.
    QCoreApplication::postEvent(f.Image2, new QMouseEvent(QEvent::MouseButtonPress, at, f.Image2->mapToGlobal(at),
                                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    // The handler is called directly while the left press waits. Its right press doubles the
    // half-width from 2 to 4. Had the handler processed events, the waiting press would have
    // halved the width as well and the value would not be 4.
    f.Image2MouseDown(Qt::RightButton, 190, 190);
    QCOMPARE(Explorer.MandelView.HalfWidth, 4.0L);
    QCOMPARE(f.Label1->text(), QStringLiteral("50 %"));
    // Now the queued left press arrives and halves 4 to 2, which brings the caption back to 100 %.
    QCoreApplication::processEvents();
    QCOMPARE(Explorer.MandelView.HalfWidth, 2.0L);
    QCOMPARE(f.Label1->text(), QStringLiteral("100 %"));
}

namespace {

// The wheel turned by `angle` over pixel `at` of `image`, at `ms`.
void Wheel(ImageControl* image, QPoint at, int angle, qint64 ms)
{
    // The pixel delta stays empty, so the turn is given by the angle alone; 120 is one notch of an
    // ordinary wheel.
    QWheelEvent event(QPointF(at), image->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The tests give the time themselves, so the gaps between inputs do not depend on how fast the
    // machine runs.
    event.setTimestamp(static_cast<ulong>(ms));
    QApplication::sendEvent(image, &event);
}

void KeyAt(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers, qint64 ms)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    event.setTimestamp(static_cast<ulong>(ms));
    // Sent straight to the widget named, whether or not it has the focus, and handled before the
    // call returns; the event can therefore live on the stack.
    QApplication::sendEvent(to, &event);
}

} // namespace

// Four notches over the middle of the left pane keep its centre and halve
// its half-width, in one exact picture; the right pane zooms about the
// pointer and writes the parameter's texts as its clicks do; one gesture
// is one entry of the history.
void ExplorerWindowTest::wheelZoomsAPaneAboutThePointer()
{
    TForm1& f = *form_;
    // Counts the pictures shown, to tell one drawing for the whole gesture from one for each
    // notch.
    QSignalSpy drawn(f.Image2, &ImageControl::pictureShown);
    // The notches come 100 ms apart by their timestamps. Each is 8 steps of 1/32 of a doubling, so
    // four make 32 steps and halve the half-width from 2 to 1.
    for (int notch = 0; notch < 4; ++notch)
        Wheel(f.Image2, {190, 190}, 120, 100 * notch);
    QTRY_VERIFY(!f.HasWaitingView());
    QVERIFY(SameBits(Explorer.MandelView, TPaneView{-0.5L, 0.0L, 1.0L}));
    QCOMPARE(f.Label1->text(), QStringLiteral("200 %"));
    QVERIFY(SamePixels(ShownPicture(f.Image2), ExpectedMandel(Explorer.MandelView)));
    QCOMPARE(drawn.count(), 1);

    // Half a notch counts too: an angle of 180 is 12 steps where 120 is 8.
    const TPaneView julia = WheelZoomedView(kJuliaStartView, 40, 300, kPaneSize, kPaneSize, 12);
    Wheel(f.Image3, {40, 300}, 180, 2000); // a notch and a half
    QTRY_VERIFY(!f.HasWaitingView());
    QVERIFY(SameBits(Explorer.JuliaView, julia));
    QCOMPARE(f.Label4->text(), QStringLiteral("130 %")); // 100 · 2^(12/32)
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("+0,0000"));
    QVERIFY(SamePixels(ShownPicture(f.Image3), ExpectedJulia({0, 0}, julia)));

    // The history covers both panes in the order of the changes. The first step back undoes the
    // right pane's zoom and leaves the left one alone; the second undoes all four notches at once.
    f.GoBack();
    QVERIFY(SameBits(Explorer.JuliaView, kJuliaStartView));
    QVERIFY(SameBits(Explorer.MandelView, TPaneView{-0.5L, 0.0L, 1.0L}));
    f.GoBack();
    QVERIFY(SameBits(Explorer.MandelView, kMandelStartView));
    QVERIFY(fixture_->errors.empty());
}

// The XXL picture zooms the view it shows; the pane follows, and both
// pictures are the exact ones of the new view.
void ExplorerWindowTest::wheelOverTheXxlPictureZoomsItsPane()
{
    TForm1& f = *form_;
    f.Button4Click();
    // The pointer is given in pixels of the 1600 wide picture, and so is the size. One notch is 8
    // steps, a magnification of 2^(8/32), about 1.189, hence the caption of 119 % below.
    const TPaneView expected = WheelZoomedView(kMandelStartView, 800, 400, kXXLSize, kXXLSize, 8);
    Wheel(xxl_->Image1, {800, 400}, 120, 0);
    QTRY_VERIFY(!f.HasWaitingView());
    QVERIFY(SameBits(Explorer.MandelView, expected));
    QVERIFY(MandelGridMatches(ShownPicture(xxl_->Image1), expected));
    QVERIFY(SamePixels(ShownPicture(f.Image2), ExpectedMandel(expected)));
    QCOMPARE(f.Label1->text(), QStringLiteral("119 %"));
    QVERIFY(xxl_->Record().has_value());
    // The record has to follow the zoom, since it describes the view that the XXL picture now
    // shows.
    QVERIFY(SameBits(xxl_->Record()->mandelView, expected));
    QVERIFY(fixture_->errors.empty());
}

// The arrows pan the pane under the pointer by an eighth of it (47
// pixels), with Shift by one; the parameter fields keep their arrows.
void ExplorerWindowTest::arrowKeysPanThePaneUnderThePointer()
{
    TForm1& f = *form_;
    MoveTo(f.Image3, {100, 100});
    // The focus is on a button in neither pane, so the pointer alone decides which pane the arrows
    // move.
    f.Button2->setFocus();
    KeyAt(f.Button2, Qt::Key_Left, Qt::NoModifier, 0);
    KeyAt(f.Button2, Qt::Key_Down, Qt::ShiftModifier, 50);
    QTRY_VERIFY(!f.HasWaitingView());
    // An eighth of 380 is 47.5, taken as 47 whole pixels. Left gives -47 across, and Down with
    // Shift gives 1 down; both keys add up in one view. The half-width does not change, so the
    // caption stays at 100 %.
    const TPaneView panned = PannedView(kJuliaStartView, -47, 1, kPaneSize, kPaneSize);
    QVERIFY(SameBits(Explorer.JuliaView, panned));
    QVERIFY(SameBits(Explorer.MandelView, kMandelStartView));
    QVERIFY(SamePixels(ShownPicture(f.Image3), ExpectedJulia({0, 0}, panned)));
    QCOMPARE(f.Label4->text(), QStringLiteral("100 %"));

    MoveTo(f.Image2, {10, 10});
    KeyAt(f.Button2, Qt::Key_Up, Qt::NoModifier, 1000);
    QTRY_VERIFY(!f.HasWaitingView());
    QVERIFY(SameBits(Explorer.MandelView, PannedView(kMandelStartView, 0, -47, kPaneSize, kPaneSize)));

    f.MaskEdit1->setFocus();
    // The pointer is still over the left pane, but the focus is in a field now. The view has to
    // stay where the Up key left it.
    KeyAt(f.MaskEdit1, Qt::Key_Left, Qt::NoModifier, 3000);
    QTRY_VERIFY(!f.HasWaitingView());
    QVERIFY(SameBits(Explorer.MandelView, PannedView(kMandelStartView, 0, -47, kPaneSize, kPaneSize)));
    QVERIFY(fixture_->errors.empty());
}

void ExplorerWindowTest::f1OpensTheHelp()
{
    QTest::keyClick(form_.get(), Qt::Key_F1);
    // The help dialog is looked up as a child of the main window by its object name, and it has to
    // be there as soon as the key event has been handled.
    auto* help = form_->findChild<QDialog*>(QStringLiteral("help"));
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), QStringLiteral("Hilfe"));
}

QTEST_MAIN(ExplorerWindowTest)
#include "explorer_window_test.moc"

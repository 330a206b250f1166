// The explorer's views as data, driven through its windows with real key and
// drop events: Back and Forward, the view record on the clipboard, PNG files
// dropped onto the window, and PNG saves that carry the pane's record.
#include <memory>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QtTest>

#include "core/view/view_record.h"
#include "core/view/view_record_files.h"
#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "explorer/qt/maskedit.h"
#include "explorer_fixture.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/imagecontrol.h"
#include "tests/support/window_drop.h"

namespace {

// What the main window shows of its views.
struct Shown {
    ExplorerViews views;
    Picture mandel;
    Picture julia;
    QStringList texts; // both captions and both fields
};

Shown ShownBy(const TForm1& f)
{
    return {ViewsOf(Explorer), f.Image2->Raster().Current(), f.Image3->Raster().Current(),
            {f.Label1->text(), f.Label4->text(), f.MaskEdit1->Text(), f.MaskEdit2->Text()}};
}

// Bit for bit the same views, pixel for pixel the same pictures, the same texts.
QString Differences(const Shown& actual, const Shown& expected)
{
    QString faults;
    if (!SameViews(actual.views, expected.views))
        faults += "views; ";
    if (!SamePixels(actual.mandel, expected.mandel))
        faults += "Mandelbrot picture; ";
    if (!SamePixels(actual.julia, expected.julia))
        faults += "Julia picture; ";
    if (actual.texts != expected.texts)
        faults += actual.texts.join('|') + " instead of " + expected.texts.join('|');
    return faults;
}

#define COMPARE_SHOWN(actual, expected)                                                                   \
    do {                                                                                                  \
        const QString faults = Differences((actual), (expected));                                         \
        QVERIFY2(faults.isEmpty(), qPrintable(faults));                                                   \
    } while (false)

// The pixels of a PNG file as Qt reads them.
Picture FromPngFile(const QString& path)
{
    const QImage image = QImage(path, "PNG").convertToFormat(QImage::Format_RGB32);
    Picture picture = MakeWhitePicture(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y);
            SetPixel(picture, x, y, static_cast<TColor>(qBlue(rgb) << 16 | qGreen(rgb) << 8 | qRed(rgb)));
        }
    return picture;
}

QString ClipboardText()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace

class ExplorerViewsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void backAndForwardShowEarlierViewsExactly();
    void changeAfterBackDropsForward();
    void viewKeysLeaveTheFieldsTheirKeys();
    void copiedRecordShowsTheSameViewsAgain();
    void badClipboardTextChangesNothing_data();
    void badClipboardTextChangesNothing();
    void droppedPngShowsItsRecord();
    void droppedFileWithoutRecordChangesNothing();
    void onlyASingleLocalFileIsTaken_data();
    void onlyASingleLocalFileIsTaken();
    void pngSavesCarryThePaneRecord();
    void copiesAndSavesDescribeWhatIsShown();
    void xxlWindowCopiesAndSavesItsRecord();
    void xxlWindowTakesTheViewKeys();

private:
    void PressLeft(Qt::MouseButton button, QPoint at) { ClickAt(form_->Image2, button, at); }
    void PressRight(Qt::MouseButton button, QPoint at) { ClickAt(form_->Image3, button, at); }
    // A key as the user types it: to the control with the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : form_.get(), key, modifiers);
    }
    void Back() { Key(Qt::Key_Left, Qt::AltModifier); }
    void Forward() { Key(Qt::Key_Right, Qt::AltModifier); }
    void Copy() { Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); }
    void Paste() { Key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }
    // A drag of `data` entering the window over the left pane and, when the
    // window takes it, dropped there; whether the window took it.
    bool Drop(const QMimeData& data)
    {
        return test_support::DropOnto(*form_, form_->Image2->mapTo(form_.get(), QPoint(100, 100)), data);
    }
    bool DropFile(const QString& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        return Drop(data);
    }
    QString ErrorTexts() const
    {
        QStringList texts;
        for (const ErrorBoxCall& call : fixture_->errors)
            texts << call.text;
        return texts.join('|');
    }

    std::unique_ptr<ExplorerFixture> fixture_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm2> xxl_;
};

void ExplorerViewsWindowTest::initTestCase()
{
    InitPlatform(*qApp);
    SetDecimalSeparator(',');
}

void ExplorerViewsWindowTest::init()
{
    fixture_ = std::make_unique<ExplorerFixture>();
    form_ = std::make_unique<TForm1>();
    xxl_ = std::make_unique<TForm2>();
    form_->show();
    form_->activateWindow();
    // Window shortcuts reach the active window only.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // The right pane starts with a flat colour. "Go" with the start
    // parameter renders its Julia set without changing a view, so every step
    // below shows the pictures of its views (Back from here shows the flat
    // colour again).
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    QCOMPARE(form_->Image3->Raster().Current().At(190, 190), JuliaColour(255));
}

void ExplorerViewsWindowTest::cleanup()
{
    SetSaveChoiceFunction({});
    xxl_.reset();
    form_.reset();
    fixture_.reset();
}

// Zooms of both panes and a pick, then back to the start one step at a time
// and forward again to the end: each step shows exactly what was shown then.
void ExplorerViewsWindowTest::backAndForwardShowEarlierViewsExactly()
{
    TForm1& f = *form_;
    std::vector<Shown> steps{ShownBy(f)};
    PressLeft(Qt::LeftButton, {100, 120});
    steps.push_back(ShownBy(f));
    PressLeft(Qt::RightButton, {300, 40});
    steps.push_back(ShownBy(f));
    PressLeft(Qt::LeftButton, {190, 190});
    steps.push_back(ShownBy(f));
    QTest::mouseClick(f.RadioButton2, Qt::LeftButton); // the focus is on a radio button now
    PressLeft(Qt::LeftButton, {120, 260});
    steps.push_back(ShownBy(f));
    PressRight(Qt::LeftButton, {250, 100});
    steps.push_back(ShownBy(f));
    QCOMPARE(steps[3].texts[0], QStringLiteral("200 %"));

    for (int i = static_cast<int>(steps.size()) - 2; i >= 0; --i) {
        Back();
        COMPARE_SHOWN(ShownBy(f), steps[static_cast<std::size_t>(i)]);
    }
    Back(); // before "Go": the right pane in its start colour
    QVERIFY(SameViews(ViewsOf(Explorer), steps.front().views));
    QCOMPARE(f.Image3->Raster().Current().pixels,
             std::vector<TColor>(f.Image3->Raster().Current().pixels.size(), JuliaColour(0)));
    QCOMPARE(f.MaskEdit1->Text(), steps.front().texts[2]);
    Back(); // nothing before the start
    QVERIFY(SameViews(ViewsOf(Explorer), steps.front().views));
    Forward();
    COMPARE_SHOWN(ShownBy(f), steps.front());
    for (std::size_t i = 1; i < steps.size(); ++i) {
        Forward();
        COMPARE_SHOWN(ShownBy(f), steps[i]);
    }
    Forward(); // nothing after the last
    COMPARE_SHOWN(ShownBy(f), steps.back());
    // The keys changed neither the mode nor the focus.
    QVERIFY(f.RadioButton2->isChecked());
    QCOMPARE(QApplication::focusWidget(), f.RadioButton2);
    QVERIFY2(fixture_->errors.empty(), qPrintable(ErrorTexts()));
}

// A new change after Back is the newest view: the views that were ahead are
// gone, and Back returns to the view the change started from.
void ExplorerViewsWindowTest::changeAfterBackDropsForward()
{
    TForm1& f = *form_;
    PressLeft(Qt::LeftButton, {100, 120});
    const Shown first = ShownBy(f);
    PressLeft(Qt::LeftButton, {300, 300});
    Back();
    COMPARE_SHOWN(ShownBy(f), first);

    PressRight(Qt::RightButton, {30, 40});
    const Shown changed = ShownBy(f);
    Forward();
    COMPARE_SHOWN(ShownBy(f), changed);
    Back();
    COMPARE_SHOWN(ShownBy(f), first);
}

// With a parameter field focused, the window's keys still reach the window,
// and the field still takes its own keys.
void ExplorerViewsWindowTest::viewKeysLeaveTheFieldsTheirKeys()
{
    TForm1& f = *form_;
    const Shown start = ShownBy(f);
    PressLeft(Qt::LeftButton, {100, 120});
    const Shown zoomed = ShownBy(f);
    f.MaskEdit1->setFocus();
    QCOMPARE(QApplication::focusWidget(), f.MaskEdit1);

    Back();
    COMPARE_SHOWN(ShownBy(f), start);
    Copy();
    QCOMPARE(ClipboardText(), QString::fromStdString(WriteViewRecord(f.PaneRecord(ExplorerPicture::Mandel))));
    Forward();
    COMPARE_SHOWN(ShownBy(f), zoomed);
    Paste();
    COMPARE_SHOWN(ShownBy(f), start);
    QCOMPARE(QApplication::focusWidget(), f.MaskEdit1);

    f.MaskEdit1->setCursorPosition(0);
    QTest::keyClicks(f.MaskEdit1, QStringLiteral("-12345"));
    QCOMPARE(f.MaskEdit1->Text(), QStringLiteral("-1,2345"));
    QVERIFY(fixture_->errors.empty());
}

// Ctrl+Shift+C puts the record of the views on the clipboard, naming the pane
// last worked on; Ctrl+Shift+V shows that record's views exactly, counts as
// a change for Back, and copies back to the same text.
void ExplorerViewsWindowTest::copiedRecordShowsTheSameViewsAgain()
{
    TForm1& f = *form_;
    PressLeft(Qt::LeftButton, {100, 120});
    Copy();
    const ExplorerRecord mandel = f.PaneRecord(ExplorerPicture::Mandel);
    QCOMPARE(mandel.size, 380);
    QVERIFY(SameRecord(ReadViewRecord(ClipboardText().toStdString()), mandel));

    PressRight(Qt::LeftButton, {250, 100});
    const Shown copied = ShownBy(f);
    Copy();
    const QString text = ClipboardText();
    QVERIFY(SameRecord(ReadViewRecord(text.toStdString()), f.PaneRecord(ExplorerPicture::Julia)));

    PressLeft(Qt::RightButton, {10, 370});
    PressRight(Qt::LeftButton, {5, 5});
    const Shown later = ShownBy(f);
    Paste();
    COMPARE_SHOWN(ShownBy(f), copied);
    Copy();
    QCOMPARE(ClipboardText(), text);
    Back();
    COMPARE_SHOWN(ShownBy(f), later);
    QVERIFY(fixture_->errors.empty());
}

void ExplorerViewsWindowTest::badClipboardTextChangesNothing_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("message"); // empty: any message
    PlotterRecord plotter;
    plotter.program = ViewProgram::EulerPlotA;
    plotter.stepText = "0,33";
    QTest::newRow("no record") << QStringLiteral("-0,5 0 2") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("cut short") << QStringLiteral("planeplot-view 1\nprogram escape_explorer\n") << QString();
    QTest::newRow("a plotter's record")
        << QString::fromStdString(WriteViewRecord(plotter))
        << QString::fromUtf8("Die Ansicht gehört zum Programm euler_plot_a, nicht zu escape_explorer.");
    ExplorerViews overflowing;
    overflowing.mandel.HalfWidth = 1e4000L;
    QTest::newRow("views that overflow")
        << QString::fromStdString(WriteViewRecord(RecordOf(overflowing, ExplorerPicture::Mandel, 380)))
        << QString::fromUtf8("Gleitkommaüberlauf.");
}

void ExplorerViewsWindowTest::badClipboardTextChangesNothing()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, message);
    TForm1& f = *form_;
    const Shown start = ShownBy(f);
    PressLeft(Qt::LeftButton, {100, 120});
    const Shown before = ShownBy(f);
    QGuiApplication::clipboard()->setText(clipboard);

    Paste();

    QCOMPARE(fixture_->errors.size(), std::size_t{1});
    QCOMPARE(fixture_->errors[0].title, ErrorBoxTitleForThisProgram());
    if (!message.isEmpty())
        QCOMPARE(fixture_->errors[0].text, message);
    COMPARE_SHOWN(ShownBy(f), before);
    // Nor did it count as a step: Back goes to the start.
    Back();
    COMPARE_SHOWN(ShownBy(f), start);
}

// A PNG file saved with a record, dropped onto the window: its views shown
// exactly, as the window showed them when the file was written.
void ExplorerViewsWindowTest::droppedPngShowsItsRecord()
{
    TForm1& f = *form_;
    PressLeft(Qt::LeftButton, {100, 120});
    PressRight(Qt::RightButton, {250, 100});
    const Shown saved = ShownBy(f);
    const std::string path = fixture_->Path("view.png");
    SavePngWithRecord(saved.julia, f.PaneRecord(ExplorerPicture::Julia), path);
    PressLeft(Qt::LeftButton, {10, 10});
    PressRight(Qt::LeftButton, {300, 300});

    QVERIFY(DropFile(QString::fromStdString(path)));

    COMPARE_SHOWN(ShownBy(f), saved);
    QVERIFY2(fixture_->errors.empty(), qPrintable(ErrorTexts()));
}

void ExplorerViewsWindowTest::droppedFileWithoutRecordChangesNothing()
{
    TForm1& f = *form_;
    PressLeft(Qt::LeftButton, {100, 120});
    const Shown before = ShownBy(f);
    const QString plain = fixture_->QPath("plain.png");
    QVERIFY(ToQImage(before.mandel).save(plain, "PNG"));

    QVERIFY(DropFile(plain));

    QCOMPARE(fixture_->errors.size(), std::size_t{1});
    QCOMPARE(fixture_->errors[0].text,
             QString::fromUtf8("Die Datei '%1' enthält keine planeplot-Ansicht.").arg(plain));
    COMPARE_SHOWN(ShownBy(f), before);
}

void ExplorerViewsWindowTest::onlyASingleLocalFileIsTaken_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QStringList() << QStringLiteral("planeplot-view 1");
    QTest::newRow("two files") << QStringList({"file:///tmp/a.png", "file:///tmp/b.png"}) << QString();
    QTest::newRow("a web address") << QStringList({"https://example.org/view.png"}) << QString();
}

void ExplorerViewsWindowTest::onlyASingleLocalFileIsTaken()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QMimeData data;
    if (!urls.isEmpty()) {
        QList<QUrl> list;
        for (const QString& url : urls)
            list << QUrl(url);
        data.setUrls(list);
    }
    if (!text.isEmpty())
        data.setText(text);
    const Shown before = ShownBy(*form_);

    QVERIFY(!Drop(data));

    COMPARE_SHOWN(ShownBy(*form_), before);
    QVERIFY(fixture_->errors.empty());
}

// "Save" with PNG (the PNG filter, or a name ending in ".png"): the pane's
// picture in a PNG file that carries the record of the views, naming that
// pane. The file shows the same views again when dropped.
void ExplorerViewsWindowTest::pngSavesCarryThePaneRecord()
{
    TForm1& f = *form_;
    PressLeft(Qt::LeftButton, {100, 120});
    QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
    PressLeft(Qt::LeftButton, {120, 260});
    const Shown saved = ShownBy(f);
    std::vector<SaveDialogChoice> answers{{fixture_->QPath("left"), SaveFilter::Png},
                                         {fixture_->QPath("right.PNG"), SaveFilter::Bitmaps}};
    SetSaveChoiceFunction([&answers](QWidget*, const SaveDialogRequest&) -> std::optional<SaveDialogChoice> {
        if (answers.empty())
            return std::nullopt;
        const SaveDialogChoice answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });

    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QTest::mouseClick(f.Button1, Qt::LeftButton);

    const struct {
        const char* name;
        ExplorerPicture picture;
        const Picture& pixels;
    } files[] = {{"left.png", ExplorerPicture::Mandel, saved.mandel},
                 {"right.PNG", ExplorerPicture::Julia, saved.julia}};
    for (const auto& file : files) {
        const std::string path = fixture_->Path(file.name);
        QVERIFY2(SameRecord(LoadViewRecordFromPng(path), f.PaneRecord(file.picture)), file.name);
        QVERIFY2(SamePixels(FromPngFile(QString::fromStdString(path)), file.pixels), file.name);
    }
    PressRight(Qt::LeftButton, {10, 10});
    QVERIFY(DropFile(fixture_->QPath("left.png")));
    COMPARE_SHOWN(ShownBy(f), saved);
    QVERIFY2(fixture_->errors.empty(), qPrintable(ErrorTexts()));
}

// A copy and a PNG save describe what the panes show. Back at the start, the
// right pane shows its start colour again: a copy then names the left pane,
// and a failed "Go" changes neither that nor, with the real part it stored,
// the copy's parameter. A PNG file of the start colour carries no record, as
// no view draws it.
void ExplorerViewsWindowTest::copiesAndSavesDescribeWhatIsShown()
{
    TForm1& f = *form_;
    Back();
    QCOMPARE(ShownPicture(f.Image3).At(190, 190), JuliaColour(0));
    const ExplorerRecord start = RecordOf(ExplorerViews{}, ExplorerPicture::Mandel, kPaneSize);
    Copy();
    QVERIFY(SameRecord(ReadViewRecord(ClipboardText().toStdString()), start));
    TypeInto(f.MaskEdit1, " 05000");
    f.MaskEdit2->SetText(QString());
    f.Button3->click();
    QCOMPARE(fixture_->errors.size(), std::size_t{1});
    QCOMPARE(Explorer.JuliaParameter.re, 0.5L);
    Copy();
    QVERIFY(SameRecord(ReadViewRecord(ClipboardText().toStdString()), start));

    SetSaveChoiceFunction([this](QWidget*, const SaveDialogRequest&) -> std::optional<SaveDialogChoice> {
        return SaveDialogChoice{fixture_->QPath("start"), SaveFilter::Png};
    });
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    const QString saved = fixture_->QPath("start.png");
    QVERIFY(SamePixels(FromPngFile(saved), ShownPicture(f.Image3)));
    QVERIFY_THROWS_EXCEPTION(EViewRecordError, LoadViewRecordFromPng(saved.toStdString()));
    QCOMPARE(fixture_->errors.size(), std::size_t{1});
}

// The XXL window copies and saves the record of the view its picture was
// rendered for, at its size; it has nothing to copy before its first render.
void ExplorerViewsWindowTest::xxlWindowCopiesAndSavesItsRecord()
{
    TForm1& f = *form_;
    TForm2& w = *xxl_;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    w.CopyView();
    QCOMPARE(ClipboardText(), QStringLiteral("before"));

    PressRight(Qt::LeftButton, {250, 100});
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    ExplorerRecord expected = f.PaneRecord(ExplorerPicture::Julia);
    expected.picture = ExplorerPicture::JuliaXXL;
    expected.size = 1600;
    PressRight(Qt::LeftButton, {10, 10}); // the main window moves on; the XXL picture stays
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(SameRecord(ReadViewRecord(ClipboardText().toStdString()), expected));

    SetSaveChoiceFunction([this](QWidget*, const SaveDialogRequest&) -> std::optional<SaveDialogChoice> {
        return SaveDialogChoice{fixture_->QPath("xxl.png"), SaveFilter::Png};
    });
    QTest::mouseClick(w.Image1, Qt::LeftButton, {}, QPoint(600, 600));
    QVERIFY(SameRecord(LoadViewRecordFromPng(fixture_->Path("xxl.png")), expected));
    QVERIFY2(fixture_->errors.empty(), qPrintable(ErrorTexts()));
}

// In the XXL window Alt+Left and Alt+Right go through the main window's views
// and render the XXL picture again, as its "XXL" button would; a pasted
// record is shown in both windows. The arrow keys alone still scroll.
void ExplorerViewsWindowTest::xxlWindowTakesTheViewKeys()
{
    TForm1& f = *form_;
    TForm2& w = *xxl_;
    PressRight(Qt::LeftButton, {250, 100});
    const Shown earlier = ShownBy(f);
    PressRight(Qt::LeftButton, {40, 300});
    const Shown later = ShownBy(f);
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const int scrolledX = w.ScrollArea->horizontalScrollBar()->value();

    QTest::keyClick(&w, Qt::Key_Left, Qt::AltModifier);
    COMPARE_SHOWN(ShownBy(f), earlier);
    QCOMPARE(w.ScrollArea->horizontalScrollBar()->value(), scrolledX);
    const Picture backInXxl = w.Image1->Raster().Current();
    QTest::mouseClick(f.Button5, Qt::LeftButton); // the button's render of the same views
    QVERIFY(SamePixels(w.Image1->Raster().Current(), backInXxl));
    QVERIFY(w.Record()->picture == ExplorerPicture::JuliaXXL);

    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Right, Qt::AltModifier);
    COMPARE_SHOWN(ShownBy(f), later);

    ExplorerViews views;
    views.mandel = {-0.75L, 0.125L, 0.25L};
    const ExplorerRecord pasted = RecordOf(views, ExplorerPicture::Mandel, 380);
    QGuiApplication::clipboard()->setText(QString::fromStdString(WriteViewRecord(pasted)));
    QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(SameViews(ViewsOf(Explorer), views));
    ExplorerRecord expected = pasted;
    expected.picture = ExplorerPicture::MandelXXL;
    expected.size = 1600;
    QVERIFY(SameRecord(*w.Record(), expected));

    QTest::keyClick(w.ScrollArea, Qt::Key_Right);
    QVERIFY(w.ScrollArea->horizontalScrollBar()->value() > scrolledX);
    QVERIFY2(fixture_->errors.empty(), qPrintable(ErrorTexts()));
}

QTEST_MAIN(ExplorerViewsWindowTest)

#include "explorer_views_window_test.moc"

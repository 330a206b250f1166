// The plot window's views as data, with real key and drop events: Back and
// Forward, the view record on the clipboard, PNG files dropped onto the
// window, and the zoom label that stays readable at every depth.
#include <cmath>
#include <cstring>

#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "core/view/view_record.h"
#include "core/view/view_record_files.h"
#include "plotter/plotter_record.h"
#include "tests/plot_window/plot_window_fixture.h"
#include "tests/support/window_drop.h"
#include "tests/support/window_layout.h"

Q_DECLARE_METATYPE(PlotVariant)

namespace {

// What the window shows of its view.
struct Shown {
    TPlotView view;
    Picture picture;
    QString label;
    std::string step;
};

Shown ShownBy(const TForm1& form)
{
    return {PlotView, ShownPicture(form), form.Label1->text(), StepText(form)};
}

// Bit for bit the same view, the same pixels, label and step.
QString Differences(const Shown& actual, const Shown& expected)
{
    QString faults;
    if (std::memcmp(&actual.view, &expected.view, sizeof actual.view) != 0)
        faults += "view " + ViewText(actual.view) + " instead of " + ViewText(expected.view) + "; ";
    if (!SamePicture(actual.picture, expected.picture))
        faults += "picture; ";
    if (actual.label != expected.label)
        faults += "label " + actual.label + " instead of " + expected.label + "; ";
    if (actual.step != expected.step)
        faults += QString::fromStdString("step " + actual.step + " instead of " + expected.step);
    return faults;
}

#define COMPARE_SHOWN(actual, expected)                                                                   \
    do {                                                                                                  \
        const QString faults = Differences((actual), (expected));                                         \
        QVERIFY2(faults.isEmpty(), qPrintable(faults));                                                   \
    } while (false)

// A key as the user types it: to the control with the focus.
void Key(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &form, key, modifiers);
}
void Back(TForm1& form) { Key(form, Qt::Key_Left, Qt::AltModifier); }
void Forward(TForm1& form) { Key(form, Qt::Key_Right, Qt::AltModifier); }
void Copy(TForm1& form) { Key(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); }
void Paste(TForm1& form) { Key(form, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }

void SetClipboard(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string RecordText(PlotVariant variant, const TPlotView& view, const std::string& step = {})
{
    return WriteViewRecord(PlotterRecordOf(variant, view, step, ',', 480));
}

// A drag of `data` entering the window over the picture and, when the window
// takes it, dropped there; whether the window took it.
bool Drop(TForm1& form, const QMimeData& data)
{
    return test_support::DropOnto(form, QPoint(200, 300), data);
}

bool DropFile(TForm1& form, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    return Drop(form, data);
}

void TypeStep(TForm1& form, const QString& text)
{
    QLineEdit* edit = form.ComboBox1->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

class PlotWindowViewsTest : public QObject {
    Q_OBJECT

private slots:
    void backAndForwardShowEarlierViewsExactly_data()
    {
        QTest::addColumn<PlotVariant>("variant");
        QTest::newRow("euler_plot_b") << PlotVariant::EulerB;
        QTest::newRow("newton_plot_a") << PlotVariant::NewtonA;
    }

    // Zooms both ways and a reset, then back to the start one step at a time
    // and forward again: each step shows exactly what was shown then.
    void backAndForwardShowEarlierViewsExactly()
    {
        QFETCH(PlotVariant, variant);
        ErrorBoxes boxes;
        // A program starts at the start view; the tests share one process.
        PlotView = kStartView;
        TForm1 form(variant);
        QVERIFY(ShowAndWait(form));
        std::vector<Shown> steps{ShownBy(form)};
        ClickAt(form, Qt::LeftButton, {100, 130});
        steps.push_back(ShownBy(form));
        ClickAt(form, Qt::LeftButton, {377, 21});
        steps.push_back(ShownBy(form));
        ClickAt(form, Qt::RightButton, {3, 460});
        steps.push_back(ShownBy(form));
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        steps.push_back(ShownBy(form));
        ClickAt(form, Qt::LeftButton, {240, 250});
        steps.push_back(ShownBy(form));
        QCOMPARE(steps[2].label, QString("400,00 %"));

        for (int i = static_cast<int>(steps.size()) - 2; i >= 0; --i) {
            Back(form);
            COMPARE_SHOWN(ShownBy(form), steps[static_cast<std::size_t>(i)]);
        }
        Back(form); // nothing before the start
        COMPARE_SHOWN(ShownBy(form), steps.front());
        for (std::size_t i = 1; i < steps.size(); ++i) {
            Forward(form);
            COMPARE_SHOWN(ShownBy(form), steps[i]);
        }
        Forward(form); // nothing after the last
        COMPARE_SHOWN(ShownBy(form), steps.back());

        // A new zoom after Back drops the views ahead of it.
        Back(form);
        Back(form);
        ClickAt(form, Qt::RightButton, {50, 60});
        const Shown changed = ShownBy(form);
        Forward(form);
        COMPARE_SHOWN(ShownBy(form), changed);
        Back(form);
        COMPARE_SHOWN(ShownBy(form), steps[3]);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    }

    // The file name field and the step list keep their own keys, and the
    // window's keys work while they have the focus.
    void viewKeysLeaveTheFieldsTheirKeys()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerA);
        QVERIFY(ShowAndWait(form));
        const Shown start = ShownBy(form);
        ClickAt(form, Qt::LeftButton, {100, 130});
        const TPlotView elsewhere{0.25, -0.5, 0.125};
        SetClipboard(RecordText(PlotVariant::EulerA, elsewhere, "1,40"));

        form.Edit1->setFocus();
        form.Edit1->setCursorPosition(4);
        Back(form);
        COMPARE_SHOWN(ShownBy(form), start);
        Paste(form); // not into the field
        COMPARE_SHOWN(ShownBy(form), (Shown{elsewhere, ExpectedPicture(PlotVariant::EulerA, elsewhere, "1,40"),
                                            "1600,00 %", "1,40"}));
        QCOMPARE(form.Edit1->text(), QString("FileName"));
        QCOMPARE(form.Edit1->cursorPosition(), 4);
        QTest::keyClick(form.Edit1, Qt::Key_Left);
        QTest::keyClick(form.Edit1, Qt::Key_X);
        QCOMPARE(form.Edit1->text(), QString("FilxeName"));

        QLineEdit* step = form.ComboBox1->lineEdit();
        step->setFocus();
        step->setCursorPosition(1);
        Back(form); // the start picture, drawn with its step, which is back in the list
        COMPARE_SHOWN(ShownBy(form), start);
        Copy(form);
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(),
                 RecordText(PlotVariant::EulerA, start.view, "0,33"));
        step->setCursorPosition(1);
        QTest::keyClick(step, Qt::Key_Backspace);
        QCOMPARE(form.ComboBox1->currentText(), QString(",33"));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    }

    // Ctrl+Shift+C puts the record of the view and the step on the
    // clipboard; Ctrl+Shift+V shows it again exactly and counts for Back.
    void copiedRecordShowsTheSameViewAgain()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerB);
        QVERIFY(ShowAndWait(form));
        ClickAt(form, Qt::LeftButton, {100, 130});
        ClickAt(form, Qt::LeftButton, {301, 411});
        TypeStep(form, "0,75");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        const Shown copied = ShownBy(form);
        Copy(form);
        const QString text = QGuiApplication::clipboard()->text();
        const PlotterRecord expected = PlotterRecordOf(PlotVariant::EulerB, copied.view, "0,75", ',', 480);
        QVERIFY(SameRecord(ReadViewRecord(text.toStdString()), expected));
        QVERIFY(text.contains("program euler_plot_b\n"));
        QVERIFY(text.contains("step-text \"0,75\"\n"));

        ClickAt(form, Qt::RightButton, {10, 10});
        TypeStep(form, "2,30");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        const Shown later = ShownBy(form);
        Paste(form);
        COMPARE_SHOWN(ShownBy(form), copied);
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::EulerB, copied.view, "0,75")));
        Back(form); // the picture before, with its own step
        COMPARE_SHOWN(ShownBy(form), later);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    }

    void badClipboardTextChangesNothing_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("message"); // empty: any message
        QTest::newRow("no record") << QString("0 0 2") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("another plotter's record")
            << QString::fromStdString(RecordText(PlotVariant::NewtonA, kStartView))
            << QString::fromUtf8("Die Ansicht gehört zum Programm newton_plot_a, nicht zu euler_plot_a.");
        // Views whose picture or label fails are shown all or nothing.
        QTest::newRow("a view that overflows")
            << QString::fromStdString(RecordText(PlotVariant::EulerA, {0, 0, 1e308}, "0,33"))
            << QString::fromUtf8("Gleitkommaüberlauf.");
        QTest::newRow("a view without a label")
            << QString::fromStdString(RecordText(PlotVariant::EulerA, {0, 0, 0}, "0,33"))
            << QString::fromUtf8("Gleitkommadivision durch Null.");
    }

    void badClipboardTextChangesNothing()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, message);
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerA);
        QVERIFY(ShowAndWait(form));
        ClickAt(form, Qt::LeftButton, {100, 130});
        const Shown before = ShownBy(form);
        QGuiApplication::clipboard()->setText(clipboard);

        Paste(form);

        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles[0], ErrorBoxTitleForThisProgram());
        if (!message.isEmpty())
            QCOMPARE(boxes.texts[0], message);
        COMPARE_SHOWN(ShownBy(form), before);
        Back(form); // nor did it count as a step
        COMPARE_VIEW(PlotView, kStartView);
    }

    // A PNG file saved with a record, dropped onto the window: its view and
    // step shown. Files without a record of this program change nothing;
    // drags that are not one local file are not taken.
    void droppedFiles()
    {
        ErrorBoxes boxes;
        QTemporaryDir dir;
        TForm1 form(PlotVariant::EulerB);
        QVERIFY(ShowAndWait(form));
        const TPlotView saved{-0.75, 0.5, 0.25};
        const Picture savedPicture = ExpectedPicture(PlotVariant::EulerB, saved, "0,66");
        const QString withRecord = dir.filePath("view.png");
        SavePngWithRecord(savedPicture, PlotterRecordOf(PlotVariant::EulerB, saved, "0,66", ',', 480),
                          withRecord.toStdString());
        const QString otherProgram = dir.filePath("euler_a.png");
        SavePngWithRecord(savedPicture, PlotterRecordOf(PlotVariant::EulerA, saved, "0,66", ',', 480),
                          otherProgram.toStdString());
        const QString plain = dir.filePath("plain.png");
        QVERIFY(ToQImage(savedPicture).save(plain, "PNG"));
        ClickAt(form, Qt::LeftButton, {100, 130});
        const Shown before = ShownBy(form);

        QVERIFY(DropFile(form, plain));
        QVERIFY(DropFile(form, otherProgram));
        const QStringList refusals = {
            QString::fromUtf8("Die Datei '%1' enthält keine planeplot-Ansicht.").arg(plain),
            QString::fromUtf8("Die Ansicht gehört zum Programm euler_plot_a, nicht zu euler_plot_b."),
        };
        QCOMPARE(boxes.texts, refusals);
        COMPARE_SHOWN(ShownBy(form), before);

        QMimeData text;
        text.setText(QString::fromStdString(RecordText(PlotVariant::EulerB, saved, "0,66")));
        QVERIFY(!Drop(form, text));
        QMimeData twoFiles;
        twoFiles.setUrls({QUrl::fromLocalFile(withRecord), QUrl::fromLocalFile(plain)});
        QVERIFY(!Drop(form, twoFiles));
        QMimeData remote;
        remote.setUrls({QUrl("https://example.org/view.png")});
        QVERIFY(!Drop(form, remote));
        COMPARE_SHOWN(ShownBy(form), before);
        QCOMPARE(boxes.texts.size(), 2);

        QVERIFY(DropFile(form, withRecord));
        COMPARE_SHOWN(ShownBy(form), (Shown{saved, savedPicture, "800,00 %", "0,66"}));
        QCOMPARE(boxes.texts.size(), 2);
    }

    void dropsAreTakenAsCopies_data()
    {
        QTest::addColumn<Qt::DropActions>("possible");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::DropAction>("proposed");
        QTest::addColumn<Qt::DropAction>("taken");
        QTest::newRow("move proposed with Shift")
            << Qt::DropActions(Qt::CopyAction | Qt::MoveAction) << Qt::KeyboardModifiers(Qt::ShiftModifier)
            << Qt::MoveAction << Qt::CopyAction;
        QTest::newRow("copy proposed") << Qt::DropActions(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
                                       << Qt::KeyboardModifiers() << Qt::CopyAction << Qt::CopyAction;
        QTest::newRow("only a move offered: refused") << Qt::DropActions(Qt::MoveAction) << Qt::KeyboardModifiers()
                                                      << Qt::MoveAction << Qt::IgnoreAction;
    }

    // The window only reads a dropped file, so it takes a drop as a copy,
    // also when the source proposes a move (a source told "moved" may
    // delete its file), and refuses a drag that offers no copy. The file
    // stays where it was.
    void dropsAreTakenAsCopies()
    {
        QFETCH(Qt::DropActions, possible);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::DropAction, proposed);
        QFETCH(Qt::DropAction, taken);
        ErrorBoxes boxes;
        QTemporaryDir dir;
        PlotView = kStartView;
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));
        const TPlotView saved{0.5, -0.25, 0.125};
        const QString file = dir.filePath("view.png");
        SavePngWithRecord(ExpectedPicture(PlotVariant::NewtonA, saved, ""),
                          PlotterRecordOf(PlotVariant::NewtonA, saved, "", ',', 480), file.toStdString());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});

        const test_support::DragAnswers answers =
            test_support::DragOnto(form, QPoint(200, 300), data, possible, modifiers);
        QCOMPARE(answers.proposed, proposed);
        QCOMPARE(answers.enter, taken);
        QCOMPARE(answers.drop, taken);
        if (taken == Qt::CopyAction)
            QCOMPARE(answers.move, taken);
        COMPARE_VIEW(PlotView, taken == Qt::CopyAction ? saved : kStartView);
        QVERIFY(QFile::exists(file));
        QVERIFY(boxes.texts.isEmpty());
    }

    void zoomLabelStaysReadableAtEveryDepth_data()
    {
        QTest::addColumn<PlotVariant>("variant");
        QTest::addColumn<int>("halvings");
        QTest::addColumn<QString>("label");
        const struct {
            int halvings;
            const char* euler;
            const char* newton;
        } depths[] = {
            {0, "100,00 %", "100,00 %"},
            {7, "1,28E4 %", "12800,00 %"},
            {25, "3,36E9 %", "3,36E9 %"},
            {60, "1,15E20 %", "1,15E20 %"},
            {1075, "4,05E325 %", "4,05E325 %"}, // the deepest: half-width 2^-1074
        };
        for (const auto& depth : depths) {
            QTest::addRow("euler, %d halvings", depth.halvings) << PlotVariant::EulerA << depth.halvings << depth.euler;
            QTest::addRow("newton, %d halvings", depth.halvings)
                << PlotVariant::NewtonB << depth.halvings << depth.newton;
        }
    }

    // The label shows the designed text while it fits before the file name
    // field, else the short form with the designed text as its tooltip; it
    // never runs under the field, and no control moves.
    void zoomLabelStaysReadableAtEveryDepth()
    {
        QFETCH(PlotVariant, variant);
        QFETCH(int, halvings);
        QFETCH(QString, label);
        ErrorBoxes boxes;
        TForm1 form(variant);
        QVERIFY(ShowAndWait(form));
        const QPoint labelAt = form.Label1->pos();
        const QRect editAt = form.Edit1->geometry();
        const TPlotView view{0.5, 0.25, std::ldexp(2.0, -halvings)};
        SetClipboard(RecordText(variant, view, StepText(form)));

        Paste(form);

        COMPARE_VIEW(PlotView, view);
        const QString designed = QString::fromStdString(ZoomLabelText(view, ','));
        QCOMPARE(form.Label1->text(), label);
        QCOMPARE(form.Label1->toolTip(), label == designed ? QString() : designed);
        QCOMPARE(form.Label1->pos(), labelAt);
        QCOMPARE(form.Edit1->geometry(), editAt);
        QVERIFY(form.Label1->geometry().right() < editAt.left());
        QVERIFY(form.Label1->font().pixelSize() >= 9);
        const window_layout::Controls controls = {{"Label1", form.Label1}, {"Edit1", form.Edit1}};
        QVERIFY2(window_layout::PlacementFaults(form, controls).isEmpty(),
                 qPrintable(window_layout::PlacementFaults(form, controls)));
        QVERIFY2(window_layout::TextFaults(controls).isEmpty(), qPrintable(window_layout::TextFaults(controls)));

        // Back at the start the designed text in the designed font.
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(form.Label1->text(), QString("100,00 %"));
        QCOMPARE(form.Label1->font(), form.font());
        QCOMPARE(form.Label1->toolTip(), QString());
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    }
};

int main(int argc, char** argv)
{
    PlotWindowViewsTest tests;
    return RunPlotWindowTests(tests, argc, argv, "de_DE.UTF-8");
}

#include "plot_window_views_test.moc"

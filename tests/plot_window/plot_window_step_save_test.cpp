// The step list of the Euler plotters and the "Save" button, under a locale
// with a decimal comma: a new step takes effect at the next draw, rejected
// and overflowing steps end the draw as the failure rules say, and the
// picture is saved under the typed name in the working directory.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/image/bmp_codec.h"
#include "tests/plot_window/plot_window_fixture.h"

namespace {

// Replaces the text of a line edit the way a user does: select all, type.
void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

void TypeStep(TForm1& form, const QString& text)
{
    TypeInto(form.ComboBox1->lineEdit(), text);
    QCOMPARE(form.ComboBox1->currentText(), text);
}

QByteArray FileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray BmpOf(const Picture& picture)
{
    const std::vector<std::uint8_t> bytes = EncodeBmp(picture);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace

class PlotWindowStepSaveTest : public QObject {
    Q_OBJECT

private slots:
    void init() { form_ = std::make_unique<TForm1>(PlotVariant::EulerA); QVERIFY(ShowAndWait(*form_)); }
    void cleanup() { form_.reset(); }

    // Typing a step (or picking one) changes nothing on screen until the
    // next draw; the draw then uses it. The list never takes typed text in.
    void newStepTakesEffectAtTheNextDraw()
    {
        ErrorBoxes boxes;
        TForm1& form = *form_;
        const Picture start = ShownPicture(form);

        form.ComboBox1->setFocus();
        QTest::keyClick(form.ComboBox1, Qt::Key_Down);
        QCOMPARE(form.ComboBox1->currentText(), QString("0,20"));
        TypeStep(form, "0,75");
        QVERIFY(SamePicture(ShownPicture(form), start));

        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::EulerA, kStartView, "0,75")));
        QCOMPARE(form.Label1->text(), QString("100,00 %"));
        QCOMPARE(form.ComboBox1->count(), 8);
        QVERIFY(boxes.texts.isEmpty());
    }

    // A step that is no number fails at the first pixel: picture and label
    // stay, a zoom or reset has changed the view all the same.
    void rejectedStepLeavesPictureAndLabel()
    {
        ErrorBoxes boxes;
        TForm1& form = *form_;
        const Picture start = ShownPicture(form);
        TypeStep(form, "abc");

        ClickAt(form, Qt::LeftButton, {120, 360});
        QCOMPARE(boxes.texts, QStringList{"'abc' ist kein gültiger Gleitkommawert."});
        QCOMPARE(PlotView.HalfWidth, 1.0);
        QVERIFY(SamePicture(ShownPicture(form), start));
        QCOMPARE(form.Label1->text(), QString("100,00 %"));

        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(boxes.texts.size(), 2);
        COMPARE_VIEW(PlotView, kStartView);
        QVERIFY(SamePicture(ShownPicture(form), start));

        // A step with the other separator is no number here either.
        TypeStep(form, "0.33");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(boxes.texts.last(), QString("'0.33' ist kein gültiger Gleitkommawert."));
        QVERIFY(SamePicture(ShownPicture(form), start));
    }

    // A huge step overflows at some pixel inside the picture: the pixels
    // before it show the new picture, the rest the old one.
    void overflowingStepEndsTheDrawPartWay()
    {
        ErrorBoxes boxes;
        TForm1& form = *form_;
        const Picture start = ShownPicture(form);
        TypeStep(form, "1E307");

        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(boxes.texts, QStringList{"Gleitkommaüberlauf."});
        const Picture& shown = ShownPicture(form);
        QVERIFY(SamePicture(shown, ExpectedPicture(PlotVariant::EulerA, kStartView, "1E307", 0, start)));
        QVERIFY(!SamePicture(shown, start));
        QCOMPARE(shown.pixels.back(), start.pixels.back());
        QCOMPARE(form.Label1->text(), QString("100,00 %"));
    }

    // "Save" writes the typed name + ".bmp" into the working directory,
    // replacing a file of that name; nothing is trimmed or checked.
    void saveWritesTheTypedNameInTheWorkingDirectory()
    {
        ErrorBoxes boxes;
        TForm1& form = *form_;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QByteArray expected = BmpOf(ShownPicture(form));

        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(FileBytes("FileName.bmp"), expected);

        struct Case {
            QString typed;
            QString file;
        };
        for (const Case& c : {Case{"bild", "bild.bmp"}, Case{"", ".bmp"}, Case{"x.bmp", "x.bmp.bmp"},
                              Case{" Leer zeichen ", " Leer zeichen .bmp"}}) {
            TypeInto(form.Edit1, c.typed);
            QCOMPARE(form.Edit1->text(), c.typed);
            QTest::mouseClick(form.Button2, Qt::LeftButton);
            QVERIFY2(FileBytes(c.file) == expected, qPrintable(c.file));
        }

        // An existing file is replaced without a question.
        {
            QFile old("bild.bmp");
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old content");
        }
        TypeInto(form.Edit1, "bild");
        QTest::keyClick(form.Button2, Qt::Key_Space);
        QCOMPARE(FileBytes("bild.bmp"), expected);

        // A name in a folder that does not exist.
        TypeInto(form.Edit1, "nope/x");
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(boxes.texts, QStringList{"Datei nope/x.bmp kann nicht erstellt werden."});
        QVERIFY(!QDir("nope").exists());

        QVERIFY(QDir::setCurrent(previous));
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
        files.sort();
        QCOMPARE(files, QStringList({" Leer zeichen .bmp", ".bmp", "FileName.bmp", "bild.bmp", "x.bmp.bmp"}));
    }

private:
    std::unique_ptr<TForm1> form_;
};

int main(int argc, char** argv)
{
    PlotWindowStepSaveTest tests;
    return RunPlotWindowTests(tests, argc, argv, "de_DE.UTF-8");
}

#include "plot_window_step_save_test.moc"

// The plotters under a locale whose decimal separator is a point: the texts
// built into the window are written with it, so the Euler plotters start and
// draw without errors; typed steps follow the locale's rules.
#include "tests/plot_window/plot_window_fixture.h"

// Opens plotter windows under a British locale and compares their label, step list and picture
// with point-formatted texts and a separately computed draw. The separator check runs first, and
// the other tests build on it. One test goes through a table of plotters, the other types steps
// into an Euler window and draws by button and by a click on the picture.
Q_DECLARE_METATYPE(PlotVariant)

class PlotWindowPointLocaleTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this slot first and skips the rest if it fails, so a wrong separator shows up
    // here and not as text mismatches.
    void initTestCase() { QCOMPARE(DecimalSeparator(), '.'); }

    void builtInTextsUseThePoint_data()
    {
        QTest::addColumn<PlotVariant>("variant");
        QTest::addColumn<QString>("step");
        QTest::newRow("euler_plot_a") << PlotVariant::EulerA << "0.33";
        QTest::newRow("euler_plot_b") << PlotVariant::EulerB << "1.80";
        QTest::newRow("newton_plot_a") << PlotVariant::NewtonA << QString();
    }

    void builtInTextsUseThePoint()
    {
        QFETCH(PlotVariant, variant);
        QFETCH(QString, step);
        // Must exist before the form, whose constructor already draws and may report errors.
        ErrorBoxes boxes;
        TForm1 form(variant);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        QCOMPARE(form.Label1->text(), QString("100.00 %"));
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(variant, kStartView, step.toStdString())));
        // The Newton row has no step list, so its empty step is not compared.
        if (form.ComboBox1) {
            QCOMPARE(form.ComboBox1->currentText(), step);
            QStringList items;
            for (int i = 0; i < form.ComboBox1->count(); ++i)
                items << form.ComboBox1->itemText(i);
            QCOMPARE(items, QStringList({"2.30", "1.80", "1.40", "0.75", "0.66", "0.33", "0.20", "0.05"}));
        }
    }

    void typedStepsFollowTheLocale()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::EulerA);
        QVERIFY(ShowAndWait(form));
        const Picture start = ShownPicture(form);
        QLineEdit* step = form.ComboBox1->lineEdit();

        step->selectAll();
        QTest::keyClicks(step, "0,5");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(boxes.texts, QStringList{"'0,5' ist kein gültiger Gleitkommawert."});
        QVERIFY(SamePicture(ShownPicture(form), start));

        step->selectAll();
        QTest::keyClicks(step, "0.5");
        ClickAt(form, Qt::LeftButton, {240, 241});
        // Still only the message for "0,5": the new step is accepted although the list lacks it.
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(form.Label1->text(), QString("200.00 %"));
        // The click halved the half-width from 2 to 1, hence 200 %, so the expected picture uses
        // the changed PlotView.
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::EulerA, PlotView, "0.5")));
    }
};

int main(int argc, char** argv)
{
    PlotWindowPointLocaleTest tests;
    return RunPlotWindowTests(tests, argc, argv, "en_GB.UTF-8");
}

#include "plot_window_point_locale_test.moc"

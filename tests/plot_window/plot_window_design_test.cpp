// The window of each plotter as it opens: its design and its first picture,
// under a locale with a decimal comma.
#include "tests/plot_window/plot_window_fixture.h"
#include "tests/support/window_layout.h"

Q_DECLARE_METATYPE(PlotVariant)

namespace {

// The window's own controls that Tab visits, in order from `first`.
QList<QWidget*> TabChain(QWidget* first)
{
    QList<QWidget*> chain;
    QWidget* w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() == first->window())
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != first);
    return chain;
}

} // namespace

class PlotWindowDesignTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithItsDesignAndFirstPicture_data()
    {
        QTest::addColumn<PlotVariant>("variant");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("step");
        QTest::newRow("euler_plot_a") << PlotVariant::EulerA << "Eulerverfahren Konvergenz" << "0,33";
        QTest::newRow("euler_plot_b") << PlotVariant::EulerB << "Eulerverfahren Konvergenz" << "1,80";
        QTest::newRow("newton_plot_a") << PlotVariant::NewtonA << "Newtonverfahren Einzugsbereich" << QString();
        QTest::newRow("newton_plot_b") << PlotVariant::NewtonB << "Newtonverfahren Einzugsbereich" << QString();
    }

    void opensWithItsDesignAndFirstPicture()
    {
        QFETCH(PlotVariant, variant);
        QFETCH(QString, caption);
        QFETCH(QString, step);

        ErrorBoxes boxes;
        TForm1 form(variant);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        QCOMPARE(Form1, &form);

        // The first picture exists before the window is shown: the start
        // view drawn over the whole 480 x 480 picture, the same as the draw
        // on a single thread gives.
        QVERIFY(!form.isVisible());
        QVERIFY(form.Image1->HasPicture());
        COMPARE_VIEW(PlotView, kStartView);
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(variant, kStartView, step.toStdString(), 1)));
        QCOMPARE(form.Label1->text(), QString("100,00 %"));

        // The window: caption, a fixed client area whose top holds the
        // whole picture that clicks and draws refer to.
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(form.minimumSize(), form.size());
        QCOMPARE(form.maximumSize(), form.size());
        QCOMPARE(form.Image1->geometry(), QRect(0, 0, 480, 480));

        // The controls: inside the window, apart from each other, their
        // texts fitting; no control the design does not have.
        window_layout::Controls controls = {
            {"Image1", form.Image1}, {"Image2", form.Image2}, {"Button1", form.Button1}, {"Button2", form.Button2},
            {"Button3", form.Button3}, {"Edit1", form.Edit1}, {"Label1", form.Label1},
        };
        if (form.ComboBox1 != nullptr)
            controls.push_back({"ComboBox1", form.ComboBox1});
        const QString placement = window_layout::PlacementFaults(form, controls);
        QVERIFY2(placement.isEmpty(), qPrintable(placement));
        const QString texts = window_layout::TextFaults(controls);
        QVERIFY2(texts.isEmpty(), qPrintable(texts));
        const QString unlisted = window_layout::UnlistedControls(form, controls);
        QVERIFY2(unlisted.isEmpty(), qPrintable(unlisted));

        // Texts, the hidden strip.
        QCOMPARE(form.Button1->text(), QString("&Zeichnen"));
        QCOMPARE(form.Button2->text(), QString("Save"));
        QCOMPARE(form.Button3->text(), QString("&Reset"));
        QCOMPARE(form.Edit1->text(), QString("FileName"));
        QVERIFY(form.Image2->isHidden());
        QVERIFY(SamePicture(form.Image2->Raster().Current(), BuiltinStrip()));

        // The step list of the Euler plotters.
        QList<QWidget*> tabOrder{form.Button1, form.Edit1, form.Button2, form.Button3};
        if (step.isEmpty()) {
            QVERIFY(form.ComboBox1 == nullptr);
            QVERIFY(form.findChildren<QComboBox*>().isEmpty());
        } else {
            QComboBox* list = form.ComboBox1;
            QVERIFY(list != nullptr);
            QVERIFY(list->isEditable());
            QCOMPARE(list->currentText(), step);
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->itemText(i);
            QCOMPARE(items, QStringList({"2,30", "1,80", "1,40", "0,75", "0,66", "0,33", "0,20", "0,05"}));
            QCOMPARE(list->maxVisibleItems(), 8);
            QCOMPARE(list->insertPolicy(), QComboBox::NoInsert);
            tabOrder << list;
        }

        // Tab order, and the first control in it has the focus.
        QCOMPARE(TabChain(form.Button1), tabOrder);
        QVERIFY(ShowAndWait(form));
        QCOMPARE(QApplication::focusWidget(), form.Button1);
        QVERIFY(boxes.texts.isEmpty());
    }

    // Alt+Z draws the same picture again; Alt+R goes back to the start view.
    void acceleratorsDrawAndReset()
    {
        ErrorBoxes boxes;
        TForm1 form(PlotVariant::NewtonB);
        QVERIFY(ShowAndWait(form));
        const Picture first = ShownPicture(form);

        QSignalSpy draws(form.Button1, &QPushButton::clicked);
        // An accelerator presses its button visibly: the click comes a moment later.
        QTest::keyClick(&form, Qt::Key_Z, Qt::AltModifier);
        QTRY_COMPARE(draws.count(), 1);
        QVERIFY(SamePicture(ShownPicture(form), first));

        ClickAt(form, Qt::LeftButton, {100, 300});
        QCOMPARE(PlotView.HalfWidth, 1.0);
        QVERIFY(!SamePicture(ShownPicture(form), first));

        QSignalSpy resets(form.Button3, &QPushButton::clicked);
        QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(resets.count(), 1);
        COMPARE_VIEW(PlotView, kStartView);
        QVERIFY(SamePicture(ShownPicture(form), first));
        QCOMPARE(form.Label1->text(), QString("100,00 %"));

        // Space and Enter press the focused button.
        ClickAt(form, Qt::LeftButton, {100, 300});
        form.Button3->setFocus();
        QTest::keyClick(form.Button3, Qt::Key_Return);
        COMPARE_VIEW(PlotView, kStartView);
        QVERIFY(boxes.texts.isEmpty());
    }
};

int main(int argc, char** argv)
{
    PlotWindowDesignTest tests;
    return RunPlotWindowTests(tests, argc, argv, "de_DE.UTF-8");
}

#include "plot_window_design_test.moc"

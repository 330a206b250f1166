// An error that ends a handler, as the window reports it: the box shows the
// platform's German text also when memory ran out (the standard library's
// own text would be English), and the window goes on with the next event.
#include <new>

#include "tests/plot_window/plot_window_fixture.h"

class PlotWindowErrorBoxTest : public QObject {
    Q_OBJECT

private slots:
    void memoryThatRunsOutIsReportedAndTheWindowGoesOn()
    {
        TForm1 form(PlotVariant::NewtonA);
        QVERIFY(ShowAndWait(form));
        ErrorBoxes boxes;

        RunHandler([] { throw std::bad_alloc(); });
        QCOMPARE(boxes.texts, QStringList{"Zu wenig Arbeitsspeicher."});
        QCOMPARE(boxes.titles, QStringList{ErrorBoxTitleForThisProgram()});

        ClickAt(form, Qt::LeftButton, {240, 240});
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(form.Label1->text(), QString("200,00 %"));
        QVERIFY(SamePicture(ShownPicture(form), ExpectedPicture(PlotVariant::NewtonA, PlotView, "")));
    }
};

int main(int argc, char** argv)
{
    PlotWindowErrorBoxTest tests;
    return RunPlotWindowTests(tests, argc, argv, "de_DE.UTF-8");
}

#include "plot_window_error_box_test.moc"

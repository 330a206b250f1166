// The parameter fields' masked edit: what typing, Backspace, Delete and Esc do
// to the positions, how texts are put in, and the rule for leaving a changed
// field with an empty required position (also when the leave is a click on
// "Go" in the main window).
#include <memory>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "explorer/qt/maskedit.h"
#include "explorer_fixture.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"

class MaskEditTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textsPutIn_data();
    void textsPutIn();
    void typingFillsPositions_data();
    void typingFillsPositions();
    void backspaceAndDeleteEmptyPositions();
    void escUndoesChangesSinceFocusOrSet();
    void leavingIncompleteChangedFieldIsRefused();
    void leavingIsAllowedWhenCompleteOrUnchanged();
    void clickOnGoWithIncompleteFieldDoesNotRunGo();
    void pointSeparatorMask();

private:
    void Focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(widget->hasFocus());
    }
    // A click as the platform sends it, through the window, so that the
    // clicked control takes the focus first.
    void ClickThroughWindow(QWidget* widget)
    {
        QWidget* window = widget->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, QPoint(5, 5)));
    }

    std::unique_ptr<ExplorerFixture> fixture_;
    std::unique_ptr<QWidget> window_;
    MaskEdit* edit_ = nullptr;
    QLineEdit* other_ = nullptr;
};

void MaskEditTest::initTestCase()
{
    InitPlatform(*qApp);
    SetDecimalSeparator(',');
}

void MaskEditTest::init()
{
    fixture_ = std::make_unique<ExplorerFixture>();
    window_ = std::make_unique<QWidget>();
    window_->resize(200, 80);
    edit_ = new MaskEdit(ParameterMask(','), window_.get());
    edit_->setGeometry(10, 10, 80, 21);
    edit_->SetText(QStringLiteral("+0,0000"));
    other_ = new QLineEdit(window_.get());
    other_->setGeometry(10, 40, 80, 21);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void MaskEditTest::cleanup()
{
    window_.reset();
    fixture_.reset();
}

void MaskEditTest::textsPutIn_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("designed") << "+0,0000" << "+0,0000" << "+0,0000";
    QTest::newRow("negative") << "-2,5000" << "-2,5000" << "-2,5000";
    // A negative component that rounds to zero has no sign: the text is one
    // shorter and takes the last six positions, reading back as 0.
    QTest::newRow("six characters") << "0,0000" << " 0,0000" << " 0,0000";
    QTest::newRow("empty") << "" << "  ,    " << " _,____";
    QTest::newRow("letters leave positions empty") << "+a,12b4" << "+ ,12 4" << "+_,12_4";
}

void MaskEditTest::textsPutIn()
{
    QFETCH(QString, given);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    edit_->SetText(given);
    QCOMPARE(edit_->Text(), text);
    QCOMPARE(edit_->EditText(), shown);
    QVERIFY(!edit_->Modified());
    if (given == QStringLiteral("0,0000"))
        QCOMPARE(TextToFloat(edit_->Text().toStdString(), ','), 0.0L);
}

void MaskEditTest::typingFillsPositions_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::newRow("over a selection") << "-12345" << "-1,2345";
    QTest::newRow("the separator is already passed") << "+1,5" << "+1,5___";
    QTest::newRow("blank first position") << " 7" << " 7,____";
    QTest::newRow("wrong kinds are refused") << "a+-1x,.9" << "+1,9___";
    QTest::newRow("no eighth position") << "123456789" << "12,3456";
}

void MaskEditTest::typingFillsPositions()
{
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    edit_->selectAll();
    QTest::keyClicks(edit_, keys);
    QCOMPARE(edit_->EditText(), shown);
    QCOMPARE(edit_->Text(), QString(shown).replace(QLatin1Char('_'), QLatin1Char(' ')));
    QVERIFY(edit_->Modified());
}

void MaskEditTest::backspaceAndDeleteEmptyPositions()
{
    edit_->SetText(QStringLiteral("-1,2345"));
    edit_->setCursorPosition(3);
    QTest::keyClick(edit_, Qt::Key_Backspace); // over the separator to the "1"
    QCOMPARE(edit_->EditText(), QStringLiteral("-_,2345"));
    QCOMPARE(edit_->cursorPosition(), 1);
    QTest::keyClick(edit_, Qt::Key_Delete); // the "1" is already empty; nothing moves
    QCOMPARE(edit_->EditText(), QStringLiteral("-_,2345"));
    edit_->setCursorPosition(4);
    QTest::keyClick(edit_, Qt::Key_Delete);
    QCOMPARE(edit_->EditText(), QStringLiteral("-_,2_45"));
    edit_->setSelection(0, 7);
    QTest::keyClick(edit_, Qt::Key_Backspace);
    QCOMPARE(edit_->EditText(), QStringLiteral("__,____"));
    QCOMPARE(edit_->Text(), QStringLiteral("  ,    "));
    QCOMPARE(edit_->FirstEmptyRequiredPosition(), 1);
}

void MaskEditTest::escUndoesChangesSinceFocusOrSet()
{
    edit_->SetText(QStringLiteral("+1,0000"));
    edit_->selectAll();
    QTest::keyClicks(edit_, QStringLiteral("-2"));
    QTest::keyClick(edit_, Qt::Key_Escape);
    QCOMPARE(edit_->Text(), QStringLiteral("+1,0000"));
    QVERIFY(!edit_->Modified());

    // A change confirmed by leaving the field is the new starting point.
    Focus(edit_);
    edit_->selectAll();
    QTest::keyClicks(edit_, QStringLiteral("-22222"));
    Focus(other_);
    Focus(edit_);
    edit_->setCursorPosition(0);
    QTest::keyClicks(edit_, QStringLiteral("+"));
    QCOMPARE(edit_->Text(), QStringLiteral("+2,2222"));
    QTest::keyClick(edit_, Qt::Key_Escape);
    QCOMPARE(edit_->Text(), QStringLiteral("-2,2222"));
    QVERIFY(fixture_->errors.empty());
}

void MaskEditTest::leavingIncompleteChangedFieldIsRefused()
{
    Focus(edit_);
    edit_->setCursorPosition(4);
    QTest::keyClick(edit_, Qt::Key_Delete);
    QCOMPARE(edit_->EditText(), QStringLiteral("+0,0_00"));

    QTest::keyClick(edit_, Qt::Key_Tab);

    QCOMPARE(fixture_->errors.size(), std::size_t{1});
    QCOMPARE(fixture_->errors[0].text, QString::fromUtf8(kMaskEditErrorText));
    QVERIFY(edit_->hasFocus());
    QCOMPARE(edit_->cursorPosition(), 4);
    QCOMPARE(edit_->EditText(), QStringLiteral("+0,0_00"));

    // A click elsewhere is refused the same way.
    ClickThroughWindow(other_);
    QCOMPARE(fixture_->errors.size(), std::size_t{2});
    QVERIFY(edit_->hasFocus());

    // Esc undoes the changes; then the field can be left.
    QTest::keyClick(edit_, Qt::Key_Escape);
    QCOMPARE(edit_->Text(), QStringLiteral("+0,0000"));
    ClickThroughWindow(other_);
    QVERIFY(other_->hasFocus());
    QCOMPARE(fixture_->errors.size(), std::size_t{2});
}

void MaskEditTest::leavingIsAllowedWhenCompleteOrUnchanged()
{
    // Changed but complete.
    Focus(edit_);
    edit_->selectAll();
    QTest::keyClicks(edit_, QStringLiteral("-12345"));
    QTest::keyClick(edit_, Qt::Key_Tab);
    QVERIFY(!edit_->hasFocus());

    // Incomplete but put in by the program, not changed by the user.
    edit_->SetText(QString());
    Focus(edit_);
    QTest::keyClick(edit_, Qt::Key_Tab);
    QVERIFY(!edit_->hasFocus());

    // Switching to another window is no leave.
    Focus(edit_);
    edit_->setCursorPosition(1);
    QTest::keyClick(edit_, Qt::Key_Delete);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(fixture_->errors.empty());
}

// In the main window: a click on "Go" while a changed field is incomplete is
// refused before "Go" runs, so no conversion error follows.
void MaskEditTest::clickOnGoWithIncompleteFieldDoesNotRunGo()
{
    window_.reset();
    TForm1 form;
    TForm2 xxl;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Focus(form.MaskEdit1);
    form.MaskEdit1->selectAll();
    QTest::keyClicks(form.MaskEdit1, QStringLiteral("3"));
    QCOMPARE(form.MaskEdit1->EditText(), QStringLiteral("3_,____"));

    ClickThroughWindow(form.Button3);

    QCOMPARE(fixture_->errors.size(), std::size_t{1});
    QCOMPARE(fixture_->errors[0].text, QString::fromUtf8(kMaskEditErrorText));
    QVERIFY(form.MaskEdit1->hasFocus());
    QCOMPARE(form.MaskEdit1->cursorPosition(), 1);
    QVERIFY(!form.Button3->isDown());
    QCOMPARE(Explorer.JuliaParameter.re, 0.0L);
    QCOMPARE(form.MaskEdit1->EditText(), QStringLiteral("3_,____"));

    // Completed, the next click on "Go" runs it.
    QTest::keyClicks(form.MaskEdit1, QStringLiteral("12500"));
    ClickThroughWindow(form.Button3);
    QCOMPARE(fixture_->errors.size(), std::size_t{1});
    QCOMPARE(Explorer.JuliaParameter.re, 31.25L);
    QCOMPARE(form.MaskEdit1->Text(), QStringLiteral("+5,0000"));
}

void MaskEditTest::pointSeparatorMask()
{
    MaskEdit edit(ParameterMask('.'));
    edit.SetText(QStringLiteral("-1.2500"));
    QCOMPARE(edit.Text(), QStringLiteral("-1.2500"));
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("+3,.5"));
    QCOMPARE(edit.EditText(), QStringLiteral("+3.5___"));
}

QTEST_MAIN(MaskEditTest)
#include "maskedit_test.moc"

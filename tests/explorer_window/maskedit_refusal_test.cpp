// The refused leave of a parameter field as the user meets it: the real error
// box opens, the user closes it with one click on OK (or a key), and the main
// window is back in the state it was in before the leave. Input goes through
// the windows the way the window system delivers it, so that focus changes,
// the modal box's event loop and the mouse press that started it all interact
// as they do on screen.
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "explorer/qt/Unit1.h"
#include "explorer/qt/Unit2.h"
#include "explorer/qt/maskedit.h"
#include "explorer_fixture.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/errorbox.h"

namespace {

enum class CloseBy { ClickOnOk, Return, Escape };

// Plays the user in front of the error box: waits for it, lets go of a mouse
// button still held from the press that opened it, and closes it. If one
// action does not close the box, it tries again (and gives up after a few
// tries so that a test never hangs); every try is counted.
class ErrorBoxUser : public QObject {
public:
    explicit ErrorBoxUser(CloseBy how) : how_(how)
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start();
    }

    // The left button is held down at this point of this window until the
    // box is there; then it is released there, as a user's finger would.
    void HoldButtonUntilBox(QWindow* window, QPoint at)
    {
        heldIn_ = window;
        heldAt_ = at;
    }

    std::vector<QString> texts;  // one per box seen
    std::vector<int> tries;      // closing actions each box needed

private:
    void Look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->windowHandle() == nullptr)
            return;
        if (box != last_) {
            last_ = box;
            texts.push_back(box->text());
            tries.push_back(0);
        }
        if (heldIn_) {
            QTest::mouseRelease(heldIn_, Qt::LeftButton, {}, heldAt_);
            heldIn_ = nullptr;
        }
        if (++tries.back() > 4) {
            box->done(QMessageBox::Ok);
            return;
        }
        QWindow* window = box->windowHandle();
        switch (how_) {
        case CloseBy::ClickOnOk: {
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            QTest::mouseClick(window, Qt::LeftButton, {}, ok->mapTo(box, ok->rect().center()));
            break;
        }
        case CloseBy::Return:
            QTest::keyClick(window, Qt::Key_Return);
            break;
        case CloseBy::Escape:
            QTest::keyClick(window, Qt::Key_Escape);
            break;
        }
    }

    CloseBy how_;
    QTimer timer_;
    QPointer<QMessageBox> last_;
    QPointer<QWindow> heldIn_;
    QPoint heldAt_;
};

} // namespace

Q_DECLARE_METATYPE(CloseBy)

class MaskEditRefusalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyLeaveWhileIncompleteIsRefused();
    void goWithEmptyPositionIsRefusedOnce_data();
    void goWithEmptyPositionIsRefusedOnce();

private:
    QWindow* Window() const { return form_->windowHandle(); }
    QPoint At(const QWidget* widget) const { return widget->mapTo(form_.get(), widget->rect().center()); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(Window(), key, modifiers); }
    void Type(const QString& keys)
    {
        for (QChar c : keys)
            QTest::keyClick(Window(), c.toLatin1());
    }
    void Click(const QWidget* widget) { QTest::mouseClick(Window(), Qt::LeftButton, {}, At(widget)); }

    // The field's state right after a refused leave: the window is active
    // again, the field has the focus with the cursor at its first empty
    // required position, and its text is as the user left it.
    void CheckRefusedLeave(const QString& shown, int cursor)
    {
        QTRY_COMPARE(QApplication::activeWindow(), form_.get());
        QVERIFY(form_->MaskEdit1->hasFocus());
        QCOMPARE(form_->MaskEdit1->cursorPosition(), cursor);
        QCOMPARE(form_->MaskEdit1->EditText(), shown);
    }

    std::unique_ptr<ExplorerFixture> fixture_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm2> xxl_;
};

void MaskEditRefusalTest::initTestCase()
{
    InitPlatform(*qApp);
    SetDecimalSeparator(',');
}

void MaskEditRefusalTest::init()
{
    fixture_.reset();
    fixture_ = std::make_unique<ExplorerFixture>();
    form_ = std::make_unique<TForm1>();
    xxl_ = std::make_unique<TForm2>();
    QVERIFY(fixture_->errors.empty());
    // From here on the real box, not the recorder.
    SetErrorBoxFunction({});
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void MaskEditRefusalTest::cleanup()
{
    xxl_.reset();
    form_.reset();
    fixture_.reset();
}

// Tab, Shift+Tab and clicks on other controls, one after the other while the
// field stays incomplete: each one is refused with one box that one click
// closes, and the click never reaches the control it was meant for. Esc then
// still brings back the text the field had when the user entered it.
void MaskEditRefusalTest::everyLeaveWhileIncompleteIsRefused()
{
    ErrorBoxUser user(CloseBy::ClickOnOk);
    Click(form_->MaskEdit1);
    QVERIFY(form_->MaskEdit1->hasFocus());
    Key(Qt::Key_Home);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    Key(Qt::Key_Backspace);
    QCOMPARE(form_->MaskEdit1->EditText(), QStringLiteral("+_,0000"));

    const std::vector<std::function<void()>> leaves = {
        [this] { Key(Qt::Key_Tab); },
        [this] { Click(form_->Button1); }, // "Save": would open the save dialog
        [this] { Key(Qt::Key_Backtab, Qt::ShiftModifier); },
        [this] { Click(form_->MaskEdit2); },
        [this] { Key(Qt::Key_Tab); },
    };
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        leaves[i]();
        QTRY_COMPARE(user.texts.size(), i + 1);
        QCOMPARE(user.texts.back(), QString::fromUtf8(kMaskEditErrorText));
        QCOMPARE(user.tries.back(), 1);
        CheckRefusedLeave(QStringLiteral("+_,0000"), 1);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(fixture_->dialogStarts.empty());

    Key(Qt::Key_Escape);
    QCOMPARE(form_->MaskEdit1->EditText(), QStringLiteral("+0,0000"));
    QVERIFY(!form_->MaskEdit1->Modified());
    Key(Qt::Key_Tab);
    QVERIFY(form_->Button1->hasFocus());
    QTest::qWait(50);
    QCOMPARE(user.texts.size(), leaves.size());
}

void MaskEditRefusalTest::goWithEmptyPositionIsRefusedOnce_data()
{
    QTest::addColumn<CloseBy>("closeBy");
    QTest::newRow("click on OK") << CloseBy::ClickOnOk;
    QTest::newRow("Return") << CloseBy::Return;
    QTest::newRow("Esc") << CloseBy::Escape;
}

// The press on "Go" moves the focus away from the incomplete field first; the
// leave is refused, so "Go" is neither pressed nor run: the parameter keeps
// its value and no conversion error follows. The button is not left down,
// and the next click works as usual.
void MaskEditRefusalTest::goWithEmptyPositionIsRefusedOnce()
{
    QFETCH(CloseBy, closeBy);
    ErrorBoxUser user(closeBy);
    const TExtComplex before = Explorer.JuliaParameter;
    Click(form_->MaskEdit1);
    form_->MaskEdit1->selectAll();
    Type(QStringLiteral("3"));
    QCOMPARE(form_->MaskEdit1->EditText(), QStringLiteral("3_,____"));

    // The user lets go of the button while the box is already open.
    user.HoldButtonUntilBox(Window(), At(form_->Button3));
    QTest::mousePress(Window(), Qt::LeftButton, {}, At(form_->Button3));

    QCOMPARE(user.texts.size(), std::size_t{1});
    QCOMPARE(user.texts[0], QString::fromUtf8(kMaskEditErrorText));
    QCOMPARE(user.tries[0], 1);
    QVERIFY(!form_->Button3->isDown());
    CheckRefusedLeave(QStringLiteral("3_,____"), 1);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Explorer.JuliaParameter.re, before.re);

    // Once more, a whole click: refused the same way.
    Click(form_->Button3);
    QTRY_COMPARE(user.texts.size(), std::size_t{2});
    QCOMPARE(user.tries[1], 1);
    QVERIFY(!form_->Button3->isDown());
    CheckRefusedLeave(QStringLiteral("3_,____"), 1);
    if (QTest::currentTestFailed())
        return;

    // Completed, "Go" runs at the first click.
    Type(QStringLiteral("12500"));
    Click(form_->Button3);
    QCOMPARE(Explorer.JuliaParameter.re, 31.25L);
    QCOMPARE(form_->MaskEdit1->Text(), QStringLiteral("+5,0000"));
    QVERIFY(form_->Button3->hasFocus());
    QVERIFY(!form_->Button3->isDown());
    QTest::qWait(50);
    QCOMPARE(user.texts.size(), std::size_t{2});
}

QTEST_MAIN(MaskEditRefusalTest)
#include "maskedit_refusal_test.moc"

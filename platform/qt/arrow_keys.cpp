/*
 * Turns arrow key presses into pan steps through an event filter on the application object, which
 * sees events before their receivers do. A press must pass the tests of receiver, modifiers and
 * key in turn. One that fails goes on to its control untouched; one that passes runs the callback
 * and ends here.
 */
#include "platform/qt/arrow_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include "platform/qt/application.h"

namespace {

// Watches the key presses of the whole application (the receiver is the
// control with the focus) and takes the arrows meant for the window's picture.
class ArrowFilter : public QObject {
public:
    ArrowFilter(QWidget& window, ArrowPan pan) : QObject(&window), window_(window), pan_(std::move(pan))
    {
        qApp->installEventFilter(this);
    }
    ~ArrowFilter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != &window_ || (widget != &window_ && !qobject_cast<QPushButton*>(widget)))
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Arrows on the numeric keypad carry this modifier, so it is masked out; Ctrl+Left still
        // fails the test below.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
            return false;
        int dx = 0;
        int dy = 0;
        switch (key->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        default:
            return false;
        }
        const bool onePixel = modifiers == Qt::ShiftModifier;
        const auto ms = static_cast<std::int64_t>(key->timestamp());
        RunHandler([&] { pan_(dx, dy, onePixel, ms); });
        // Consumed even when the callback threw; otherwise a focused push button would also move
        // the focus to its neighbour.
        return true;
    }

private:
    QWidget& window_;
    ArrowPan pan_;
};

} // namespace

void InstallArrowPan(QWidget& window, ArrowPan pan)
{
    // The window is the filter's QObject parent and deletes it, so no pointer is kept.
    new ArrowFilter(window, std::move(pan));
}

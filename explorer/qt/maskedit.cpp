#include "explorer/qt/maskedit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "platform/qt/errorbox.h"

namespace {

// A press on another control moves the focus before the press itself is
// delivered to that control. When the field refuses that leave, the press
// must not arrive: a button would go down and be clicked at the release with
// the field unfinished. Set up once the error box has closed (so the box's
// own clicks are untouched), this drops the next press that reaches a widget,
// which is the one still on its way; it is gone when control is back in the
// event loop, in case the leave did not come from a press after all.
class PressInDeliveryDropper : public QObject {
public:
    static void Start()
    {
        auto* dropper = new PressInDeliveryDropper;
        qApp->installEventFilter(dropper);
        dropper->deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        qApp->removeEventFilter(this);
        return true;
    }
};

} // namespace

MaskEdit::MaskEdit(const QString& editMask, QWidget* parent) : QLineEdit(parent)
{
    const QStringList parts = editMask.split(QLatin1Char(';'));
    const QString positions = parts.value(0);
    if (parts.size() > 2 && !parts[2].isEmpty())
        blank_ = parts[2].at(0);
    keepFixed_ = parts.size() < 2 || parts[1] != QLatin1String("0");

    for (int i = 0; i < positions.size(); ++i) {
        const QChar c = positions.at(i);
        if (c == QLatin1Char('\\') && i + 1 < positions.size()) {
            slots_.push_back(Slot::Fixed);
            content_ += positions.at(++i);
            continue;
        }
        switch (c.unicode()) {
        case '0': slots_.push_back(Slot::RequiredDigit); break;
        case '9': slots_.push_back(Slot::OptionalDigit); break;
        case '#': slots_.push_back(Slot::DigitSignOrBlank); break;
        default: slots_.push_back(Slot::Fixed); content_ += c; continue;
        }
        content_ += blank_;
    }
    setMaxLength(PositionCount());
    undoContent_ = content_;

    // Every change goes through the positions: no input method, no context
    // menu with its own paste and delete, no drag and drop.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    Show(0);
}

bool MaskEdit::Takes(Slot slot, QChar c) const
{
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    switch (slot) {
    case Slot::RequiredDigit:
    case Slot::OptionalDigit:
        return digit;
    case Slot::DigitSignOrBlank:
        return digit || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char(' ');
    case Slot::Fixed:
        return false;
    }
    return false;
}

QString MaskEdit::Text() const
{
    QString text;
    for (int i = 0; i < PositionCount(); ++i) {
        if (IsFixed(i)) {
            if (keepFixed_)
                text += content_.at(i);
        } else {
            text += content_.at(i) == blank_ ? QLatin1Char(' ') : content_.at(i);
        }
    }
    return text;
}

void MaskEdit::SetText(const QString& text)
{
    // Without the fixed characters in the text, only the open positions count.
    int open = 0;
    for (Slot slot : slots_)
        open += slot != Slot::Fixed;
    const int width = keepFixed_ ? PositionCount() : open;
    const QString aligned = text.size() < width ? QString(width - text.size(), QLatin1Char(' ')) + text : text;

    int source = 0;
    for (int i = 0; i < PositionCount(); ++i) {
        if (IsFixed(i)) {
            if (keepFixed_)
                ++source;
            continue;
        }
        const QChar c = source < aligned.size() ? aligned.at(source) : blank_;
        ++source;
        content_[i] = Takes(slots_[i], c) ? c : blank_;
    }
    undoContent_ = content_;
    modified_ = false;
    Show(0);
}

int MaskEdit::FirstEmptyRequiredPosition() const
{
    for (int i = 0; i < PositionCount(); ++i)
        if (slots_[i] == Slot::RequiredDigit && !Takes(Slot::RequiredDigit, content_.at(i)))
            return i;
    return -1;
}

void MaskEdit::Show(int cursor)
{
    QLineEdit::setText(content_);
    setCursorPosition(cursor);
}

void MaskEdit::TypeCharacter(QChar c)
{
    int position = hasSelectedText() ? selectionStart() : cursorPosition();
    // Typing the fixed character at its own position steps over it.
    if (position < PositionCount() && IsFixed(position) && content_.at(position) == c) {
        Show(position + 1);
        return;
    }
    while (position < PositionCount() && IsFixed(position))
        ++position;
    if (position >= PositionCount() || !Takes(slots_[position], c))
        return;
    if (hasSelectedText())
        EmptyRange(selectionStart(), selectionStart() + selectedText().size());
    content_[position] = c;
    modified_ = true;
    ++position;
    while (position < PositionCount() && IsFixed(position))
        ++position;
    Show(position);
}

void MaskEdit::EmptyRange(int from, int to)
{
    for (int i = from; i < to && i < PositionCount(); ++i) {
        if (!IsFixed(i) && content_.at(i) != blank_) {
            content_[i] = blank_;
            modified_ = true;
        }
    }
}

void MaskEdit::EmptyBefore()
{
    if (hasSelectedText()) {
        const int from = selectionStart();
        EmptyRange(from, from + selectedText().size());
        Show(from);
        return;
    }
    int position = cursorPosition() - 1;
    while (position >= 0 && IsFixed(position))
        --position;
    if (position < 0)
        return;
    EmptyRange(position, position + 1);
    Show(position);
}

void MaskEdit::EmptyAt()
{
    if (hasSelectedText()) {
        const int from = selectionStart();
        EmptyRange(from, from + selectedText().size());
        Show(from);
        return;
    }
    const int cursor = cursorPosition();
    int position = cursor;
    while (position < PositionCount() && IsFixed(position))
        ++position;
    if (position >= PositionCount())
        return;
    EmptyRange(position, position + 1);
    Show(cursor);
}

// Pasting types the clipboard's characters one by one.
void MaskEdit::Paste()
{
    const QString text = QApplication::clipboard()->text();
    for (QChar c : text)
        TypeCharacter(c);
}

void MaskEdit::Undo()
{
    content_ = undoContent_;
    modified_ = false;
    Show(0);
    selectAll();
}

void MaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && content_ != undoContent_) {
        Undo();
        event->accept();
        return;
    }
    if (event == QKeySequence::Paste) {
        Paste();
    } else if (event == QKeySequence::Cut) {
        copy();
        EmptyBefore();
    } else if (event->key() == Qt::Key_Backspace) {
        EmptyBefore();
    } else if (event->key() == Qt::Key_Delete) {
        EmptyAt();
    } else if (event == QKeySequence::MoveToNextChar || event == QKeySequence::MoveToPreviousChar
               || event == QKeySequence::MoveToNextWord || event == QKeySequence::MoveToPreviousWord
               || event == QKeySequence::MoveToStartOfLine || event == QKeySequence::MoveToEndOfLine
               || event == QKeySequence::MoveToStartOfBlock || event == QKeySequence::MoveToEndOfBlock
               || event == QKeySequence::SelectNextChar || event == QKeySequence::SelectPreviousChar
               || event == QKeySequence::SelectNextWord || event == QKeySequence::SelectPreviousWord
               || event == QKeySequence::SelectStartOfLine || event == QKeySequence::SelectEndOfLine
               || event == QKeySequence::SelectStartOfBlock || event == QKeySequence::SelectEndOfBlock
               || event == QKeySequence::SelectAll || event == QKeySequence::Copy
               || event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
        QLineEdit::keyPressEvent(event);
        return;
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint()
               && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        for (QChar c : event->text())
            TypeCharacter(c);
    } else {
        // Enter, Esc without changes and the like belong to the window.
        event->ignore();
        return;
    }
    event->accept();
}

void MaskEdit::focusInEvent(QFocusEvent* event)
{
    // Esc undoes what was changed since the user entered the field from
    // another control. Coming back after a refused leave, or with the window
    // (when it is activated again, also after the error box), is no entry:
    // the changes made so far stay undoable.
    if (!refusing_ && MovesWithinWindow(event))
        undoContent_ = content_;
    QLineEdit::focusInEvent(event);
}

bool MaskEdit::MovesWithinWindow(const QFocusEvent* event)
{
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

// Only a move of the focus to another control of the same window is a leave;
// switching to another window or closing this one is not.
bool MaskEdit::LeaveIsChecked(const QFocusEvent* event) const
{
    if (!MovesWithinWindow(event))
        return false;
    const QWidget* next = QApplication::focusWidget();
    return next != nullptr && next != this && next->window() == window() && isVisible();
}

void MaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (refusing_ || !modified_ || FirstEmptyRequiredPosition() < 0 || !LeaveIsChecked(event))
        return;
    RefuseLeave(event->reason());
}

void MaskEdit::RefuseLeave(Qt::FocusReason reason)
{
    QPointer<MaskEdit> self(this);
    refusing_ = true;
    setFocus(Qt::OtherFocusReason);
    deselect();
    setCursorPosition(FirstEmptyRequiredPosition());
    refusing_ = false;
    QApplication::beep();
    // The box is modal and runs its own event loop; it hands the activation
    // back to this window when it closes.
    ShowErrorBox(kMaskEditErrorText);
    if (self && reason == Qt::MouseFocusReason)
        PressInDeliveryDropper::Start();
}

void MaskEdit::mousePressEvent(QMouseEvent* event)
{
    // The middle button would paste the X11 selection past the positions.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void MaskEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void MaskEdit::inputMethodEvent(QInputMethodEvent* event)
{
    event->ignore();
}

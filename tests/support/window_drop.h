// A drag of some data entering a window at a point and, when the window takes
// it, dropped there, the way the window system delivers it: through the
// window's QWindow, so that Qt finds the widget under the point.
#pragma once

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

namespace test_support {

// Whether the window took the drop.
inline bool DropOnto(QWidget& window, QPoint at, const QMimeData& data)
{
    QWindow* handle = window.windowHandle();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(handle, &enter);
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

// The actions a drag proposes and the window answers it with, at its entry,
// at a move over the window and at the drop (IgnoreAction where the window
// refuses it), for a drag that offers `possible` with `modifiers` held
// (Qt proposes a move for Shift, or where only a move is offered).
struct DragAnswers {
    Qt::DropAction proposed = Qt::IgnoreAction;
    Qt::DropAction enter = Qt::IgnoreAction;
    Qt::DropAction move = Qt::IgnoreAction;
    Qt::DropAction drop = Qt::IgnoreAction;
};

inline DragAnswers DragOnto(QWidget& window, QPoint at, const QMimeData& data, Qt::DropActions possible,
                            Qt::KeyboardModifiers modifiers)
{
    QWindow* handle = window.windowHandle();
    const auto answer = [](const QDropEvent& event) { return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction; };
    DragAnswers answers;
    QDragEnterEvent enter(at, possible, &data, Qt::LeftButton, modifiers);
    answers.proposed = enter.proposedAction();
    enter.ignore();
    QCoreApplication::sendEvent(handle, &enter);
    answers.enter = answer(enter);
    if (answers.enter == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return answers;
    }
    QDragMoveEvent move(at + QPoint(1, 1), possible, &data, Qt::LeftButton, modifiers);
    move.ignore();
    QCoreApplication::sendEvent(handle, &move);
    answers.move = answer(move);
    QDropEvent drop(at + QPoint(1, 1), possible, &data, Qt::LeftButton, modifiers);
    drop.ignore();
    QCoreApplication::sendEvent(handle, &drop);
    answers.drop = answer(drop);
    return answers;
}

} // namespace test_support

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

} // namespace test_support

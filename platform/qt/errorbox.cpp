#include "platform/qt/errorbox.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include "platform/errors.h"

namespace {

ErrorBoxFunction& CurrentFunction()
{
    static ErrorBoxFunction function;
    return function;
}

// The last of the program's windows (not a dialog) that was active.
QPointer<QWidget>& WorkingWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// The window the user works in: the active one, or, when a dialog has just
// closed and the window system has not yet given the activation back (a
// failing save right after its file dialog), the one that was active
// before the dialog.
QWidget* OwnerWindow()
{
    QWidget* active = QApplication::activeWindow();
    if (active && !qobject_cast<QDialog*>(active))
        return active;
    QWidget* working = WorkingWindow();
    if (working && working->isVisible())
        return working;
    return active;
}

void ShowRealBox(const QString& title, const QString& text)
{
    // The box belongs to the window the user was working in, and stands over
    // it. When it closes, that window is active again with its focus where
    // it was: not every window system hands the activation back by itself,
    // and keys typed into a window that is not active would move its focus
    // without telling the controls that lose it.
    const QPointer<QWidget> owner = OwnerWindow();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, owner);
    box.exec();
    if (owner && owner->isVisible())
        owner->activateWindow();
}

} // namespace

void FollowWorkingWindow()
{
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        QWidget* window = now ? now->window() : nullptr;
        if (window && !qobject_cast<QDialog*>(window))
            WorkingWindow() = window;
    });
}

QString ErrorBoxTitleForThisProgram()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString program = path.isEmpty() && !QCoreApplication::arguments().isEmpty()
        ? QCoreApplication::arguments().front()
        : path;
    return QString::fromStdString(ErrorBoxTitle(program.toStdString()));
}

void ShowErrorBox(const std::string& message)
{
    const QString title = ErrorBoxTitleForThisProgram();
    const QString text = QString::fromStdString(ErrorBoxText(message));
    if (CurrentFunction())
        CurrentFunction()(title, text);
    else
        ShowRealBox(title, text);
}

void SetErrorBoxFunction(ErrorBoxFunction function)
{
    CurrentFunction() = std::move(function);
}

#include "platform/qt/errorbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "platform/errors.h"

namespace {

ErrorBoxFunction& CurrentFunction()
{
    static ErrorBoxFunction function;
    return function;
}

void ShowRealBox(const QString& title, const QString& text)
{
    // The box belongs to the window the user was working in. When it closes,
    // that window is active again with its focus where it was: not every
    // window system hands the activation back by itself, and keys typed into
    // a window that is not active would move its focus without telling the
    // controls that lose it.
    const QPointer<QWidget> owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, owner);
    box.exec();
    if (owner && owner->isVisible())
        owner->activateWindow();
}

} // namespace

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

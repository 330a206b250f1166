#include "platform/qt/errorbox.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/errors.h"

namespace {

ErrorBoxFunction& CurrentFunction()
{
    static ErrorBoxFunction function;
    return function;
}

void ShowRealBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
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

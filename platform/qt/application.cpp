#include "platform/qt/application.h"

#include <QApplication>
#include <QCursor>
#include <QLocale>

#include "platform/fpenv.h"
#include "platform/numtext.h"
#include "platform/qt/errorbox.h"

char SystemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

void InitPlatform(QApplication&)
{
    SetFloatEnvironment();
    SetDecimalSeparator(SystemDecimalSeparator());
}

void ReportHandlerError(const std::exception& error)
{
    ShowErrorBox(error.what());
}

void SetWaitCursor(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

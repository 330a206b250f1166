#include "platform/qt/application.h"

#include <QApplication>
#include <QCursor>
#include <QLocale>

#include "platform/fpenv.h"
#include "platform/numtext.h"
#include "platform/qt/desktop_integration.h"
#include "platform/qt/errorbox.h"

char SystemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

void InitPlatform(QApplication& app)
{
    SetFloatEnvironment();
    SetDecimalSeparator(SystemDecimalSeparator());
    SetUpDesktopIntegration(app);
}

void ReportHandlerError(const std::exception& error)
{
    ShowErrorBox(error.what());
}

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

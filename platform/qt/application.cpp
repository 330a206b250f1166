/*
 * Puts the process-wide settings in place at start-up and gives event handlers their error box and
 * wait cursor.
 */
#include "platform/qt/application.h"

#include <QApplication>
#include <QCursor>

#include "platform/errors.h"
#include "platform/fpenv.h"
#include "platform/numtext.h"
#include "platform/qt/desktop_integration.h"
#include "platform/qt/errorbox.h"
#include "platform/qt/locale_separator.h"

void InitPlatform(QApplication& app)
{
    SetFloatEnvironment();
    SetDecimalSeparator(SystemDecimalSeparator());
    SetUpDesktopIntegration(app);
    FollowWorkingWindow();
}

void ReportHandlerError(const std::exception& error)
{
    ShowErrorBox(ErrorMessage(error));
}

void SetWaitCursor(bool on)
{
    // Qt stacks override cursors: after two calls with true, one with false still leaves the wait
    // cursor showing.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Start-up and event handling of the desktop programs.
#pragma once

#include <exception>
#include <utility>

class QApplication;

// Sets the floating-point environment of the user-interface thread and the
// decimal separator of the user's locale, loads Qt's translations for the
// locale and sets the program's window icon. Called once, right after the
// QApplication is created.
void InitPlatform(QApplication& app);

// Shows an error the way the platform reports an error that ends a handler,
// with its message as ErrorMessage words it ("Zu wenig Arbeitsspeicher" when
// memory ran out).
void ReportHandlerError(const std::exception& error);

// Runs the body of an event handler: an error ends the handler where it is
// raised and is shown in the error box; what the handler changed before it
// stays changed, and the next event is handled as usual.
template <class Body>
void RunHandler(Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        ReportHandlerError(error);
    }
}

// Shows the wait cursor (on) or the usual one again (off); calls pair up.
void SetWaitCursor(bool on);

// The platform's standard error box: a critical message with one OK button;
// its title is the program file's name (ErrorBoxTitle), its text the message
// with the full stop rule (ErrorBoxText).
#pragma once

#include <functional>
#include <string>

#include <QString>

// Shows the box for an error message over the window the user works in and
// waits for OK; then that window is active again.
void ShowErrorBox(const std::string& message);

// Starts following which of the program's windows the user works in, for
// the error box's owner; called once at start-up.
void FollowWorkingWindow();

// What actually shows the box, given title and text. Tests replace it so that
// nothing modal ever blocks them; an empty function restores the real box.
using ErrorBoxFunction = std::function<void(const QString& title, const QString& text)>;
void SetErrorBoxFunction(ErrorBoxFunction function);

// The error box's title for this process.
QString ErrorBoxTitleForThisProgram();

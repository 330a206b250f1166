// The keys and drops through which a window's view travels, the same in every
// window that has them:
//  * Alt+Left and Alt+Right: back and forward, as browsers and file managers;
//  * Ctrl+Shift+C and Ctrl+Shift+V: the view record to and from the clipboard;
//  * one local file dropped onto the window (its controls that take text
//    drops keep taking them): the file is opened, and the drop is taken as
//    a copy, so the file stays where it was.
// The keys are window shortcuts: they work whichever control has the focus,
// and none of them is a key the edit fields use (theirs are Ctrl+C, Ctrl+V,
// Shift+Insert, Ctrl+Left and so on). Each action runs as an event handler
// (RunHandler): an error is shown in the error box.
#pragma once

#include <functional>
#include <string>

#include <QString>

class QWidget;

struct ViewActions {
    std::function<void()> back;                            // Alt+Left
    std::function<void()> forward;                         // Alt+Right
    std::function<void()> copy;                            // Ctrl+Shift+C
    std::function<void()> paste;                           // Ctrl+Shift+V
    std::function<void(const QString& fileName)> openFile; // a file dropped
};

// Connects the actions given to `window`; an empty one gets no key (or, for
// openFile, the window takes no drops).
void InstallViewActions(QWidget& window, ViewActions actions);

// The clipboard's text, as UTF-8, and a text put there.
std::string ClipboardText();
void SetClipboardText(const std::string& text);

// F1: a small window titled "Hilfe" that lists the keys and mouse actions a
// window offers beyond its buttons and fields, one sentence each (the
// designed ones need none: the buttons carry their captions). F1 again or
// Escape closes it; it does not keep the window from working meanwhile.
#pragma once

#include <QStringList>

class QWidget;

// What the help lists, by the window it belongs to.
enum class HelpTopic { Plotter, Explorer, Xxl };

// The help's lines for a window, in German.
QStringList HelpLines(HelpTopic topic);

// Connects F1 of `window` to its help window (created at the first F1) and
// returns nothing; the help window is a child window of `window`.
void InstallHelpKey(QWidget& window, HelpTopic topic);

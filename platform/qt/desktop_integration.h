// What ties a program to the desktop it runs on: Qt's own texts in the
// user's language, the program's icon and its desktop entry.
#pragma once

#include <QIcon>
#include <QString>

class QApplication;

// Prefix of the desktop entry and icon names: "<prefix>.<program>". The
// packaging (packaging/CMakeLists.txt) installs them under the same names.
inline constexpr const char* kDesktopIdPrefix = "io.github.planeplot";

// Loads Qt's German translation (qtbase_de.qm from Qt's translations folder)
// whatever the locale, so that Qt's own dialogs, buttons and questions are
// German like the programs' own texts; sets the icon of every window from
// the program's name (the executable's file name) and names the desktop
// entry for the window system. Called once, right after the QApplication is
// created.
void SetUpDesktopIntegration(QApplication& app);

// The icon named `iconName`: from the icon theme when it has one, otherwise
// the PNG files <size>x<size>/apps/<iconName>.png of a hicolor folder next
// to the executable: ../share/icons/hicolor (installed under any prefix) or
// ../packaging/icons/hicolor (the build tree). Null when none is found.
QIcon ProgramIcon(const QString& iconName);

/*
 * Builds the help texts of a window and shows them in a dialog that leaves the window usable.
 * InstallHelpKey puts a shortcut on the window; its first activation has MakeHelpWindow fill the
 * dialog from HelpLines, and later ones find that dialog again among the window's children.
 * Closing merely hides the dialog, so it is built once and lives as long as the window that owns
 * it.
 */
#include "platform/qt/help_window.h"

#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

QStringList HelpLines(HelpTopic topic)
{
    QStringList lines;
    lines << QStringLiteral("Alt+Links, Alt+Rechts: zurück zur vorigen und vor zur nächsten Ansicht im Verlauf.")
          << QStringLiteral("Strg+Umschalt+C: kopiert die Ansicht des gezeigten Bildes als Text in die Zwischenablage.")
          << QStringLiteral("Strg+Umschalt+V: zeigt die Ansicht aus der Zwischenablage.")
          << QStringLiteral("PNG-Datei auf das Fenster ablegen: zeigt die Ansicht, die in der Datei gespeichert ist.")
          << QStringLiteral("F2: zeigt den Punkt unter dem Mauszeiger; F2 noch einmal blendet ihn aus.")
          << QStringLiteral("F3: heftet die Bahn des Bildpunkts unter dem Mauszeiger an; F3 oder Esc nimmt sie weg.");
    // There is no default case: a topic without a case of its own would get the six common lines
    // and the closing one, seven instead of nine.
    switch (topic) {
    case HelpTopic::Plotter:
        lines << QStringLiteral("Mausrad: vergrößert oder verkleinert um den Punkt unter dem Mauszeiger, vier Rasten um den Faktor 2.")
              << QStringLiteral("Pfeiltasten: verschieben das Bild um ein Achtel seiner Breite, mit Umschalt um einen Bildpunkt.");
        break;
    case HelpTopic::Explorer:
        lines << QStringLiteral("Mausrad über einem Bild: vergrößert oder verkleinert es um den Punkt unter dem Mauszeiger, vier Rasten um den Faktor 2.")
              << QStringLiteral("Pfeiltasten: verschieben das Bild unter dem Mauszeiger (sonst das zuletzt benutzte) um ein Achtel, mit Umschalt um einen Bildpunkt.");
        break;
    case HelpTopic::Xxl:
        lines << QStringLiteral("Mausrad über dem Bild: vergrößert oder verkleinert es um den Punkt unter dem Mauszeiger, vier Rasten um den Faktor 2; das Bild im Hauptfenster folgt.")
              << QStringLiteral("Pfeiltasten: verschieben den sichtbaren Ausschnitt.");
        break;
    }
    lines << QStringLiteral("F1: zeigt diese Hilfe.");
    return lines;
}

namespace {

QDialog* MakeHelpWindow(QWidget& window, HelpTopic topic)
{
    auto* help = new QDialog(&window);
    help->setWindowTitle(QStringLiteral("Hilfe"));
    help->setModal(false);
    auto* layout = new QVBoxLayout(help);
    for (const QString& line : HelpLines(topic)) {
        auto* label = new QLabel(line, help);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    help->setMinimumWidth(420);
    // A shortcut by default answers just while its own top-level window is active. With the dialog
    // active, F1 therefore comes here and hides it; with the main window active, it goes to the
    // shortcut of InstallHelpKey.
    auto* close = new QShortcut(QKeySequence(Qt::Key_F1), help);
    QObject::connect(close, &QShortcut::activated, help, &QDialog::hide);
    return help;
}

} // namespace

void InstallHelpKey(QWidget& window, HelpTopic topic)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    QObject::connect(key, &QShortcut::activated, &window, [&window, topic] {
        auto* help = window.findChild<QDialog*>(QStringLiteral("help"), Qt::FindDirectChildrenOnly);
        if (help == nullptr) {
            help = MakeHelpWindow(window, topic);
            // findChild looks for this name at the next F1; without it each press would build
            // another dialog.
            help->setObjectName(QStringLiteral("help"));
        }
        help->show();
        help->raise();
        help->activateWindow();
    });
}

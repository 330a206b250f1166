// The picture-save dialog: a file-save dialog with a bitmap filter that starts
// with the name chosen last in it.
#pragma once

#include <functional>
#include <optional>

#include <QString>

class QWidget;

class SavePictureDialog {
public:
    explicit SavePictureDialog(QWidget* parent) : parent_(parent) {}
    // Opens the dialog; true when the user confirmed a name.
    bool Execute();
    QString FileName() const { return fileName_; }

private:
    QWidget* parent_;
    QString fileName_;
};

// What actually asks for the name, given the name to start with; no value
// when the user cancels. Tests replace it; an empty function restores the
// real dialog.
using SaveDialogFunction = std::function<std::optional<QString>(QWidget* parent, const QString& startName)>;
void SetSaveDialogFunction(SaveDialogFunction function);

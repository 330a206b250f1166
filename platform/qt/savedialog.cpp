#include "platform/qt/savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

SaveDialogFunction& CurrentFunction()
{
    static SaveDialogFunction function;
    return function;
}

// The folder the dialog opens in before a name was chosen: the working
// directory, as on the platform; but where that cannot take a file (the
// explorer started from the menu works in the installed, read-only palette
// folder), the user's pictures folder, or the home folder.
QString StartFolder()
{
    const QString working = QDir::currentPath();
    if (QFileInfo(working).isWritable())
        return working;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

std::optional<QString> AskWithRealDialog(QWidget* parent, const QString& startName)
{
    QFileDialog dialog(parent, QStringLiteral("Speichern unter"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("Alle Dateien (*)")});
    if (startName.isEmpty())
        dialog.setDirectory(StartFolder());
    else
        dialog.selectFile(startName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace

bool SavePictureDialog::Execute()
{
    const auto chosen = CurrentFunction() ? CurrentFunction()(parent_, fileName_) : AskWithRealDialog(parent_, fileName_);
    if (!chosen || chosen->isEmpty())
        return false;
    fileName_ = *chosen;
    return true;
}

void SetSaveDialogFunction(SaveDialogFunction function)
{
    CurrentFunction() = std::move(function);
}

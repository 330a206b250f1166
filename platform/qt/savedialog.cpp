#include "platform/qt/savedialog.h"

#include <QFileDialog>

namespace {

SaveDialogFunction& CurrentFunction()
{
    static SaveDialogFunction function;
    return function;
}

std::optional<QString> AskWithRealDialog(QWidget* parent, const QString& startName)
{
    QFileDialog dialog(parent, QStringLiteral("Speichern unter"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("Alle Dateien (*)")});
    if (!startName.isEmpty())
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

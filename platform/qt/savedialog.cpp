#include "platform/qt/savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kBmpFilter = QStringLiteral("Bitmaps (*.bmp)");
const QString kPngFilter = QStringLiteral("PNG-Bilder (*.png)");
const QString kAllFilesFilter = QStringLiteral("Alle Dateien (*)");

SaveChoiceFunction& CurrentFunction()
{
    static SaveChoiceFunction function;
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

QStringList NameFilters(bool offerPng)
{
    if (offerPng)
        return {kBmpFilter, kPngFilter, kAllFilesFilter};
    return {kBmpFilter, kAllFilesFilter};
}

// QFileDialog appends its default suffix to a name without one before it
// asks whether to replace an existing file, so the suffix follows the
// selected filter: ".png" for PNG files, none otherwise (a bitmap keeps the
// name as typed, as it always did).
void SuffixFollowsFilter(QFileDialog& dialog)
{
    const auto follow = [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == kPngFilter ? QStringLiteral("png") : QString());
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    follow(dialog.selectedNameFilter());
}

std::optional<SaveDialogChoice> AskWithRealDialog(QWidget* parent, const SaveDialogRequest& request)
{
    QFileDialog dialog(parent, QStringLiteral("Speichern unter"));
    // Qt's own dialog rather than the desktop's: its texts come from Qt's
    // German translation, which the programs load whatever the locale
    // (platform/qt/desktop_integration.cpp), like every other text of theirs.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters(request.offerPng));
    if (request.offerPng && request.pngFilter)
        dialog.selectNameFilter(kPngFilter);
    SuffixFollowsFilter(dialog);
    if (request.startName.isEmpty())
        dialog.setDirectory(StartFolder());
    else
        dialog.selectFile(request.startName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return SaveDialogChoice{dialog.selectedFiles().front(), dialog.selectedNameFilter() == kPngFilter};
}

// The dialog's rule for its default suffix, for names that did not come
// through it (the test hook): added when the file name has no '.' at all.
QString WithPngSuffix(const QString& fileName)
{
    if (QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        return fileName;
    return fileName + QStringLiteral(".png");
}

} // namespace

bool SavePictureDialog::Execute()
{
    const SaveDialogRequest request{fileName_, offerPng_, pngFilter_};
    const auto chosen = CurrentFunction() ? CurrentFunction()(parent_, request) : AskWithRealDialog(parent_, request);
    if (!chosen || chosen->fileName.isEmpty())
        return false;
    pngFilter_ = offerPng_ && chosen->pngFilter;
    fileName_ = pngFilter_ ? WithPngSuffix(chosen->fileName) : chosen->fileName;
    return true;
}

SavedFormat SavePictureDialog::Format() const
{
    if (offerPng_ && (pngFilter_ || fileName_.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)))
        return SavedFormat::Png;
    return SavedFormat::Bmp;
}

void SetSaveChoiceFunction(SaveChoiceFunction function)
{
    CurrentFunction() = std::move(function);
}

void SetSaveDialogFunction(SaveDialogFunction function)
{
    if (!function) {
        CurrentFunction() = {};
        return;
    }
    CurrentFunction() = [function = std::move(function)](QWidget* parent,
                                                         const SaveDialogRequest& request) -> std::optional<SaveDialogChoice> {
        const std::optional<QString> name = function(parent, request.startName);
        if (!name)
            return std::nullopt;
        return SaveDialogChoice{*name, false};
    };
}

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

SaveFilter FilterNamed(const QString& name)
{
    if (name == kBmpFilter)
        return SaveFilter::Bitmaps;
    if (name == kPngFilter)
        return SaveFilter::Png;
    return SaveFilter::AllFiles;
}

const QString& NameOf(SaveFilter filter)
{
    switch (filter) {
    case SaveFilter::Bitmaps:
        return kBmpFilter;
    case SaveFilter::Png:
        return kPngFilter;
    case SaveFilter::AllFiles:
        break;
    }
    return kAllFilesFilter;
}

// The extension a filter gives a name that has none: the file type the
// user picked ("xxl1" with "Bitmaps" is "xxl1.bmp"); none for "Alle Dateien".
QString SuffixOf(SaveFilter filter)
{
    switch (filter) {
    case SaveFilter::Bitmaps:
        return QStringLiteral("bmp");
    case SaveFilter::Png:
        return QStringLiteral("png");
    case SaveFilter::AllFiles:
        break;
    }
    return QString();
}

// QFileDialog appends its default suffix to a name without one before it
// asks whether to replace an existing file, so the suffix follows the
// selected filter.
void SuffixFollowsFilter(QFileDialog& dialog)
{
    const auto follow = [&dialog](const QString& filter) { dialog.setDefaultSuffix(SuffixOf(FilterNamed(filter))); };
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
    dialog.selectNameFilter(NameOf(request.filter));
    SuffixFollowsFilter(dialog);
    if (request.startName.isEmpty())
        dialog.setDirectory(StartFolder());
    else
        dialog.selectFile(request.startName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return SaveDialogChoice{dialog.selectedFiles().front(), FilterNamed(dialog.selectedNameFilter())};
}

// The dialog's rule for its default suffix, for names that did not come
// through it (the test hook): added when the file name has no '.' at all.
QString WithSuffixOf(SaveFilter filter, const QString& fileName)
{
    const QString suffix = SuffixOf(filter);
    if (suffix.isEmpty() || QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

} // namespace

bool SavePictureDialog::Execute()
{
    const SaveDialogRequest request{fileName_, offerPng_, filter_};
    const auto chosen = CurrentFunction() ? CurrentFunction()(parent_, request) : AskWithRealDialog(parent_, request);
    if (!chosen || chosen->fileName.isEmpty())
        return false;
    filter_ = chosen->filter == SaveFilter::Png && !offerPng_ ? SaveFilter::Bitmaps : chosen->filter;
    fileName_ = WithSuffixOf(filter_, chosen->fileName);
    return true;
}

SavedFormat SavePictureDialog::Format() const
{
    if (offerPng_
        && (filter_ == SaveFilter::Png || fileName_.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)))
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
        return SaveDialogChoice{*name, SaveFilter::Bitmaps};
    };
}

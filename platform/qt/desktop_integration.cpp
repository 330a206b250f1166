#include "platform/qt/desktop_integration.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Qt's own texts (the file dialog's labels and buttons, its question before
// replacing a file, the standard buttons) in German whatever the locale: the
// programs' own texts are German always, and a window should not speak two
// languages. The locale still decides number formats.
void LoadQtTranslations(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator; // translations not installed: Qt's English texts stay
}

// Adds every size found under hicolorFolder/<size>/apps/ to `icon`.
void AddHicolorFiles(QIcon& icon, const QString& hicolorFolder, const QString& iconName)
{
    const QDir folder(hicolorFolder);
    for (const QString& size : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = folder.filePath(size + QStringLiteral("/apps/") + iconName + QStringLiteral(".png"));
        if (QFileInfo::exists(file))
            icon.addFile(file);
    }
}

QIcon IconBesideExecutable(const QString& iconName)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    QIcon icon;
    for (const char* relative : {"/../share/icons/hicolor", "/../packaging/icons/hicolor"}) {
        AddHicolorFiles(icon, programFolder + QLatin1String(relative), iconName);
        if (!icon.isNull())
            break;
    }
    return icon;
}

} // namespace

QIcon ProgramIcon(const QString& iconName)
{
    if (QIcon::hasThemeIcon(iconName))
        return QIcon::fromTheme(iconName);
    return IconBesideExecutable(iconName);
}

void SetUpDesktopIntegration(QApplication& app)
{
    LoadQtTranslations(app);
    const QString desktopId = QLatin1String(kDesktopIdPrefix) + QLatin1Char('.') + QCoreApplication::applicationName();
    QGuiApplication::setDesktopFileName(desktopId);
    const QIcon icon = ProgramIcon(desktopId);
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

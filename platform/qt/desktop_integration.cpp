#include "platform/qt/desktop_integration.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

void LoadQtTranslations(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator; // no translation for this language: Qt's English texts stay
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

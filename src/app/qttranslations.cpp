/*
 * Tries the folders in order with a fresh translator each time and stops at the first that loads.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtTranslations(QCoreApplication &app)
{
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    for (const QString &folder : folders) {
        // Parented to the application because installTranslator takes no ownership and the
        // translator must outlive this call.
        auto *translator = new QTranslator(&app);
        if (translator->load(QStringLiteral("qtbase_pt_BR"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        // Otherwise the empty translator would stay until the application is destroyed.
        delete translator;
    }
    return false;
}

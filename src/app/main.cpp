#include "qtmessenger.h"
#include "qttranslations.h"
#include "tfrm_principal.h"

#include "data/platformfs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Propostas"));
    installQtTranslations(app);

    QtMessenger messenger;
    // The data files lie beside the executable, whatever the bytes of its folder's name.
    TFrm_Principal window(messenger, platformfs::applicationFolder());
    window.show();
    return app.exec();
}

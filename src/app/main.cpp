#include "qtmessenger.h"
#include "qttranslations.h"
#include "tfrm_principal.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Propostas"));
    installQtTranslations(app);

    QtMessenger messenger;
    // The data files lie beside the executable.
    TFrm_Principal window(messenger, QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}

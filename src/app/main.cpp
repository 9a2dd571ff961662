#include "proposal/proposalrules.h"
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
    ProposalStore store(QCoreApplication::applicationDirPath());
    installProposalRules(store);
    TFrm_Principal window(messenger, store);
    window.show();
    return app.exec();
}

#include "focusstyle.h"
#include "proposal/proposalrules.h"
#include "qtmessenger.h"
#include "qttranslations.h"
#include "tfrm_principal.h"

#include "data/platformfs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Owned by the application from here on.
    QApplication::setStyle(new FocusStyle);
    QCoreApplication::setApplicationName(QStringLiteral("Propostas"));
    installQtTranslations(app);

    QtMessenger messenger;
    // The data files lie beside the executable, whatever the bytes of its folder's name.
    ProposalStore store(platformfs::applicationFolder());
    installProposalRules(store);
    TFrm_Principal window(messenger, store);
    window.show();
    return app.exec();
}

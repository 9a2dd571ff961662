#include "proposal/proposalrules.h"
#include "qtmessenger.h"
#include "qttranslations.h"
#include "tfrm_principal.h"
#include "widgets/focusstyle.h"

#include "catalogue/suppliercatalogue.h"
#include "data/displayformat.h"
#include "data/platformfs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Owned by the application from here on.
    QApplication::setStyle(new FocusStyle);
    QCoreApplication::setApplicationName(QStringLiteral("Propostas"));
    installQtTranslations(app);
    // What the supplier reads (the grid, the report, the CSV) is Brazilian whatever the
    // system's locale, and so is what the editors take.
    QLocale::setDefault(documentLocale());

    QtMessenger messenger;
    // The data files lie beside the executable, whatever the bytes of its folder's name.
    ProposalStore store(platformfs::applicationFolder());
    installProposalRules(store);
    // The supplier's own catalogue of prices, in the user's data folder (never the purchase's).
    SupplierCatalogue catalogue(CatalogueStore::defaultPath());
    TFrm_Principal window(messenger, store);
    window.setCatalogue(catalogue);
    window.show();
    return app.exec();
}

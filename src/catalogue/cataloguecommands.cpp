#include "cataloguecommands.h"

#include "catalogueproposals.h"
#include "cataloguewindow.h"
#include "data/errors.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/bulkundo.h"
#include "proposal/proposedchanges.h"
#include "proposal/ui/headerpanel.h"
#include "proposal/ui/importsummarydialog.h"
#include "proposal/ui/itemgridpage.h"
#include "suppliercatalogue.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

CatalogueCommands::CatalogueCommands(
    QWidget &window, Parts parts, ProposalStore &store, Messenger &messenger)
    : QObject(&window)
    , m_main(window)
    , m_parts(parts)
    , m_store(store)
    , m_messenger(messenger)
{ }

CatalogueCommands::~CatalogueCommands()
{
    m_store.setItemsSaved({});
}

void CatalogueCommands::setCatalogue(SupplierCatalogue *catalogue)
{
    m_catalogue = catalogue;
    if (!catalogue) {
        m_store.setItemsSaved({});
        return;
    }
    // The index that proposing searches, built while the supplier looks at the purchase just
    // opened; a supplier without a catalogue yet has nothing to index.
    if (QFileInfo::exists(catalogue->path()))
        QTimer::singleShot(0, this, [this] {
            if (m_catalogue)
                m_catalogue->warm(itemDescriptions(m_store));
        });
    // After every save of the items: the purchase's save has succeeded whatever happens here.
    m_store.setItemsSaved([this] {
        if (!m_catalogue)
            return;
        const QString said = m_catalogue->recordSaved(m_store);
        if (!said.isEmpty())
            m_messenger.notice(said);
    });
}

SupplierCatalogue &CatalogueCommands::requireCatalogue()
{
    if (!m_catalogue)
        throw DataError(QStringLiteral("O catálogo de preços não está disponível."));
    return *m_catalogue;
}

// The buttons take no focus: what is being typed is written first, as the other commands do.
void CatalogueCommands::commitEditors()
{
    m_parts.items.commitEditor();
    m_parts.header.flush();
}

void CatalogueCommands::offer(const QList<CatalogueProposal> &proposals, const QString &none)
{
    const ProposedChanges changes = planOf(m_store, proposals);
    if (changes.changes.isEmpty()) {
        m_messenger.information(none);
        return;
    }
    ImportSummaryDialog summary(changes, &m_main, QStringLiteral("Aplicar"));
    summary.setObjectName(QStringLiteral("dlgResumoCatalogo"));
    summary.setWindowTitle(QStringLiteral("Preços propostos"));
    if (summary.exec() != QDialog::Accepted)
        return;
    if (m_parts.undo)
        m_parts.undo->remember(m_store);
    applyChanges(m_store, summary.changes());
}

void CatalogueCommands::fillFromCatalogue()
{
    guarded(m_messenger, [this] {
        commitEditors();
        SupplierCatalogue &catalogue = requireCatalogue();
        catalogue.store();
        if (const QString notice = catalogue.takeNotice(); !notice.isEmpty())
            m_messenger.notice(notice);
        // What the last saves handed to the writer is proposed too.
        if (const QString failure = catalogue.flush(); !failure.isEmpty())
            m_messenger.notice(failure);
        offer(proposeFromCatalogue(m_store, catalogue),
            QStringLiteral("Nenhum item sem preço tem no catálogo uma descrição parecida na "
                           "mesma unidade."));
    });
}

void CatalogueCommands::importFromProposal()
{
    guarded(m_messenger, [this] {
        commitEditors();
        QFileDialog dialog(&m_main, QStringLiteral("Importar de outra proposta"),
            m_lastFolder.isEmpty() ? QDir(m_store.folder()).absoluteFilePath(QStringLiteral(".."))
                                   : m_lastFolder);
        dialog.setObjectName(QStringLiteral("dlgImportarProposta"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        importFromFolder(dialog.selectedFiles().constFirst());
    });
}

void CatalogueCommands::importFromFolder(const QString &folder)
{
    guarded(m_messenger, [&] {
        commitEditors();
        m_lastFolder = folder;
        offer(proposeFromFolder(m_store, folder),
            QStringLiteral("Nenhum item sem preço tem na outra proposta uma descrição parecida "
                           "na mesma unidade."));
    });
}

void CatalogueCommands::openCatalogue()
{
    guarded(m_messenger, [this] {
        SupplierCatalogue &catalogue = requireCatalogue();
        catalogue.store();
        if (const QString notice = catalogue.takeNotice(); !notice.isEmpty())
            m_messenger.notice(notice);
        if (const QString failure = catalogue.flush(); !failure.isEmpty())
            m_messenger.notice(failure);
        if (m_window) {
            m_window->raise();
            m_window->activateWindow();
            return;
        }
        auto *window = new CatalogueWindow(catalogue, m_messenger, &m_main);
        window->setObjectName(QStringLiteral("frmCatalogo"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setPurchaseFolder(m_store.folder());
        m_window = window;
        window->show();
    });
}

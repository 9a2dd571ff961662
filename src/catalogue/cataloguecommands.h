#pragma once

#include "cataloguewindow.h"

#include <QObject>
#include <QPointer>
#include <QString>

class BulkUndo;

class HeaderPanel;
class ItemGridPage;
class Messenger;
class ProposalStore;
class SupplierCatalogue;
class QWidget;

// The main window's catalogue commands: "Preencher pelo catálogo" proposes, for the items
// without a price, the prices and brands of the most alike entries of the supplier's catalogue;
// "Importar de outra proposta" does the same from another purchase's folder; "Catálogo" opens
// the catalogue's window. Proposals go through the import's summary, where each line can be
// unticked, and "Aplicar" writes the ticked ones in one write, after BulkUndo took the files so
// that "Desfazer" can take them back.
//
// Every saved unit-price proposal is recorded into the catalogue (setCatalogue() wires it); a
// catalogue that cannot be written is said, never a failure of the purchase's save.
class CatalogueCommands final : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        ItemGridPage &items;
        HeaderPanel &header;
        BulkUndo *undo = nullptr;
    };
    CatalogueCommands(QWidget &window, Parts parts, ProposalStore &store, Messenger &messenger);
    ~CatalogueCommands() override;

    // Without a catalogue the commands say there is none, and nothing is recorded.
    void setCatalogue(SupplierCatalogue *catalogue);
    SupplierCatalogue *catalogue() const { return m_catalogue; }

    void fillFromCatalogue();
    void importFromProposal(); // asks for the folder
    void importFromFolder(const QString &folder);
    void openCatalogue();
    CatalogueWindow *catalogueWindow() const { return m_window; }

private:
    void commitEditors();
    void offer(const QList<struct CatalogueProposal> &proposals, const QString &none);
    SupplierCatalogue &requireCatalogue();

    QWidget &m_main;
    Parts m_parts;
    ProposalStore &m_store;
    Messenger &m_messenger;
    SupplierCatalogue *m_catalogue = nullptr;
    QPointer<CatalogueWindow> m_window;
    QString m_lastFolder;
};

#include "itemgridpage.h"

#include "data/messenger.h"
#include "data/proposalstore.h"

ItemGridPage::ItemGridPage(ProposalStore &store, Messenger &messenger, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("TabGeral"));

    // A child of the page until the window takes it into its bands.
    m_pnlLote = new QWidget(this);
    m_pnlLote->setObjectName(QStringLiteral("pnlLote"));
    m_pnlLote->setFixedHeight(52);
    // Shown only by the per-lot percentage mode of the pricing set-up.
    m_pnlLote->setVisible(false);
}

bool ItemGridPage::insideGrid(const QWidget *w) const
{
    // The grid's cell editor is a child of the grid, so the ancestry covers both.
    for (; w && w != this; w = w->parentWidget())
        if (w->objectName() == QLatin1String("Grid"))
            return true;
    return false;
}

// A page whose file failed to load disables its commands.
void ItemGridPage::setEditable(bool editable)
{
    m_editable = editable;
}

void ItemGridPage::hideMaximumPrice() { }

void ItemGridPage::setUpPricing() { }

void ItemGridPage::postPendingEdit() { }

void ItemGridPage::commitEditor() { }

void ItemGridPage::discardEditor() { }

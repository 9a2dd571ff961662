#pragma once

#include <QWidget>

class Messenger;
class ProposalStore;

// The page of the commercial items (TabGeral): the item grid over QComercial, and the lot
// percentage band pnlLote, which the window places between its tool bar and its tabs.
class ItemGridPage final : public QWidget
{
    Q_OBJECT
public:
    ItemGridPage(ProposalStore &store, Messenger &messenger, QWidget *parent = nullptr);

    // The band pnlLote, 52 pixels high; hidden unless the pricing set-up shows it. The window
    // takes it into its own layout.
    QWidget *lotPanel() const { return m_pnlLote; }

    // True when `w` is the item grid `Grid` or lies inside it (its cell editor included).
    bool insideGrid(const QWidget *w) const;

    // False once the item file failed to load: the page then offers no change.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // A quotation shows no maximum price.
    void hideMaximumPrice();
    // Unit price, percentage per item or percentage per lot, from the first item row.
    void setUpPricing();
    // Posts a pending edit of the grid before the window closes.
    void postPendingEdit();
    // The text of an open cell editor written into its row (which posts and saves), before a
    // command that saves or prints; a refused value throws SilentAbort after its message.
    void commitEditor();
    // An open cell editor closed without writing, before the rows are read again.
    void discardEditor();

private:
    ProposalStore &m_store;
    Messenger &m_messenger;
    QWidget *m_pnlLote = nullptr;
    bool m_editable = true;
};

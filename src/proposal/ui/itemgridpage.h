#pragma once

#include "proposal/pricingmode.h"

#include <QWidget>

#include <functional>

class BulkUndo;
class CurrencyEdit;
class DatasetTableModel;
class DateDelegate;
class DescriptionDelegate;
class GridFooter;
class ItemGridView;
class Messenger;
class OfferDelegate;
class ProposalStore;
class QComboBox;
class QLabel;
class QTableView;
class QToolButton;
class TextDelegate;

// The page of the commercial items (TabGeral): the item grid over QComercial, its footer
// sums and status line, and the lot percentage band pnlLote, which the window places between
// its tool bar and its tabs.
//
// Every change of a cell is posted as soon as the cell's editing ends, and so saved (the
// after-post rule of QComercial). The commands here throw what the posts and saves throw,
// and SilentAbort where they stop quietly; the window runs them inside guarded().
class ItemGridPage final : public QWidget
{
    Q_OBJECT
public:
    ItemGridPage(ProposalStore &store, Messenger &messenger, QWidget *parent = nullptr);
    ~ItemGridPage() override;

    // The band pnlLote, 52 pixels high; hidden unless the pricing set-up shows it. The window
    // takes it into its own layout.
    QWidget *lotPanel() const { return m_pnlLote; }
    QTableView *grid() const;

    // True when `w` is the item grid `Grid` or lies inside it (its cell editor included).
    bool insideGrid(const QWidget *w) const;

    // False once the item file failed to load: the page then offers no change.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // A quotation shows no maximum price (and so warns of none).
    void hideMaximumPrice();
    // Unit price, percentage per item or percentage per lot, from the first item row; once,
    // at the window's show.
    void setUpPricing();
    PricingMode pricingMode() const { return m_mode; }
    // True in the percentage modes; the report reads it.
    bool percentual() const { return isPercentage(m_mode); }

    // Writes the open cell editor's text into its row (which posts and saves) and closes the
    // editor. A text that is no value is refused with a notice: the editor stays open with
    // it, the focus goes there, and SilentAbort is thrown. The save and print commands call
    // it first.
    void commitEditor();
    // Closes an open cell editor without writing (the reload calls it first).
    void discardEditor();
    // Closing: the open editor's text is written when it is a value (nothing is asked), and
    // a pending edit of the item row is posted, and so saved.
    void postPendingEdit();

    // A mouse click on a cell: while the header holds no supplier number, the focus goes to
    // the number editor, a pending item edit is cancelled, the grid goes to its first row and
    // SilentAbort ends the click. A page that takes no change lets every click through.
    void tvCellClick();
    // Where tvCellClick puts the focus (the window gives the header's number editor); without
    // it the focus stays where it is.
    void setNumberEditorFocus(std::function<void()> focus) { m_focusNumber = std::move(focus); }

    // "Gravar Percentual Para o Lote": the percentage typed goes into every item of the lot
    // that the list shows, each item posted (and saved).
    void SpeedButton1Click();
    // Zeroes every offer and brand (OBSPROPOSTA) after asking; with the technical page shown,
    // every technical answer too (MARCADA "N" in all rows, the technical file saved at once,
    // then technicalProposalReset()). The tabs shown choose the question.
    // The question's default is "Não"; once it is answered yes, the files are remembered in
    // the bulk undo given here (if any) before anything changes.
    void ApagarClick(bool commercialShown, bool technicalShown);
    void setBulkUndo(BulkUndo *undo) { m_undo = undo; }

signals:
    // The technical answers were all reset: the technical page rebuilds its option buttons.
    void technicalProposalReset();

private:
    void createGrid();
    void createLotPanel();
    void applyEditable();
    void scheduleFigures();
    void updateFigures();
    void fillLotList();
    void fitColumns();
    void resetTechnical();
    int column(const char *field) const;

    ProposalStore &m_store;
    Messenger &m_messenger;
    ItemGridView *m_grid = nullptr;
    DatasetTableModel *m_model = nullptr;
    OfferDelegate *m_offer = nullptr;
    TextDelegate *m_brand = nullptr;
    DateDelegate *m_date = nullptr;
    DescriptionDelegate *m_description = nullptr;
    GridFooter *m_footer = nullptr;
    QLabel *m_itemSum = nullptr;
    QLabel *m_offerSum = nullptr;
    QLabel *m_status = nullptr;

    QWidget *m_pnlLote = nullptr;
    QComboBox *cbLote = nullptr;
    CurrencyEdit *edtPercentual = nullptr;
    QToolButton *SpeedButton1 = nullptr;

    std::function<void()> m_focusNumber;
    BulkUndo *m_undo = nullptr;
    PricingMode m_mode = PricingMode::UnitPrice;
    bool m_editable = true;
    bool m_quotation = false;
    bool m_figuresPending = false;
};

#include "itemgridpage.h"

#include "itemdelegates.h"
#include "itemgridview.h"
#include "proposal/bulkundo.h"
#include "proposal/gridfigures.h"
#include "proposal/pricingmode.h"
#include "widgets/currencyedit.h"

#include "data/datasettablemodel.h"
#include "data/displayformat.h"
#include "data/messenger.h"
#include "data/proposalstore.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Columns the described grid leaves at its default width.
constexpr int DefaultWidth = 64;
// The narrowest the description column becomes when the window is small.
constexpr int DescriptionMinimum = 100;

// The characters of the longest number in a column of the dataset (at least 1); integers
// are counted without making text of them, since a purchase may hold 100,000 rows.
int widestDigits(Dataset &ds, int field)
{
    if (field < 0)
        return 1;
    int digits = 1;
    for (int r = 0; r < ds.recordCount(); ++r) {
        const Value &v = ds.valueAt(r, field);
        if (v.kind() == Value::Kind::Int) {
            qint64 n = v.intValue();
            int d = n < 0 ? 2 : 1;
            for (; n >= 10 || n <= -10; n /= 10)
                ++d;
            digits = std::max(digits, d);
        } else if (!v.isNull()) {
            digits = std::max(digits, int(v.toString().size()));
        }
    }
    return digits;
}

// The view's columns in their order: the hidden ones carry the rest of the row.
std::vector<DatasetColumn> itemColumns()
{
    auto hidden = [](const char *field) {
        return DatasetColumn { QLatin1String(field), QLatin1String(field), 0, {}, false };
    };
    auto shown = [](const char *field, const QString &caption, int width, bool editable = false) {
        return DatasetColumn { QLatin1String(field), caption, width, {}, editable };
    };
    std::vector<DatasetColumn> c;
    for (const char *f : { "FORNECEDOR", "ENTIDADE", "NOMEENTIDADE", "EXERCICIO", "TIPOLICITACAO",
             "LICITACAO", "FORMAAPURACAO", "DESCTIPOLICITACAO" })
        c.push_back(hidden(f));
    c.push_back(shown("LOTE", QStringLiteral("Lote"), DefaultWidth));
    c.push_back(shown("ORDEM", QStringLiteral("Ordem"), DefaultWidth));
    c.push_back(shown("DESCITEM", QStringLiteral("Item"), 221));
    c.push_back(shown("UNIDADE", QStringLiteral("Unidade"), 60));
    c.push_back(shown("QUANTIDADE", QStringLiteral("Quantidade"), DefaultWidth));
    c.push_back(shown("VALORMAXIMO", QStringLiteral("Valor Máximo"), 80));
    c.push_back(shown("VALORPROPOSTA", offerCaption(PricingMode::UnitPrice), 88, true));
    c.back().displayFormat = offerPicture(PricingMode::UnitPrice);
    c.push_back(hidden("NUMEROLICITACAO"));
    c.push_back(shown("VALORITEM", QStringLiteral("Valor Total"), 81));
    c.push_back(hidden("TIPOPESSOA"));
    c.push_back(shown("OBSPROPOSTA", QStringLiteral("Marca/Especificação"), 152, true));
    for (const char *f : { "NOME_FORNECEDOR", "NOME_CONTATO", "CNPJ_CPF", "ENDERECO",
             "INSC_ESTADUAL", "FORMAPAGTO", "VALIDADE", "PRAZOENTREGA", "TELEFONE",
             "VALIDADEPROPOSTA", "DATAPROPOSTA", "TIPO", "DESCLOTE" })
        c.push_back(hidden(f));
    c.push_back(shown("DATAVALIDADE", QStringLiteral("Dt. Validade"), 80, true));
    return c;
}

QString textAt(Dataset &ds, int row, int field)
{
    return field < 0 ? QString() : ds.valueAt(row, field).toString();
}

int fieldIndex(Dataset &ds, std::string_view name)
{
    const Field *f = ds.findField(name);
    return f ? f->index() : -1;
}

// The first row, in dataset order, whose text begins with `prefix` (case counting); an
// empty prefix matches none.
int firstRowBeginningWith(Dataset &ds, int field, const QString &prefix)
{
    if (prefix.isEmpty() || field < 0)
        return -1;
    for (int r = 0; r < ds.recordCount(); ++r)
        if (textAt(ds, r, field).startsWith(prefix, Qt::CaseSensitive))
            return r;
    return -1;
}

} // namespace

ItemGridPage::ItemGridPage(ProposalStore &store, Messenger &messenger, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("TabGeral"));
    createGrid();
    createLotPanel();
}

ItemGridPage::~ItemGridPage() = default;

QTableView *ItemGridPage::grid() const
{
    return m_grid;
}

int ItemGridPage::column(const char *field) const
{
    return m_model->columnOf(QLatin1String(field));
}

void ItemGridPage::createGrid()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_grid = new ItemGridView(this);
    m_model = new DatasetTableModel(m_store.QComercial, itemColumns(), m_messenger, this);
    m_grid->setModel(m_model);
    m_model->followSelection(m_grid->selectionModel());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const DatasetColumn &col = m_model->column(c);
        if (col.width == 0)
            m_grid->setColumnHidden(c, true);
        else if (col.width > 0) {
            m_grid->setColumnWidth(c, col.width);
            m_grid->setColumnBaseWidth(c, col.width);
        }
    }
    // The description takes the room the other columns leave, down to a readable width.
    m_grid->setStretchColumn(column("DESCITEM"), DescriptionMinimum);
    fitColumns();
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, &ItemGridPage::fitColumns);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ItemGridPage::fitColumns);

    m_offer = new OfferDelegate(m_messenger, this);
    m_offer->setMaximumColumn(column("VALORMAXIMO"));
    m_grid->setItemDelegateForColumn(column("VALORPROPOSTA"), m_offer);
    const Field *brand = m_store.QComercial.findField("OBSPROPOSTA");
    m_brand = new TextDelegate(m_messenger, brand ? brand->width() : 200, this);
    m_grid->setItemDelegateForColumn(column("OBSPROPOSTA"), m_brand);
    m_date = new DateDelegate(m_messenger, this);
    m_grid->setItemDelegateForColumn(column("DATAVALIDADE"), m_date);
    m_description = new DescriptionDelegate(m_messenger, this);
    m_grid->setDescriptionColumn(column("DESCITEM"), m_description);
    // Every other column counts its work too.
    m_grid->setItemDelegate(new GridDelegate(m_messenger, this));
    m_grid->setCellClickGuard([this] {
        bool allowed = false;
        guarded(m_messenger, [this, &allowed] {
            tvCellClick();
            allowed = true;
        });
        return allowed;
    });
    layout->addWidget(m_grid, 1);

    m_footer = new GridFooter(m_grid, this);
    m_itemSum = m_footer->addSum(column("VALORITEM"), "footerVALORITEM");
    m_offerSum = m_footer->addSum(column("VALORPROPOSTA"), "footerVALORPROPOSTA");
    layout->addWidget(m_footer);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblSituacao"));
    m_status->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_status);

    // The figures follow every change of the rows, once per turn of the event loop.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ItemGridPage::scheduleFigures);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ItemGridPage::scheduleFigures);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ItemGridPage::scheduleFigures);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ItemGridPage::scheduleFigures);
    updateFigures();
}

void ItemGridPage::createLotPanel()
{
    // A child of the page until the window takes it into its bands.
    m_pnlLote = new QWidget(this);
    m_pnlLote->setObjectName(QStringLiteral("pnlLote"));
    m_pnlLote->setFixedHeight(52);
    // Shown only by the per-lot percentage mode of the pricing set-up.
    m_pnlLote->setVisible(false);

    auto *intro
        = new QLabel(QStringLiteral("Informe o lote e o valor percentual do lote ->"), m_pnlLote);
    intro->setObjectName(QStringLiteral("Label25"));
    intro->move(48, 23);

    cbLote = new QComboBox(m_pnlLote);
    cbLote->setObjectName(QStringLiteral("cbLote"));
    cbLote->setEditable(false);
    cbLote->setGeometry(273, 21, 51, 21);
    auto *lote = new QLabel(QStringLiteral("Lote"), m_pnlLote);
    lote->setObjectName(QStringLiteral("Label23"));
    lote->move(273, 5);
    lote->setBuddy(cbLote);
    cbLote->setAccessibleName(lote->text());

    edtPercentual = new CurrencyEdit(2, m_pnlLote);
    edtPercentual->setObjectName(QStringLiteral("edtPercentual"));
    edtPercentual->setDisplayFormat(QStringLiteral(" ,0.00 %"));
    edtPercentual->setGeometry(329, 21, 121, 21);
    auto *percent = new QLabel(QStringLiteral("Valor Percentual do Lote"), m_pnlLote);
    percent->setObjectName(QStringLiteral("Label24"));
    percent->move(329, 5);
    percent->setBuddy(edtPercentual);
    edtPercentual->setAccessibleName(percent->text());

    SpeedButton1 = new QToolButton(m_pnlLote);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Gravar Percentual Para o Lote"));
    SpeedButton1->setToolTip(SpeedButton1->text());
    SpeedButton1->setAccessibleName(SpeedButton1->text());
    SpeedButton1->setAutoRaise(true);
    // A flat button: it takes no focus, so the command commits what is being typed itself.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(451, 16, 173, 28);
    connect(SpeedButton1, &QToolButton::clicked, this,
        [this] { guarded(m_messenger, [this] { SpeedButton1Click(); }); });

    setTabOrder(cbLote, edtPercentual);
}

bool ItemGridPage::insideGrid(const QWidget *w) const
{
    // The grid's cell editor is a child of the grid, so the ancestry covers both.
    for (; w && w != this; w = w->parentWidget())
        if (w == m_grid || w->objectName() == QLatin1String("Grid"))
            return true;
    return false;
}

// A page whose file failed to load disables its commands.
void ItemGridPage::setEditable(bool editable)
{
    m_editable = editable;
    applyEditable();
}

void ItemGridPage::applyEditable()
{
    if (!m_editable)
        m_grid->discardOpenEditor();
    m_model->setColumnEditable(
        column("VALORPROPOSTA"), m_editable && m_mode != PricingMode::PercentPerLot);
    m_model->setColumnEditable(column("OBSPROPOSTA"), m_editable);
    m_model->setColumnEditable(column("DATAVALIDADE"), m_editable);
    m_pnlLote->setEnabled(m_editable);
}

// Lot and order as wide as their numbers (and captions) need; the other columns keep their
// widths unless a caption needs more; the description fills the rest.
void ItemGridPage::fitColumns()
{
    Dataset &items = m_store.QComercial;
    const QFontMetrics metrics(m_grid->font());
    // The cell's margins on both sides, as the style lays out a text cell.
    const int margins = 2 * (m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 6;
    for (const char *field : { "LOTE", "ORDEM" }) {
        const int digits = widestDigits(items, fieldIndex(items, field));
        m_grid->setColumnBaseWidth(
            column(field), metrics.horizontalAdvance(QString(digits, u'0')) + margins);
    }
    m_grid->layoutColumns();
}

void ItemGridPage::hideMaximumPrice()
{
    m_quotation = true;
    m_grid->setColumnHidden(column("VALORMAXIMO"), true);
    m_grid->layoutColumns();
    // The maximum is kept from the supplier of a quotation: no warning may reveal it.
    m_offer->setMaximumColumn(-1);
    m_footer->place();
    m_grid->viewport()->update();
}

// --- pricing set-up ------------------------------------------------------------------------

void ItemGridPage::setUpPricing()
{
    Dataset &items = m_store.QComercial;
    // The mode is the first row's, whatever the later rows say.
    m_mode = pricingModeOf(items);
    const bool percent = isPercentage(m_mode);
    const bool perLot = m_mode == PricingMode::PercentPerLot;

    const int offer = column("VALORPROPOSTA");
    m_model->setColumnCaption(offer, offerCaption(m_mode));
    m_model->setColumnDisplayFormat(offer, offerPicture(m_mode));
    m_offer->setDecimals(offerDecimals(m_mode));
    if (!m_quotation)
        m_offer->setMaximumColumn(percent ? -1 : column("VALORMAXIMO"));
    m_grid->setColumnHidden(column("VALORITEM"), percent);
    m_grid->layoutColumns();
    if (percent) {
        // Wherever the field itself is shown (the report), with two decimals too.
        if (Field *f = items.findField("VALORPROPOSTA"))
            f->setDisplayFormat(percentFieldPicture());
    }
    applyEditable();
    m_pnlLote->setVisible(perLot);
    if (perLot)
        fillLotList();
    m_footer->place();
    updateFigures();
}

void ItemGridPage::fillLotList()
{
    Dataset &items = m_store.QComercial;
    cbLote->clear();
    const int lote = fieldIndex(items, "LOTE");
    // Rows are in lot order, so the list holds each lot once, ascending.
    for (int r = 0; r < items.recordCount(); ++r) {
        const QString text = textAt(items, r, lote);
        if (cbLote->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            cbLote->addItem(text);
    }
    if (cbLote->count() > 0)
        cbLote->setCurrentIndex(0);
}

// --- editors ---------------------------------------------------------------------------------

void ItemGridPage::commitEditor()
{
    if (!m_grid->commitOpenEditor()) {
        if (QWidget *editor = m_grid->openEditor())
            editor->setFocus();
        throw SilentAbort {};
    }
}

void ItemGridPage::discardEditor()
{
    m_grid->discardOpenEditor();
}

void ItemGridPage::postPendingEdit()
{
    if (QWidget *editor = m_grid->openEditor()) {
        auto *delegate
            = qobject_cast<GridDelegate *>(m_grid->itemDelegateForIndex(m_grid->currentIndex()));
        // Closing asks nothing: a text that is no value cannot be kept.
        if (delegate && delegate->acceptable(editor, nullptr))
            m_grid->commitOpenEditor();
        else
            m_grid->discardOpenEditor();
    }
    Dataset &items = m_store.QComercial;
    if (items.state() == DatasetState::Edit || items.state() == DatasetState::Insert)
        items.post();
}

// --- click guard ------------------------------------------------------------------------------

void ItemGridPage::tvCellClick()
{
    // The guard keeps prices from being typed before the supplier is named; a page that
    // takes no change (a read-only purchase among them) is only read.
    if (!m_editable)
        return;
    Dataset &header = m_store.QCabecalho;
    const Field *number = header.findField("CNPJ_CPF");
    const bool empty = !header.isActive() || header.isEmpty() || !number
        || number->asString().trimmed().isEmpty();
    if (!empty)
        return;
    if (m_focusNumber)
        m_focusNumber();
    m_grid->discardOpenEditor();
    Dataset &items = m_store.QComercial;
    if (items.state() == DatasetState::Edit || items.state() == DatasetState::Insert)
        items.cancel();
    if (items.isActive() && !items.isEmpty())
        items.first();
    // The jump to the number editor would otherwise come without a word.
    m_messenger.status(QStringLiteral(
        "Informe o CNPJ ou CPF do fornecedor antes de preencher os itens da proposta."));
    throw SilentAbort {};
}

// --- percentage per lot -------------------------------------------------------------------------

void ItemGridPage::SpeedButton1Click()
{
    if (!m_editable)
        throw SilentAbort {};
    commitEditor();
    if (!edtPercentual->hasValidText()) {
        m_messenger.notice(edtPercentual->refusal());
        edtPercentual->setFocus();
        throw SilentAbort {};
    }
    Dataset &items = m_store.QComercial;
    if (!items.isActive() || items.isEmpty() || cbLote->currentIndex() < 0)
        return;
    const double percent = edtPercentual->value().value_or(0);
    // The lot the entry shows, whatever its position in the list: lots need not run 1, 2, 3.
    const QString lot = cbLote->currentText();
    const int lote = fieldIndex(items, "LOTE");
    Field &offer = items.fieldByName("VALORPROPOSTA");

    // The grid is told once, at the end, where the current row then is.
    const CurrentRowHeld oneMove(items);
    ControlsSuspended suspended(items);
    if (items.state() != DatasetState::Browse)
        items.post();
    const Bookmark here = items.bookmark();
    auto back = [&] {
        if (items.bookmarkValid(here))
            items.gotoBookmark(here);
    };
    try {
        // The files are written once, after the last item of the lot.
        ProposalStore::SavesHeld held(m_store);
        for (int r = 0; r < items.recordCount(); ++r) {
            if (textAt(items, r, lote) != lot)
                continue;
            items.setRecNo(r);
            items.edit();
            offer.setAsFloat(percent);
            items.post();
        }
        held.finish();
    } catch (...) {
        back();
        throw;
    }
    back();
}

// --- zero all
// -------------------------------------------------------------------------------------

void ItemGridPage::ApagarClick(bool commercialShown, bool technicalShown)
{
    if (!m_editable)
        throw SilentAbort {};
    commitEditor();
    const QString question = !technicalShown
        ? QStringLiteral("Você deseja zerar todos os valores dos itens?")
        : !commercialShown
        ? QStringLiteral("Você deseja realmente zerar a proposta técnica de todos os itens?")
        : QStringLiteral("Você deseja realmente zerar a proposta comercial e a proposta técnica "
                         "de todos os itens?");
    if (!m_messenger.confirmDestructive(question))
        return;
    if (m_undo)
        m_undo->remember(m_store);

    // One write of the files at the end, as the last of the per-row saves would leave them.
    ProposalStore::SavesHeld held(m_store);
    Dataset &items = m_store.QComercial;
    if (items.isActive()) {
        const QString current = items.fieldByName("DESCITEM").asString();
        Field &offer = items.fieldByName("VALORPROPOSTA");
        Field &brand = items.fieldByName("OBSPROPOSTA");
        // The grid shows every row's change as it is posted, but moves its current row once,
        // to where the walk ends: following it row by row costs a round trip to the display
        // for each.
        const CurrentRowHeld oneMove(items);
        for (int r = 0; r < items.recordCount(); ++r) {
            items.setRecNo(r);
            items.edit();
            offer.setAsFloat(0);
            brand.clear();
            items.post();
        }
        const int found = firstRowBeginningWith(items, fieldIndex(items, "DESCITEM"), current);
        if (found >= 0)
            items.setRecNo(found);
    }
    if (technicalShown)
        resetTechnical();
    held.finish();
}

// Every technical answer, not only the criterion on screen, becomes "N".
void ItemGridPage::resetTechnical()
{
    Dataset &tecnica = m_store.QTecnica;
    if (!tecnica.isActive() || tecnica.state() != DatasetState::Browse)
        return;
    const QString current = tecnica.fieldByName("DESCITEM").asString();
    Field &marcada = tecnica.fieldByName("MARCADA");
    {
        ControlsSuspended suspended(tecnica);
        const bool wasFiltered = tecnica.filtered();
        if (wasFiltered)
            tecnica.setFiltered(false);
        try {
            for (int r = 0; r < tecnica.recordCount(); ++r) {
                tecnica.setRecNo(r);
                tecnica.edit();
                marcada.setAsString(QStringLiteral("N"));
                tecnica.post();
            }
        } catch (...) {
            if (wasFiltered)
                tecnica.setFiltered(true);
            throw;
        }
        if (wasFiltered)
            tecnica.setFiltered(true);
        const int found = firstRowBeginningWith(tecnica, fieldIndex(tecnica, "DESCITEM"), current);
        if (found >= 0)
            tecnica.setRecNo(found);
    }
    // The technical answers have no save of their own after a post: written now.
    m_store.SalvarArquivo();
    emit technicalProposalReset();
}

// --- figures ------------------------------------------------------------------------------

void ItemGridPage::scheduleFigures()
{
    if (m_figuresPending)
        return;
    m_figuresPending = true;
    QTimer::singleShot(0, this, &ItemGridPage::updateFigures);
}

void ItemGridPage::updateFigures()
{
    m_figuresPending = false;
    const gridfigures::Totals t = gridfigures::totals(m_store.QComercial);
    static const NumberPicture itemPicture(u",0.00");
    m_itemSum->setText(itemPicture.format(t.itemTotal));
    const NumberPicture offerSumPicture(offerPicture(m_mode));
    m_offerSum->setText(offerSumPicture.format(t.offerTotal));
    m_status->setText(gridfigures::statusText(t, !percentual()));
    m_footer->place();
}

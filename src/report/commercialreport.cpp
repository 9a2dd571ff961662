#include "commercialreport.h"

#include "bands.h"
#include "commercialtemplate.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/maskedtext.h"
#include "data/proposalstore.h"
#include "data/valueconversion.h"
#include "pager.h"
#include "proposal/cnpjcpf.h"
#include "proposal/pricingmode.h"
#include "reportformat.h"
#include "reportlayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace report {

namespace {

using namespace bands;

const QString TotalPicture = QStringLiteral("###,###,##0.0000");
const QString PercentPicture = QStringLiteral("###,##0.00");

// A masked value laid out as its header editor shows it, by the proposal's own templates:
// the telephone in ten or eleven digits as its editor grows, the number in the template of
// its person type, any other mask as it stands. A mask whose punctuation is stored prints
// the value as it is.
QString laidOut(const Field &f, const QString &mask, const QString &value)
{
    if (mask.isEmpty() || mask.section(u';', 0, 0).isEmpty() || mask.section(u';', 1, 1) != u"0")
        return value;
    MaskedText text(
        f.name() == "TELEFONE" ? telephoneTemplates() : QList<EditTemplate> { EditTemplate(mask) },
        0);
    text.setStored(value);
    return text.shown();
}

// A field's value read as the field's own asFloat(), asInteger() and asDate() read it, for a
// value taken from a row where it stands.
double floatOf(const Field &f, const Value &v)
{
    const Value c = conversion::convertTo(FieldType::Float, 0, v, f.name());
    return c.isNull() ? 0.0 : c.floatValue();
}

int integerOf(const Field &f, const Value &v)
{
    const Value c = conversion::convertTo(FieldType::Int32, 0, v, f.name());
    return c.isNull() ? 0 : int(c.intValue());
}

QDate dateOf(const Field &f, const Value &v)
{
    return conversion::convertTo(FieldType::Date, 0, v, f.name()).dateValue();
}

// The display text of a field's value, as a data item prints it.
QString displayText(const Field &f, const Value &v, const QString &picture, const QLocale &locale)
{
    if (v.isNull())
        return QString();
    switch (f.type()) {
    case FieldType::Float:
    case FieldType::Single:
    case FieldType::Extended:
        return display::formatNumber(floatOf(f, v), picture, locale);
    case FieldType::Date:
    case FieldType::DateTime:
        return display::formatDate(dateOf(f, v), locale);
    case FieldType::String:
    case FieldType::WideString:
        return laidOut(f, f.editMask(), conversion::displayText(v));
    default:
        return conversion::displayText(v);
    }
}

// The fields of a dataset the report reads, looked up once; a missing field reads empty.
class Row
{
public:
    explicit Row(Dataset &ds)
        : m_ds(ds)
    { }
    Field *field(const char *name)
    {
        if (!m_ds.isActive())
            return nullptr;
        // The names are the template's and the report's own literals: known by their address.
        for (const auto &[key, f] : m_fields)
            if (key == name)
                return f;
        Field *f = m_ds.findField(name);
        m_fields.emplace_back(name, f);
        return f;
    }
    QString text(const char *name)
    {
        Field *f = field(name);
        return f ? f->asString() : QString();
    }
    double number(const char *name)
    {
        Field *f = field(name);
        return f && !f->isNull() ? f->asFloat() : 0.0;
    }
    QDate date(const char *name)
    {
        Field *f = field(name);
        return f ? f->asDate() : QDate();
    }

    // The same reads of the row `row` where it stands (counted over every row, whatever the
    // filter), as the cursor would read it there: nothing moves.
    const Value &valueAt(Field *f, int row) const
    {
        static const Value none;
        return f ? m_ds.unfilteredValueAt(row, f->index()) : none;
    }
    double numberAt(const char *name, int row)
    {
        Field *f = field(name);
        const Value &v = valueAt(f, row);
        return f && !v.isNull() ? floatOf(*f, v) : 0.0;
    }

private:
    Dataset &m_ds;
    std::vector<std::pair<const char *, Field *>> m_fields;
};

// One run of the report. The title and the summary are read through the item dataset's
// cursor as the print command moves it; the item rows are read where they stand, every row's
// lot and totals at once and the texts of a lot's rows only when the layout asks for them
// (read()), so that the run holds the datasets it reads until every lot is read.
class Run final : public ReportBands::Reader
{
public:
    Run(Dataset &comercial, Dataset &cabecalho, const ReportOptions &options, const QLocale &locale)
        : m_comercial(comercial)
        , m_item(comercial)
        , m_header(cabecalho)
        , m_options(options)
        , m_locale(locale)
    { }

    ~Run() override { stopWatching(); }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Everything but the lots' texts; the bands read those through this run.
    std::shared_ptr<ReportBands> collect(std::shared_ptr<Run> self);
    bool read(std::vector<ReportBands::Lot> &lots, std::size_t lot, std::size_t rows) override;
    // Until every lot is read, a change to the item rows on its way (an assignment, which
    // comes before its post; rows about to come, go or move; a reset about to be made) has
    // every lot read first, so that the pages stay those of the rows as the run found them.
    void readBeforeChanges(std::vector<ReportBands::Lot> &lots);

private:
    // A lot as the walk over the rows finds it: where its rows are, its text, its total.
    struct LotPlan
    {
        std::size_t first = 0; // in m_rows
        QString text;          // LOTE as the lot's first row shows it
        double total = 0;      // FTotalLote after its last row
    };

    void printCommandSetUp(); // steps 2 and 3 of the print command
    void QuickRep1BeforePrint();
    void QRBand1BeforePrint();
    void QRBand2BeforePrint(int row);
    void QRBand4BeforePrint();
    void setLotValueCaption(double total); // the caption QRBand2BeforePrint gives, for a footer
    // The text of LOTE when the row begins another lot than the one before it (the first row
    // always does): the texts compared, as the group's expression is.
    std::optional<QString> lotStarted(bool first, int row);
    QString textOf(const ItemDef &def);
    // textOf() for the item row `row`, read where it stands, with its numbers and dates left
    // to be formatted when measured.
    BandText deferredTextOf(const ItemDef &def, int row);
    QString itemPicture(const Field &f) const;

    // The values the title and summary read when no row is printed: the first item row's.
    template <class F>
    void onPurchaseRow(F &&fn);

    Dataset &m_comercial;
    Row m_item;
    Row m_header;
    ReportOptions m_options;
    QLocale m_locale;
    TextMeasure m_measure;
    CommercialTemplate m_t;

    bool m_percent = false;
    double FTotalLote = 0;
    double vLote = 0;
    QString m_lotOfFooter;
    Value m_lotValue; // LOTE as stored on the last row of the current lot

    void readAll();
    void stopWatching();

    std::vector<int> m_rows; // the item rows printed, in order, as the dataset counts them
    std::vector<LotPlan> m_lots;
    std::size_t m_unread = 0;                       // lots not yet read whole
    std::vector<ReportBands::Lot> *m_out = nullptr; // the lots of the bands being read
    std::vector<QMetaObject::Connection> m_watch;
};

template <class F>
void Run::onPurchaseRow(F &&fn)
{
    if (!m_comercial.isActive() || m_comercial.recordCount() > 0 || !m_comercial.filtered()) {
        fn();
        return;
    }
    m_comercial.setFiltered(false);
    m_comercial.first();
    fn();
    m_comercial.setFiltered(true);
}

void Run::printCommandSetUp()
{
    // Read from the first item row, whatever the filter, as the print command sees it
    // before setting the filter.
    const bool filtered = m_comercial.isActive() && m_comercial.filtered();
    if (filtered)
        m_comercial.setFiltered(false);
    if (m_comercial.isActive() && m_comercial.recordCount() > 0)
        m_comercial.first();
    FTotalLote = 0;
    vLote = m_item.number("LOTE");
    const QString formaApuracao = m_item.text("FORMAAPURACAO");
    // The offers are percentages as the grid types them: from the first row, unfiltered.
    m_percent = isPercentage(pricingModeOf(m_comercial));
    if (filtered)
        m_comercial.setFiltered(true);

    if (!m_percent)
        return;
    constexpr double OffPage = mmFromUnits(3000);
    m_t.offerHeading->caption = QStringLiteral("Percentual");
    m_t.brandHeading->left = mmFromUnits(740);
    m_t.brand->left = mmFromUnits(740);
    if (formaApuracao == u"I") {
        m_t.lotValueCaption->left = OffPage;
        m_t.lotValue->left = OffPage;
    } else {
        m_t.lotValueCaption->caption = QStringLiteral("Total:");
    }
    m_t.lotCaption->left = OffPage;
    m_t.lotNumber->left = OffPage;
    m_t.totalCaption->left = OffPage;
    m_t.total->left = OffPage;
}

void Run::QuickRep1BeforePrint()
{
    ItemDef &entity = *m_t.entity;
    if (m_options.omitEntity) {
        entity.autoSize = false;
        entity.width = 0;
    } else {
        entity.autoSize = true;
    }
    m_t.title.height = mmFromUnits(m_options.bankDetails ? 214 : 127);
    // The total of the rows printed is summed in the walk that takes their texts: it is read
    // by the summary alone, after that walk.
    FTotalLote = 0;
}

void Run::QRBand1BeforePrint()
{
    const QString line = m_item.text("DESCTIPOLICITACAO") + QStringLiteral("  ")
        + m_item.text("NUMEROLICITACAO") + QStringLiteral(" / ") + m_item.text("EXERCICIO");
    ItemDef &licitacao = *m_t.licitacao;
    Field *tipo = m_item.field("TIPO");
    if (tipo && !tipo->isNull() && tipo->asInteger() == 1) {
        licitacao.caption = line;
        m_t.heading->caption.clear();
        m_t.offerHeading->caption = QStringLiteral("Valor Cotação");
        m_t.maximumHeading->color = Qt::white;
        m_t.maximum->color = Qt::white;
    } else {
        licitacao.caption = QStringLiteral("Licitação: ") + line;
    }
}

void Run::QRBand2BeforePrint(int row)
{
    if (m_percent) {
        FTotalLote = m_item.numberAt("VALORPROPOSTA", row);
    } else {
        Field *lote = m_item.field("LOTE");
        const double lot = lote ? integerOf(*lote, m_item.valueAt(lote, row)) : 0;
        if (lot != vLote) {
            vLote = lot;
            FTotalLote = 0;
        }
        FTotalLote += m_item.numberAt("QUANTIDADE", row) * m_item.numberAt("VALORPROPOSTA", row);
    }
}

void Run::setLotValueCaption(double total)
{
    // Only a lot's footer prints it: made once per lot, from the last row printed.
    m_t.lotValue->caption = m_percent
        ? display::formatNumber(total, PercentPicture, m_locale) + u'%'
        : display::formatNumber(total, TotalPicture, m_locale);
}

void Run::QRBand4BeforePrint()
{
    const QString prazo = m_item.text("PRAZOENTREGA");
    const int n = InteiroOuZero(prazo);
    QString entrega;
    if (n >= 2)
        entrega = prazo + QStringLiteral(" Dias");
    else if (n == 1)
        entrega = prazo + QStringLiteral(" Dia");
    m_t.deliveryTerm->caption = entrega;

    m_t.validity->caption = m_header.text("VALIDADEPROPOSTA") + QStringLiteral(" Dias.");
    // An empty proposal date leaves both date captions empty.
    const QDate proposta = m_header.date("DATAPROPOSTA");
    m_t.proposalDate->caption = display::formatDate(proposta, m_locale);
    Field *validade = m_header.field("VALIDADEPROPOSTA");
    const int days = validade && !validade->isNull() ? InteiroOuZero(validade->asString()) : 0;
    m_t.validUntil->caption
        = proposta.isValid() ? display::formatDate(proposta.addDays(days), m_locale) : QString();
    m_t.paymentTerms->caption = m_item.text("FORMAPAGTO");
}

QString Run::itemPicture(const Field &f) const
{
    // The percentage modes show the offer with two decimals wherever it appears.
    if (m_percent && f.name() == "VALORPROPOSTA")
        return PercentPicture;
    return f.displayFormat();
}

QString Run::textOf(const ItemDef &def)
{
    if (&def == &*m_t.lotNumber)
        return m_lotOfFooter;
    Row &row = def.source == Source::Cabecalho ? m_header : m_item;
    Field *f = row.field(def.field);
    if (!f)
        return QString();
    // The header's number takes the template of its person type when its field was given
    // none, as its editor lays it out.
    if (def.source == Source::Cabecalho && f->name() == "CNPJ_CPF" && f->editMask().isEmpty()
        && !f->isNull()) {
        const QString tipo = m_header.text("TIPOPESSOA");
        const QStringView mask = tipo == u"F" || tipo == u"S" ? cpfTemplate : cnpjTemplate;
        return laidOut(*f, mask.toString(), f->asString());
    }
    return displayText(*f, f->valueRef(), itemPicture(*f), m_locale);
}

BandText Run::deferredTextOf(const ItemDef &def, int row)
{
    if (&def == &*m_t.lotNumber || def.source == Source::Cabecalho)
        return textOf(def);
    Field *f = m_item.field(def.field);
    const Value &v = m_item.valueAt(f, row);
    if (!f || v.isNull())
        return QString();
    switch (f->type()) {
    case FieldType::Float:
    case FieldType::Single:
    case FieldType::Extended:
        return BandText::number(floatOf(*f, v), itemPicture(*f));
    case FieldType::Date:
    case FieldType::DateTime:
        return BandText::date(dateOf(*f, v));
    case FieldType::String:
    case FieldType::WideString:
        // A masked text is laid out now; any other shows as its asString(), decoded later.
        if (!f->editMask().isEmpty())
            return displayText(*f, v, itemPicture(*f), m_locale);
        return BandText::stored(v);
    default:
        return BandText::stored(v);
    }
}

std::optional<QString> Run::lotStarted(bool first, int row)
{
    Field *f = m_item.field("LOTE");
    const Value &v = m_item.valueAt(f, row);
    // Equal integers, texts or nulls show the same text: no text need be made for them.
    const Value::Kind k = v.kind();
    const bool exact = k == Value::Kind::Int || k == Value::Kind::UInt || k == Value::Kind::Text
        || k == Value::Kind::Null;
    const bool same = !first && exact && v == m_lotValue;
    m_lotValue = v;
    if (same)
        return std::nullopt;
    QString lot = f ? conversion::displayText(v) : QString();
    if (!first && lot == m_lotOfFooter)
        return std::nullopt;
    return lot;
}

std::shared_ptr<ReportBands> Run::collect(std::shared_ptr<Run> self)
{
    // The grid sees none of the moves, only the row it is left on.
    ControlsSuspended suspended(m_comercial);
    printCommandSetUp();
    QuickRep1BeforePrint();
    const TextOf text = [this](const ItemDef &d) { return textOf(d); };

    auto out = std::make_shared<ReportBands>();
    std::optional<LaidBand> title;
    // The rows the filter lets through, from the first (which posts a pending edit), read
    // where they stand; the cursor comes back to the first of them, as the walk over them
    // that the print command makes leaves it.
    if (m_comercial.isActive()) {
        m_comercial.first();
        const int count = m_comercial.unfilteredCount();
        m_rows.reserve(std::size_t(m_comercial.recordCount()));
        for (int r = 0; r < count; ++r)
            if (m_comercial.unfilteredRowPasses(r))
                m_rows.push_back(r);
    }
    const bool any = !m_rows.empty();
    if (any) {
        QRBand1BeforePrint();
        title = layOutBand(m_t.title, text, m_measure);
    }
    // Every row's lot and the totals: the footers and the summary need them all.
    double total = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const int row = m_rows[i];
        total += m_item.numberAt("QUANTIDADE", row) * m_item.numberAt("VALORPROPOSTA", row);
        if (std::optional<QString> lot = lotStarted(m_lots.empty(), row)) {
            if (!m_lots.empty())
                m_lots.back().total = FTotalLote;
            m_lotOfFooter = *lot;
            m_lots.push_back({ i, std::move(*lot), 0 });
        }
        QRBand2BeforePrint(row);
    }
    m_t.total->caption = display::formatNumber(total, TotalPicture, m_locale);
    // The last lot's footer and the summary see the last row printed.
    if (!m_lots.empty()) {
        m_lots.back().total = FTotalLote;
        if (m_comercial.isActive() && m_comercial.recordCount() > 0)
            m_comercial.last();
        setLotValueCaption(FTotalLote);
    }
    std::optional<LaidBand> summary;
    onPurchaseRow([&] {
        if (!any) {
            QRBand1BeforePrint();
            title = layOutBand(m_t.title, text, m_measure);
        }
        QRBand4BeforePrint();
        summary = layOutBand(m_t.summary, text, m_measure);
    });

    out->pageWidth = PaperWidth;
    out->pageHeight = PaperHeight;
    // Every change a run makes to these bands' items is made before their first row:
    // the captions that change from row to row are in each band's texts.
    out->groupHeader = m_t.groupHeader;
    out->detail = m_t.detail;
    out->groupFooter = m_t.groupFooter;
    out->title = std::move(*title);
    out->summary = std::move(*summary);
    out->measure = m_measure;
    out->locale = m_locale;
    out->lots.resize(m_lots.size());
    for (std::size_t l = 0; l < m_lots.size(); ++l) {
        const std::size_t end = l + 1 < m_lots.size() ? m_lots[l + 1].first : m_rows.size();
        out->lots[l].count = end - m_lots[l].first;
        out->lots[l].rows.width = m_t.detail.items.size();
    }
    m_unread = m_lots.size();
    if (m_unread > 0)
        out->reader = std::move(self);
    return out;
}

bool Run::read(std::vector<ReportBands::Lot> &lots, std::size_t index, std::size_t rows)
{
    ReportBands::Lot &lot = lots[index];
    const LotPlan &plan = m_lots[index];
    if (!lot.begun) {
        // The header sees the lot's first row; the footer the row the walk stands on when
        // the lot ends: the next lot's first, or the last row printed.
        m_lotOfFooter = plan.text;
        const int first = m_rows[plan.first];
        lot.header = deferredBandTexts(
            m_t.groupHeader, [&](const ItemDef &d) { return deferredTextOf(d, first); });
        const int after
            = index + 1 < m_lots.size() ? m_rows[m_lots[index + 1].first] : m_rows.back();
        setLotValueCaption(plan.total);
        lot.footer = deferredBandTexts(
            m_t.groupFooter, [&](const ItemDef &d) { return deferredTextOf(d, after); });
        // Room for the lot's rows at once: the lot never holds more than its own.
        lot.rows.texts.reserve(lot.count * lot.rows.width);
        lot.begun = true;
    }
    for (std::size_t r = lot.rows.size(); r < std::min(rows, lot.count); ++r) {
        const int row = m_rows[plan.first + r];
        appendDeferredBandTexts(
            m_t.detail, [&](const ItemDef &d) { return deferredTextOf(d, row); }, lot.rows.texts);
    }
    if (lot.rows.size() < lot.count || --m_unread > 0)
        return false;
    stopWatching();
    return true;
}

void Run::readBeforeChanges(std::vector<ReportBands::Lot> &lots)
{
    if (m_unread == 0)
        return;
    m_out = &lots;
    const auto readNow = [this] { readAll(); };
    Dataset &ds = m_comercial;
    m_watch = { QObject::connect(&ds, &Dataset::fieldAssigned, readNow),
        QObject::connect(&ds, &Dataset::rowsAboutToBeInserted, readNow),
        QObject::connect(&ds, &Dataset::rowsAboutToBeRemoved, readNow),
        QObject::connect(&ds, &Dataset::rowsAboutToBeMoved, readNow),
        QObject::connect(&ds, &Dataset::aboutToReset, readNow) };
}

void Run::readAll()
{
    std::vector<ReportBands::Lot> &lots = *m_out;
    for (std::size_t l = 0; l < lots.size() && m_unread > 0; ++l)
        if (!lots[l].begun || lots[l].rows.size() < lots[l].count)
            read(lots, l, lots[l].count);
}

void Run::stopWatching()
{
    for (const QMetaObject::Connection &c : m_watch)
        QObject::disconnect(c);
    m_watch.clear();
}

} // namespace

int InteiroOuZero(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

namespace {

// The rest of a run whose datasets are left as the print command leaves them: every lot read
// now, or read as asked and before any change to the rows.
std::shared_ptr<const ReportBands> finish(
    Run &run, const std::shared_ptr<ReportBands> &out, bool whole)
{
    if (whole)
        for (std::size_t l = 0; l < out->lotCount(); ++l)
            out->lot(l);
    else
        run.readBeforeChanges(out->lots);
    return out;
}

std::shared_ptr<const ReportBands> collectRun(Dataset &QComercial, Dataset &QCabecalho,
    const ReportOptions &options, const QLocale &locale, bool whole)
{
    auto run = std::make_shared<Run>(QComercial, QCabecalho, options, locale);
    return finish(*run, run->collect(run), whole);
}

std::shared_ptr<const ReportBands> collectRun(
    ProposalStore &store, const ReportOptions &options, const QLocale &locale, bool whole)
{
    Dataset &items = store.QComercial;
    auto run = std::make_shared<Run>(items, store.QCabecalho, options, locale);
    std::shared_ptr<ReportBands> out;
    {
        struct ClearFilter
        {
            Dataset &ds;
            ~ClearFilter()
            {
                try {
                    ds.setFilter(QString());
                    ds.setFiltered(false);
                } catch (...) { }
            }
        } clear { items };
        if (options.onlyPriced && items.isActive()) {
            items.setFilter(QStringLiteral("VALORPROPOSTA > 0"));
            items.setFiltered(true);
        }
        out = run->collect(run);
    }
    // Clearing the filter is no change to the rows: it is made before they are watched.
    return finish(*run, out, whole);
}

} // namespace

std::shared_ptr<const ReportBands> collectCommercialReport(
    Dataset &QComercial, Dataset &QCabecalho, const ReportOptions &options, const QLocale &locale)
{
    return collectRun(QComercial, QCabecalho, options, locale, true);
}

Document layOutCommercialReport(
    Dataset &QComercial, Dataset &QCabecalho, const ReportOptions &options, const QLocale &locale)
{
    return layOutWhole(*collectCommercialReport(QComercial, QCabecalho, options, locale));
}

Document commercialReport(ProposalStore &store, const ReportOptions &options, const QLocale &locale)
{
    return layOutWhole(*collectCommercialReport(store, options, locale));
}

std::shared_ptr<const ReportBands> collectCommercialReport(
    ProposalStore &store, const ReportOptions &options, const QLocale &locale)
{
    return collectRun(store, options, locale, true);
}

std::shared_ptr<const ReportBands> collectCommercialReportAsNeeded(
    ProposalStore &store, const ReportOptions &options, const QLocale &locale)
{
    return collectRun(store, options, locale, false);
}

} // namespace report

#include "commercialreport.h"

#include "bands.h"
#include "commercialtemplate.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/maskedtext.h"
#include "data/proposalstore.h"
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

// The display text of a field, as a data item prints it.
QString displayText(Field &f, const QString &picture, const QLocale &locale)
{
    if (f.isNull())
        return QString();
    switch (f.type()) {
    case FieldType::Float:
    case FieldType::Single:
    case FieldType::Extended:
        return display::formatNumber(f.asFloat(), picture, locale);
    case FieldType::Date:
    case FieldType::DateTime:
        return display::formatDate(f.asDate(), locale);
    case FieldType::String:
    case FieldType::WideString:
        return laidOut(f, f.editMask(), f.asString());
    default:
        return f.asString();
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

private:
    Dataset &m_ds;
    std::vector<std::pair<const char *, Field *>> m_fields;
};

// Walks the rows the filter lets through from the first, with the controls suspended, and
// returns to the remembered row afterwards.
template <class F>
void forEachRow(Dataset &ds, F &&fn)
{
    if (!ds.isActive())
        return;
    ControlsSuspended suspended(ds);
    const bool hadRow = ds.recNo() >= 0;
    const Bookmark mark = hadRow ? ds.bookmark() : Bookmark {};
    for (ds.first(); !ds.eof() && ds.recNo() >= 0; ds.next())
        fn();
    if (hadRow && ds.bookmarkValid(mark)) {
        try {
            ds.gotoBookmark(mark);
        } catch (const DataError &) {
            ds.first(); // filtered out
        }
    } else if (ds.recordCount() > 0) {
        ds.first();
    }
}

class Run
{
public:
    Run(Dataset &comercial, Dataset &cabecalho, const ReportOptions &options, const QLocale &locale)
        : m_comercial(comercial)
        , m_item(comercial)
        , m_header(cabecalho)
        , m_options(options)
        , m_locale(locale)
    { }

    std::shared_ptr<ReportBands> collect();

private:
    void printCommandSetUp(); // steps 2 and 3 of the print command
    void QuickRep1BeforePrint();
    void QRBand1BeforePrint();
    void QRBand2BeforePrint();
    void QRBand4BeforePrint();
    void setLotValueCaption(); // the caption QRBand2BeforePrint gives, for a lot's footer
    // The text of LOTE when the row begins another lot than the one before it (the first row
    // always does): the texts compared, as the group's expression is.
    std::optional<QString> lotStarted(bool first);
    QString textOf(const ItemDef &def);
    // textOf() with the item rows' numbers and dates left to be formatted when measured.
    BandText deferredTextOf(const ItemDef &def);
    QString itemPicture(Field &f) const;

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

void Run::QRBand2BeforePrint()
{
    if (m_percent) {
        FTotalLote = m_item.number("VALORPROPOSTA");
    } else {
        Field *lote = m_item.field("LOTE");
        const double lot = lote ? lote->asInteger() : 0;
        if (lot != vLote) {
            vLote = lot;
            FTotalLote = 0;
        }
        FTotalLote += m_item.number("QUANTIDADE") * m_item.number("VALORPROPOSTA");
    }
}

void Run::setLotValueCaption()
{
    // Only a lot's footer prints it: made once per lot, from the last row printed.
    m_t.lotValue->caption = m_percent
        ? display::formatNumber(FTotalLote, PercentPicture, m_locale) + u'%'
        : display::formatNumber(FTotalLote, TotalPicture, m_locale);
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

QString Run::itemPicture(Field &f) const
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
    return displayText(*f, itemPicture(*f), m_locale);
}

BandText Run::deferredTextOf(const ItemDef &def)
{
    if (&def == &*m_t.lotNumber || def.source == Source::Cabecalho)
        return textOf(def);
    Field *f = m_item.field(def.field);
    if (!f || f->isNull())
        return QString();
    switch (f->type()) {
    case FieldType::Float:
    case FieldType::Single:
    case FieldType::Extended:
        return BandText::number(f->asFloat(), itemPicture(*f));
    case FieldType::Date:
    case FieldType::DateTime:
        return BandText::date(f->asDate());
    case FieldType::String:
    case FieldType::WideString:
        // A masked text is laid out now; any other shows as its asString(), decoded later.
        if (!f->editMask().isEmpty())
            return displayText(*f, itemPicture(*f), m_locale);
        return BandText::stored(f->valueRef());
    default:
        return BandText::stored(f->valueRef());
    }
}

std::optional<QString> Run::lotStarted(bool first)
{
    Field *f = m_item.field("LOTE");
    static const Value none;
    const Value &v = f ? f->valueRef() : none;
    // Equal integers, texts or nulls show the same text: no text need be made for them.
    const Value::Kind k = v.kind();
    const bool exact = k == Value::Kind::Int || k == Value::Kind::UInt || k == Value::Kind::Text
        || k == Value::Kind::Null;
    const bool same = !first && exact && v == m_lotValue;
    m_lotValue = v;
    if (same)
        return std::nullopt;
    QString lot = f ? f->asString() : QString();
    if (!first && lot == m_lotOfFooter)
        return std::nullopt;
    return lot;
}

std::shared_ptr<ReportBands> Run::collect()
{
    // The grid sees none of the walks, only the row it is left on.
    ControlsSuspended suspended(m_comercial);
    printCommandSetUp();
    QuickRep1BeforePrint();
    const TextOf text = [this](const ItemDef &d) { return textOf(d); };
    const DeferredTextOf deferred = [this](const ItemDef &d) { return deferredTextOf(d); };

    auto out = std::make_shared<ReportBands>();
    std::optional<LaidBand> title;
    std::vector<ReportBands::Lot> &lots = out->lots;
    bool any = false;
    double total = 0;
    forEachRow(m_comercial, [&] {
        if (!any) {
            QRBand1BeforePrint();
            title = layOutBand(m_t.title, text, m_measure);
            any = true;
        }
        total += m_item.number("QUANTIDADE") * m_item.number("VALORPROPOSTA");
        if (std::optional<QString> lot = lotStarted(lots.empty())) {
            if (!lots.empty()) {
                setLotValueCaption();
                lots.back().footer = deferredBandTexts(m_t.groupFooter, deferred);
                // Its rows are all read: their room is given back to the purchase's memory.
                lots.back().rows.texts.shrink_to_fit();
            }
            m_lotOfFooter = std::move(*lot);
            lots.emplace_back();
            lots.back().header = deferredBandTexts(m_t.groupHeader, deferred);
            lots.back().rows.width = m_t.detail.items.size();
        }
        QRBand2BeforePrint();
        appendDeferredBandTexts(m_t.detail, deferred, lots.back().rows.texts);
    });
    m_t.total->caption = display::formatNumber(total, TotalPicture, m_locale);
    // The last lot's footer and the summary see the last row printed.
    if (!lots.empty()) {
        if (m_comercial.isActive() && m_comercial.recordCount() > 0)
            m_comercial.last();
        setLotValueCaption();
        lots.back().footer = deferredBandTexts(m_t.groupFooter, deferred);
        lots.back().rows.texts.shrink_to_fit();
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
    return out;
}

} // namespace

int InteiroOuZero(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

std::shared_ptr<const ReportBands> collectCommercialReport(
    Dataset &QComercial, Dataset &QCabecalho, const ReportOptions &options, const QLocale &locale)
{
    Run run(QComercial, QCabecalho, options, locale);
    return run.collect();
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
    Dataset &items = store.QComercial;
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
    return collectCommercialReport(items, store.QCabecalho, options, locale);
}

} // namespace report

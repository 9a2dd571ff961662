#include "commercialreport.h"

#include "bands.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/proposalstore.h"
#include "pager.h"
#include "proposal/cnpjcpf.h"
#include "proposal/maskedtext.h"
#include "reportformat.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace report {

namespace {

using namespace bands;

const QString TotalPicture = QStringLiteral("###,###,##0.0000");
const QString PercentPicture = QStringLiteral("###,##0.00");

constexpr Source C = Source::Comercial;
constexpr Source H = Source::Cabecalho;
constexpr HAlign L = HAlign::Left;
constexpr HAlign Ce = HAlign::Center;
constexpr HAlign R = HAlign::Right;

// The five bands as the template holds them, before any run changes them.
struct Template
{
    BandDef title { 56.6,
        {
            centred(label("QRLabel1", QStringLiteral("PROPOSTA COMERCIAL"), 108.0, 8.2, 61.1, 6.1,
                Times14B, Ce, true)),
            centred(label("QRLLicitacao", QString(), 0.3, 18.3, 276.5, 5.3, Times10B, Ce)),
            centred(data("QRDBText4", H, "NOMEENTIDADE", 1.6, 1.1, 273.8, 6.1, Times14B, Ce)),
            label("QRLabel7", QStringLiteral("Endereço:"), 1.9, 29.1, 17.7, 4.2, Times10B),
            data("QRDBText7", H, "ENDERECO", 20.1, 29.1, 154.8, 4.2, Times10),
            label("QRLabel2", QStringLiteral("Fornecedor:"), 1.9, 24.1, 17.7, 4.2, Times10B, Ce,
                true),
            data("QRDBText1", H, "NOME_CONTATO", 187.9, 29.1, 48.7, 4.2, Times10),
            label("QRLabel6", QStringLiteral("Contato:"), 174.9, 29.1, 12.7, 4.2, Times10B),
            data("QRDBText2", H, "TELEFONE", 250.8, 29.1, 25.9, 4.2, Times10),
            label("QRLabel23", QStringLiteral("Telefone:"), 236.5, 29.1, 14.0, 4.2, Times10B),
            data("QRDBText3", H, "NOME_FORNECEDOR", 20.1, 24.3, 151.9, 4.2, Times10),
            label("QRLabel22", QStringLiteral("CNPJ/CPF:"), 172.0, 24.1, 18.0, 4.2, Times10B),
            data("QRDBText5", H, "CNPJ_CPF", 190.5, 24.1, 34.1, 4.2, Times10),
            label("QRLabel24", QStringLiteral("Insc. Estadual:"), 225.4, 24.1, 21.4, 4.2, Times10B),
            data("QRDBText18", H, "INSC_ESTADUAL", 247.1, 24.1, 28.8, 4.2, Times10),
            label("QRLabel14", QStringLiteral("Banco:"), 1.9, 34.1, 17.7, 4.2, Times10B),
            data("QRDBText23", H, "BANCO", 20.1, 34.1, 154.8, 4.2, Times10),
            label("QRLabel16", QStringLiteral("Agência:"), 1.9, 39.2, 17.7, 4.2, Times10B),
            data("QRDBText24", H, "AGENCIA", 20.1, 39.2, 20.4, 4.2, Times10),
            label("QRLabel28", QStringLiteral("Conta:"), 42.1, 39.2, 10.3, 4.2, Times10B),
            data("QRDBText25", H, "CONTA", 52.9, 39.2, 20.4, 4.2, Times10),
            label("QRLabel29", QStringLiteral("Representante:"), 1.9, 43.9, 24.1, 4.2, Times10B),
            data("QRDBText26", H, "RESPONSAVEL", 26.7, 43.9, 120.9, 4.2, Times10),
            label("QRLabel30", QStringLiteral("Cargo:"), 1.9, 48.7, 17.7, 4.2, Times10B),
            data("QRDBText27", H, "CARGO", 20.1, 48.7, 127.5, 4.2, Times10),
        } };
    BandDef groupHeader { 10.1,
        {
            label("QRLabel8", QStringLiteral("Lote :"), 2.1, 0.8, 9.5, 4.5, Times10B),
            line("QRShape2", 0.3, 0.3, 276.2, 0.3),
            label("QRLabel10", QStringLiteral("Ordem"), 2.1, 5.6, 10.1, 3.7, Times8B, L, true),
            label("QRLabel11", QStringLiteral("Item"), 13.2, 5.6, 6.6, 3.7, Times8B, L, true),
            label("QRLabel9", QStringLiteral("Unidade:"), 101.9, 5.6, 22.5, 3.7, Times8B),
            label("QRLabel12", QStringLiteral("Quantidade"), 130.4, 5.6, 17.7, 3.7, Times8B),
            label("QRLabel13", QStringLiteral("Valor Máximo"), 150.5, 5.6, 20.4, 3.7, Times8B),
            label("QRlblVlrProposta", QStringLiteral("Valor Proposta"), 170.9, 5.6, 22.5, 3.7,
                Times8B, R),
            label("QRLabel15", QStringLiteral("Valor Total"), 201.3, 5.6, 15.6, 3.7, Times8B, L,
                true),
            label("QRlblMarcaEsp", QStringLiteral("Marca/Especificação"), 218.8, 5.6, 30.4, 3.7,
                Times8B),
            data("QRDBText6", C, "LOTE", 10.8, 1.1, 13.5, 4.0, Arial8, L, true),
            label("QRLabel26", QStringLiteral("Descrição :"), 25.9, 0.8, 17.7, 4.5, Times10B),
            data("QRDBText17", C, "DESCLOTE", 43.9, 1.3, 102.9, 4.0, Arial8, L, true),
            label("QRLabel27", QStringLiteral("Dt. Validade"), 257.7, 5.6, 19.3, 3.7, Times8B),
        } };
    BandDef detail { 4.0,
        {
            data("QRDBText12", C, "QUANTIDADE", 125.4, 0.0, 22.2, 4.0, Times8, R),
            data("QRDBText13", C, "VALORMAXIMO", 147.9, 0.0, 22.5, 4.0, Times8, R),
            data("QRDBText14", C, "VALORPROPOSTA", 170.9, 0.0, 22.5, 4.0, Times8, R),
            data("QRDBText15", C, "VALORITEM", 194.2, 0.0, 22.5, 4.0, Times8, R),
            data("QRDBText16", C, "OBSPROPOSTA", 218.8, 0.0, 38.1, 4.0, Times8),
            data("QRDBText9", C, "ORDEM", 2.1, 0.0, 8.7, 4.0, Times8, Ce),
            data("QRDBText11", C, "UNIDADE", 102.1, 0.0, 22.5, 4.0, Times8),
            data("QRDBText10", C, "DESCITEM", 11.4, 0.0, 90.5, 4.0, Arial8, L, true),
            data("QRDBText21", C, "DATAVALIDADE", 257.7, 0.0, 19.3, 4.0, Times8),
        } };
    BandDef groupFooter { 6.3,
        {
            label("QRLabel17", QStringLiteral("Lote = "), 188.4, 1.1, 11.9, 4.5, Arial10B, L, true),
            data("QRDBText8", C, "LOTE", 201.1, 1.1, 6.6, 4.5, Times10),
            label("QRLabel3", QStringLiteral("Valor:"), 207.4, 1.1, 10.3, 4.5, Arial10B, L, true),
            label("QRLabel4", QString(), 218.8, 1.1, 48.2, 4.5, Arial10B),
        } };
    BandDef summary { 113.5,
        {
            label("QRLabel18", QStringLiteral("Valor Total = "), 188.4, 26.2, 27.8, 5.3, Arial12B),
            label("QRLPraxoMaxMaterialCaption",
                QStringLiteral("Prazo máximo de Entrega dos Materiais ofertados: "), 2.1, 48.9,
                86.3, 4.5, Arial10B, L, true),
            label("QRLPrazoMaxValidadeCaption",
                QStringLiteral("Prazo máximo de Validade da Proposta: "), 2.1, 53.2, 69.6, 4.5,
                Arial10B, L, true),
            label("QRLCondPagCaption", QStringLiteral("Condições de Pagamento:"), 2.1, 57.4, 44.5,
                4.5, Arial10B, L, true),
            label("QRLPrazoMaxValidade", QString(), 72.0, 53.2, 17.2, 4.5, Arial10, L, true),
            label("QRLabel19", QStringLiteral("Validade Proposta:"), 2.1, 80.7, 32.3, 4.5, Arial10B,
                L, true),
            label("QRLabel20", QStringLiteral("Data Proposta:"), 2.1, 84.9, 24.9, 4.5, Arial10B, L,
                true),
            label("QRLdtvalidade", QString(), 35.5, 80.7, 68.3, 4.5, Arial10),
            label("QRLdtProposta", QString(), 27.8, 84.9, 68.8, 4.5, Arial10),
            line("QRShape1", 32.5, 102.1, 70.6, 0.3),
            line("QRShape3", 169.3, 102.1, 70.6, 0.3),
            label("QRLabel21", QStringLiteral("Assinatura"), 169.3, 102.7, 70.9, 4.5, Arial10, Ce),
            label("QRLabel5", QString(), 217.0, 26.2, 59.8, 5.3, Arial12B),
            label("QRLPrazoMaxMaterial", QString(), 89.2, 48.9, 80.2, 4.5, Arial10),
            data("QRDBText19", H, "CNPJ_CPF", 67.5, 106.1, 40.5, 4.2, Times10),
            data("QRDBText20", H, "NOME_FORNECEDOR", 15.3, 102.4, 107.2, 4.2, Times10, Ce),
            label("QRLabel25", QStringLiteral("Carimbo CNPJ:"), 41.0, 106.1, 25.7, 4.5, Arial10B, L,
                true),
            label("qrFormaPagto", QString(), 48.2, 57.4, 225.2, 22.2, Arial10),
            data("QRDBText22", H, "RESPONSAVEL", 169.3, 106.1, 70.9, 4.2, Times10, Ce),
        } };
};

// A masked value laid out as its header editor shows it, by the proposal's own templates:
// the telephone in ten or eleven digits as its editor grows, the number in the template of
// its person type, any other mask as it stands. A mask whose punctuation is stored prints
// the value as it is.
QString laidOut(const Field &f, const QString &mask, const QString &value)
{
    if (mask.section(u';', 0, 0).isEmpty() || mask.section(u';', 1, 1) != u"0")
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
        return m_ds.findField(name);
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

    Document layOut();

private:
    void printCommandSetUp(); // steps 2 and 3 of the print command
    void QuickRep1BeforePrint();
    void QRBand1BeforePrint();
    void QRBand2BeforePrint();
    void QRBand4BeforePrint();
    QString textOf(const ItemDef &def);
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
    Template m_t;

    double FTotalLote = 0;
    double vLote = 0;
    QString m_lotOfFooter;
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
    if (filtered)
        m_comercial.setFiltered(true);

    if (!m_options.percentual)
        return;
    constexpr double OffPage = mmFromUnits(3000);
    m_t.groupHeader.item(u"QRlblVlrProposta").caption = QStringLiteral("Percentual");
    m_t.groupHeader.item(u"QRlblMarcaEsp").left = mmFromUnits(740);
    m_t.detail.item(u"QRDBText16").left = mmFromUnits(740);
    if (formaApuracao == u"I") {
        m_t.groupFooter.item(u"QRLabel3").left = OffPage;
        m_t.groupFooter.item(u"QRLabel4").left = OffPage;
    } else {
        m_t.groupFooter.item(u"QRLabel3").caption = QStringLiteral("Total:");
    }
    m_t.groupFooter.item(u"QRLabel17").left = OffPage;
    m_t.groupFooter.item(u"QRDBText8").left = OffPage;
    m_t.summary.item(u"QRLabel18").left = OffPage;
    m_t.summary.item(u"QRLabel5").left = OffPage;
}

void Run::QuickRep1BeforePrint()
{
    ItemDef &entity = m_t.title.item(u"QRDBText4");
    if (m_options.omitirEntidade) {
        entity.autoSize = false;
        entity.width = 0;
    } else {
        entity.autoSize = true;
    }
    m_t.title.height = mmFromUnits(m_options.dadosBancarios ? 214 : 127);

    double total = 0;
    forEachRow(m_comercial,
        [&] { total += m_item.number("QUANTIDADE") * m_item.number("VALORPROPOSTA"); });
    m_t.summary.item(u"QRLabel5").caption = display::formatNumber(total, TotalPicture, m_locale);
    FTotalLote = 0;
}

void Run::QRBand1BeforePrint()
{
    const QString line = m_item.text("DESCTIPOLICITACAO") + QStringLiteral("  ")
        + m_item.text("NUMEROLICITACAO") + QStringLiteral(" / ") + m_item.text("EXERCICIO");
    ItemDef &licitacao = m_t.title.item(u"QRLLicitacao");
    Field *tipo = m_item.field("TIPO");
    if (tipo && !tipo->isNull() && tipo->asInteger() == 1) {
        licitacao.caption = line;
        m_t.title.item(u"QRLabel1").caption.clear();
        m_t.groupHeader.item(u"QRlblVlrProposta").caption = QStringLiteral("Valor Cotação");
        m_t.groupHeader.item(u"QRLabel13").color = Qt::white;
        m_t.detail.item(u"QRDBText13").color = Qt::white;
    } else {
        licitacao.caption = QStringLiteral("Licitação: ") + line;
    }
}

void Run::QRBand2BeforePrint()
{
    QString caption;
    if (m_options.percentual) {
        FTotalLote = m_item.number("VALORPROPOSTA");
        caption = display::formatNumber(FTotalLote, PercentPicture, m_locale) + u'%';
    } else {
        Field *lote = m_item.field("LOTE");
        const double lot = lote ? lote->asInteger() : 0;
        if (lot != vLote) {
            vLote = lot;
            FTotalLote = 0;
        }
        FTotalLote += m_item.number("QUANTIDADE") * m_item.number("VALORPROPOSTA");
        caption = display::formatNumber(FTotalLote, TotalPicture, m_locale);
    }
    m_t.groupFooter.item(u"QRLabel4").caption = caption;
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
    m_t.summary.item(u"QRLPrazoMaxMaterial").caption = entrega;

    m_t.summary.item(u"QRLdtvalidade").caption
        = m_header.text("VALIDADEPROPOSTA") + QStringLiteral(" Dias.");
    // An empty proposal date leaves both date captions empty.
    const QDate proposta = m_header.date("DATAPROPOSTA");
    m_t.summary.item(u"QRLdtProposta").caption = display::formatDate(proposta, m_locale);
    Field *validade = m_header.field("VALIDADEPROPOSTA");
    const int days = validade && !validade->isNull() ? InteiroOuZero(validade->asString()) : 0;
    m_t.summary.item(u"QRLPrazoMaxValidade").caption
        = proposta.isValid() ? display::formatDate(proposta.addDays(days), m_locale) : QString();
    m_t.summary.item(u"qrFormaPagto").caption = m_item.text("FORMAPAGTO");
}

QString Run::itemPicture(Field &f) const
{
    // The percentage modes show the offer with two decimals wherever it appears.
    if (m_options.percentual && f.name() == "VALORPROPOSTA")
        return PercentPicture;
    return f.displayFormat();
}

QString Run::textOf(const ItemDef &def)
{
    if (def.name == u"QRDBText8")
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

struct Lot
{
    LaidBand header;
    std::vector<LaidBand> rows;
    LaidBand footer;
};

Document Run::layOut()
{
    // The grid sees none of the walks, only the row it is left on.
    ControlsSuspended suspended(m_comercial);
    printCommandSetUp();
    QuickRep1BeforePrint();
    const TextOf text = [this](const ItemDef &d) { return textOf(d); };

    std::optional<LaidBand> title;
    std::vector<Lot> lots;
    QString currentLot;
    bool any = false;
    forEachRow(m_comercial, [&] {
        if (!any) {
            QRBand1BeforePrint();
            title = layOutBand(m_t.title, text, m_measure);
            any = true;
        }
        const QString lot = m_item.text("LOTE");
        if (lots.empty() || lot != currentLot) {
            if (!lots.empty()) {
                lots.back().footer = layOutBand(m_t.groupFooter, text, m_measure);
            }
            currentLot = lot;
            m_lotOfFooter = lot;
            lots.emplace_back();
            lots.back().header = layOutBand(m_t.groupHeader, text, m_measure);
        }
        QRBand2BeforePrint();
        lots.back().rows.push_back(layOutBand(m_t.detail, text, m_measure));
    });
    // The last lot's footer and the summary see the last row printed.
    if (!lots.empty()) {
        if (m_comercial.isActive() && m_comercial.recordCount() > 0)
            m_comercial.last();
        lots.back().footer = layOutBand(m_t.groupFooter, text, m_measure);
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

    Document doc;
    doc.pageWidth = PaperWidth;
    doc.pageHeight = PaperHeight;
    Pager pager(doc);
    pager.place(*title);
    for (Lot &lot : lots)
        pager.placeLot(lot.header, lot.rows, lot.footer);
    pager.place(*summary);
    return doc;
}

} // namespace

int InteiroOuZero(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

Document layOutCommercialReport(
    Dataset &QComercial, Dataset &QCabecalho, const ReportOptions &options, const QLocale &locale)
{
    Run run(QComercial, QCabecalho, options, locale);
    return run.layOut();
}

Document commercialReport(ProposalStore &store, const ReportOptions &options, const QLocale &locale)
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
    if (options.somenteComValor && items.isActive()) {
        items.setFilter(QStringLiteral("VALORPROPOSTA > 0"));
        items.setFiltered(true);
    }
    return layOutCommercialReport(items, store.QCabecalho, options, locale);
}

} // namespace report

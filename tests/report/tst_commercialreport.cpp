/*
 * Builds small purchases in a temporary folder, runs the commercial report on them and checks the
 * laid-out document: its texts, places, colours, page breaks and fonts. Purchase loads the rows
 * into a ProposalStore and its run() yields a Document, which the helpers search by item name and
 * reduce to strings and page numbers that can be compared. Two tests go round run(): one to use
 * the report's default locale, one to edit the rows between collecting and laying out. The default
 * QLocale is state shared by the whole run, so the test that changes it puts it back.
 */
#include "data/dataset.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/cnpjcpf.h"
#include "proposal/proposalrules.h"
#include "report/commercialreport.h"
#include "report/commercialtemplate.h"
#include "report/reportlayout.h"
#include "report/reportpainter.h"
#include "storestartup.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

using namespace fixture;
using namespace report;
using report::bands::BandDef;
using report::bands::BandWidth;
using report::bands::ItemDef;

namespace {

// Passed explicitly by Purchase::run, so those reports don't depend on the default locale.
const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
// Page margin in millimetres. Document positions count from the page's corner and template
// positions from the band's, so expected places add this.
constexpr double Margin = 10;

// An item row of the given lot and order with its quantity and offered value. Numbers are written
// with a decimal point, as the packet holds them; the comma belongs only to the printed text.
// Other fields stay as itemRow sets them.
Row priced(int lote, int ordem, const QString &quantidade, const QString &valor)
{
    return itemRow(lote, ordem).set("QUANTIDADE", quantidade).set("VALORPROPOSTA", valor);
}

// A purchase folder with these item rows, started as the program starts it.
class Purchase
{
public:
    // Any failure here ends the whole program through qFatal: a constructor can't report a failed
    // check to the test that called it, and no later check would mean anything without the store.
    explicit Purchase(const QList<Row> &rows)
    {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("Comercial.xml")));
        if (!f.open(QIODevice::WriteOnly) || f.write(comercialPacket(rows).bytes()) < 0)
            qFatal("cannot write the fixture");
        // Closing flushes the buffered packet to disk, which must happen before the store reads
        // the folder.
        f.close();
        m_store = std::make_unique<ProposalStore>(m_dir.path());
        // The rules go in before startUp, so they are already in place when the rows are loaded.
        installProposalRules(*m_store);
        const StartupResult r = startUp(*m_store);
        if (!r.commercialError.isEmpty())
            qFatal("%s", qPrintable(r.commercialError));
    }
    // Hands out the live store, so a test can edit rows or look at the state a run left behind.
    // The reference is good only while this Purchase exists.
    ProposalStore &store() { return *m_store; }
    // Takes the options by value and starts from the same store at every call, so one purchase can
    // be run several times with different options.
    Document run(ReportOptions o = {}) { return commercialReport(*m_store, o, brazil); }

private:
    // Declared before the store on purpose: members are destroyed in reverse order, so the store
    // goes first and its folder is removed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<ProposalStore> m_store;
};

// The two lots of the worked example: 10 at 2.5 and 4 at 1; 3 at 2 and one left at 0.
QList<Row> twoLots()
{
    // Lot 1 gives 10 × 2.5 + 4 × 1 = 29, lot 2 gives 3 × 2 + 5 × 0 = 6, and the whole purchase 35.
    // The row at 0 tells a run with every row from one that keeps only priced rows.
    return { priced(1, 1, "10", "2.5"), priced(1, 2, "4", "1"), priced(2, 1, "3", "2"),
        priced(2, 2, "5", "0") };
}

// The items with this name in page order, then in their order on the page; an item printed once
// per row therefore comes back in row order. The pointers lead into doc, so doc must outlive them:
// keep the Document in a variable, not a temporary.
std::vector<const PageItem *> find(const Document &doc, const QString &name)
{
    std::vector<const PageItem *> out;
    for (const Page &p : doc.pages)
        for (const PageItem &i : p.items)
            if (i.name == name)
                out.push_back(&i);
    return out;
}

// One string per item found, its wrapped lines joined by line breaks. An item that exists but has
// no lines adds an empty string, while an absent item adds nothing, so the two cases compare
// differently.
QStringList texts(const Document &doc, const QString &name)
{
    QStringList out;
    for (const PageItem *i : find(doc, name))
        out << i->lines.join(u'\n');
    return out;
}

// For items expected exactly once. With any other number it returns a marker such as "<2 items>",
// which fails the comparison and shows the count in the message. An expected "" therefore also
// demands that the item exists.
QString text(const Document &doc, const QString &name)
{
    const auto found = find(doc, name);
    return found.size() == 1 ? found.front()->lines.join(u'\n')
                             : QStringLiteral("<%1 items>").arg(found.size());
}

// True when at least one item of this name has a line of text. An item left out of the document
// and one kept without text both count as not printed, so tests using this don't depend on which
// way the report hides it.
bool printed(const Document &doc, const QString &name)
{
    for (const PageItem *i : find(doc, name))
        if (!i->lines.isEmpty())
            return true;
    return false;
}

// Zero-based page index. Items are matched by address, not by content, because the same name and
// text can occur on several pages; the pointer must come from find() on this same doc. An item
// from elsewhere gives -1.
int pageOf(const Document &doc, const PageItem *item)
{
    for (std::size_t p = 0; p < doc.pages.size(); ++p)
        for (const PageItem &i : doc.pages[p].items)
            if (&i == item)
                return int(p);
    return -1;
}

} // namespace

// Qt Test runs the private slots in the order declared here, initTestCase first. A slot whose name
// ends in _data fills the table for the slot without that ending, which then runs once per row.
// Each test builds its own Purchase, so no rows carry over from one to the next.
class TstCommercialReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lotAndGrandTotals();
    void onlyItemsWithValue();
    void onlyItemsWithValueNothingPriced();
    void quotationRelabelling_data();
    void quotationRelabelling();
    void bankLinesOnlyWithTheOption_data();
    void bankLinesOnlyWithTheOption();
    void entityNameOmittedAndBack();
    void deliveryTerm_data();
    void deliveryTerm();
    void brazilianWhateverTheDefaultLocale_data();
    void brazilianWhateverTheDefaultLocale();
    void proposalDates_data();
    void proposalDates();
    void percentageModes_data();
    void percentageModes();
    void percentageModeFromTheFirstRowWhateverTheFilter();
    void itemsAtTheirStatedPlaces_data();
    void itemsAtTheirStatedPlaces();
    void headerNumbersLaidOutByTheirMasks_data();
    void headerNumbersLaidOutByTheirMasks();
    void textsAsReadBeforeTheLayout_data();
    void textsAsReadBeforeTheLayout();
    void longDescriptionsWrapAndPushRowsDown();
    void longLotDescriptionPushesTheHeadings();
    void lotThatDoesNotFitMovesWithItsHeading();
    void lotLongerThanAPageKeepsFooterWithLastRow();
    void descriptionTallerThanAPageGoesOn();
    void eachRunStartsFromTheTemplate();
    void paintsTheSameDocumentAgain();
    void fontsAsNamedOrTheirTwins();
};

void TstCommercialReport::initTestCase()
{
    QLocale::setDefault(brazil);
}

// Checks the sums worked out at twoLots: 29 and 6 in the lot footers and 35 in the summary. The
// lists also pin the order and number of the items, so a footer printed twice or a lot out of
// order fails.
void TstCommercialReport::lotAndGrandTotals()
{
    Purchase p(twoLots());
    const Document doc = p.run();
    QCOMPARE(texts(doc, "QRLabel4"), QStringList({ "29,0000", "6,0000" }));
    QCOMPARE(texts(doc, "QRDBText8"), QStringList({ "1", "2" }));
    QCOMPARE(texts(doc, "QRLabel17"), QStringList({ "Lote = ", "Lote = " }));
    QCOMPARE(texts(doc, "QRLabel3"), QStringList({ "Valor:", "Valor:" }));
    QCOMPARE(text(doc, "QRLabel18"), "Valor Total = ");
    QCOMPARE(text(doc, "QRLabel5"), "35,0000");
    QCOMPARE(texts(doc, "QRDBText6"), QStringList({ "1", "2" }));
    // Every row prints, with its display formats.
    QCOMPARE(texts(doc, "QRDBText14"), QStringList({ "2,5000", "1,0000", "2,0000", "0,0000" }));
    // Quantity times value per row, with two decimals: 10 × 2.5 is 25,00 and 5 × 0 is 0,00. The
    // unit values above carry four.
    QCOMPARE(texts(doc, "QRDBText15"), QStringList({ "25,00", "4,00", "6,00", "0,00" }));
    QCOMPARE(texts(doc, "QRDBText12").first(), "10,00");
    QCOMPARE(texts(doc, "QRDBText13").first(), "25,5000");
}

// Lot 2's second row has value 0 and disappears, leaving three rows. The totals stay at 29, 6 and
// 35 because that row added nothing to them.
void TstCommercialReport::onlyItemsWithValue()
{
    Purchase p(twoLots());
    ReportOptions o;
    o.onlyPriced = true;
    const Document doc = p.run(o);
    QCOMPARE(texts(doc, "QRDBText14"), QStringList({ "2,5000", "1,0000", "2,0000" }));
    QCOMPARE(texts(doc, "QRLabel4"), QStringList({ "29,0000", "6,0000" }));
    QCOMPARE(text(doc, "QRLabel5"), "35,0000");
    // The grid sees every row again.
    QVERIFY(!p.store().QComercial.filtered());
    QVERIFY(p.store().QComercial.filter().isEmpty());
    QCOMPARE(p.store().QComercial.recordCount(), 4);
    // The cursor is back on the first row as well, counted from 0.
    QCOMPARE(p.store().QComercial.recNo(), 0);
}

// With no priced row there are no lots at all, yet the title and the summary still print on a
// single page, with a total of 0,0000.
void TstCommercialReport::onlyItemsWithValueNothingPriced()
{
    Purchase p({ priced(1, 1, "10", "0"), priced(1, 2, "4", "0"),
        itemRow(2, 1).set("PRAZOENTREGA", "15").set("FORMAPAGTO", "30 dias") });
    ReportOptions o;
    o.onlyPriced = true;
    const Document doc = p.run(o);
    QCOMPARE(doc.pages.size(), std::size_t(1));
    QCOMPARE(text(doc, "QRLabel1"), "PROPOSTA COMERCIAL");
    QCOMPARE(text(doc, "QRLLicitacao"), "Licitação: Pregão Presencial  12 / 2024");
    QCOMPARE(text(doc, "QRLabel5"), "0,0000");
    // No detail row, lot heading or lot footer may be present, not even as an item without text,
    // hence find() and not printed().
    QVERIFY(find(doc, "QRDBText10").empty());
    QVERIFY(find(doc, "QRLabel8").empty());
    QVERIFY(find(doc, "QRLabel17").empty());
    // The summary reads the purchase's values from the first item row.
    QCOMPARE(text(doc, "QRLPrazoMaxMaterial"), "");
    QCOMPARE(p.store().QComercial.recordCount(), 3);
    QVERIFY(!p.store().QComercial.filtered());
}

// TIPO "1" turns the proposal into a quotation. The last row shows which rule wins when both
// apply: a quotation with percentages is still headed "Valor Cotação", not "Percentual".
void TstCommercialReport::quotationRelabelling_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("percentual");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("licitacao");
    QTest::addColumn<QString>("offerHeading");
    QTest::addColumn<bool>("maximumWhite");
    QTest::newRow("bidding") << "0" << false << "PROPOSTA COMERCIAL"
                             << "Licitação: Pregão Presencial  12 / 2024"
                             << "Valor Proposta" << false;
    QTest::newRow("quotation") << "1" << false << ""
                               << "Pregão Presencial  12 / 2024"
                               << "Valor Cotação" << true;
    QTest::newRow("bidding, percentages") << "0" << true << "PROPOSTA COMERCIAL"
                                          << "Licitação: Pregão Presencial  12 / 2024"
                                          << "Percentual" << false;
    QTest::newRow("quotation, percentages") << "1" << true << ""
                                            << "Pregão Presencial  12 / 2024"
                                            << "Valor Cotação" << true;
}

// Two rows in one lot, so the colour of the maximum value is checked on more than one detail row.
void TstCommercialReport::quotationRelabelling()
{
    QFETCH(QString, tipo);
    QFETCH(bool, percentual);
    QFETCH(QString, heading);
    QFETCH(QString, licitacao);
    QFETCH(QString, offerHeading);
    QFETCH(bool, maximumWhite);
    const QString mode = percentual ? QStringLiteral("S") : QStringLiteral("N");
    Purchase p({ priced(1, 1, "1", "2").set("TIPO", tipo).set("PERCENTUAL", mode),
        priced(1, 2, "1", "3").set("TIPO", tipo).set("PERCENTUAL", mode) });
    const Document doc = p.run();
    // An empty expected heading means not printed, whether the item is missing or merely has no
    // text; text() would tell those apart.
    QCOMPARE(printed(doc, "QRLabel1"), !heading.isEmpty());
    if (!heading.isEmpty())
        QCOMPARE(text(doc, "QRLabel1"), heading);
    QCOMPARE(text(doc, "QRLLicitacao"), licitacao);
    QCOMPARE(text(doc, "QRlblVlrProposta"), offerHeading);
    // For a quotation the maximum value's heading and figures stay in the document but are drawn
    // in white, so they don't show on the page. The offered value next to them stays black.
    const QColor expected = maximumWhite ? QColor(Qt::white) : QColor(Qt::black);
    QCOMPARE(find(doc, "QRLabel13").front()->color, expected);
    for (const PageItem *i : find(doc, "QRDBText13"))
        QCOMPARE(i->color, expected);
    QCOMPARE(find(doc, "QRDBText14").front()->color, QColor(Qt::black));
}

void TstCommercialReport::bankLinesOnlyWithTheOption_data()
{
    QTest::addColumn<bool>("bankDetails");
    QTest::addColumn<double>("titleHeight");
    QTest::newRow("unchecked") << false << 127 * 25.4 / 96;
    QTest::newRow("checked") << true << 214 * 25.4 / 96;
}

// The row has every bank field filled in, so when a line is missing only the option can be the
// reason.
void TstCommercialReport::bankLinesOnlyWithTheOption()
{
    QFETCH(bool, bankDetails);
    QFETCH(double, titleHeight);
    Purchase p({ itemRow(1, 1)
                     .set("BANCO", "Banco do Brasil")
                     .set("AGENCIA", "1234-5")
                     .set("CONTA", "98765-4")
                     .set("RESPONSAVEL", "Carlos")
                     .set("CARGO", "Diretor")
                     .set("ENDERECO", "Rua A, 1")
                     .set("TELEFONE", "9433211234") });
    ReportOptions o;
    o.bankDetails = bankDetails;
    const Document doc = p.run(o);
    const QStringList bank { "QRLabel14", "QRDBText23", "QRLabel16", "QRDBText24", "QRLabel28",
        "QRDBText25", "QRLabel29", "QRDBText26", "QRLabel30", "QRDBText27" };
    for (const QString &name : bank)
        QVERIFY2(printed(doc, name) == bankDetails, qPrintable(name));
    if (bankDetails) {
        QCOMPARE(text(doc, "QRDBText23"), "Banco do Brasil");
        QCOMPARE(text(doc, "QRDBText27"), "Diretor");
    }
    // The address line prints either way, and the first lot starts right under the title.
    QCOMPARE(text(doc, "QRDBText7"), "Rua A, 1");
    QCOMPARE(text(doc, "QRDBText2"), "(94) 3321-1234");
    // The lot heading's shape sits 0.3 mm below its band's top. Without the bank lines that is 10
    // + 33.6 + 0.3 = 43.9 mm from the page's top, so a title that kept its full height would fail
    // here.
    QCOMPARE(find(doc, "QRShape2").front()->rect.top(), Margin + titleHeight + 0.3);
}

// Runs the same purchase three times, with the name shown, omitted and shown again, to prove that
// omitting it leaves no trace in later runs.
void TstCommercialReport::entityNameOmittedAndBack()
{
    Purchase p({ itemRow(1, 1) });
    ReportOptions o;
    QCOMPARE(text(p.run(o), "QRDBText4"), QStringLiteral("Prefeitura Municipal de São João"));
    o.omitEntity = true;
    QVERIFY(!printed(p.run(o), "QRDBText4"));
    o.omitEntity = false;
    const Document back = p.run(o);
    QCOMPARE(text(back, "QRDBText4"), QStringLiteral("Prefeitura Municipal de São João"));
    // Its box fits the name, centred on the band.
    const QRectF r = find(back, "QRDBText4").front()->rect;
    // Compared in whole tenths of a millimetre, since the fitted width depends on the font's
    // metrics. The middle of the 277 mm band is 138.5 mm, so both sides should be 1385.
    QCOMPARE(qRound((r.center().x() - Margin) * 10), qRound(277 / 2.0 * 10));
    QVERIFY(r.width() < 200);
    QCOMPARE(r.top(), Margin + 1.1);
}

// One day is singular and larger numbers plural. Zero, negative and empty terms print no text.
void TstCommercialReport::deliveryTerm_data()
{
    QTest::addColumn<QString>("prazo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one day") << "1"
                             << "1 Dia";
    QTest::newRow("fifteen days") << "15"
                                  << "15 Dias";
    QTest::newRow("two days") << "2"
                              << "2 Dias";
    QTest::newRow("zero") << "0"
                          << "";
    QTest::newRow("negative") << "-5"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TstCommercialReport::deliveryTerm()
{
    QFETCH(QString, prazo);
    QFETCH(QString, expected);
    Row r = itemRow(1, 1);
    // The empty case leaves the field as itemRow makes it instead of writing an empty value into
    // it.
    if (!prazo.isEmpty())
        r.set("PRAZOENTREGA", prazo);
    Purchase p({ r });
    const Document doc = p.run();
    QCOMPARE(printed(doc, "QRLPrazoMaxMaterial"), !expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(text(doc, "QRLPrazoMaxMaterial"), expected);
    // The caption stands even when there is no term to print after it.
    QCOMPARE(text(doc, "QRLPraxoMaxMaterialCaption"),
        QStringLiteral("Prazo máximo de Entrega dos Materiais ofertados: "));
}

// Locales with other separators and date orders: American English would write 5,000.00 where the
// report must write 5.000,00. German shares the comma but writes its dates with dots.
void TstCommercialReport::brazilianWhateverTheDefaultLocale_data()
{
    QTest::addColumn<QLocale>("system");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("American English") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("Brazilian") << brazil;
}

void TstCommercialReport::brazilianWhateverTheDefaultLocale()
{
    QFETCH(QLocale, system);
    Purchase p({ priced(1, 1, "5000", "27.9").set("DATAPROPOSTA", "20261231") });
    // Set only after the purchase is loaded, so that just the report runs under the foreign
    // locale.
    QLocale::setDefault(system);
    // A failed QCOMPARE returns from the function at once; the guard restores the default even
    // then, so later tests still run with the Brazilian one.
    const auto restore = qScopeGuard([] { QLocale::setDefault(brazil); });
    // Called without a locale, unlike Purchase::run, because the report's own default is what is
    // tested here.
    const Document doc = commercialReport(p.store(), {});
    QCOMPARE(texts(doc, "QRDBText12"), QStringList { "5.000,00" });
    QCOMPARE(texts(doc, "QRDBText14"), QStringList { "27,9000" });
    // 5000 × 27.9 = 139500, large enough to need a thousands separator as well as the decimal
    // comma.
    QCOMPARE(texts(doc, "QRDBText15"), QStringList { "139.500,00" });
    QCOMPARE(text(doc, "QRLdtProposta"), "31/12/2026");
}

// The validity ends the given number of days after the proposal's date. From 20/03/2015, 11 days
// reach the end of March, 30 more the end of April and the last 19 give 19/05/2015. Without a
// validity the end is the proposal's date itself and the day count prints as " Dias." with its
// leading blank. Without a date there is no end, but the days still print.
void TstCommercialReport::proposalDates_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("validade");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("dated");
    QTest::newRow("60 days") << "20150320"
                             << "60"
                             << "19/05/2015"
                             << "60 Dias."
                             << "20/03/2015";
    QTest::newRow("over a year end") << "20241215"
                                     << "30"
                                     << "14/01/2025"
                                     << "30 Dias."
                                     << "15/12/2024";
    QTest::newRow("no validity") << "20150320"
                                 << ""
                                 << "20/03/2015"
                                 << " Dias."
                                 << "20/03/2015";
    QTest::newRow("no date") << ""
                             << "60"
                             << ""
                             << "60 Dias."
                             << "";
}

void TstCommercialReport::proposalDates()
{
    QFETCH(QString, data);
    QFETCH(QString, validade);
    QFETCH(QString, until);
    QFETCH(QString, days);
    QFETCH(QString, dated);
    Row r = itemRow(1, 1);
    if (!data.isEmpty())
        r.set("DATAPROPOSTA", data);
    if (!validade.isEmpty())
        r.set("VALIDADEPROPOSTA", validade);
    Purchase p({ r });
    const Document doc = p.run();
    QCOMPARE(text(doc, "QRLPrazoMaxValidadeCaption"),
        QStringLiteral("Prazo máximo de Validade da Proposta: "));
    // No item at all and an item without text are both accepted when no end date is expected. The
    // lines below use text() directly, so those items must exist even when empty.
    QCOMPARE(
        find(doc, "QRLPrazoMaxValidade").empty() ? QString() : text(doc, "QRLPrazoMaxValidade"),
        until);
    QCOMPARE(text(doc, "QRLabel19"), "Validade Proposta:");
    QCOMPARE(text(doc, "QRLdtvalidade"), days);
    QCOMPARE(text(doc, "QRLabel20"), "Data Proposta:");
    QCOMPARE(text(doc, "QRLdtProposta"), dated);
}

// FORMAAPURACAO "I" leaves the lot footers out; "G" and an unknown letter both print one
// percentage per lot.
void TstCommercialReport::percentageModes_data()
{
    QTest::addColumn<QString>("formaApuracao");
    QTest::addColumn<QStringList>("footers");
    QTest::newRow("per item") << "I" << QStringList();
    QTest::newRow("per lot") << "G" << QStringList({ "12,50%", "7,25%" });
    QTest::newRow("other") << "X" << QStringList({ "12,50%", "7,25%" });
}

void TstCommercialReport::percentageModes()
{
    QFETCH(QString, formaApuracao);
    QFETCH(QStringList, footers);
    // Lot 1 has 3 and 12.5 and its footer is expected to show 12,50%, so percentages aren't added
    // up (that would be 15,50%). 12.5 is both the last and the largest value of the lot. Lot 2 has
    // the single value 7.25.
    Purchase p({ priced(1, 1, "10", "3").set("FORMAAPURACAO", formaApuracao).set("PERCENTUAL", "S"),
        priced(1, 2, "4", "12.5").set("FORMAAPURACAO", formaApuracao).set("PERCENTUAL", "S"),
        priced(2, 1, "3", "7.25").set("FORMAAPURACAO", formaApuracao).set("PERCENTUAL", "S") });
    const Document doc = p.run();
    QCOMPARE(texts(doc, "QRlblVlrProposta"), QStringList({ "Percentual", "Percentual" }));
    // Percentages print with two decimals, where money values have four.
    QCOMPARE(texts(doc, "QRDBText14"), QStringList({ "3,00", "12,50", "7,25" }));
    // Percentages have no meaningful sum, so the grand total, its caption and the lot caption with
    // its number must all be gone.
    QVERIFY(!printed(doc, "QRLabel18"));
    QVERIFY(!printed(doc, "QRLabel5"));
    QVERIFY(!printed(doc, "QRLabel17"));
    QVERIFY(!printed(doc, "QRDBText8"));
    // For "I" the expected list is empty, which means no footer item exists at all; items without
    // text would give a list of empty strings and fail.
    QCOMPARE(texts(doc, "QRLabel4"), footers);
    QCOMPARE(texts(doc, "QRLabel3"),
        footers.isEmpty() ? QStringList() : QStringList({ "Total:", "Total:" }));
    // The brand (OBSPROPOSTA) moves over the item total, which it covers.
    const PageItem *marca = find(doc, "QRlblMarcaEsp").front();
    // 740 pixels at 96 to the inch are about 195.8 mm, so the heading starts near 205.8 mm from
    // the page's left edge.
    QCOMPARE(marca->rect.left(), Margin + 740 * 25.4 / 96);
    const PageItem *brand = find(doc, "QRDBText16").front();
    const PageItem *total = find(doc, "QRDBText15").front();
    QVERIFY(brand->rect.left() < total->rect.right());
    const auto &items = doc.pages.front().items;
    // Index of an item within the first page's list. The subtraction is valid only for pointers
    // into that same list, which holds here because both are the first of their name on the only
    // page's worth of rows.
    const auto at = [&](const PageItem *i) { return i - items.data(); };
    // The boxes overlap, so their order decides which one is on top: the brand must come after the
    // total to cover it.
    QVERIFY(at(brand) > at(total));
}

namespace {

// The template's bands by name, for the rows of a table.
const BandDef &bandOf(const CommercialTemplate &t, const QString &name)
{
    if (name == u"title")
        return t.title;
    if (name == u"groupHeader")
        return t.groupHeader;
    if (name == u"detail")
        return t.detail;
    if (name == u"groupFooter")
        return t.groupFooter;
    return t.summary;
}

// A box whose size is its own (neither fitted to its text nor grown by it).
bool fixedBox(const ItemDef &d)
{
    return !d.autoSize && !d.stretch;
}

} // namespace

// Every fixed box of the template: a run without percentages prints it at its place in its
// band, centred across the band when the template says so, with its font and alignment.
void TstCommercialReport::itemsAtTheirStatedPlaces_data()
{
    QTest::addColumn<QString>("band");
    QTest::addColumn<QString>("name");
    const CommercialTemplate t;
    for (const char *band : { "title", "groupHeader", "detail", "groupFooter", "summary" })
        for (const ItemDef &d : bandOf(t, QLatin1String(band)).items)
            // The entity's name fits its box to the name at every run.
            if (fixedBox(d) && &d != &*t.entity)
                QTest::newRow(qPrintable(d.name)) << QString::fromLatin1(band) << d.name;
}

// Works out where the item's band begins from a second item, then compares the printed box with
// the template's, both measured from the band's corner.
void TstCommercialReport::itemsAtTheirStatedPlaces()
{
    QFETCH(QString, band);
    QFETCH(QString, name);
    const CommercialTemplate t;
    const BandDef &def = bandOf(t, band);
    const ItemDef *item = nullptr;
    const ItemDef *reference = nullptr; // where the band's top is read from
    for (const ItemDef &d : def.items) {
        if (d.name == name)
            item = &d;
        // The reference is the first fixed box placed by its own coordinates.
        if (!reference && fixedBox(d) && !d.centredOnBand)
            reference = &d;
    }
    QVERIFY(item && reference);

    // Fills the fields behind the title, lot and summary items and turns on the bank lines below,
    // so that the boxes under test are present in the document. One lot with one row is enough, as
    // only the first item of each name is looked at.
    Purchase p({ priced(1, 1, "10", "2.5")
                     .set("PRAZOENTREGA", "5")
                     .set("FORMAPAGTO", "30 dias")
                     .set("DATAPROPOSTA", "20150320")
                     .set("VALIDADEPROPOSTA", "60")
                     .set("DATAVALIDADE", "20151231")
                     .set("OBSPROPOSTA", "Marca X")
                     .set("ENDERECO", "Rua A")
                     .set("TELEFONE", "4833334444")
                     .set("BANCO", "B")
                     .set("AGENCIA", "0001")
                     .set("CONTA", "1")
                     .set("CARGO", "Diretor")
                     .set("RESPONSAVEL", "Ana")
                     .set("INSC_ESTADUAL", "123")
                     .set("DESCLOTE", "Lote um") });
    ReportOptions o;
    o.bankDetails = true;
    const Document doc = p.run(o);
    const auto items = find(doc, name);
    QVERIFY(!items.empty());
    const PageItem &i = *items.front();
    const auto references = find(doc, reference->name);
    QVERIFY(!references.empty());
    // The printed top less the template's top within the band gives the band's own top on the
    // page.
    const double bandTop = references.front()->rect.top() - reference->top;
    const QRectF got = i.rect.translated(-Margin, -bandTop);
    // A centred item ignores its stated left: its place follows from the band's width and its own.
    const double left = item->centredOnBand ? (BandWidth - item->width) / 2 : item->left;
    const QRectF expected(left, item->top, item->width, item->height);
    // A hundredth of a millimetre absorbs the rounding of the unit conversions and sums.
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
    QVERIFY2(near(got.left(), expected.left()) && near(got.top(), expected.top())
            && near(got.width(), expected.width()) && near(got.height(), expected.height()),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(got.left())
                       .arg(got.top())
                       .arg(got.width())
                       .arg(got.height())));
    // Lines carry no text, so font and alignment apply only to the other kinds.
    if (i.kind == PageItem::Kind::Line)
        return;
    QCOMPARE(i.font.face, item->font.face);
    QCOMPARE(i.font.pointSize, item->font.pointSize);
    QCOMPARE(i.font.bold, item->font.bold);
    QCOMPARE(i.align, item->align);
    QCOMPARE(
        namedFamily(i.font.face), i.font.face == FontFace::Arial ? "Arial" : "Times New Roman");
}

// Without a person type the number is laid out as a CNPJ, with "F" as a CPF. Ten telephone digits
// split 4-4 after the area code and eleven split 5-4. In the last row "94332" fills the area code
// and three of the next four places: "(94) 332", a blank for the fourth, then the hyphen; the
// blanks after it don't show in the expected text.
void TstCommercialReport::headerNumbersLaidOutByTheirMasks_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("cnpjCpf");
    QTest::addColumn<QString>("telefone");
    QTest::addColumn<bool>("headerMask"); // the number's mask set as the header panel sets it
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("phone");
    QTest::newRow("CNPJ, landline") << ""
                                    << "11222333000181"
                                    << "9433211234" << false << "11.222.333/0001-81"
                                    << "(94) 3321-1234";
    QTest::newRow("CNPJ, mobile") << "J"
                                  << "11222333000181"
                                  << "94991234567" << false << "11.222.333/0001-81"
                                  << "(94) 99123-4567";
    QTest::newRow("mobile, the number's mask set") << "J"
                                                   << "11222333000181"
                                                   << "47991234567" << true << "11.222.333/0001-81"
                                                   << "(47) 99123-4567";
    QTest::newRow("alphanumeric CNPJ") << "J"
                                       << "12ABC34501DE35"
                                       << "9433211234" << false << "12.ABC.345/01DE-35"
                                       << "(94) 3321-1234";
    QTest::newRow("alphanumeric CNPJ, the field's mask set") << "J"
                                                             << "12ABC34501DE35"
                                                             << "" << true << "12.ABC.345/01DE-35"
                                                             << "";
    QTest::newRow("CPF") << "F"
                         << "52998224725"
                         << "" << false << "529.982.247-25"
                         << "";
    QTest::newRow("CPF, the field's mask set") << "F"
                                               << "52998224725"
                                               << "94991234567" << true << "529.982.247-25"
                                               << "(94) 99123-4567";
    // A short number keeps its places: blanks where nothing was typed.
    QTest::newRow("short telephone") << "J"
                                     << "11222333000181"
                                     << "94332" << false << "11.222.333/0001-81"
                                     << "(94) 332 -";
}

void TstCommercialReport::headerNumbersLaidOutByTheirMasks()
{
    QFETCH(QString, tipo);
    QFETCH(QString, cnpjCpf);
    QFETCH(QString, telefone);
    QFETCH(bool, headerMask);
    QFETCH(QString, number);
    QFETCH(QString, phone);
    Row row = itemRow(1, 1);
    if (!tipo.isEmpty())
        row.set("TIPOPESSOA", tipo);
    if (!cnpjCpf.isEmpty())
        row.set("CNPJ_CPF", cnpjCpf);
    if (!telefone.isEmpty())
        row.set("TELEFONE", telefone);
    Purchase p({ row });
    // Sets the mask on the header dataset's field before the run. The expected number is the same
    // with or without it, so a mask already on the field must not be applied twice or spoil the
    // report's own layout.
    if (headerMask)
        p.store()
            .QCabecalho.fieldByName("CNPJ_CPF")
            .setEditMask((tipo == u"F" ? cpfTemplate : cnpjTemplate).toString());
    const Document doc = p.run();
    QCOMPARE(text(doc, "QRDBText5"), number);
    // The same number prints at a second place and must have the same form there.
    QCOMPARE(text(doc, "QRDBText19"), number);
    QCOMPARE(text(doc, "QRDBText2"), phone);
}

// Each case names a field, the item that prints it, the text present when the report is collected
// and the text typed over it before the layout. The empty brand makes sure a blank isn't filled by
// the later text.
void TstCommercialReport::textsAsReadBeforeTheLayout_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("later");
    // The code page's own letters, those where it differs from Latin-1 among them.
    QTest::newRow("description") << QByteArray("DESCITEM") << "QRDBText10"
                                 << QStringLiteral("Caneta – “azul”, R€ 1,0 ção") << "outra";
    QTest::newRow("unit") << QByteArray("UNIDADE") << "QRDBText11" << QStringLiteral("Pç") << "CX";
    QTest::newRow("brand") << QByteArray("OBSPROPOSTA") << "QRDBText16"
                           << QStringLiteral("Açaí Œuvre") << "outra";
    QTest::newRow("empty brand") << QByteArray("OBSPROPOSTA") << "QRDBText16" << QString()
                                 << "outra";
    QTest::newRow("order") << QByteArray("ORDEM") << "QRDBText9"
                           << "7"
                           << "99";
    QTest::newRow("lot description") << QByteArray("DESCLOTE") << "QRDBText17"
                                     << QStringLiteral("Material elétrico — série Ž") << "outra";
}

void TstCommercialReport::textsAsReadBeforeTheLayout()
{
    // The pages are laid out while the grid is in use again: they print the rows as they were
    // read, whatever is typed into them afterwards.
    QFETCH(QByteArray, field);
    QFETCH(QString, item);
    QFETCH(QString, stored);
    QFETCH(QString, later);
    // The second row has order 9, so in the "order" case the edited row still has the lower
    // number, 7, when the report is collected.
    Purchase p({ itemRow(1, 1), itemRow(1, 9) });
    Dataset &items = p.store().QComercial;
    // The field reads and writes the current row, which is why first() precedes every edit.
    Field &f = items.fieldByName(field.toStdString());
    // Typed in, as the grid stores it (in the files' code page).
    items.first();
    items.edit();
    f.setAsString(stored);
    items.post();
    // Collecting reads the rows into bands without making pages; run() does both steps in one
    // call. This split is what lets the test change the rows in between.
    const auto bands = collectCommercialReport(p.store(), {}, brazil);
    items.first();
    items.edit();
    f.setAsString(later);
    items.post();
    // Proves that the later text really reached the dataset; otherwise the checks below would pass
    // without testing anything.
    QCOMPARE(f.asString(), later);
    const Document doc = layOutWhole(*bands);
    const QStringList shown = texts(doc, item);
    // The list has an entry even for the empty brand, because its item exists without text.
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), stored);
    // Laying out the same bands a second time gives as many pages, so the layout doesn't use them
    // up.
    QCOMPARE(layOutWhole(*bands).pages.size(), doc.pages.size());
}

// Covers both ways of breaking: a sentence that wraps at its blanks and a single word of 120
// letters that has to be cut. The third row keeps its default description, to show where a row
// after a grown one starts.
void TstCommercialReport::longDescriptionsWrapAndPushRowsDown()
{
    const QString longText
        = QStringLiteral("Cadeira giratória com braços reguláveis, assento e encosto "
                         "estofados em espuma injetada, base com cinco rodízios de "
                         "nylon, regulagem de altura a gás e certificação do Inmetro.");
    const QString longWord = QString(120, u'X');
    Purchase p({ itemRow(1, 1).set("DESCITEM", longText), itemRow(1, 2).set("DESCITEM", longWord),
        itemRow(1, 3) });
    const Document doc = p.run();
    const auto desc = find(doc, "QRDBText10");
    QCOMPARE(desc.size(), std::size_t(3));
    const TextMeasure measure;
    for (int k = 0; k < 2; ++k) {
        const PageItem &d = *desc[std::size_t(k)];
        QVERIFY(d.lines.size() >= 2);
        // 90.5 mm is the width of the description's box. The lines are measured again with the
        // item's own font.
        for (const QString &line : d.lines)
            QVERIFY2(measure.width(d.font, line) <= 90.5 + 0.01, qPrintable(line));
        QCOMPARE(d.rect.height(), d.lineHeight * double(d.lines.size()));
        // Blanks are taken out of both sides because those at a line's end may be lost in
        // wrapping; every other character must still be there, in order.
        QCOMPARE(
            d.lines.join(QString()).remove(u' '), QString(k ? longWord : longText).remove(u' '));
        // The next row starts under the grown box; its own items stay on its top line.
        QCOMPARE(desc[std::size_t(k) + 1]->rect.top(), d.rect.bottom());
    }
    const auto ordens = find(doc, "QRDBText9");
    QCOMPARE(ordens[1]->rect.top(), desc[1]->rect.top());
    // Fixed boxes keep one line: a long brand shows what fits, condensed if one word.
    QCOMPARE(desc[2]->lines.size(), 1);
}

// The lot description's box is 4 mm high with one line. Whatever it gains beyond that must move
// the column headings (5.6 mm into the band) and the first detail row (10.1 mm, the band's plain
// height) down by the same amount.
void TstCommercialReport::longLotDescriptionPushesTheHeadings()
{
    const QString longLot
        = QStringLiteral("Material de expediente para as escolas da rede municipal, "
                         "entregue em cada unidade escolar conforme a programação da "
                         "secretaria de educação, em caixas identificadas.");
    Purchase p({ itemRow(1, 1).set("DESCLOTE", longLot) });
    const Document doc = p.run();
    const PageItem *lot = find(doc, "QRDBText17").front();
    QVERIFY(lot->lines.size() >= 2);
    const double growth = lot->rect.height() - 4.0;
    QVERIFY(growth > 0);
    // The shape lies 0.3 mm below the band's top and above the growing box, so it gives the band's
    // start whatever the growth.
    const double bandTop = find(doc, "QRShape2").front()->rect.top() - 0.3;
    QCOMPARE(find(doc, "QRLabel10").front()->rect.top(), bandTop + 5.6 + growth);
    QCOMPARE(find(doc, "QRlblVlrProposta").front()->rect.top(), bandTop + 5.6 + growth);
    QVERIFY(find(doc, "QRLabel10").front()->rect.top() >= lot->rect.bottom());
    QCOMPARE(find(doc, "QRDBText10").front()->rect.top(), bandTop + 10.1 + growth);
}

// A lot that would fit on an empty page isn't split: it goes to the next page together with its
// heading. Twenty rows of 4 mm make the 80 mm of a lot.
void TstCommercialReport::lotThatDoesNotFitMovesWithItsHeading()
{
    QList<Row> rows;
    for (int o = 1; o <= 20; ++o)
        rows << itemRow(1, o);
    for (int o = 1; o <= 20; ++o)
        rows << itemRow(2, o);
    Purchase p(rows);
    const Document doc = p.run();
    // Title 33.6 + lot 1 (10.1 + 80 + 6.3) leaves 60 mm, less than lot 2's 96.4 mm.
    QCOMPARE(doc.pages.size(), std::size_t(3));
    const auto headers = find(doc, "QRLabel8");
    QCOMPARE(pageOf(doc, headers[0]), 0);
    QCOMPARE(pageOf(doc, headers[1]), 1);
    // The heading box is 0.8 mm into its band, so the band itself starts exactly at the top
    // margin.
    QCOMPARE(headers[1]->rect.top(), Margin + 0.8);
    const auto orders = find(doc, "QRDBText9");
    // find() returns the rows in document order, so indexes 20 to 39 are lot 2's.
    for (std::size_t k = 20; k < 40; ++k)
        QCOMPARE(pageOf(doc, orders[k]), 1);
    // Lot 2 takes 96.4 of the 190 mm between the margins, and the summary is expected on a third
    // page, not in the 93.6 mm left over.
    QCOMPARE(pageOf(doc, find(doc, "QRLabel5").front()), 2);
    // Every band inside the content area; only the page number lies in the bottom margin.
    for (const Page &page : doc.pages)
        for (const PageItem &i : page.items) {
            if (i.name == u"PageNumber")
                continue;
            QVERIFY(i.rect.top() >= Margin - 0.01);
            // The content area ends at 200 mm: the 10 mm margin plus 190 mm of content. The
            // hundredth allows for rounding.
            QVERIFY2(i.rect.bottom() <= 200 + 0.01, qPrintable(i.name));
        }
}

// Seventy rows of 4 mm need 280 mm, more than a whole page, so moving the lot can't help and it
// has to be split. After the title and lot heading 146.3 mm remain on the first page, room for at
// most 36 rows. The footer must not end up on a page without a row of its lot.
void TstCommercialReport::lotLongerThanAPageKeepsFooterWithLastRow()
{
    QList<Row> rows;
    for (int o = 1; o <= 70; ++o)
        rows << priced(1, o, "1", "1");
    Purchase p(rows);
    const Document doc = p.run();
    const auto headers = find(doc, "QRLabel8");
    QCOMPARE(headers.size(), std::size_t(1)); // not repeated on the next page
    QCOMPARE(pageOf(doc, headers[0]), 0);
    const auto orders = find(doc, "QRDBText9");
    QCOMPARE(orders.size(), std::size_t(70));
    QCOMPARE(pageOf(doc, orders.front()), 0);
    QVERIFY(pageOf(doc, orders.back()) >= 1);
    QCOMPARE(pageOf(doc, find(doc, "QRLabel4").front()), pageOf(doc, orders.back()));
    QCOMPARE(text(doc, "QRLabel4"), "70,0000");
    // Rows never overlap: each starts where the previous one ended, or at a page's top.
    for (std::size_t k = 1; k < orders.size(); ++k)
        if (pageOf(doc, orders[k]) == pageOf(doc, orders[k - 1]))
            QCOMPARE(orders[k]->rect.top(), orders[k - 1]->rect.top() + 4.0);
        else
            QCOMPARE(orders[k]->rect.top(), Margin);
}

// A single row higher than a page is continued: its description comes back as several items of the
// same name, one per piece, with the next row's item last.
void TstCommercialReport::descriptionTallerThanAPageGoesOn()
{
    // The longest description the field holds, 4,000 characters, needs more than a page.
    QString longText;
    // The words get longer as the number grows, up to 11 characters with the blank, so the loop
    // ends at 3990 to 4000 characters and left(4000) never cuts a word. The numbers make each word
    // different, so a lost or repeated line can't go unnoticed.
    for (int w = 0; longText.size() < 3990; ++w)
        longText += QStringLiteral("palavra%1 ").arg(w);
    longText = longText.left(4000).trimmed();
    Purchase p({ itemRow(1, 1).set("DESCITEM", longText), itemRow(1, 2) });
    const Document doc = p.run();
    const auto parts = find(doc, "QRDBText10");
    QVERIFY(parts.size() >= 3); // two pieces of the long one, then the next row
    QStringList lines;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k)
        lines += parts[k]->lines;
    // Joining with a blank restores the text only if each break fell between two words, page
    // breaks included. The trimmed end keeps a trailing blank from spoiling the comparison.
    QCOMPARE(lines.join(u' '), longText);
    QVERIFY(pageOf(doc, parts[1]) > pageOf(doc, parts[0]));
    QCOMPARE(parts[1]->rect.top(), Margin);
    // The next row starts under the end of the long one, on its page.
    QCOMPARE(pageOf(doc, parts.back()), pageOf(doc, parts[parts.size() - 2]));
    QCOMPARE(parts.back()->rect.top(), parts[parts.size() - 2]->rect.bottom());
    for (const Page &page : doc.pages)
        for (const PageItem &i : page.items)
            QVERIFY2(i.name == u"PageNumber"
                    || (i.rect.top() >= Margin - 0.01 && i.rect.bottom() <= 200 + 0.01),
                qPrintable(i.name));
}

// The purchase's first row says percentages even when the items with a value leave it out.
void TstCommercialReport::percentageModeFromTheFirstRowWhateverTheFilter()
{
    // The row that says "S" has value 0 and is filtered out, and the one that remains says "N".
    // The report must still be in percentages, so the mode has to be read before the filter
    // applies.
    Purchase p({ priced(1, 1, "10", "0").set("PERCENTUAL", "S"),
        priced(1, 2, "4", "12.5").set("PERCENTUAL", "N") });
    ReportOptions o;
    o.onlyPriced = true;
    const Document doc = p.run(o);
    QCOMPARE(texts(doc, "QRlblVlrProposta"), QStringList({ "Percentual" }));
    QCOMPARE(texts(doc, "QRDBText14"), QStringList({ "12,50" }));
}

// A run with percentages, bank lines and no entity moves, renames and hides items. A plain run on
// the same store afterwards must show none of it.
void TstCommercialReport::eachRunStartsFromTheTemplate()
{
    Purchase p(twoLots());
    Dataset &items = p.store().QComercial;
    // Changes the first row's PERCENTUAL through the dataset, as an edit in the grid would.
    // first() makes sure it is that row, the one that decides the mode for the whole purchase.
    const auto firstRowPercentual = [&](const char *value) {
        items.first();
        items.edit();
        items.fieldByName("PERCENTUAL").setAsString(QLatin1String(value));
        items.post();
    };
    firstRowPercentual("S");
    ReportOptions all;
    all.bankDetails = true;
    all.omitEntity = true;
    const Document first = p.run(all);
    QVERIFY(!printed(first, "QRLabel5"));
    QCOMPARE(texts(first, "QRlblVlrProposta"), QStringList({ "Percentual", "Percentual" }));
    // Nothing of the earlier run's changes stays.
    firstRowPercentual("N");
    const Document plain = p.run();
    QCOMPARE(texts(plain, "QRlblVlrProposta"), QStringList({ "Valor Proposta", "Valor Proposta" }));
    const CommercialTemplate t;
    // The template's own place, in contrast to the 740 pixels that percentages move the brand
    // heading to.
    QCOMPARE(find(plain, "QRlblMarcaEsp").front()->rect.left(), Margin + t.brandHeading->left);
    QCOMPARE(texts(plain, "QRLabel3"), QStringList({ "Valor:", "Valor:" }));
    QCOMPARE(text(plain, "QRLabel5"), "35,0000");
    QVERIFY(printed(plain, "QRDBText4"));
    QVERIFY(!printed(plain, "QRLabel14"));
}

// Painting must not alter or use up the document, so writing it twice has to give files of the
// same size. Only sizes are compared, so details such as a time stamp of constant length may
// differ.
void TstCommercialReport::paintsTheSameDocumentAgain()
{
    Purchase p(twoLots());
    const Document doc = p.run();
    QTemporaryDir dir;
    const QString a = dir.filePath("a.pdf"), b = dir.filePath("b.pdf");
    QVERIFY(writePdf(doc, a));
    QVERIFY(writePdf(doc, b));
    QFile fa(a), fb(b);
    QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    QVERIFY(fa.read(5) == "%PDF-");
    QCOMPARE(fa.size(), fb.size());
    QString error;
    // The folder "missing" doesn't exist. The call must return false and give a message, and leave
    // no file behind.
    QVERIFY(!writePdf(doc, dir.filePath("missing/c.pdf"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("missing/c.pdf")));
}

// Each face resolves to the family it names when that is installed and otherwise to the Liberation
// family with the same character widths, which keeps line breaks and page breaks the same on
// either.
void TstCommercialReport::fontsAsNamedOrTheirTwins()
{
    const QStringList families = QFontDatabase::families();
    for (const FontFace face : { FontFace::Arial, FontFace::TimesNewRoman }) {
        const QString named = namedFamily(face);
        const QString twin = face == FontFace::Arial ? "Liberation Sans" : "Liberation Serif";
        if (!families.contains(named, Qt::CaseInsensitive)
            && !families.contains(twin, Qt::CaseInsensitive))
            QSKIP("neither the named font nor its metric twin is installed");
        const QString expected = families.contains(named, Qt::CaseInsensitive) ? named : twin;
        QCOMPARE(installedFamily(face), expected);
        // QFontInfo reports the font Qt really picked, so a silent substitution of the requested
        // family would show up here.
        QCOMPARE(QFontInfo(qfont({ face, 10, true })).family(), expected);
    }
}

QTEST_MAIN(TstCommercialReport)
#include "tst_commercialreport.moc"

#include "data/dataset.h"
#include "data/filewriter.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "report/commercialreport.h"
#include "report/reportlayout.h"
#include "report/reportpainter.h"
#include "storestartup.h"

#include <QtTest>

#include <cerrno>

using namespace fixture;
using namespace report;

namespace {

const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);

QString words(int count, int seed)
{
    static const QStringList vocabulary { QStringLiteral("cadeira"), QStringLiteral("giratória"),
        QStringLiteral("com"), QStringLiteral("braços"), QStringLiteral("reguláveis"),
        QStringLiteral("e"), QStringLiteral("assento"), QStringLiteral("estofado"),
        QStringLiteral("em"), QStringLiteral("espuma"), QStringLiteral("injetada"),
        QStringLiteral("de"), QStringLiteral("alta"), QStringLiteral("densidade"),
        QStringLiteral("conforme"), QStringLiteral("NBR-13962/2018") };
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << vocabulary[(i * 7 + seed) % vocabulary.size()];
    return out.join(u' ');
}

// Lots that end mid-page, start on a new page, run over several pages, a lot of one row whose
// description is taller than a page, rows of one line and of many, priced and not.
QList<Row> crossingRows(const QString &percentual, const QString &formaApuracao)
{
    QList<Row> rows;
    const auto add = [&](int lote, int ordem, int descWords) {
        Row r = itemRow(lote, ordem)
                    .set("DESCITEM", words(descWords, lote * 31 + ordem))
                    .set("QUANTIDADE", QString::number(ordem % 7 + 1))
                    .set("PERCENTUAL", percentual)
                    .set("FORMAAPURACAO", formaApuracao)
                    .set("PRAZOENTREGA", "15")
                    .set("FORMAPAGTO", words(120, 5))
                    .set("DATAVALIDADE", "20250823");
        if (ordem % 3 != 0)
            r.set("VALORPROPOSTA", QString::number(1.25 * ordem + lote));
        rows << r;
    };
    for (int o = 1; o <= 3; ++o)
        add(1, o, 4);
    for (int o = 1; o <= 70; ++o)
        add(2, o, o % 9 == 0 ? 40 : 3);
    add(3, 1, 560);
    for (int o = 1; o <= 40; ++o)
        add(4, o, 2);
    for (int o = 1; o <= 12; ++o)
        add(5, o, 25 + o * 3);
    add(6, 1, 3);
    // Lots of half a page or more: the next one starts on a page of its own.
    for (int lote = 7; lote <= 9; ++lote)
        for (int o = 1; o <= 20; ++o)
            add(lote, o, 3);
    return rows;
}

// Purchases whose rows a run read in pieces could get wrong: lots that cross pages, lots left
// without a row by the filter, a lot per row, one long lot, rows with no lot, a single row.
QList<Row> shapedRows(const QString &shape)
{
    QList<Row> rows;
    const auto add = [&](int lote, int ordem, bool priced) {
        Row r = itemRow(lote, ordem)
                    .set("DESCITEM", words(3 + (ordem * 5) % 17, lote + ordem))
                    .set("QUANTIDADE", QString::number(ordem % 4 + 1))
                    .set("DATAVALIDADE", "20250823");
        if (priced)
            r.set("VALORPROPOSTA", QString::number(0.5 * ordem + lote));
        rows << r;
        return &rows.back();
    };
    if (shape == u"crossing") {
        rows = crossingRows(QStringLiteral("N"), QStringLiteral("I"));
    } else if (shape == u"crossing, percentages per lot") {
        rows = crossingRows(QStringLiteral("S"), QStringLiteral("G"));
    } else if (shape == u"one row") {
        add(1, 1, true);
    } else if (shape == u"a lot without a priced row") {
        for (int o = 1; o <= 5; ++o)
            add(1, o, true);
        for (int o = 1; o <= 30; ++o)
            add(2, o, false);
        for (int o = 1; o <= 60; ++o)
            add(3, o, o % 4 != 0);
        add(4, 1, false);
    } else if (shape == u"no priced row") {
        for (int o = 1; o <= 3; ++o)
            add(1, o, false);
    } else if (shape == u"a lot per row") {
        for (int l = 1; l <= 150; ++l)
            add(l, 1, l % 3 != 0);
    } else if (shape == u"one long lot") {
        for (int o = 1; o <= 300; ++o)
            add(1, o, o % 5 != 0);
    } else if (shape == u"rows without a lot") {
        for (int o = 1; o <= 40; ++o)
            add(1, o, o % 2 == 0)->set("LOTE", QString());
        for (int o = 1; o <= 10; ++o)
            add(2, o, true);
    }
    return rows;
}

class Purchase
{
public:
    explicit Purchase(const QList<Row> &rows)
    {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("Comercial.xml")));
        if (!f.open(QIODevice::WriteOnly) || f.write(comercialPacket(rows).bytes()) < 0)
            qFatal("cannot write the fixture");
        f.close();
        m_store = std::make_unique<ProposalStore>(m_dir.path());
        installProposalRules(*m_store);
        const StartupResult r = startUp(*m_store);
        if (!r.commercialError.isEmpty())
            qFatal("%s", qPrintable(r.commercialError));
    }
    ProposalStore &store() { return *m_store; }
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ProposalStore> m_store;
};

// Every item of every page, field by field, so that a difference names its page and item.
void compareDocuments(const Document &got, const Document &want)
{
    QCOMPARE(got.pageWidth, want.pageWidth);
    QCOMPARE(got.pageHeight, want.pageHeight);
    QCOMPARE(got.pages.size(), want.pages.size());
    for (std::size_t p = 0; p < want.pages.size(); ++p) {
        const auto &a = got.pages[p].items;
        const auto &b = want.pages[p].items;
        QVERIFY2(a.size() == b.size(), qPrintable(QStringLiteral("page %1").arg(p + 1)));
        for (std::size_t i = 0; i < b.size(); ++i) {
            const QString where
                = QStringLiteral("page %1, item %2 (%3)").arg(p + 1).arg(i).arg(b[i].name);
            QVERIFY2(a[i].kind == b[i].kind && a[i].name == b[i].name && a[i].rect == b[i].rect
                    && a[i].text == b[i].text && a[i].lines == b[i].lines
                    && a[i].lineHeight == b[i].lineHeight && a[i].hScale == b[i].hScale
                    && a[i].font == b[i].font && a[i].align == b[i].align
                    && a[i].color == b[i].color,
                qPrintable(where));
        }
    }
}

QByteArray withoutDate(QByteArray pdf)
{
    static const QRegularExpression date(QStringLiteral("/CreationDate \\([^)]*\\)"));
    return QString::fromLatin1(pdf).remove(date).toLatin1();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstReportLayout : public QObject
{
    Q_OBJECT
private slots:
    void lazyPagesAreTheWholeLayout_data();
    void lazyPagesAreTheWholeLayout();
    void rowsReadInPiecesAreTheWholeRun_data();
    void rowsReadInPiecesAreTheWholeRun();
    void aPendingEditIsReadInPieces();
    void rowsChangedWhileReadInPieces_data();
    void rowsChangedWhileReadInPieces();
    void streamedPdfIsTheWholeOne_data();
    void streamedPdfIsTheWholeOne();
    void streamedPdfFailureKeepsTheOldFile_data();
    void streamedPdfFailureKeepsTheOldFile();
};

void TstReportLayout::lazyPagesAreTheWholeLayout_data()
{
    QTest::addColumn<QString>("percentual");
    QTest::addColumn<QString>("formaApuracao");
    QTest::addColumn<bool>("onlyPriced");
    QTest::addColumn<bool>("bankDetails");
    QTest::addColumn<int>("pagesPerStep");
    QTest::addColumn<bool>("countGiven");
    QTest::newRow("prices, a page at a time") << "N"
                                              << "I" << false << true << 1 << false;
    QTest::newRow("prices, in big steps") << "N"
                                          << "I" << false << false << 7 << false;
    QTest::newRow("prices, numbered as made") << "N"
                                              << "I" << false << true << 1 << true;
    QTest::newRow("only priced rows") << "N"
                                      << "I" << true << true << 2 << false;
    QTest::newRow("only priced, numbered as made") << "N"
                                                   << "I" << true << false << 3 << true;
    QTest::newRow("percentages per lot") << "S"
                                         << "G" << false << true << 1 << false;
    QTest::newRow("percentages per item") << "S"
                                          << "I" << false << false << 1 << true;
}

// The pages made a few at a time are the pages of the whole layout: the same items in the
// same places, the lots' totals and the grand total, the last page, the count in every
// "Página N de M".
void TstReportLayout::lazyPagesAreTheWholeLayout()
{
    QFETCH(QString, percentual);
    QFETCH(QString, formaApuracao);
    QFETCH(bool, onlyPriced);
    QFETCH(bool, bankDetails);
    QFETCH(int, pagesPerStep);
    QFETCH(bool, countGiven);
    Purchase p(crossingRows(percentual, formaApuracao));
    ReportOptions options;
    options.onlyPriced = onlyPriced;
    options.bankDetails = bankDetails;

    const Document whole = commercialReport(p.store(), options, brazil);
    QVERIFY(whole.pages.size() >= 5);
    const auto bands = collectCommercialReport(p.store(), options, brazil);
    // The run leaves the datasets as the print command does.
    QVERIFY(!p.store().QComercial.filtered());

    ReportLayout layout(bands, countGiven ? int(whole.pages.size()) : -1);
    Document lazy;
    lazy.pageWidth = layout.pageWidth();
    lazy.pageHeight = layout.pageHeight();
    while (!layout.finished()) {
        const int before = layout.pagesTaken();
        layout.advance(pagesPerStep);
        for (Page &page : layout.takePages())
            lazy.pages.push_back(std::move(page));
        // Every step hands out at least what it was asked for, until the end.
        QVERIFY(layout.pagesTaken() - before >= pagesPerStep || layout.finished());
    }
    QCOMPARE(layout.pagesTaken(), int(whole.pages.size()));
    if (!countGiven)
        numberPages(lazy);
    compareDocuments(lazy, whole);
    // What the layout offers itself as the whole document is the same too.
    compareDocuments(layOutWhole(*bands), whole);

    // The rows' numbers and dates, formatted only as their bands are measured, read as the
    // grid shows them.
    QStringList dates, offers;
    for (const Page &page : lazy.pages)
        for (const PageItem &item : page.items) {
            if (item.name == u"QRDBText21")
                dates << item.lines.join(u' ');
            if (item.name == u"QRDBText14" && offers.isEmpty())
                offers << item.lines.join(u' ');
        }
    QVERIFY(!dates.isEmpty());
    QCOMPARE(dates.first(), QStringLiteral("23/08/2025"));
    QCOMPARE(dates.count(QStringLiteral("23/08/2025")), dates.size());
    const bool firstRowShown = !onlyPriced;
    if (firstRowShown)
        QCOMPARE(offers,
            QStringList { percentual == u"S" ? QStringLiteral("2,25") : QStringLiteral("2,2500") });
}

void TstReportLayout::rowsReadInPiecesAreTheWholeRun_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("onlyPriced");
    for (const char *shape :
        { "crossing", "crossing, percentages per lot", "one row", "a lot without a priced row",
            "no priced row", "a lot per row", "one long lot", "rows without a lot" })
        for (const bool onlyPriced : { false, true })
            QTest::addRow("%s%s", shape, onlyPriced ? ", only priced" : "")
                << QString::fromLatin1(shape) << onlyPriced;
}

// The rows' texts read where they stand, a lot's rows only as the layout reaches them, make
// the pages of the run that reads every row at once, wherever the grid's row is meanwhile;
// and the run leaves the dataset as that one does.
void TstReportLayout::rowsReadInPiecesAreTheWholeRun()
{
    QFETCH(QString, shape);
    QFETCH(bool, onlyPriced);
    Purchase p(shapedRows(shape));
    Dataset &items = p.store().QComercial;
    ReportOptions options;
    options.onlyPriced = onlyPriced;
    options.bankDetails = true;

    // The user stands on a row in the middle, as the print command finds the grid.
    items.setRecNo(items.recordCount() / 2);
    const Document whole = commercialReport(p.store(), options, brazil);
    const int left = items.recNo();
    items.setRecNo(items.recordCount() / 2);
    const auto bands = collectCommercialReportAsNeeded(p.store(), options, brazil);
    QCOMPARE(items.recNo(), left);
    QVERIFY(!items.filtered());
    QVERIFY(items.filter().isEmpty());
    QCOMPARE(items.recordCount(), int(shapedRows(shape).size()));
    // Nothing of the last lot is read before the layout reaches it.
    if (bands->lotCount() > 1)
        QVERIFY(!bands->lots.back().begun);

    ReportLayout layout(bands);
    Document pieces;
    pieces.pageWidth = layout.pageWidth();
    pieces.pageHeight = layout.pageHeight();
    while (!layout.finished()) {
        layout.advance(1);
        for (Page &page : layout.takePages())
            pieces.pages.push_back(std::move(page));
        // The grid's row moves between pieces: the rows are not read through it.
        items.setRecNo(int(pieces.pages.size()) % std::max(1, items.recordCount()));
    }
    numberPages(pieces);
    compareDocuments(pieces, whole);
    // Laid out again from the same bands, now read whole.
    compareDocuments(layOutWhole(*bands), whole);
}

// A price typed but not yet posted when the print command runs is posted first and printed,
// as the rows it reads where they stand hold it only once it is posted.
void TstReportLayout::aPendingEditIsReadInPieces()
{
    const QList<Row> rows = shapedRows(QStringLiteral("a lot without a priced row"));
    Purchase editing(rows);
    Purchase posted(rows);
    for (Purchase *p : { &editing, &posted }) {
        Dataset &items = p->store().QComercial;
        items.setRecNo(7);
        items.edit();
        items.fieldByName("VALORPROPOSTA").setAsFloat(12.5);
    }
    posted.store().QComercial.post();
    // Every row printed: no filter is set, whose setting would post the edit on its own.
    const ReportOptions options;
    const Document want = commercialReport(posted.store(), options, brazil);
    const auto bands = collectCommercialReportAsNeeded(editing.store(), options, brazil);
    QCOMPARE(editing.store().QComercial.state(), DatasetState::Browse);
    const Document got = layOutWhole(*bands);
    compareDocuments(got, want);
    QStringList offers;
    for (const Page &page : got.pages)
        for (const PageItem &item : page.items)
            if (item.name == u"QRDBText14")
                offers << item.lines.join(u' ');
    QVERIFY(offers.contains(QStringLiteral("12,5000")));
}

void TstReportLayout::rowsChangedWhileReadInPieces_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a price posted on a later page") << "price";
    QTest::newRow("a row moved to another lot") << "lot";
    QTest::newRow("every row emptied") << "empty";
}

// Rows changed after the first page, while the rest are still to be read, leave the pages
// those of the rows as the run found them: the change has them read first.
void TstReportLayout::rowsChangedWhileReadInPieces()
{
    QFETCH(QString, change);
    Purchase p(shapedRows(QStringLiteral("a lot without a priced row")));
    Dataset &items = p.store().QComercial;
    ReportOptions options;
    options.onlyPriced = true;
    const Document whole = commercialReport(p.store(), options, brazil);
    QVERIFY(whole.pages.size() >= 3);

    ReportLayout layout(collectCommercialReportAsNeeded(p.store(), options, brazil));
    Document pieces { layout.pageWidth(), layout.pageHeight(), {} };
    layout.advance(1);
    for (Page &page : layout.takePages())
        pieces.pages.push_back(std::move(page));
    QCOMPARE(pieces.pages.size(), std::size_t(1));
    const int last = items.recordCount() - 3; // the last priced row, in the third lot
    if (change == u"price") {
        items.setRecNo(last);
        items.edit();
        items.fieldByName("VALORPROPOSTA").setAsFloat(999);
        items.post();
    } else if (change == u"lot") {
        items.setRecNo(last);
        items.edit();
        items.fieldByName("LOTE").setAsInteger(1);
        items.post();
    } else {
        items.emptyDataSet();
    }
    while (!layout.finished()) {
        layout.advance(1);
        for (Page &page : layout.takePages())
            pieces.pages.push_back(std::move(page));
    }
    numberPages(pieces);
    compareDocuments(pieces, whole);
}

void TstReportLayout::streamedPdfIsTheWholeOne_data()
{
    QTest::addColumn<bool>("onlyPriced");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("new file") << false << false;
    QTest::newRow("over an old file, only priced rows") << true << true;
}

// The PDF painted page by page and streamed to the file is, byte for byte, the one painted
// from the whole document in memory (but for its creation time).
void TstReportLayout::streamedPdfIsTheWholeOne()
{
    QFETCH(bool, onlyPriced);
    QFETCH(bool, oldFile);
    Purchase p(crossingRows(QStringLiteral("N"), QStringLiteral("I")));
    ReportOptions options;
    options.onlyPriced = onlyPriced;
    const QString out = p.path(QStringLiteral("proposta.pdf"));
    if (oldFile)
        writeFileAtomically(out, "old content");

    QByteArray whole;
    QVERIFY(renderPdf(commercialReport(p.store(), options, brazil), whole));
    QString error;
    QVERIFY2(writePdf(collectCommercialReport(p.store(), options, brazil), out, &error),
        qPrintable(error));
    const QByteArray streamed = readAll(out);
    QVERIFY(streamed.startsWith("%PDF-"));
    QCOMPARE(streamed.size(), whole.size());
    QVERIFY(withoutDate(streamed) == withoutDate(whole));
    // No temporary file is left beside it.
    QCOMPARE(QDir(p.path(QString())).entryList({ QStringLiteral("*.pdf*") }, QDir::Files),
        QStringList { QStringLiteral("proposta.pdf") });
}

void TstReportLayout::streamedPdfFailureKeepsTheOldFile_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<double>("share"); // of the file written before the fault
    QTest::newRow("disk full at the start") << int(filewriter::Fault::At::Write) << 0.0;
    QTest::newRow("disk full pages later") << int(filewriter::Fault::At::Write) << 0.7;
    QTest::newRow("flush to the disk fails") << int(filewriter::Fault::At::Flush) << 0.0;
}

// A write that fails halfway through the pages leaves the old file whole and says why.
void TstReportLayout::streamedPdfFailureKeepsTheOldFile()
{
    QFETCH(int, at);
    QFETCH(double, share);
    Purchase p(crossingRows(QStringLiteral("N"), QStringLiteral("I")));
    const QString out = p.path(QStringLiteral("proposta.pdf"));
    writeFileAtomically(out, "old content");
    QByteArray whole;
    QVERIFY(renderPdf(commercialReport(p.store(), {}, brazil), whole));

    QString error;
    {
        filewriter::Fault fault;
        fault.at = filewriter::Fault::At(at);
        fault.error = ENOSPC;
        fault.afterBytes = qRound64(double(whole.size()) * share);
        const filewriter::InjectedFault injected(fault);
        QVERIFY(!writePdf(collectCommercialReport(p.store(), {}, brazil), out, &error));
    }
    QVERIFY2(
        error.contains(QStringLiteral("Não foi possível gravar o arquivo")), qPrintable(error));
    QCOMPARE(readAll(out), QByteArray("old content"));
    QCOMPARE(QDir(p.path(QString())).entryList({ QStringLiteral("*.pdf*") }, QDir::Files),
        QStringList { QStringLiteral("proposta.pdf") });
}

QTEST_MAIN(TstReportLayout)
#include "tst_reportlayout.moc"

/*
 * Builds small purchases, runs the commercial report on them and checks the pages it returns, then
 * the text of the PDF painted from those pages. Rows are written as a packet into a temporary
 * folder, a store loads it at start-up, and the report made from the store is a document of named
 * items. The tests find items by name and compare their boxes, lines and colours. Where pdftotext
 * is found, two tests also read the PDF back.
 */
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "report/commercialreport.h"
#include "report/reportpainter.h"
#include "storestartup.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace fixture;
using namespace report;

// What the printed proposal shows: the payment condition whole, the pages numbered, and no
// text in the file that the page does not show.
namespace {

const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);

Row priced(int lote, int ordem, const QString &valor)
{
    return itemRow(lote, ordem).set("QUANTIDADE", "10").set("VALORPROPOSTA", valor);
}

class Purchase
{
public:
    explicit Purchase(const QList<Row> &rows)
    {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("Comercial.xml")));
        // A failure here ends the whole program through qFatal: a QVERIFY would only return from
        // the constructor, and the test would go on without a store.
        if (!f.open(QIODevice::WriteOnly) || f.write(comercialPacket(rows).bytes()) < 0)
            qFatal("cannot write the fixture");
        // QFile buffers its writes, so the file is closed before the start-up reads it.
        f.close();
        m_store = std::make_unique<ProposalStore>(m_dir.path());
        installProposalRules(*m_store);
        if (!startUp(*m_store).commercialError.isEmpty())
            qFatal("the fixture does not load");
    }
    Document run() { return commercialReport(*m_store, {}, brazil); }
    ProposalStore &store() { return *m_store; }

private:
    // Declared before the store and so destroyed after it: the folder is removed only once the
    // store is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<ProposalStore> m_store;
};

// Items come in page order, then in their order on the page, so front() is the first part and
// back() the last. The pointers lead into doc, which must outlive them unchanged.
std::vector<const PageItem *> find(const Document &doc, const QString &name)
{
    std::vector<const PageItem *> out;
    for (const Page &p : doc.pages)
        for (const PageItem &i : p.items)
            if (i.name == name)
                out.push_back(&i);
    return out;
}

// Makes every run of white space one space, so that only a lost, added or split word tells a
// wrapped text from its source.
QString words(QString text)
{
    return text.simplified();
}

// The PDF's text as another program reads it; empty without pdftotext.
QString pdfText(const Document &doc)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("proposta.pdf"));
    if (pdftotext.isEmpty() || !writePdf(doc, pdf))
        return {};
    QProcess p;
    // The "-" has pdftotext write to standard output instead of a file. The PDF's folder lasts
    // until this function returns, after the reading is done.
    p.start(pdftotext, { pdf, QStringLiteral("-") });
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TstReportFidelity : public QObject
{
    Q_OBJECT
private slots:
    void paymentConditionWrapsAndGrows_data();
    void paymentConditionWrapsAndGrows();
    void everyPageNumbered();
    void hiddenValuesAreNotInTheFile_data();
    void hiddenValuesAreNotInTheFile();
};

void TstReportFidelity::paymentConditionWrapsAndGrows_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("a few words") << 20;
    QTest::newRow("339 characters") << 339;
    QTest::newRow("1,000 characters") << 1000;
}

// The condition wraps within its 225.2 mm box at its own size, never condensed; the box grows
// with it and pushes the signature lines down, and nothing is lost.
void TstReportFidelity::paymentConditionWrapsAndGrows()
{
    QFETCH(int, length);
    QString condition;
    // Numbered instalments make each stretch of the text different, so a lost or repeated line
    // shows. For 20, one pass gives 21 characters, and the cut drops the last space: "parcela1 em
    // 30 dias,".
    for (int n = 1; condition.size() < length; ++n)
        condition += QStringLiteral("parcela%1 em 30 dias, ").arg(n);
    condition.truncate(length);
    // The purchase's condition: every row carries it.
    Purchase p({ priced(1, 1, "2.5").set("FORMAPAGTO", condition),
        priced(1, 2, "1").set("FORMAPAGTO", condition) });
    const Document doc = p.run();
    const auto parts = find(doc, QStringLiteral("qrFormaPagto"));
    QVERIFY(!parts.empty());
    QStringList lines;
    // The condition may come in several parts; their lines are gathered in order and compared with
    // the source as one text.
    for (const PageItem *part : parts) {
        QCOMPARE(part->hScale, 1.0);
        QVERIFY(part->rect.width() <= 225.2 + 0.01);
        QVERIFY(part->rect.height() + 0.01 >= part->lineHeight * double(part->lines.size()));
        lines += part->lines;
    }
    QCOMPARE(words(lines.join(u' ')), words(condition));
    // The box's width says nothing of the text in it, so each line is measured again in the item's
    // font.
    const TextMeasure measure;
    for (const QString &line : std::as_const(lines))
        QVERIFY2(measure.width(parts.front()->font, line) <= 225.2 + 0.01, qPrintable(line));
    // The signature lines come after the condition, never under it.
    const PageItem *last = parts.back();
    const auto signatures = find(doc, QStringLiteral("QRLabel21"));
    QCOMPARE(signatures.size(), std::size_t(1));
    // Both pages are found by the items' addresses, since an item does not say which page it is
    // on.
    int lastPage = -1, signaturePage = -1;
    for (std::size_t i = 0; i < doc.pages.size(); ++i)
        for (const PageItem &item : doc.pages[i].items) {
            if (&item == last)
                lastPage = int(i);
            if (&item == signatures.front())
                signaturePage = int(i);
        }
    QVERIFY(signaturePage >= lastPage);
    // Heights compare only within one page; on a later page the signature may stand at any height.
    if (signaturePage == lastPage)
        QVERIFY(signatures.front()->rect.top() >= last->rect.bottom() - 0.01);
}

void TstReportFidelity::everyPageNumbered()
{
    QList<Row> rows;
    // The division puts rows 1 to 29 in lot 1, 30 to 59 in lot 2, 60 to 89 in lot 3 and row 90
    // alone in lot 4.
    for (int i = 1; i <= 90; ++i)
        rows << priced(1 + i / 30, i, "1");
    Purchase p(rows);
    const Document doc = p.run();
    const int total = int(doc.pages.size());
    QVERIFY(total >= 3);
    for (int i = 0; i < total; ++i) {
        QStringList numbers;
        for (const PageItem &item : doc.pages[std::size_t(i)].items)
            if (item.name == u"PageNumber")
                numbers << item.lines.join(u' ');
        // Comparing whole lists also demands exactly one number on each page: none, or two, fails.
        QCOMPARE(numbers, QStringList { QStringLiteral("Página %1 de %2").arg(i + 1).arg(total) });
    }
    // Below, one arg() fills both places of %1, so with 3 pages the file must hold "Página 3 de
    // 3", the last page's number.
    const QString text = pdfText(doc);
    if (!text.isEmpty())
        QVERIFY(text.contains(QStringLiteral("Página %1 de %1").arg(total)));
}

void TstReportFidelity::hiddenValuesAreNotInTheFile_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("percentual");
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<QString>("shown");
    // A quotation keeps its maximum price from the supplier: on paper and in the file.
    QTest::newRow("quotation") << "1"
                               << "N"
                               << "25,5000"
                               << "2,5000";
    // An empty hidden value means that nothing is looked for as absent. The same 25,5000 that a
    // quotation hides must show here.
    QTest::newRow("bidding") << "0"
                             << "N" << QString() << "25,5000";
    QTest::newRow("percentage") << "0"
                                << "S" << QString() << "2,50";
}

void TstReportFidelity::hiddenValuesAreNotInTheFile()
{
    QFETCH(QString, tipo);
    QFETCH(QString, percentual);
    QFETCH(QString, hidden);
    QFETCH(QString, shown);
    Purchase p({ priced(1, 1, "2.5").set("TIPO", tipo).set("PERCENTUAL", percentual),
        priced(1, 2, "1").set("TIPO", tipo).set("PERCENTUAL", percentual) });
    const Document doc = p.run();
    // No text left that nobody sees: white on white, or under a later box.
    for (const Page &page : doc.pages)
        for (std::size_t i = 0; i < page.items.size(); ++i) {
            const PageItem &item = page.items[i];
            if (item.kind != PageItem::Kind::Text || item.lines.isEmpty())
                continue;
            QVERIFY2(item.color != QColor(Qt::white), qPrintable(item.name));
            // Only later items on the same page are tried, and only a box that covers the whole of
            // this one counts; a partial overlap passes.
            for (std::size_t j = i + 1; j < page.items.size(); ++j)
                if (page.items[j].kind == PageItem::Kind::Text)
                    QVERIFY2(!page.items[j].rect.contains(item.rect),
                        qPrintable(item.name + " under " + page.items[j].name));
        }
    const QString text = pdfText(doc);
    if (text.isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the PDF back");
    QVERIFY2(text.contains(shown), qPrintable(text));
    // Every string contains the empty one, so without this test the rows that hide nothing would
    // fail.
    if (!hidden.isEmpty())
        QVERIFY2(!text.contains(hidden), qPrintable(text));
}

QTEST_MAIN(TstReportFidelity)
#include "tst_reportfidelity.moc"

/*
 * Runs packet-tool as a child process on a purchase folder built in a temporary directory, and
 * judges it by its exit code, its error text and the files it leaves. The rendering test goes
 * through report(), which also turns a finished PDF into text, while the two refusal tests start
 * the program themselves. Each _data function fills the table of the test whose name it shares.
 * The text checks come last in the rendering test, so the file checks have run even where
 * pdftotext is absent and the rest is skipped.
 */
#include "packetfixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace fixture;

// The report subcommand of packet-tool, read back through pdftotext.
namespace {

Row priced(int lote, int ordem, const QString &quantidade, const QString &valor)
{
    // The delivery term is the purchase's: every row carries it.
    return itemRow(lote, ordem)
        .set("QUANTIDADE", quantidade)
        .set("VALORPROPOSTA", valor)
        .set("PRAZOENTREGA", "15");
}

// The amounts give the totals the tests look for: lot 1 is 10 x 2.5 + 4 x 1 = 29, lot 2 is 3 x 2 +
// 5 x 0 = 6, together 35. The bank, date and validity stand on the first row alone, and the last
// row is the one without a price.
QByteArray purchase()
{
    return comercialPacket(
        { priced(1, 1, "10", "2.5")
                .set("BANCO", "Banco do Brasil")
                .set("DATAPROPOSTA", "20150320")
                .set("VALIDADEPROPOSTA", "60"),
            priced(1, 2, "4", "1"), priced(2, 1, "3", "2"), priced(2, 2, "5", "0") })
        .bytes();
}

struct Run
{
    // Stays -1 when the program does not start or does not finish in time, which no expected exit
    // code equals.
    int exitCode = -1;
    QString err;
    QString text; // pdftotext's reading of the PDF
};

} // namespace

class TstReportPdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rendersWithoutChangingTheFolder_data();
    void rendersWithoutChangingTheFolder();
    void refusesBadArguments_data();
    void refusesBadArguments();
    void neverOverwritesADataFile_data();
    void neverOverwritesADataFile();

private:
    Run report(const QString &folder, const QStringList &options, const QString &out,
        const QString &locale = QStringLiteral("pt_BR.UTF-8"));
    QString m_pdftotext;
};

void TstReportPdf::initTestCase()
{
    // Empty when the program is not on the PATH; report() then leaves the text empty and the
    // rendering test skips its text checks.
    m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

Run TstReportPdf::report(
    const QString &folder, const QStringList &options, const QString &out, const QString &locale)
{
    Run r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables are set because LC_ALL overrides LANG and the individual LC_ settings
    // inherited from the machine running the test.
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PROPOSTAS_BIN_DIR "/packet-tool"),
        QStringList { QStringLiteral("report"), folder, out } + options);
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    // A failed run has no PDF worth reading, so its text stays empty and the caller sees the exit
    // code first.
    if (r.exitCode == 0 && !m_pdftotext.isEmpty()) {
        QProcess t;
        // The final "-" sends the text to standard output, and -layout keeps the words of one
        // printed row on one line of text.
        t.start(m_pdftotext, { QStringLiteral("-layout"), out, QStringLiteral("-") });
        t.waitForFinished(60000);
        r.text = QString::fromUtf8(t.readAllStandardOutput());
    }
    return r;
}

void TstReportPdf::rendersWithoutChangingTheFolder_data()
{
    QTest::addColumn<QString>("locale"); // the caller's: the document is Brazilian whatever it is
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const QString entity = QStringLiteral("Prefeitura Municipal de São João");
    // 19/05/2015 is the proposal date plus its validity: 20 March plus 60 days, 11 of them in
    // March, 30 in April and 19 in May.
    const QStringList plain { "PROPOSTA COMERCIAL", entity, "29,0000", "6,0000", "35,0000",
        "15 Dias", "19/05/2015", "60 Dias.", "20/03/2015", "11.444.777/0001-61",
        "Licitação: Pregão Presencial", "12 / 2024" };
    // Without --dados-bancarios the bank must not appear, although the purchase names one.
    QTest::newRow("plain") << "pt_BR.UTF-8" << QStringList() << plain
                           << QStringList({ "Banco:", "Banco do Brasil" });
    // The same texts are expected as under the Brazilian locale, and the forms with a decimal
    // point must be absent.
    QTest::newRow("plain, C locale")
        << "C.UTF-8" << QStringList() << plain
        << QStringList({ "29.0000", "35.0000", "20 03 2015", "Banco do Brasil" });
    // Leaving out the row without a price keeps the totals, since it added 5 x 0 = 0.
    QTest::newRow("all options")
        << "pt_BR.UTF-8"
        << QStringList({ "--omitir-entidade", "--somente-com-valor", "--dados-bancarios" })
        << QStringList({ "Banco:", "Banco do Brasil", "29,0000", "6,0000", "35,0000" })
        << QStringList({ entity });
}

void TstReportPdf::rendersWithoutChangingTheFolder()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, options);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Comercial.xml"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(purchase());
    }
    const QString out = dir.filePath(QStringLiteral("proposta.pdf"));
    const Run r = report(dir.path(), options, out, locale);
    QCOMPARE(r.exitCode, 0);
    QFile pdf(out);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    // The purchase folder holds what it held: the item file untouched, no backup left.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), purchase());
    // Two files are the item file and the PDF; a backup would make three.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    if (m_pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed: the PDF's text is not checked");
    for (const QString &s : present)
        QVERIFY2(r.text.contains(s), qPrintable(s + QStringLiteral(" missing in:\n") + r.text));
    for (const QString &s : absent)
        QVERIFY2(!r.text.contains(s), qPrintable(s));
}

void TstReportPdf::neverOverwritesADataFile_data()
{
    QTest::addColumn<QString>("out"); // FOLDER is the purchase's
    QTest::newRow("the item file") << "FOLDER/Comercial.xml";
    QTest::newRow("its backup") << "FOLDER/bkpComercial.xml";
    // The link lies beside the purchase folder and ends in .pdf, so neither its place nor its name
    // shows that it leads to the item file.
    QTest::newRow("a link to the item file") << "FOLDER/../link.pdf";
}

void TstReportPdf::neverOverwritesADataFile()
{
    QFETCH(QString, out);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("compra")));
    const QString folder = root.filePath(QStringLiteral("compra"));
    const QString file = QDir(folder).filePath(QStringLiteral("Comercial.xml"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(purchase());
    }
    QVERIFY(QFile::link(file, root.filePath(QStringLiteral("link.pdf"))));
    out.replace(QStringLiteral("FOLDER"), folder);
    QProcess p;
    p.start(QStringLiteral(PROPOSTAS_BIN_DIR "/packet-tool"),
        QStringList { QStringLiteral("report"), folder, out });
    QVERIFY(p.waitForFinished(60000));
    // Exit code 1 is a refusal of well-formed arguments; misuse of the command line gives 2, as
    // the table of refusesBadArguments shows.
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("é um arquivo de dados da compra")), qPrintable(err));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), purchase());
    // Hidden entries are listed too, so a temporary file with a leading dot would also fail the
    // comparison.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Comercial.xml") });
}

void TstReportPdf::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no output") << QStringList({ "FOLDER" }) << 2 << "usage: packet-tool report";
    QTest::newRow("unknown option") << QStringList({ "FOLDER", "OUT", "--cores" }) << 2 << "usage:";
    // The arguments are complete here, but the temporary folder is empty, so the refusal comes
    // from its content and the code is 1.
    QTest::newRow("no commercial file")
        << QStringList({ "FOLDER", "OUT" }) << 1 << "holds no commercial file";
}

void TstReportPdf::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The table is built before the temporary directory exists, so its rows hold placeholders that
    // are replaced here.
    arguments.replaceInStrings(QStringLiteral("FOLDER"), dir.path());
    arguments.replaceInStrings(QStringLiteral("OUT"), dir.filePath(QStringLiteral("x.pdf")));
    QProcess p;
    p.start(QStringLiteral(PROPOSTAS_BIN_DIR "/packet-tool"), QStringList { "report" } + arguments);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(message));
    // A refusal must come without an output file, not even an empty one.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.pdf"))));
}

// No GUI application is needed in this process, since the rendering happens in the child.
QTEST_GUILESS_MAIN(TstReportPdf)
#include "tst_reportpdf.moc"

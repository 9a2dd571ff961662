/*
 * Puts a sample Comercial.xml and a generated sheet in a temporary folder, runs packet-tool's
 * import on them as a child process, and judges it by exit code and output. The limit is set on
 * the child alone, so the test can build its large inputs freely.
 */
#include "xlsxfixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

// The spreadsheet import as packet-tool runs it, in a bounded address space: sheets of a few
// kilobytes that unfold into gigabytes of cells must be read, or refused, within it.

using namespace fixture;

namespace {

struct Run
{
    // Stays -1 when the tool did not start, crashed or ran out of time, which matches neither of
    // the expected codes, 0 and 1.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run tool(const QStringList &args, rlim_t addressSpace)
{
    QProcess p;
    // What the child cannot get fails its allocation.
    p.setChildProcessModifier([addressSpace] {
        // Runs in the child before the tool is loaded. Soft and hard limits are equal, so the tool
        // cannot raise its own.
        const rlimit limit { addressSpace, addressSpace };
        setrlimit(RLIMIT_AS, &limit);
    });
    p.start(QStringLiteral(PROPOSTAS_BIN_DIR "/packet-tool"), args);
    Run r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

bool samplePurchase(const QTemporaryDir &dir)
{
    const QString to = dir.filePath(QStringLiteral("Comercial.xml"));
    // A copy takes over the source's permissions, so write access is added in case the source is
    // read-only.
    return QFile::copy(QStringLiteral(PROPOSTAS_SOURCE_DIR "/examples/Comercial.xml"), to)
        && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A partial write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TstImportMemory : public QObject
{
    Q_OBJECT
private slots:
    void sheetImportMemoryIsBounded_data();
    void sheetImportMemoryIsBounded();
};

void TstImportMemory::sheetImportMemoryIsBounded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("error"); // empty: read
    QTest::newRow("empty cells at the last column of every row") << "vazias.xlsx" << QByteArray();
    QTest::newRow("40 MB of separators") << "separadores.csv" << QByteArray();
    QTest::newRow("a 250 MB shared-text table")
        << "textos.xlsx"
        << QByteArray("(xl/sharedStrings.xml: mais de 250 MB descompactada; o "
                      "limite é 64 MB).");
}

// Sheets of a few kilobytes that hold gigabytes of cells once unfolded are read, or refused,
// in a bounded address space.
void TstImportMemory::sheetImportMemoryIsBounded()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer reserves far more address space than the bound");
#endif
    QFETCH(QString, name);
    QFETCH(QByteArray, error);
    QTemporaryDir dir;
    QVERIFY(samplePurchase(dir));
    const QString sheet = dir.filePath(name);
    const QByteArray captions
        = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Lote</t></is></c>"
          "<c r=\"B1\" t=\"inlineStr\"><is><t>Ordem</t></is></c>"
          "<c r=\"C1\" t=\"inlineStr\"><is><t>Marca/Especifica\xC3\xA7\xC3\xA3o"
          "</t></is></c></row>";
    if (name == u"vazias.xlsx") {
        QByteArray data = captions;
        // XFD is column 16384, the last one. Rows 2 to 19999 name one empty cell each, which would
        // make about 327 million cells if every row were filled out.
        for (int r = 2; r < 20000; ++r)
            data += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r)
                + "\"/></row>";
        QVERIFY(writeZip(sheet, workbookParts(data, QByteArray(), brazilianStyles())));
    } else if (name == u"textos.xlsx") {
        QVERIFY(writeZip(sheet,
            workbookParts(captions + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>",
                "<si><t>" + QByteArray(250 << 20, 'a') + "</t></si>", brazilianStyles())));
    } else {
        QByteArray bytes = QStringLiteral("Lote;Ordem;Marca/Especificação\r\n").toUtf8();
        // 41,943,040 separators with no line break: one row of empty fields.
        bytes += QByteArray(40 << 20, ';');
        QVERIFY(writeFile(sheet, bytes));
    }
    // The bound is 1 GiB.
    const Run r = tool({ "import", dir.path(), sheet }, rlim_t(1) << 30);
    if (error.isEmpty()) {
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("Itens que serão alterados: 0\n"), r.out.constData());
    } else {
        QCOMPARE(r.exitCode, 1);
        // Only the end is compared, because other text may come before it.
        QVERIFY2(r.err.trimmed().endsWith(error), r.err.constData());
    }
}

QTEST_GUILESS_MAIN(TstImportMemory)
#include "tst_importmemory.moc"

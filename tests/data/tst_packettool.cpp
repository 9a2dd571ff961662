/*
 * Runs the built packet-tool as a child process and checks its exit code, its standard output and
 * error, and the files it leaves. Tests call tool(), directly or through dumpOf(), and compare the
 * Run they get with literal text or with fixture files. Whatever a test writes goes to a temporary
 * folder or to a small disk of its own, so the fixtures are only read. The check, copy and dump
 * commands work on single data files; export and import work on a purchase folder. Further
 * commands are handed to a second executable beside packet-tool, which the tests replace with a
 * shell script.
 */
#include "smalldisk.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// packet-tool as a user runs it: the built executable over sample files.

namespace {

// What one run of the program gave. When the process did not end normally, the two outputs stay
// empty and the exit code keeps its default.
struct Run
{
    // Stands for a process that did not start, crashed or ran out of time. The tests expect 0 or
    // more, so such a run fails at the comparison of exit codes.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends. The default program is the one in the build folder; the
// forwarding tests pass a copy of it instead. With an empty input nothing is written and the child
// finds its standard input already at its end.
Run tool(const QStringList &args,
    const QString &program = QStringLiteral(PROPOSTAS_BIN_DIR "/packet-tool"),
    const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    Run r;
    // False covers both a program that could not be started and one still running after 60
    // seconds. A crash counts as finished, so the exit status is asked as well, since the exit
    // code means nothing after one.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The folder macro is joined to the next literal by the compiler, so it has to be a string literal
// itself. Names are taken as Latin-1.
QString packetFixture(const char *name)
{
    return QStringLiteral(PROPOSTAS_FIXTURES "/packets/") + QLatin1String(name);
}

// A file that cannot be opened gives the same empty array as an empty file. A test that compares
// two results has to show first that one of them holds something.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the dump command and parses what it prints. A failed run, broken JSON and a top level that
// is no object all give an empty object, so callers notice a failure by missing members.
QJsonObject dumpOf(const QString &path)
{
    const Run r = tool({ QStringLiteral("dump"), path });
    if (r.exitCode != 0)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

} // namespace

// Slots come in pairs where a test has a table: Qt Test calls the one ending in _data first, then
// runs the test once for each row. Each QFETCH has to name a column of that table with the same
// type.
class TstPacketTool : public QObject
{
    Q_OBJECT
private slots:
    void checkAcceptsGoodFiles_data();
    void checkAcceptsGoodFiles();
    void checkReportsTheLoadError_data();
    void checkReportsTheLoadError();
    void usageErrors_data();
    void usageErrors();
    void copyGivesTheCanonicalForm_data();
    void copyGivesTheCanonicalForm();
    void copyKeepsWhatWasRead();
    void copyToAnUnwritablePlace();
    void copyOntoAFullDisk();
    void copyOfARefusedFile_data();
    void copyOfARefusedFile();
    void copyIntoAFullDisk();
    void copyOfARefusedFileIntoAPipe();
    void dumpShowsDecodedLiveRows();
    void dumpEscapesJson();
    void sheetExportAndImport();
    void sheetImportThatFailsChangesNothing();
    void forwardedCommandsPassThrough_data();
    void forwardedCommandsPassThrough();
    void forwardedCommandWithoutItsExecutable();
};

void TstPacketTool::checkAcceptsGoodFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("foreign") << packetFixture("foreign.xml");
    QTest::newRow("canonical") << packetFixture("canonical.xml");
    QTest::newRow("controls") << packetFixture("controls.xml");
}

// The answer for a good file is bound to the byte, line end included, and standard error has to
// stay silent.
void TstPacketTool::checkAcceptsGoodFiles()
{
    QFETCH(QString, file);
    const Run r = tool({ QStringLiteral("check"), file });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("ok\n"));
    QVERIFY(r.err.isEmpty());
}

// This table also feeds copyOfARefusedFile, so a row added here tests both commands, and its
// message has to be the same for both.
void TstPacketTool::checkReportsTheLoadError_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("empty") << packetFixture("empty.xml")
                           << QByteArray("qAuxDados: Missing data provider or data packet");
    QTest::newRow("binary form") << packetFixture("binary.cds")
                                 << QByteArray("Mismatch in datapacket.");
    QTest::newRow("truncated") << packetFixture("truncated.xml")
                               << QByteArray("Mismatch in datapacket.");
    QTest::newRow("unknown type") << packetFixture("badtype.xml")
                                  << QByteArray("Invalid field type.");
}

// Standard error is trimmed so that the table need not carry the line end. Nothing may reach
// standard output, where a good file would have its "ok".
void TstPacketTool::checkReportsTheLoadError()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, message);
    const Run r = tool({ QStringLiteral("check"), file });
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.trimmed(), message);
}

void TstPacketTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown command") << QStringList { "show", packetFixture("canonical.xml") };
    QTest::newRow("check without file") << QStringList { "check" };
    QTest::newRow("copy without target") << QStringList { "copy", packetFixture("canonical.xml") };
    QTest::newRow("import without a sheet") << QStringList { "import", "." };
    // The option is a real one, but it belongs to import, where sheetExportAndImport uses it. Here
    // the command that does not know it must refuse.
    QTest::newRow("export with --aplicar") << QStringList { "export", ".", "x.csv", "--aplicar" };
    QTest::newRow("import with an unknown option")
        << QStringList { "import", ".", "x.csv", "--apply" };
    QTest::newRow("dump with two files")
        << QStringList { "dump", packetFixture("canonical.xml"), packetFixture("foreign.xml") };
}

// The exit code is 1, as for a file that does not load, so the usage text at the start of standard
// error is what tells the two apart.
void TstPacketTool::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = tool(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("usage: packet-tool"), r.err.constData());
}

// A file written elsewhere, in UTF-8 with line breaks, indentation, another attribute order,
// character references, kept attributes and a change log, becomes the program's own form;
// the expected text is written out by hand.
void TstPacketTool::copyGivesTheCanonicalForm_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("expected");
    QTest::newRow("foreign") << packetFixture("foreign.xml") << packetFixture("foreign_copy.xml");
    // Source and expected text are the same file: a change in the written form fails here even if
    // the foreign example is brought up to date with it.
    QTest::newRow("canonical is a fixed point")
        << packetFixture("canonical.xml") << packetFixture("canonical.xml");
}

void TstPacketTool::copyGivesTheCanonicalForm()
{
    QFETCH(QString, in);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out.xml"));
    const Run r = tool({ QStringLiteral("copy"), in, out });
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    const QByteArray written = contents(out);
    // Has to come before the comparison: contents() gives an empty array for a file it cannot
    // open, and two of those would be equal.
    QVERIFY(!written.isEmpty());
    QCOMPARE(written, contents(expected));
}

// The copy holds the same fields, values and change log: dumping both gives the same.
void TstPacketTool::copyKeepsWhatWasRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out.xml"));
    QCOMPARE(tool({ QStringLiteral("copy"), packetFixture("foreign.xml"), out }).exitCode, 0);
    const QJsonObject before = dumpOf(packetFixture("foreign.xml"));
    // dumpOf() gives an empty object when it fails, and two failed dumps would compare equal on
    // the next line.
    QVERIFY(!before.isEmpty());
    QCOMPARE(dumpOf(out), before);
    const QByteArray text = contents(out);
    // The dump shows live rows only, so the log and the deleted row are looked up in the text. The
    // log is read in threes: 3 0 4 is the insertion of record 3 and 3 0 2 its deletion, and the
    // state 6 of its row is 4 and 2 together.
    QVERIFY(text.contains("CHANGE_LOG=\"1 0 4 2 0 4 3 0 4 3 0 2\""));
    QVERIFY(text.contains("<ROW RowState=\"6\" CODIGO=\"3\" NOME_SOCIO=\"Removido\"/>"));
}

// The parent folder does not exist. The copy must refuse and name that cause, and must not create
// the folder to make the path work.
void TstPacketTool::copyToAnUnwritablePlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("missing/out.xml"));
    const Run r = tool({ QStringLiteral("copy"), packetFixture("canonical.xml"), out });
    QCOMPARE(r.exitCode, 1);
    // Messages are compared as raw bytes, so the path goes in with encodeName, in the encoding
    // used for file names.
    QVERIFY2(r.err.startsWith("Não foi possível gravar o arquivo \"" + QFile::encodeName(out)
                 + "\". A pasta não existe"),
        r.err.constData());
    QVERIFY(!QFile::exists(out));
}

// Saves a file over itself on a disk without room. The old content has to survive, and the listing
// may show the file and the filler but no half-written third one.
void TstPacketTool::copyOntoAFullDisk()
{
    fixture::SmallDisk disk;
    if (!disk.isMounted())
        QSKIP("a small disk of its own needs root (a tmpfs mount)");
    const QByteArray before = contents(packetFixture("canonical.xml"));
    QVERIFY(disk.write(QStringLiteral("Representante.xml"), before));
    QVERIFY(disk.fill());
    const QString file = disk.filePath(QStringLiteral("Representante.xml"));
    // Source and target are one path, so a copy that emptied its target before the new text was
    // complete would lose the data for good.
    const Run r = tool({ QStringLiteral("copy"), file, file });
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Não há espaço no disco"), r.err.constData());
    QCOMPARE(disk.read(QStringLiteral("Representante.xml")), before);
    QCOMPARE(disk.entries(), QStringList({ "Representante.xml", "filler" }));
}

// A file the load refuses is refused by the copy with the load's message, the target as it was.
void TstPacketTool::copyOfARefusedFile_data()
{
    checkReportsTheLoadError_data();
}

// The target already holds a good packet before the refused copy, and must hold the same bytes
// after it.
void TstPacketTool::copyOfARefusedFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out.xml"));
    const QByteArray before = contents(packetFixture("canonical.xml"));
    {
        // The inner block closes the file, which sends its buffered bytes to disk before the tool
        // is started.
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
    }
    const Run r = tool({ QStringLiteral("copy"), file, out });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(), message);
    QCOMPARE(contents(out), before);
    // Hidden files are listed too, so that a temporary file left behind under a dotted name would
    // show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "out.xml" });
}

// A pipe takes whatever is written at once: a file found broken in its rows sends it nothing.
void TstPacketTool::copyOfARefusedFileIntoAPipe()
{
    // The tool's standard output is a pipe to this test, so writing to /dev/stdout ends up in
    // r.out. Bytes sent there cannot be taken back, unlike a temporary file that is thrown away.
    const Run r = tool(
        { QStringLiteral("copy"), packetFixture("truncated.xml"), QStringLiteral("/dev/stdout") });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(), QByteArray("Mismatch in datapacket."));
    QCOMPARE(r.out, QByteArray());
}

// Rows written as they are read, onto a disk that fills up on the way: the failure is told,
// and neither the target nor a temporary file is left.
void TstPacketTool::copyIntoAFullDisk()
{
    fixture::SmallDisk disk;
    if (!disk.isMounted())
        QSKIP("a small disk of its own needs root (a tmpfs mount)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The source lies in an ordinary temporary folder, so only the writing of the copy meets the
    // small disk.
    const QString in = dir.filePath(QStringLiteral("in.xml"));
    {
        QByteArray rows;
        // A row is 56 bytes plus the digits of its number, so 6000 rows make 336,000 + 22,890 =
        // 358,890 bytes.
        for (int i = 0; i < 6000; ++i)
            rows += "<ROW A=\"" + QByteArray::number(i) + "\" S=\"" + QByteArray(40, 'x') + "\"/>";
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" "
                "fieldtype=\"i4\"/><FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"40\"/>"
                "</FIELDS><PARAMS/></METADATA><ROWDATA>"
            + rows + "</ROWDATA></DATAPACKET>");
    }
    // Holds the test to its premise: if the rows were made shorter, it would stop here and not at
    // a copy that happens to fit.
    QVERIFY(QFileInfo(in).size() > 256 * 1024);
    const QString out = disk.filePath(QStringLiteral("out.xml"));
    const Run r = tool({ QStringLiteral("copy"), in, out });
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Não há espaço no disco"), r.err.constData());
    QCOMPARE(disk.entries(), QStringList());
}

// Rows are keyed by field name, not by the attribute name in the file: the dump says "NOME SOCIO"
// where the copy writes NOME_SOCIO. Numbers and booleans are JSON values of their own kind, not
// text.
void TstPacketTool::dumpShowsDecodedLiveRows()
{
    const QJsonObject d = dumpOf(packetFixture("foreign.xml"));
    const QJsonArray fields = d.value(QStringLiteral("fields")).toArray();
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields[1].toObject().value(QStringLiteral("name")).toString(),
        QStringLiteral("NOME SOCIO"));
    QCOMPARE(
        fields[1].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("string"));
    QCOMPARE(fields[1].toObject().value(QStringLiteral("width")).toInt(), 40);
    QCOMPARE(fields[2].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("r8"));

    // The deleted third record is no row.
    const QJsonArray rows = d.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 2);
    const QJsonObject first = rows[0].toObject();
    QCOMPARE(first.value(QStringLiteral("CODIGO")).toInteger(), 1);
    // UTF-8 brought to the code page: what it cannot hold is '?'.
    QCOMPARE(first.value(QStringLiteral("NOME SOCIO")).toString(),
        QStringLiteral("José da Conceição ? sócio"));
    QCOMPARE(first.value(QStringLiteral("VALOR")).toDouble(), 1500.5);
    // A date-time is given as ISO text with milliseconds, while the plain date two lines below has
    // no time part.
    QCOMPARE(first.value(QStringLiteral("ENTRADA")).toString(),
        QStringLiteral("2015-03-20T08:05:03.000"));
    QCOMPARE(first.value(QStringLiteral("NASCIMENTO")).toString(), QStringLiteral("1980-02-29"));
    QCOMPARE(first.value(QStringLiteral("ATIVO")).toBool(), true);

    const QJsonObject second = rows[1].toObject();
    QCOMPARE(second.value(QStringLiteral("NOME SOCIO")).toString(),
        QStringLiteral("Ana Araújo & Filhos"));
    QCOMPARE(second.value(QStringLiteral("VALOR")).toDouble(), 0.1);
    // isNull() is false for a missing member, so this also shows that a null field is written out
    // as null and not dropped from the row.
    QVERIFY(second.value(QStringLiteral("ENTRADA")).isNull());
    // toBool() gives false for a value that is no boolean, so this line alone proves little; the
    // isBool() check after it shows that a real false was written.
    QCOMPARE(second.value(QStringLiteral("ATIVO")).toBool(false), false);
    QVERIFY(second.value(QStringLiteral("ATIVO")).isBool());
}

void TstPacketTool::dumpEscapesJson()
{
    const QJsonObject d = dumpOf(packetFixture("controls.xml"));
    const QJsonArray rows = d.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 2);
    // NUL and byte 1 are joined on as QChar, the rest as literals. JSON allows no bare control
    // characters in a string, so getting this value back through the parser shows that each was
    // escaped.
    const QString expected = QStringLiteral("a\"b\\c") + QChar(0) + QStringLiteral("d") + QChar(1)
        + QStringLiteral("e\tf\r\ng\u007f€");
    QCOMPARE(rows[0].toObject().value(QStringLiteral("T")).toString(), expected);
    QCOMPARE(rows[0].toObject().value(QStringLiteral("N")).toInteger(), -12);
    QVERIFY(rows[1].toObject().value(QStringLiteral("T")).isNull());
}

namespace {

// A purchase folder with the sample item file; false when it cannot be made.
bool samplePurchase(const QTemporaryDir &dir)
{
    const QString to = dir.filePath(QStringLiteral("Comercial.xml"));
    // QFile::copy takes the permissions of the source along, so a read-only source tree would
    // leave an item file that an import cannot write.
    return QFile::copy(QStringLiteral(PROPOSTAS_SOURCE_DIR "/examples/Comercial.xml"), to)
        && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// True only when the file opened and took every byte. It is closed on return, so the next command
// can read it or, for a script, run it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// VALORPROPOSTA of the live row of LOTE and ORDEM in the dump of a file.
QJsonValue offerOf(const QString &file, int lote, int ordem)
{
    for (const QJsonValue row : dumpOf(file)[QStringLiteral("rows")].toArray())
        if (row[QStringLiteral("LOTE")].toInt() == lote
            && row[QStringLiteral("ORDEM")].toInt() == ordem)
            return row[QStringLiteral("VALORPROPOSTA")];
    // Undefined, not null, for an item that is not there. A caller's isNull() is thus true only
    // when the row exists and its offer is empty.
    return QJsonValue::Undefined;
}

} // namespace

// One folder goes through export, an import that only reports, an import that applies, and the
// same import again. The steps depend on each other: the last one counts no changes because the
// third wrote the price.
void TstPacketTool::sheetExportAndImport()
{
    QTemporaryDir dir;
    QVERIFY(samplePurchase(dir));
    const QString items = dir.filePath(QStringLiteral("Comercial.xml"));
    const QByteArray original = contents(items);

    const QString exported = dir.filePath(QStringLiteral("itens.xlsx"));
    Run r = tool({ "export", dir.path(), exported });
    QCOMPARE(r.exitCode, 0);
    QVERIFY(QFile::exists(exported));
    QCOMPARE(contents(items), original);

    const QString sheet = dir.filePath(QStringLiteral("precos.csv"));
    // One row for each outcome: 1;1 is a good price, 1;2 is negative and refused, 9;9 matches no
    // item. The summary numbers rows with the heading as 1, so the refused one is row 3 and the
    // unmatched one row 4.
    QVERIFY(writeFile(sheet,
        QStringLiteral("Lote;Ordem;Valor Unitário\r\n1;1;12,5\r\n1;2;-3\r\n9;9;1\r\n").toUtf8()));
    // Without --aplicar: the summary, and nothing changes.
    r = tool({ "import", dir.path(), sheet });
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    QVERIFY2(lines.contains("Itens que serão alterados: 1"), r.out.constData());
    QVERIFY2(lines.contains("Lote\tOrdem\tItem\tValor atual\tValor novo"), r.out.constData());
    QVERIFY2(r.out.contains("\n1\t1\tPapel sulfite A4"), r.out.constData());
    // The two tabs enclose an empty current value; the new one is shown with a decimal comma and
    // four places.
    QVERIFY2(r.out.contains("\t\t12,5000\n"), r.out.constData());
    QVERIFY2(lines.contains(QStringLiteral("3\tC (Valor Unitário)\t-3\té negativo: uma oferta não "
                                           "pode ser menor que zero")
                                .toUtf8()),
        r.out.constData());
    QVERIFY2(lines.contains("Linhas sem item correspondente: 1"), r.out.constData());
    QVERIFY2(lines.contains("4\t9\t9"), r.out.constData());
    QCOMPARE(contents(items), original);

    // With it: applied, the item file written.
    r = tool({ "import", dir.path(), sheet, "--aplicar" });
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.endsWith("1 item alterado.\n"), r.out.constData());
    // The good row is applied although another was refused, and the refused item still has no
    // offer.
    QCOMPARE(offerOf(items, 1, 1).toDouble(), 12.5);
    QVERIFY(offerOf(items, 1, 2).isNull());
    // Imported again, nothing is left to change.
    r = tool({ "import", dir.path(), sheet });
    QVERIFY2(r.out.startsWith("Itens que serão alterados: 0\n"), r.out.constData());
}

void TstPacketTool::sheetImportThatFailsChangesNothing()
{
    QTemporaryDir dir;
    QVERIFY(samplePurchase(dir));
    const QString items = dir.filePath(QStringLiteral("Comercial.xml"));
    const QByteArray original = contents(items);
    const QString sheet = dir.filePath(QStringLiteral("precos.csv"));
    // Without the Lote and Ordem columns no row can be matched to an item, so the whole sheet is
    // refused, even with the option to apply.
    QVERIFY(writeFile(sheet, "Item;Valor\r\nx;1\r\n"));
    Run r = tool({ "import", dir.path(), sheet, "--aplicar" });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(QString::fromUtf8(r.err.trimmed()),
        QStringLiteral("packet-tool: A planilha não tem as colunas \"Lote\" e \"Ordem\"."));
    QCOMPARE(contents(items), original);
    // This folder is never made, so the sheet is not what fails here: the tool finds no item file
    // to work on.
    r = tool({ "import", dir.filePath(QStringLiteral("nenhuma")), sheet });
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("não tem arquivo da proposta comercial"), r.err.constData());
}

namespace {

// packet-tool copied into a folder of its own, where a test puts what it runs beside it.
QString toolIn(const QTemporaryDir &dir)
{
    // Returns an empty string when the copy or its permissions fail, which callers check before
    // running it.
    const QString copy = dir.filePath(QStringLiteral("packet-tool"));
    if (!QFile::copy(QStringLiteral(PROPOSTAS_BIN_DIR "/packet-tool"), copy)
        || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return copy;
}

} // namespace

// The commands beyond the data files are run by the executable beside packet-tool: here a
// stand-in that echoes what it was given (its own path, each argument in brackets, then its
// standard input) and ends with the exit code the test chose.
void TstPacketTool::forwardedCommandsPassThrough_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("report with blanks, accents and a password on stdin")
        << QStringList { "report", "pasta com espaço", "saída.pdf", "--senha-stdin" }
        << QByteArray("segredo\n") << 0;
    QTest::newRow("import that fails")
        << QStringList { "import", ".", "x.csv", "--aplicar" } << QByteArray() << 3;
    QTest::newRow("catalogue with an empty argument")
        << QStringList { "catalogo", "", "sugerir" } << QByteArray() << 2;
    // The length is given because the text holds a NUL. Seven counts the six bytes written here
    // and the closing NUL of the literal, which is therefore sent as well.
    QTest::newRow("export with binary input")
        << QStringList { "export", "-", "--" } << QByteArray("a\0b\r\n\xff", 7) << 0;
}

void TstPacketTool::forwardedCommandsPassThrough()
{
#ifdef Q_OS_WIN
    QSKIP("the stand-in is a shell script");
#endif
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = toolIn(dir);
    QVERIFY(!program.isEmpty());
    // The name is part of the test: packet-tool looks for exactly this file in its own folder.
    const QString full = dir.filePath(QStringLiteral("packet-tool-full"));
    // The script prints in a fixed order, path, arguments and then input, and the expected output
    // below follows it. printf is used since some shells' echo would change backslashes in an
    // argument.
    QVERIFY(writeFile(full,
        "#!/bin/sh\n"
        "printf '%s\\n' \"$0\"\n"
        "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
        "cat\n"
        "printf 'said on stderr\\n' >&2\n"
        "exit "
            + QByteArray::number(exitCode) + "\n"));
    // A script has to be readable as well as executable, because the shell opens it to run it.
    QVERIFY(QFile::setPermissions(full, QFile::ReadOwner | QFile::ExeOwner));

    const Run r = tool(args, program, input);
    QCOMPARE(r.exitCode, exitCode);
    // The path is expected with its links resolved, which matters where the temporary folder is
    // reached through one.
    QByteArray expected = QFile::encodeName(QFileInfo(full).canonicalFilePath()) + '\n';
    for (const QString &arg : args)
        expected += '[' + arg.toUtf8() + "]\n";
    expected += input;
    QCOMPARE(r.out, expected);
    QCOMPARE(r.err, QByteArray("said on stderr\n"));
}

// The copied tool stands alone in its folder. It must say which executable it could not run and
// for which command, and must leave no output file.
void TstPacketTool::forwardedCommandWithoutItsExecutable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = toolIn(dir);
    QVERIFY(!program.isEmpty());
    const Run r = tool({ "report", dir.path(), dir.filePath(QStringLiteral("x.pdf")) }, program);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("packet-tool: não foi possível executar \""), r.err.constData());
    QVERIFY2(r.err.contains("packet-tool-full\", que faz o comando \"report\""), r.err.constData());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.pdf"))));
}

// Makes a main() with a QCoreApplication, so no display is needed. The moc file has to be included
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstPacketTool)
#include "tst_packettool.moc"

// The files the program makes besides its data files (the spreadsheet export in both formats
// and the PDF) against a full disk, failing writes, read-only files, links, pipes and devices;
// and the exported workbook read back by a reader that shares nothing with ours.

#include "data/errors.h"
#include "data/filewriter.h"
#include "data/platformfs.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/pricesheet.h"
#include "proposal/proposalrules.h"
#include "report/reportpainter.h"
#include "smalldisk.h"
#include "storestartup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cerrno>

#include <clocale>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace fixture;

namespace {

// An unreadable or missing file gives a marker text instead of empty bytes, so a comparison with
// the expected contents fails visibly and cannot mistake it for an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Opening for writing truncates whatever was there. The flush is part of the result because QFile
// buffers: a short write may show only when the buffer reaches the disk.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// How each kind of file begins.
QByteArray signatureOf(const QString &kind)
{
    if (kind == QLatin1String("pdf"))
        return "%PDF-";
    if (kind == QLatin1String("xlsx"))
        return "PK";
    // Any kind but the two above, here the CSV, begins with the UTF-8 byte order mark.
    return "\xEF\xBB\xBF";
}

// Hidden and System are asked for so that dot files, pipes, devices and broken links are listed
// too; a temporary file left by a writer would otherwise go unseen. Sorting by name lets two
// listings be compared directly.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// An item file whose values need decimals, a thousands group and a date.
QByteArray pricedItems()
{
    return comercialPacket({ itemRow(1, 1)
                                   .set("VALORPROPOSTA", "27.9")
                                   .set("OBSPROPOSTA", "Marca A")
                                   .set("DATAVALIDADE", "20261231"),
                               itemRow(1, 2).set("VALORPROPOSTA", "5000.125"),
                               itemRow(2, 1).set("QUANTIDADE", "1234.5") })
        .bytes();
}

// Uses Python's standard library only. Each row becomes a map from column letters to value, so
// cell H2 is stored under H, and cells without a value are left out. Text comes from the shared
// table by index or from the cell itself. Everything else goes through float(), so a number
// written as 27,9 raises an error and the script exits with a non-zero code.
const char *independentReader = R"(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
book = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in book.namelist():
    for si in ET.fromstring(book.read('xl/sharedStrings.xml')).iter(M + 'si'):
        shared.append(''.join(t.text or '' for t in si.iter(M + 't')))
sheet = ET.fromstring(book.read('xl/worksheets/sheet1.xml'))
widths = [float(c.get('width')) for c in sheet.iter(M + 'col')]
rows = []
for row in sheet.iter(M + 'row'):
    cells = {}
    for c in row.iter(M + 'c'):
        column = re.match('[A-Z]+', c.get('r')).group(0)
        v = c.find(M + 'v')
        if c.get('t') == 's':
            cells[column] = shared[int(v.text)]
        elif c.get('t') == 'inlineStr':
            cells[column] = ''.join(t.text or '' for t in c.iter(M + 't'))
        elif v is not None:
            cells[column] = float(v.text)
    rows.append(cells)
print(json.dumps({'widths': widths, 'rows': rows}))
)";

// Reads everything written into a FIFO on a thread of its own, as another program would.
class FifoReader final
{
public:
    // Opening a pipe for reading blocks until someone opens it for writing, hence the separate
    // thread: the test can go on to start the export that releases it.
    explicit FifoReader(const QByteArray &name)
        : m_thread([this, name] {
#ifdef Q_OS_UNIX
            const int fd = ::open(name.constData(), O_RDONLY);
            char buf[65536];
            // read() gives 0 once the last writer has closed its end and a negative value on
            // failure; both end the loop.
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
                m_bytes.append(buf, n);
            if (fd >= 0)
                ::close(fd);
#endif
        })
    { }
    // Waits for the writer to close the pipe. The join must come before the bytes are used, since
    // the thread appends to them until it ends. Call it once: a joined thread cannot be joined
    // again.
    QByteArray finish()
    {
        m_thread.join();
        return m_bytes;
    }

private:
    // Declared before the thread so that it is already constructed when the thread starts
    // appending to it.
    QByteArray m_bytes;
    std::thread m_thread;
};

} // namespace

// Lets the enum travel as a column of the test data.
Q_DECLARE_METATYPE(filewriter::Fault::At)

class TstOutputFiles final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void targetsAsTheDataFilesAre_data();
    void targetsAsTheDataFilesAre();
    void exportNeverOverwritesADataFile_data();
    void exportNeverOverwritesADataFile();
    void workbookReadByAnotherReader_data();
    void workbookReadByAnotherReader();

private:
    // Writes the output of `kind` ("csv", "xlsx", "pdf") to `path`; throws DataError.
    void produce(const QString &kind, const QString &path);

    // Declared before the store, so the store is destroyed first, while its folder still exists.
    DataFolder m_folder;
    std::unique_ptr<ProposalStore> m_store;
    report::Document m_doc;
};

// Loads the store once for all the tests and builds the smallest document the PDF writer is given:
// one page with one box holding one line.
void TstOutputFiles::initTestCase()
{
    QVERIFY(m_folder.write(QStringLiteral("Comercial.xml"), pricedItems()));
    m_store = std::make_unique<ProposalStore>(m_folder.path());
    installProposalRules(*m_store);
    QCOMPARE(startUp(*m_store).commercialError, QString());
    m_doc.pages.resize(1);
    m_doc.pages[0].items.push_back({});
    m_doc.pages[0].items[0].rect = QRectF(10, 10, 100, 5);
    m_doc.pages[0].items[0].lines = QStringList { QStringLiteral("Proposta Comercial") };
}

// The PDF writer reports failure by its return value and the export by throwing; turning the first
// into the second gives callers a single catch. The kind is not passed to exportItems, so the path
// must already carry the matching extension.
void TstOutputFiles::produce(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("pdf")) {
        QString error;
        if (!report::writePdf(m_doc, path, &error))
            throw DataError(error);
        return;
    }
    exportItems(*m_store, path);
}

void TstOutputFiles::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("realDisk"); // else a fault injected into the writer
    QTest::addColumn<filewriter::Fault::At>("at");
    QTest::addColumn<int>("error");
    using At = filewriter::Fault::At;
    for (const char *kind : { "csv", "xlsx", "pdf" }) {
        // No fault is injected in this row, so its place is only a filler; the error code still
        // gives the reason expected in the message.
        QTest::addRow("%s, full disk", kind) << kind << true << At::Write << ENOSPC;
        QTest::addRow("%s, write fails", kind) << kind << false << At::Write << ENOSPC;
        QTest::addRow("%s, final flush fails", kind) << kind << false << At::Flush << EIO;
    }
}

// After a failed export three things must hold: the message names the reason, the old file has its
// former bytes, and no new entry is left in the folder.
void TstOutputFiles::failedWriteKeepsTheOldFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, realDisk);
    QFETCH(filewriter::Fault::At, at);
    QFETCH(int, error);
    SmallDisk disk;
    QTemporaryDir tmp;
    if (realDisk && !disk.isMounted())
        QSKIP("a small disk of its own needs root (a tmpfs mount)");
    const QString folder = realDisk ? disk.path() : tmp.path();
    const QString path = QDir(folder).filePath(QStringLiteral("proposta.") + kind);
    const QByteArray old = "the previous export";
    // Must precede filling the disk or injecting the fault, as it needs working room itself.
    QVERIFY(writeAll(path, old));
    // Optional because only the injected rows build one; it then lives until the test function
    // ends.
    std::optional<filewriter::InjectedFault> fault;
    if (realDisk)
        QVERIFY(disk.fill());
    else
        fault.emplace(filewriter::Fault { at, error, 10, {} });
    // Taken after the disk is filled, so whatever the filling leaves in the folder is not counted
    // as a leftover of the export.
    const QStringList before = entriesOf(folder);

    // Stays empty if the export does not throw, so an unexpected success shows up in the
    // comparison below.
    QString message;
    try {
        produce(kind, path);
    } catch (const DataError &e) {
        message = e.message();
    }
    QCOMPARE(message, writeFailureMessage(path, platformfs::reasonText(error)));
    QCOMPARE(readAll(path), old);
    QCOMPARE(entriesOf(folder), before);
}

void TstOutputFiles::targetsAsTheDataFilesAre_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("target");
    for (const char *kind : { "csv", "xlsx", "pdf" })
        for (const char *target : { "read-only file", "symbolic link", "named pipe", "device" })
            QTest::addRow("%s, %s", kind, target) << kind << target;
}

void TstOutputFiles::targetsAsTheDataFilesAre()
{
#ifndef Q_OS_LINUX
    QSKIP("pipes and devices by these names are Linux's");
#else
    QFETCH(QString, kind);
    QFETCH(QString, target);
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("proposta.") + kind);
    const QByteArray name = QFile::encodeName(file);
    QString path = file;
    std::unique_ptr<FifoReader> reader;
    if (target == QLatin1String("read-only file")) {
        QVERIFY(writeAll(file, "old"));
        // The refusal is expected whoever runs the test, root included, although the system would
        // let root open such a file for writing.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther));
    } else if (target == QLatin1String("symbolic link")) {
        QVERIFY(writeAll(file, "old"));
        // The link gets a folder of its own so that something left beside the link can be told
        // from something left beside its target.
        QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("atalho")));
        path = tmp.filePath(QStringLiteral("atalho/link.") + kind);
        // A relative target is resolved from the link's folder, not the working directory:
        // atalho/link.csv leads to ../proposta.csv, which is the file written above.
        QVERIFY(QFile::link(QStringLiteral("../proposta.") + kind, path));
    } else if (target == QLatin1String("named pipe")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // Must be running before the export starts, because a pipe cannot be opened for ordinary
        // writing until it has a reader.
        reader = std::make_unique<FifoReader>(name);
    } else if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        // Making a device node takes privileges. Major 1, minor 3 is Linux's null device, which
        // discards what it is given, so afterwards only the kind of node can be checked.
        QSKIP("no right to make a device");
    }
    const QStringList before = entriesOf(tmp.path());

    QString message;
    try {
        produce(kind, path);
    } catch (const DataError &e) {
        message = e.message();
    }
    struct stat st
    { };
    // lstat does not follow links, so it describes the entry itself. A writer that swapped the
    // pipe or device for a regular file would be caught by the type check below.
    QCOMPARE(::lstat(name.constData(), &st), 0);
    if (target == QLatin1String("read-only file")) {
        QCOMPARE(message, writeFailureMessage(path, QStringLiteral("O arquivo é somente leitura")));
        QCOMPARE(readAll(file), QByteArray("old"));
    } else if (target == QLatin1String("symbolic link")) {
        QCOMPARE(message, QString());
        // The export must write through the link: replacing it with a regular file would fail
        // here, and leaving the target alone would fail on the next line.
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(readAll(file).startsWith(signatureOf(kind)));
        QCOMPARE(entriesOf(tmp.filePath(QStringLiteral("atalho"))),
            QStringList { QStringLiteral("link.") + kind });
    } else {
        QCOMPARE(message, QString());
        // A reader exists in the pipe row only, so it tells which of the two types to expect.
        QCOMPARE(st.st_mode & S_IFMT, mode_t(reader ? S_IFIFO : S_IFCHR));
        if (reader)
            QVERIFY(reader->finish().startsWith(signatureOf(kind)));
    }
    QCOMPARE(entriesOf(tmp.path()), before);
#endif
}

void TstOutputFiles::exportNeverOverwritesADataFile_data()
{
    QTest::addColumn<QString>("name"); // a link of that name to the item file
    QTest::newRow("workbook") << "planilha.xlsx";
    QTest::newRow("CSV") << "planilha.csv";
}

// The link lies outside the data folder and bears an ordinary export name, so the refusal has to
// come from finding out which file it leads to.
void TstOutputFiles::exportNeverOverwritesADataFile()
{
    QFETCH(QString, name);
    const QString file = m_folder.filePath(QStringLiteral("Comercial.xml"));
    const QByteArray before = readAll(file);
    QTemporaryDir tmp;
    const QString link = tmp.filePath(name);
    QVERIFY(QFile::link(file, link));
    QString message;
    try {
        exportItems(*m_store, link);
    } catch (const DataError &e) {
        message = e.message();
    }
    QVERIFY2(
        message.contains(QStringLiteral("é um arquivo de dados da compra")), qPrintable(message));
    QCOMPARE(readAll(file), before);
}

void TstOutputFiles::workbookReadByAnotherReader_data()
{
    QTest::addColumn<QByteArray>("cLocale"); // the C library's numbers; empty: as started
    QTest::newRow("process locale") << QByteArray();
    QTest::newRow("Brazilian C library") << QByteArray("pt_BR.UTF-8");
}

void TstOutputFiles::workbookReadByAnotherReader()
{
    QFETCH(QByteArray, cLocale);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed: the workbook is not read by another reader");
    // Copied into a byte array because the returned pointer refers to storage that a later
    // setlocale call may overwrite.
    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    // Set up before the locale changes, since a skip or a failed check returns early and the later
    // tests must still run under the former locale.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, previous.constData()); });
    // A null result means the locale is not installed and nothing was changed. Under this locale
    // C's number formatting writes 27,9 for 27.9, which the reader would reject.
    if (!cLocale.isEmpty() && !std::setlocale(LC_ALL, cLocale.constData()))
        QSKIP("the pt_BR.UTF-8 locale is not generated on this machine");

    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("itens.xlsx"));
    exportItems(*m_store, path);
    QProcess p;
    p.start(python, { QStringLiteral("-c"), QString::fromUtf8(independentReader), path });
    // False if Python did not start or is still running after a minute.
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // Output that is not valid JSON gives an empty object, which then fails the count of widths.
    const QJsonObject read = QJsonDocument::fromJson(p.readAllStandardOutput()).object();

    const QJsonArray widths = read.value(QStringLiteral("widths")).toArray();
    // Nine columns, A to I.
    QCOMPARE(widths.size(), 9);
    for (const auto w : widths)
        QVERIFY2(w.toDouble() > 5, qPrintable(QString::number(w.toDouble())));
    const QJsonArray rows = read.value(QStringLiteral("rows")).toArray();
    // A heading row and the three items.
    QCOMPARE(rows.size(), 4);
    // The grid's values, row by row: lot, order, quantity, maximum, offer, brand, validity
    // (a date is the count of days from 30/12/1899).
    const QDate epoch(1899, 12, 30);
    // Only the columns listed are compared. The validity of the first item, 31/12/2026, comes to
    // 46387 days.
    const QList<QJsonObject> expected {
        { { "A", 1 }, { "B", 1 }, { "E", 10 }, { "F", 25.5 }, { "G", 27.9 }, { "H", "Marca A" },
            { "I", double(epoch.daysTo(QDate(2026, 12, 31))) } },
        { { "A", 1 }, { "B", 2 }, { "E", 10 }, { "F", 25.5 }, { "G", 5000.125 } },
        { { "A", 2 }, { "B", 1 }, { "E", 1234.5 }, { "F", 25.5 } },
    };
    for (qsizetype r = 0; r < expected.size(); ++r) {
        // Index 0 is the heading, so item r is at r + 1. The message says r + 2 because sheet rows
        // count from 1: the first item is in row 2.
        const QJsonObject got = rows[r + 1].toObject();
        for (auto it = expected[r].begin(); it != expected[r].end(); ++it)
            QVERIFY2(got.value(it.key()) == it.value(),
                qPrintable(
                    QStringLiteral("row %1, column %2: %3")
                        .arg(r + 2)
                        .arg(it.key(),
                            QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact)))));
    }
}

// The main with a GUI application, which Qt needs for the fonts used when text is painted into the
// PDF.
QTEST_MAIN(TstOutputFiles)
#include "tst_outputfiles.moc"

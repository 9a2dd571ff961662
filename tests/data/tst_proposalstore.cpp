/*
 * Runs a ProposalStore against real files in test folders and compares the bytes or parsed packets
 * left on disk. The usual path is to write packets built by the fixture helpers into a folder,
 * construct the store on it, call installProposalRules, then startUp, then edit and post datasets
 * and read the files back. Start-up may itself rewrite the item files, so reference bytes for
 * later saves are read after it, while tests of files that must stay untouched read them before.
 * Failures are provoked through read-only flags, missing or broken files, a full disk and a killed
 * child process.
 */
#include "data/errors.h"
#include "data/filewriter.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/header.h"
#include "proposal/proposalrules.h"
#include "readonlymount.h"
#include "smalldisk.h"
#include "storestartup.h"
#include "writewatch.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <cerrno>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <optional>
#include <type_traits>

using namespace fixture;

// QTest::addColumn and QFETCH carry values through the meta-type system, so the enum, and the
// Column held in QList<Column>, are declared to it here, outside any namespace as the macro
// requires.
Q_DECLARE_METATYPE(DataFile)
Q_DECLARE_METATYPE(fixture::Column)

namespace {

// The name has non-ASCII letters, so tests using it also exercise file name encoding. In the lists
// compared with entries() it sorts after Comercial.xml and before Tecnica.xml.
const QString quotationFile = QStringLiteral("Cotação.xml");
const QString itemFile = QStringLiteral("Comercial.xml");
const QString technicalFile = QStringLiteral("Tecnica.xml");
const QString partnerFile = QStringLiteral("QuadroSocio.xml");
const QString representativeFile = QStringLiteral("Representante.xml");

// The row count of three and the null VALORPROPOSTA are relied on elsewhere: several tests compare
// against 3, and reloadDropsUnpostedItemEdit expects the last row's offer to be null again.
QByteArray threeItems()
{
    return comercialPacket({ itemRow(1, 1), itemRow(1, 2), itemRow(2, 1) }).bytes();
}

// Called with two arguments, tecnicaRow leaves MARCADA empty, so a later "S" in the file can come
// only from a mark the test posted.
QByteArray twoOptions()
{
    return tecnicaPacket({ tecnicaRow(1, 1), tecnicaRow(1, 2) }).bytes();
}

// Two rows, a count that readOnlyPurchaseLoadsAndWritesNothing checks after start-up.
QByteArray twoPartners()
{
    return PacketBuilder()
        .columns(quadroColumns())
        .row(socioRow(1, QStringLiteral("Ana Souza"), "52998224725"))
        .row(socioRow(2, QStringLiteral("Bruno Lima"), "11144477735"))
        .bytes();
}

QByteArray oneRepresentative()
{
    return PacketBuilder()
        .columns(representanteColumns())
        .row(representanteRow(1, QStringLiteral("Carla Dias"), "52998224725"))
        .bytes();
}

// Posts a new offer on the current item row, which saves the item files.
void postOffer(ProposalStore &store, double offer)
{
    store.QComercial.edit();
    store.QComercial.fieldByName("VALORPROPOSTA").setAsFloat(offer);
    // The save runs from the afterPost handler, so a failed write throws out of this call when the
    // row is already posted and the dataset is back in Browse. Callers that expect a DataError
    // depend on that order.
    store.QComercial.post();
}

QString fixturePath(const QString &name)
{
    // QFINDTESTDATA gives an empty string when it finds nothing, so a missing fixture shows up
    // later as a failed copy or an empty read.
    return QFINDTESTDATA(QStringLiteral("../fixtures/store/") + name);
}

// A fixture that cannot be opened yields an empty array, just like an empty file. Callers must
// check for that before comparing, or two failed reads would look equal.
QByteArray fixtureBytes(const QString &name)
{
    QFile f(fixturePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots; one with a _data twin runs once per row of that table. Each test
// builds its own folder and store, so no state passes from one to the next and they can be run
// singly or in any order.
class TstProposalStore : public QObject
{
    Q_OBJECT
private slots:
    // safe write
    void saveReplacesFileAndRemovesBackup();
    void leftoverBackupIsReplaced();
    void outputNeverADataFile_data();
    void outputNeverADataFile();
    void fullDiskKeepsTheFiles_data();
    void fullDiskKeepsTheFiles();
    void readOnlyFileStopsTheSave_data();
    void readOnlyFileStopsTheSave();
    void vanishedFileIsReportedNotCreated_data();
    void vanishedFileIsReportedNotCreated();
    void absentFilesAreNeverCreated();
    void bothCommercialFilesWrittenAlike();

    // saves held for a block of posts
    void heldSavesWriteOnceAsPerRow();
    void heldSaveFailureReports();
    void blockLeftByErrorWritesWhatWasPosted();

    // start-up
    void startupWritesItemFileOnce_data();
    void startupWritesItemFileOnce();
    void startupWithoutRowsWritesNothing();
    void startupWritesEachFileOnce_data();
    void startupWritesEachFileOnce();
    void readOnlyPurchaseLoadsAndWritesNothing_data();
    void readOnlyPurchaseLoadsAndWritesNothing();
    void commercialLoadFailureLocksFiles_data();
    void commercialLoadFailureLocksFiles();
    void failedFileIsNeverWritten_data();
    void failedFileIsNeverWritten();
    void copiedFilesKeepDeclaredColumns_data();
    void copiedFilesKeepDeclaredColumns();
    void tecnicaKeepsColumnsItDoesNotDeclare();

    // reload
    void reloadDropsUnpostedItemEdit();
    void reloadReturnsTechnicalMarksToFile();
    void reloadReadsTheChosenFile();
    void reloadFailureClosesAndLocks();

    // an interrupted save
    void killedSaveLeavesWholeFile();
};

// --- safe write ---------------------------------------------------------------------------

void TstProposalStore::saveReplacesFileAndRemovesBackup()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, threeItems()));
    QVERIFY(dir.write(technicalFile, twoOptions()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());

    // Start-up leaves the current row where its copy ended, so the test moves to the first row to
    // know that the offer lands in record 0 of the saved packet.
    store.QComercial.first();
    postOffer(store, 12.5);
    const Packet saved = readPacket(dir.read(itemFile));
    QCOMPARE(liveText(saved, 0, "VALORPROPOSTA"), QStringLiteral("12.5"));
    QVERIFY(!dir.exists(QStringLiteral("bkpComercial.xml")));
    QVERIFY(!dir.exists(QStringLiteral("bkpTecnica.xml")));
    // Only the data files remain: no temporary file is left after a write.
    QCOMPARE(dir.entries(), QStringList({ itemFile, technicalFile }));
}

// The backup is taken before the data file is written, so a write that fails leaves the bkp file
// behind holding the content from before the save. The test provokes that with a read-only file,
// then lets a save succeed to see the backup go.
void TstProposalStore::leftoverBackupIsReplaced()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, threeItems()));
    QVERIFY(dir.write(technicalFile, twoOptions()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    startUp(store);
    const QByteArray before = dir.read(itemFile);

    // A backup left by an earlier failure is replaced by this save's copy...
    const QString backup = QStringLiteral("bkpComercial.xml");
    // The stale content differs from any real packet, so finding the old item bytes here
    // afterwards proves that the failed save made a fresh copy.
    QVERIFY(dir.write(backup, QByteArray("stale")));
    QVERIFY(dir.setReadOnly(itemFile));
    QVERIFY_THROWS_EXCEPTION(DataError, store.SalvarArquivo());
    QCOMPARE(dir.read(backup), before);

    // ...and removed by the next successful one.
    QVERIFY(dir.setWritable(itemFile));
    // Nothing was edited since start-up, so this save must reproduce the same bytes; a difference
    // would mean that writing the same rows twice is not stable.
    store.SalvarArquivo();
    QCOMPARE(dir.entries(), QStringList({ itemFile, technicalFile }));
    QCOMPARE(dir.read(itemFile), before);
}

void TstProposalStore::outputNeverADataFile_data()
{
    QTest::addColumn<QString>("output"); // under the test's folder: compra/ is the purchase
    QTest::addColumn<bool>("refused");
    QTest::newRow("the item file") << "compra/Comercial.xml" << true;
    // Neither this file nor the quotation in the next row exists when the check runs. They are
    // refused by name, since a later save could still use those names.
    QTest::newRow("a backup not there") << "compra/bkpTecnica.xml" << true;
    QTest::newRow("a data file not there") << QStringLiteral("compra/Cotação.xml") << true;
    QTest::newRow("a link to the item file") << "outra/link.pdf" << true;
    // The path reaches the purchase folder through the link atalho, so comparing the path text
    // with the folder's would miss it.
    QTest::newRow("through a link to the folder") << "atalho/QuadroSocio.xml" << true;
    // A hard link has no target to resolve: its path shares nothing with the item file's, and the
    // two can be matched only by the identity of the file itself.
    QTest::newRow("a second name of the file") << "outra/hard.pdf" << true;
    QTest::newRow("dot segments") << "compra/../compra/./Representante.xml" << true;
    QTest::newRow("a new name in the folder") << "compra/proposta.pdf" << false;
    // A data file's name is reserved in the purchase folder only. Here outra/ exists but is
    // another folder, so the same name is accepted.
    QTest::newRow("a data file's name elsewhere") << "outra/Comercial.xml" << false;
    // The folder nada is never created, so the path cannot be resolved on disk; the check must
    // then let it pass, not throw.
    QTest::newRow("a name in a missing folder") << "nada/Comercial.xml" << false;
}

void TstProposalStore::outputNeverADataFile()
{
    QFETCH(QString, output);
    QFETCH(bool, refused);
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    QVERIFY(root.mkdir(QStringLiteral("compra")) && root.mkdir(QStringLiteral("outra")));
    const QString folder = root.filePath(QStringLiteral("compra"));
    // The quotation and technical files are left out on purpose of the table, whose rows for them
    // are about names that are not on disk.
    for (const QString &name : { itemFile, partnerFile, representativeFile }) {
        QFile f(QDir(folder).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A relative link target is read from the folder holding the link, here outra/, hence the step
    // up before compra.
    QVERIFY(QFile::link(QStringLiteral("../compra/Comercial.xml"),
        root.filePath(QStringLiteral("outra/link.pdf"))));
    QVERIFY(QFile::link(QStringLiteral("compra"), root.filePath(QStringLiteral("atalho"))));
#ifdef Q_OS_UNIX
    // The system's link() makes a second name for the same file and returns 0 on success.
    // QFile::link makes symbolic links on Unix, so it cannot set up this case.
    QCOMPARE(::link(QFile::encodeName(QDir(folder).filePath(itemFile)).constData(),
                 QFile::encodeName(root.filePath(QStringLiteral("outra/hard.pdf"))).constData()),
        0);
#endif
    const QString path = root.filePath(output);
    QString error;
    try {
        refuseDataFileAsOutput(path, folder);
    } catch (const DataError &e) {
        error = e.message();
    }
    // One comparison covers both outcomes, because error stays empty when nothing is thrown. The
    // message quotes the path as it was asked for: for outra/link.pdf it names the link, not
    // Comercial.xml behind it.
    QCOMPARE(error,
        refused ? QStringLiteral("O arquivo \"%1\" é um arquivo de dados da compra e não pode "
                                 "ser substituído. Escolha outro nome.")
                      .arg(QDir::toNativeSeparators(path))
                : QString());
}

void TstProposalStore::fullDiskKeepsTheFiles_data()
{
    // The two flags give four runs. The injected fault needs no special rights, so the same checks
    // still run where the small disk cannot be mounted and its rows are skipped.
    QTest::addColumn<bool>("realDisk"); // else a fault injected into the writer
    QTest::addColumn<bool>("atStart");  // else a price posted later
    QTest::newRow("start-up, full disk") << true << true;
    QTest::newRow("start-up, injected fault") << false << true;
    QTest::newRow("posted price, full disk") << true << false;
    QTest::newRow("posted price, injected fault") << false << false;
}

void TstProposalStore::fullDiskKeepsTheFiles()
{
    QFETCH(bool, realDisk);
    QFETCH(bool, atStart);
    SmallDisk disk;
    if (realDisk && !disk.isMounted())
        QSKIP("a small disk of its own needs root (a tmpfs mount)");
    DataFolder folder;
    // These lambdas hide where the files live, so the steps below are the same for the small disk
    // and the ordinary folder.
    const auto path = [&](const QString &name) {
        return realDisk ? disk.filePath(name) : folder.filePath(name);
    };
    const auto read
        = [&](const QString &name) { return realDisk ? disk.read(name) : folder.read(name); };
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        // Writes to a QFile are buffered; without the flush a shortage of room could appear only
        // at close, where nothing would return it to the caller.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    };
    const QString folderPath = realDisk ? disk.path() : folder.path();
    QVERIFY(put(itemFile, threeItems()));
    QVERIFY(put(technicalFile, twoOptions()));

    // Being optional, the fault starts when makeFull() fills it and ends at reset(). It is
    // declared outside the store's block so that it is still in force while that store is
    // destroyed.
    std::optional<filewriter::InjectedFault> fault;
    const auto makeFull = [&] {
        if (realDisk)
            return disk.fill();
        fault.emplace(filewriter::Fault { filewriter::Fault::At::Write, ENOSPC, 0, {} });
        return true;
    };
    // Not const, because a start-up that succeeds rewrites the item file; the posted price rows
    // read it again below. The technical bytes are expected to stay the same through both paths.
    QByteArray items = read(itemFile);
    const QByteArray options = read(technicalFile);
    {
        // The block ends this store's life before a second one opens the same folder.
        ProposalStore store(folderPath);
        installProposalRules(store);
        if (atStart) {
            // The room is taken away before start-up, so the first write attempted is the one
            // start-up makes itself.
            QVERIFY(makeFull());
            const StartupResult result = startUp(store);
            // A failed write at start-up may be reported as the commercial error or as a block
            // error; the test accepts either place and checks just the reason.
            const QString errors = result.commercialError + result.blockErrors.join(u'\n');
            QVERIFY2(errors.contains(QStringLiteral("Não há espaço no disco")), qPrintable(errors));
        } else {
            QVERIFY(startUp(store).blockErrors.isEmpty());
            items = read(itemFile);
            QVERIFY(makeFull());
            store.QComercial.first();
            QString error;
            try {
                postOffer(store, 27.9);
            } catch (const DataError &e) {
                error = e.message();
            }
            // The message must carry both the full path of the file and the reason. An empty
            // error, meaning that the post went through, fails here as well.
            QCOMPARE(error,
                writeFailureMessage(path(itemFile), QStringLiteral("Não há espaço no disco")));
            // After a failed write the backup stays, with the content from before the post.
            QCOMPARE(read(QStringLiteral("bkpComercial.xml")), items);
        }
    }
    // Checked after the store is gone, so a write made during its destruction would be caught too.
    QCOMPARE(read(itemFile), items);
    QCOMPARE(read(technicalFile), options);

    // The next start finds the items and the questionnaire as they were.
    fault.reset();
    // Gives back the room on the small disk; without this the second start-up would fail for the
    // same reason as the first.
    if (realDisk)
        QFile::remove(disk.filePath(QStringLiteral("filler")));
    // A second store on the same folder stands for the next run of the program. In the posted
    // price rows it also starts with the leftover backup beside the data files.
    ProposalStore again(folderPath);
    installProposalRules(again);
    const StartupResult result = startUp(again);
    QCOMPARE(result.commercialError, QString());
    QCOMPARE(again.QComercial.recordCount(), 3);
    QCOMPARE(again.QTecnica.recordCount(), 2);
}

void TstProposalStore::readOnlyFileStopsTheSave_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("readOnly");
    // Lists the files that come after the read-only one in the order of saving: quotation,
    // commercial, technical. With a read-only technical file the list is empty, because the item
    // file has already been rewritten when the failure comes.
    QTest::addColumn<QStringList>("untouched"); // not rewritten by the failed save
    QTest::newRow("commercial before technical")
        << QStringList { itemFile, technicalFile } << itemFile << QStringList { technicalFile };
    QTest::newRow("quotation before commercial") << QStringList { quotationFile, itemFile,
        technicalFile } << quotationFile << QStringList { itemFile, technicalFile };
    QTest::newRow("technical last")
        << QStringList { itemFile, technicalFile } << technicalFile << QStringList {};
}

void TstProposalStore::readOnlyFileStopsTheSave()
{
    QFETCH(QStringList, files);
    QFETCH(QString, readOnly);
    QFETCH(QStringList, untouched);

    DataFolder dir;
    // The quotation and item files get the same rows, since both hold the commercial packet.
    for (const QString &f : files)
        QVERIFY(dir.write(f, f == technicalFile ? twoOptions() : threeItems()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());
    // Taken after start-up, whose own save may change the bytes, and before the flag is set, so
    // that later differences come from the posted offer alone.
    QMap<QString, QByteArray> before;
    for (const QString &f : files)
        before[f] = dir.read(f);

    QVERIFY(dir.setReadOnly(readOnly));
    store.QComercial.first();
    try {
        postOffer(store, 3);
        QFAIL("the save did not fail");
    } catch (const DataError &e) {
        QVERIFY2(e.message().contains(dir.filePath(readOnly)), qPrintable(e.message()));
    }
    // The row stays posted in memory.
    QCOMPARE(store.QComercial.state(), DatasetState::Browse);
    // The offer survives in memory although no file may hold it, so a later save can still write
    // it.
    QCOMPARE(store.QComercial.fieldByName("VALORPROPOSTA").asFloat(), 3.0);

    QCOMPARE(dir.read(readOnly), before[readOnly]);
    // The read-only file was backed up before its write failed, so the copy remains. The files
    // after it were not reached, which is why the loop below expects no backup of them.
    QCOMPARE(dir.read(QStringLiteral("bkp") + readOnly), before[readOnly]);
    for (const QString &f : untouched) {
        QCOMPARE(dir.read(f), before[f]);
        QVERIFY(!dir.exists(QStringLiteral("bkp") + f));
    }
}

void TstProposalStore::vanishedFileIsReportedNotCreated_data()
{
    QTest::addColumn<DataFile>("file");
    QTest::newRow("quotation") << DataFile::Cotacao;
    QTest::newRow("commercial") << DataFile::Comercial;
    QTest::newRow("technical") << DataFile::Tecnica;
    QTest::newRow("partners") << DataFile::QuadroSocio;
    QTest::newRow("representative") << DataFile::Representante;
}

// A missing file is treated differently from the read-only one in readOnlyFileStopsTheSave: the
// error is reported just the same, but the remaining item files are still written.
void TstProposalStore::vanishedFileIsReportedNotCreated()
{
    QFETCH(DataFile, file);
    DataFolder dir;
    QVERIFY(dir.write(quotationFile, threeItems()));
    QVERIFY(dir.write(itemFile, threeItems()));
    QVERIFY(dir.write(technicalFile, twoOptions()));
    QVERIFY(dir.write(partnerFile, twoPartners()));
    QVERIFY(dir.write(representativeFile, oneRepresentative()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());
    // A mark not yet saved: the next save of the item files writes it.
    store.QTecnica.first();
    store.QTecnica.edit();
    store.QTecnica.fieldByName("MARCADA").setAsString(QStringLiteral("S"));
    store.QTecnica.post();
    store.QComercial.first();

    const QString name = dataFileName(file);
    // Removed after start-up, so the store has read the file and regards it as one of its own. A
    // file absent from the beginning is the case of absentFilesAreNeverCreated.
    QVERIFY(dir.remove(name));
    const QString expected
        = QStringLiteral("O arquivo \"%1\" não foi encontrado.").arg(dir.filePath(name));
    try {
        // The two company files have save methods of their own, while the quotation, commercial
        // and technical files are written together when an item is posted.
        if (file == DataFile::QuadroSocio)
            store.SalvaQuadroSocio();
        else if (file == DataFile::Representante)
            store.SalvaRepresentante();
        else
            postOffer(store, 3);
        QFAIL("the vanished file was not reported");
    } catch (const DataError &e) {
        QCOMPARE(e.message(), expected);
    }
    QVERIFY(!dir.exists(name));
    QVERIFY(!dir.exists(QStringLiteral("bkp") + name));
    if (file == DataFile::QuadroSocio || file == DataFile::Representante)
        return;
    // A missing file stops only its own save: the other item files hold the offer and the
    // mark, and the next save writes them again.
    for (const QString &other : { quotationFile, itemFile }) {
        if (other == name)
            continue;
        // A whole number is written with a trailing point, so an offer of 3 is stored as "3.",
        // whereas 12.5 is stored as "12.5".
        QCOMPARE(liveText(readPacket(dir.read(other)), 0, "VALORPROPOSTA"), QStringLiteral("3."));
        QVERIFY(!dir.exists(QStringLiteral("bkp") + other));
    }
    if (name != technicalFile)
        QCOMPARE(liveText(readPacket(dir.read(technicalFile)), 0, "MARCADA"), QStringLiteral("S"));
    // The file is still missing, so the second save throws again, yet it must carry the new offer
    // into the others.
    QVERIFY_THROWS_EXCEPTION(DataError, postOffer(store, 4));
    // Reads a commercial file that still exists: the quotation when Comercial.xml is the one
    // removed, Comercial.xml in the other cases.
    QCOMPARE(liveText(readPacket(dir.read(itemFile == name ? quotationFile : itemFile)), 0,
                 "VALORPROPOSTA"),
        QStringLiteral("4."));
}

void TstProposalStore::absentFilesAreNeverCreated()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, threeItems()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());

    // The partner and representative pages work on empty datasets; saving them writes
    // nothing, and a file that appears later was not read, so it is not written either.
    store.QQuadro.append();
    store.QQuadro.fieldByName("NOME").setAsString(QStringLiteral("Ana"));
    store.QQuadro.post();
    store.SalvaQuadroSocio();
    store.SalvaRepresentante();
    // The content is no valid packet, so a save that wrongly took the file for its own could not
    // leave these bytes as they are.
    QVERIFY(dir.write(technicalFile, QByteArray("not read at start")));
    store.QComercial.first();
    postOffer(store, 1);
    store.SalvarArquivo();

    // The list shows that neither company file was created, although a partner had been posted,
    // and that no backup was left.
    QCOMPARE(dir.entries(), QStringList({ itemFile, technicalFile }));
    QCOMPARE(dir.read(technicalFile), QByteArray("not read at start"));
    // A file counts as writable only if start-up found it: Cotação.xml was absent, Comercial.xml
    // was loaded.
    QVERIFY(!store.writable(DataFile::Cotacao));
    QVERIFY(store.writable(DataFile::Comercial));
}

void TstProposalStore::bothCommercialFilesWrittenAlike()
{
    DataFolder dir;
    QVERIFY(dir.write(quotationFile, threeItems()));
    // The other file's content is not what start-up reads.
    QVERIFY(dir.write(itemFile, comercialPacket({ itemRow(9, 9) }).bytes()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());
    // With both names present the quotation is the one read, and start-up's save then copies its
    // rows over the other file: the single row (9, 9) gives way to three.
    QVERIFY(store.commercialFile() == DataFile::Cotacao);
    QCOMPARE(dir.read(itemFile), dir.read(quotationFile));
    QCOMPARE(liveCount(readPacket(dir.read(itemFile))), 3);

    // The last of three rows is record 2 in the saved packet, as the check below expects.
    store.QComercial.last();
    postOffer(store, 7.25);
    QCOMPARE(dir.read(itemFile), dir.read(quotationFile));
    QCOMPARE(
        liveText(readPacket(dir.read(quotationFile)), 2, "VALORPROPOSTA"), QStringLiteral("7.25"));
}

// --- saves held -----------------------------------------------------------------------------

// Posts a new offer on every item row.
static void postEveryOffer(ProposalStore &store, double offer)
{
    // Record numbers start at 0, and each row gets its own value: with an offer of 5, three rows
    // receive 5, 6 and 7. A row skipped or written twice therefore shows in the comparison.
    for (int r = 0; r < store.QComercial.recordCount(); ++r) {
        store.QComercial.setRecNo(r);
        postOffer(store, offer + r);
    }
}

void TstProposalStore::heldSavesWriteOnceAsPerRow()
{
    DataFolder perRow;
    DataFolder held;
    for (DataFolder *dir : { &perRow, &held }) {
        QVERIFY(dir->write(itemFile, threeItems()));
        QVERIFY(dir->write(technicalFile, twoOptions()));
    }
    // Store a saves at every post and provides the reference; store b gets the same posts under a
    // hold. Equal files at the end mean that saving once loses nothing.
    ProposalStore a(perRow.path());
    ProposalStore b(held.path());
    for (ProposalStore *s : { &a, &b }) {
        installProposalRules(*s);
        QVERIFY(startUp(*s).blockErrors.isEmpty());
    }
    postEveryOffer(a, 5);

    const QByteArray before = held.read(itemFile);
    QList<QByteArray> duringHold;
    // A copy of the installed handler. The replacement below calls this copy; calling afterPost
    // itself would recurse without end.
    auto save = b.QComercial.afterPost;
    // The handler looks at the file right after each post. It captures locals by reference and
    // stays installed until the end of the test, so save, duringHold and held must remain in scope
    // as long as b is posted to.
    b.QComercial.afterPost = [&] {
        save();
        duringHold.append(held.read(itemFile));
    };
    {
        ProposalStore::SavesHeld outer(b);
        {
            // Only the outermost hold writes.
            ProposalStore::SavesHeld inner(b);
            postEveryOffer(b, 5);
            inner.finish();
        }
        // The inner hold is finished and gone, yet the file is unchanged, because the outer one is
        // still open.
        QCOMPARE(held.read(itemFile), before);
        outer.finish();
    }
    // One entry for each of the three posts, all equal to the bytes from before the hold: nothing
    // reached the disk while it lasted.
    QCOMPARE(duringHold, QList<QByteArray>(3, before));
    QCOMPARE(held.read(itemFile), perRow.read(itemFile));
    QCOMPARE(held.read(technicalFile), perRow.read(technicalFile));
    QVERIFY(!held.exists(QStringLiteral("bkp") + itemFile));

    // A hold without posts writes nothing; after it, a post saves at once again.
    QVERIFY(held.remove(itemFile));
    {
        ProposalStore::SavesHeld idle(b);
    }
    QVERIFY(!held.exists(itemFile));
    // The error is the proof that the post tried to write at once: with a hold still counted as
    // open, it would return quietly.
    QVERIFY_THROWS_EXCEPTION(DataError, postOffer(b, 9));
}

// A hold's end throws from finish() alone: its destructor runs while errors unwind.
static_assert(std::is_nothrow_destructible_v<ProposalStore::SavesHeld>);

void TstProposalStore::heldSaveFailureReports()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, threeItems()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());
    const QByteArray before = dir.read(itemFile);
    // Set before the hold, so every post in it happens while the file cannot be written.
    QVERIFY(dir.setReadOnly(itemFile));

    ProposalStore::SavesHeld held(store);
    // Stands outside the try block on purpose of the check: held posts must not throw, even though
    // the file is read-only. The error is due at finish().
    postEveryOffer(store, 5);
    try {
        held.finish();
        QFAIL("the save did not fail");
    } catch (const DataError &e) {
        QVERIFY2(e.message().contains(dir.filePath(itemFile)), qPrintable(e.message()));
    }
    QCOMPARE(dir.read(itemFile), before);
    // Every row stays posted in memory.
    QCOMPARE(store.QComercial.state(), DatasetState::Browse);
    for (int r = 0; r < 3; ++r) {
        store.QComercial.setRecNo(r);
        // Rows 0, 1 and 2 must hold 5, 6 and 7; the failed write rolls nothing back.
        QCOMPARE(store.QComercial.fieldByName("VALORPROPOSTA").asFloat(), 5.0 + r);
    }
}

void TstProposalStore::blockLeftByErrorWritesWhatWasPosted()
{
    DataFolder perRow;
    DataFolder held;
    for (DataFolder *dir : { &perRow, &held })
        QVERIFY(dir->write(itemFile, threeItems()));
    ProposalStore a(perRow.path());
    ProposalStore b(held.path());
    for (ProposalStore *s : { &a, &b }) {
        installProposalRules(*s);
        QVERIFY(startUp(*s).blockErrors.isEmpty());
    }
    postEveryOffer(a, 5);
    try {
        // finish() is not called here. The exception leaves the block, and the hold's destructor
        // has to write the rows already posted.
        ProposalStore::SavesHeld hold(b);
        postEveryOffer(b, 5);
        throw SilentAbort {};
    } catch (const SilentAbort &) { }
    QCOMPARE(held.read(itemFile), perRow.read(itemFile));

    // The write failing as the block is left by another error: that error comes out.
    QVERIFY(held.setReadOnly(itemFile));
    // Only SilentAbort is caught. If the failed write in the destructor replaced it, another
    // exception would come out, or the program would terminate because the destructor may not
    // throw.
    try {
        ProposalStore::SavesHeld hold(b);
        postEveryOffer(b, 7);
        throw SilentAbort {};
    } catch (const SilentAbort &) { }
    // The offers 7, 8 and 9 stayed in memory, so the file still holds 5, 6 and 7 as in the
    // reference folder.
    QCOMPARE(held.read(itemFile), perRow.read(itemFile));
}

// --- start-up -----------------------------------------------------------------------------

void TstProposalStore::startupWritesItemFileOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("commercial") << itemFile;
    QTest::newRow("quotation") << quotationFile;
}

void TstProposalStore::startupWritesItemFileOnce()
{
    QFETCH(QString, name);
    DataFolder dir;
    QVERIFY(dir.copyFixture(fixturePath(QStringLiteral("startup_comercial.xml")), name));
    const QByteArray expected = fixtureBytes(QStringLiteral("startup_comercial_saved.xml"));
    // Guards the comparisons below: a missing fixture reads as empty and would make the failure
    // look like one of the store.
    QVERIFY(!expected.isEmpty());

    ProposalStore store(dir.path());

    installProposalRules(store);
    // The load is called directly here and not through startUp, so the test sets the initial load
    // flag itself.
    store.FCarregamentoInicial = true;
    QVERIFY(store.CarregaComercial());
    // Exactly what writing after each copied row would have left: the declared columns,
    // every row logged as inserted, in file order.
    QCOMPARE(dir.read(name), expected);
    // Change logging is off again after the copy, although the rows just copied were logged as
    // inserts.
    QVERIFY(!store.QComercial.logChanges());
    QCOMPARE(store.QComercial.recordCount(), 3);
    // The current row is the last one copied (lot 1, order 1), not the last in sort order.
    QCOMPARE(store.QComercial.fieldByName("LOTE").asInteger(), 1);
    QCOMPARE(store.QComercial.fieldByName("ORDEM").asInteger(), 1);

    // The header comes from, and goes back into, the first row unchanged.
    CarregaCabecalho(store, {}, {});
    QCOMPARE(dir.read(name), expected);
    // No backup is left, and the other commercial name was not created beside the one loaded.
    QCOMPARE(dir.entries(), QStringList({ name }));
}

void TstProposalStore::startupWithoutRowsWritesNothing()
{
    DataFolder dir;
    // An extra column would be dropped by any write.
    PacketBuilder empty;
    // The unknown column serves as a marker: unchanged bytes show that no write took place, not
    // merely that an equal file was written.
    empty.columns(comercialColumns()).column("EXTRA", "i4");
    QVERIFY(dir.write(itemFile, empty));
    const QByteArray before = dir.read(itemFile);

    ProposalStore store(dir.path());

    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    QVERIFY(store.QComercial.isActive());
    QVERIFY(store.QComercial.isEmpty());
    // The header is taken from the first item row, so without rows it stays closed. The item
    // dataset is still open, and an empty file does not count as a failed load.
    QVERIFY(!store.QCabecalho.isActive());
    QCOMPARE(dir.read(itemFile), before);
    QVERIFY(store.writable(DataFile::Comercial));
}

void TstProposalStore::startupWritesEachFileOnce_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("written"); // once each; the others not at all
    QTest::newRow("items alone") << QStringList { itemFile } << QStringList { itemFile };
    QTest::newRow("quotation") << QStringList { quotationFile } << QStringList { quotationFile };
    QTest::newRow("both commercial names")
        << QStringList { quotationFile, itemFile } << QStringList { quotationFile, itemFile };
    // The technical file goes with every save of the items; the company files with none.
    QTest::newRow("every file") << QStringList { itemFile, technicalFile, partnerFile,
        representativeFile } << QStringList { itemFile, technicalFile };
}

// The item copy and the header's replication both ask for a save: the start-up writes each
// file once, as the system sees it.
void TstProposalStore::startupWritesEachFileOnce()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, written);
    DataFolder dir;
    for (const QString &f : files) {
        // The quotation and item files both fall through to threeItems(), as either can be the
        // commercial file.
        const QByteArray bytes = f == technicalFile ? twoOptions()
            : f == partnerFile                      ? twoPartners()
            : f == representativeFile               ? oneRepresentative()
                                                    : threeItems();
        QVERIFY(dir.write(f, bytes));
    }
    // The watch starts after the files are laid out and before the store is built, so it counts
    // the store's writes and not the test's own.
    WriteWatch watch(dir.path());
    if (!watch.isActive())
        QSKIP("the system's file events are Linux's");

    ProposalStore store(dir.path());
    installProposalRules(store);
    const StartupResult started = startUp(store);
    QVERIFY2(started.commercialError.isEmpty(), qPrintable(started.commercialError));
    QVERIFY(started.blockErrors.isEmpty());
    QVERIFY(store.QCabecalho.isActive());

    // Only files expected to be written are entered. The maps must be equal, so a file written
    // twice fails, and so does one written that should have been left alone.
    QMap<QString, int> once;
    for (const QString &f : written)
        once.insert(f, 1);
    QCOMPARE(watch.writesOf(files), once);
}

void TstProposalStore::readOnlyPurchaseLoadsAndWritesNothing_data()
{
    QTest::addColumn<QStringList>("marked"); // files whose write permission is taken away
    QTest::addColumn<bool>("medium");        // the folder on a read-only mount
    QTest::addColumn<QString>("reason");     // empty: the purchase can be written
    // The item file is listed first, but the reason names one file only, so the row that marks
    // them all also fixes which one is reported.
    const QStringList all { itemFile, technicalFile, partnerFile, representativeFile };
    QTest::newRow("every file writable") << QStringList {} << false << QString();
    QTest::newRow("the item file marked read-only")
        << QStringList { itemFile } << false
        << QStringLiteral("o arquivo \"Comercial.xml\" está marcado como somente leitura");
    // One file that cannot be written is enough: the proposal goes back as a whole.
    QTest::newRow("only the representative file marked")
        << QStringList { representativeFile } << false
        << QStringLiteral("o arquivo \"Representante.xml\" está marcado como somente leitura");
    QTest::newRow("every file marked: the item file is named")
        << all << false
        << QStringLiteral("o arquivo \"Comercial.xml\" está marcado como somente leitura");
    // No file is marked here; the mount alone makes them unwritable, and the reason speaks of the
    // medium without naming a file.
    QTest::newRow("read-only medium")
        << QStringList {} << true << QStringLiteral("a mídia em que estão só permite leitura");
}

// A purchase that cannot be written loads whole, with no message, and no save of the run
// touches its folder: the start-up's, a post's, the company pages'.
void TstProposalStore::readOnlyPurchaseLoadsAndWritesNothing()
{
    QFETCH(QStringList, marked);
    QFETCH(bool, medium);
    QFETCH(QString, reason);

    DataFolder dir;
    // Rows without a person type: the show would otherwise leave the first one in edit.
    QList<Row> items { itemRow(1, 1), itemRow(1, 2), itemRow(2, 1) };
    for (Row &r : items)
        r.unset("TIPOPESSOA");
    QVERIFY(dir.write(itemFile, comercialPacket(items)));
    QVERIFY(dir.write(technicalFile, twoOptions()));
    QVERIFY(dir.write(partnerFile, twoPartners()));
    QVERIFY(dir.write(representativeFile, oneRepresentative()));
    for (const QString &f : marked)
        QVERIFY(dir.setReadOnly(f));
    // Declared after dir and thus destroyed before it, so the mount object ends while the folder
    // still exists.
    std::optional<ReadOnlyMount> mount;
    if (medium) {
        // Mounted only once the files are in place, because the test could not write them
        // afterwards.
        mount.emplace(dir.path());
        if (!mount->isActive())
            QSKIP("mounting a folder read-only needs root on Linux");
    }
    const QStringList entries = dir.entries();
    // Taken before start-up, unlike in most save tests, since start-up itself must leave a
    // read-only purchase alone.
    QMap<QString, QByteArray> before;
    for (const QString &f : entries)
        before[f] = dir.read(f);

    ProposalStore store(dir.path());
    installProposalRules(store);
    RecordingMessenger messenger;
    StartupSteps noWindow;
    // The two halves of start-up are run with a recording messenger, so that a message meant for
    // the user can be detected. Being read-only must not produce one.
    runStartup(store, messenger, noWindow);
    finishStartup(store, messenger, noWindow);

    // value(0) gives an empty entry when the log is empty, where first() would be out of range.
    QVERIFY2(messenger.log().isEmpty(), qPrintable(messenger.log().value(0).text));
    QCOMPARE(store.readOnlyReason().value_or(QString()), reason);
    QCOMPARE(store.readOnly(), !reason.isEmpty());
    QCOMPARE(store.QComercial.recordCount(), 3);
    QCOMPARE(store.QTecnica.recordCount(), 2);
    QCOMPARE(store.QQuadro.recordCount(), 2);
    QCOMPARE(store.QRepresentante.recordCount(), 1);
    for (DataFile f : { DataFile::Comercial, DataFile::Tecnica, DataFile::QuadroSocio,
             DataFile::Representante }) {
        QVERIFY(store.readable(f));
        // All four files share one answer: a single read-only file makes every one of them
        // unwritable, while each stays readable.
        QCOMPARE(store.writable(f), reason.isEmpty());
    }
    if (reason.isEmpty()) {
        // This row is the control. It shows that start-up's save really changes these bytes, so
        // finding them unchanged in the other rows means that no save took place.
        QVERIFY(dir.read(itemFile) != before[itemFile]); // the start-up's save
        return;
    }
    QCOMPARE(store.QComercial.state(), DatasetState::Browse);

    store.QComercial.first();
    // Unlike a file turned read-only after start-up, which makes a post throw, here the post and
    // the three saves must return quietly.
    postOffer(store, 7);
    store.SalvarArquivo();
    store.SalvaQuadroSocio();
    store.SalvaRepresentante();
    QCOMPARE(dir.entries(), entries);
    for (const QString &f : entries)
        QVERIFY2(dir.read(f) == before[f], qPrintable(f));
}

void TstProposalStore::commercialLoadFailureLocksFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<int>("rowsCopied");

    // NUMEROLICITACAO comes as text; "12" converts, "doze" does not.
    QList<Column> textNumber = comercialColumns();
    // The column is replaced in place, through the reference, so the order of the columns stays as
    // declared and only the type differs.
    for (Column &c : textNumber)
        if (c.name == "NUMEROLICITACAO")
            c = { "NUMEROLICITACAO", "string", 10 };
    PacketBuilder badInteger;
    badInteger.columns(textNumber)
        .row(itemRow(1, 1))
        .row(itemRow(1, 2).set("NUMEROLICITACAO", "doze"))
        .row(itemRow(2, 1));
    // The first row converts and is copied, the second stops the load and the third is not
    // reached, hence one row.
    QTest::newRow("text into integer, second row")
        << QStringList { itemFile } << badInteger.bytes() << 1;

    QList<Column> textQuantity = comercialColumns();
    for (Column &c : textQuantity)
        if (c.name == "QUANTIDADE")
            c = { "QUANTIDADE", "string", 10 };
    // "10.5" and "3" convert to numbers and "dez" does not, so two rows are in memory when the
    // last one fails.
    PacketBuilder badFloat;
    badFloat.columns(textQuantity)
        .row(itemRow(1, 1).set("QUANTIDADE", "10.5"))
        .row(itemRow(1, 2).set("QUANTIDADE", "3"))
        .row(itemRow(2, 1).set("QUANTIDADE", "dez"));
    QTest::newRow("text into float, last row") << QStringList { itemFile } << badFloat.bytes() << 2;

    // The chosen file breaks off before any row. The sound Comercial.xml beside it must not be
    // loaded in its place, so the count is 0.
    QTest::newRow("unreadable quotation, commercial beside it")
        << QStringList { quotationFile, itemFile } << QByteArray("<DATAPACKET><ROWDATA>") << 0;
}

void TstProposalStore::commercialLoadFailureLocksFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, chosen);
    QFETCH(int, rowsCopied);

    DataFolder dir;
    // The faulty content goes into the first file listed, the one the store chooses; any other
    // file gets valid rows.
    QVERIFY(dir.write(files.first(), chosen));
    for (const QString &other : files.mid(1))
        QVERIFY(dir.write(other, threeItems()));
    QMap<QString, QByteArray> before;
    for (const QString &f : files)
        before[f] = dir.read(f);

    ProposalStore store(dir.path());

    installProposalRules(store);
    store.FCarregamentoInicial = true;
    QVERIFY_THROWS_EXCEPTION(DataError, store.CarregaComercial());
    QCOMPARE(store.QComercial.recordCount(), rowsCopied);
    // The row that failed halfway must not remain open in Insert, or a later post could add it
    // incomplete.
    QVERIFY(store.QComercial.state() != DatasetState::Insert);
    for (const QString &f : files)
        QCOMPARE(dir.read(f), before[f]);
    // Both commercial names are locked, even the one that was not read: writing a partly loaded
    // set of rows into either would lose the rest.
    QVERIFY(!store.writable(DataFile::Cotacao));
    QVERIFY(!store.writable(DataFile::Comercial));

    // Nothing that follows writes them: not a post, not a save.
    if (rowsCopied > 0) {
        store.QComercial.first();
        postOffer(store, 4);
    }
    store.SalvarArquivo();
    // entries() lists Comercial.xml before Cotação.xml, the reverse of the order in the table, so
    // the pair is spelled out again.
    QCOMPARE(dir.entries(), files.size() == 1 ? files : QStringList({ itemFile, quotationFile }));
    for (const QString &f : files)
        QCOMPARE(dir.read(f), before[f]);
}

void TstProposalStore::failedFileIsNeverWritten_data()
{
    QTest::addColumn<DataFile>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QList<Column> withoutPontos = tecnicaColumns();
    // The technical file must contain every declared column; without PONTOS its load fails. The
    // representative file in copiedFilesKeepDeclaredColumns is more tolerant and loads without RG.
    withoutPontos.removeIf([](const Column &c) { return c.name == "PONTOS"; });
    QTest::newRow("technical without a declared column")
        << DataFile::Tecnica << PacketBuilder().columns(withoutPontos).row(tecnicaRow(1, 1)).bytes()
        << QStringLiteral("QTecnica: Field 'PONTOS' not found");

    QList<Column> textDate = quadroColumns();
    for (Column &c : textDate)
        if (c.name == "DATAREGISTRO")
            c = { "DATAREGISTRO", "string", 10 };
    // The first partner is copied, and "ontem" then fails to convert to a date. The dataset is
    // left half filled, which is the state that must not reach the file. The empty message means
    // that its text is not compared.
    QTest::newRow("partner halfway")
        << DataFile::QuadroSocio
        << PacketBuilder()
               .columns(textDate)
               .row(socioRow(1, "Ana", "52998224725"))
               .row(socioRow(2, "Bruno", "11144477735").set("DATAREGISTRO", "ontem"))
               .bytes()
        << QString();

    QTest::newRow("representative unreadable")
        << DataFile::Representante << QByteArray("isto não é um pacote")
        << QStringLiteral("Mismatch in datapacket.");
}

void TstProposalStore::failedFileIsNeverWritten()
{
    QFETCH(DataFile, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    DataFolder dir;
    QVERIFY(dir.write(itemFile, threeItems()));
    QVERIFY(dir.write(technicalFile, twoOptions()));
    QVERIFY(dir.write(partnerFile, twoPartners()));
    QVERIFY(dir.write(representativeFile, oneRepresentative()));
    const QString name = dataFileName(file);
    // Replaces one of the valid files just written, so exactly one block has something to fail on.
    QVERIFY(dir.write(name, content));

    ProposalStore store(dir.path());

    installProposalRules(store);
    const StartupResult started = startUp(store);
    // One error and no more: the failure of one block does not keep the others from loading.
    QCOMPARE(started.blockErrors.size(), 1);
    // Only the end of the text is compared, as the error may carry an introduction before the
    // cause.
    if (!message.isEmpty())
        QVERIFY2(
            started.blockErrors.first().endsWith(message), qPrintable(started.blockErrors.first()));
    QVERIFY(!store.writable(file));
    QVERIFY(store.writable(DataFile::Comercial));

    // Pages may still hold rows copied before the failure; no save writes them out.
    store.QComercial.first();
    postOffer(store, 2);
    store.SalvaQuadroSocio();
    store.SalvaRepresentante();
    QCOMPARE(dir.read(name), content);
    QVERIFY(!dir.exists(QStringLiteral("bkp") + name));
    // The item file is still saved normally, so the lock covers the failed file alone. An offer of
    // 2 is stored as "2.".
    QCOMPARE(liveText(readPacket(dir.read(itemFile)), 0, "VALORPROPOSTA"), QStringLiteral("2."));
}

void TstProposalStore::copiedFilesKeepDeclaredColumns_data()
{
    QTest::addColumn<DataFile>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<Column>>("columns");

    // The file's columns in another order, one of them unknown to the program.
    QList<Column> partners = quadroColumns();
    // The reversed order and the extra column must both be gone after the save, which writes the
    // declared columns in their declared order.
    std::reverse(partners.begin(), partners.end());
    partners.append({ "OBSERVACAO", "string", 50 });
    QTest::newRow("partners") << DataFile::QuadroSocio
                              << PacketBuilder()
                                     .columns(partners)
                                     .row(
                                         socioRow(2, "Bruno", "11144477735").set("OBSERVACAO", "x"))
                                     .row(socioRow(1, "Ana", "52998224725"))
                                     .bytes()
                              << quadroColumns();

    QList<Column> reps = representanteColumns();
    // The file lacks RG, which the program declares, and has CODIGO, which it does not. After the
    // save RG must be there and CODIGO gone.
    reps.removeIf([](const Column &c) { return c.name == "RG"; });
    reps.prepend({ "CODIGO", "i4" });
    QTest::newRow("representative")
        << DataFile::Representante
        << PacketBuilder()
               .columns(reps)
               .row(representanteRow(1, "Carla", "52998224725").set("CODIGO", "5"))
               .bytes()
        << representanteColumns();
}

void TstProposalStore::copiedFilesKeepDeclaredColumns()
{
    QFETCH(DataFile, file);
    QFETCH(QByteArray, content);
    QFETCH(QList<Column>, columns);

    DataFolder dir;
    QVERIFY(dir.write(dataFileName(file), content));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());
    QVERIFY(!(file == DataFile::QuadroSocio ? store.QQuadro : store.QRepresentante).logChanges());
    // Saved explicitly, because these two files do not go along with the saves of the items.
    file == DataFile::QuadroSocio ? store.SalvaQuadroSocio() : store.SalvaRepresentante();

    const Packet saved = readPacket(dir.read(dataFileName(file)));
    QCOMPARE(saved.fields.size(), std::size_t(columns.size()));
    // Columns are compared by position, so a wrong order fails just as a wrong name, type or width
    // does.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QCOMPARE(QByteArray::fromStdString(saved.fields[std::size_t(i)].name), columns[i].name);
        QCOMPARE(QByteArray(fieldTypeName(saved.fields[std::size_t(i)].type)), columns[i].type);
        QCOMPARE(saved.fields[std::size_t(i)].width, columns[i].width);
    }
    // Copied rows stay logged as inserts, in file order.
    QCOMPARE(saved.records.size(), std::size_t(file == DataFile::QuadroSocio ? 2 : 1));
    for (const PacketRecord &r : saved.records)
        QCOMPARE(int(r.state), int(RowState::Inserted));
}

void TstProposalStore::tecnicaKeepsColumnsItDoesNotDeclare()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, threeItems()));
    // PESO is not a declared column. The technical file keeps such columns and their values
    // through a save, whereas the partner and representative files drop them.
    QVERIFY(dir.write(technicalFile,
        PacketBuilder()
            .columns(tecnicaColumns())
            .column("PESO", "i4")
            .row(tecnicaRow(1, 1).set("PESO", "3"))
            .row(tecnicaRow(1, 2).set("PESO", "4"))));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());
    QVERIFY(!store.QTecnica.logChanges());

    // The two keys, 1 and 2, pick the second row, so that the checks below can tell the marked row
    // from the one left alone.
    QVERIFY(store.QTecnica.locate(QStringLiteral("ITEMTECNICA;PONTUACAO"), { 1, 2 }));
    store.QTecnica.edit();
    store.QTecnica.fieldByName("MARCADA").setAsString(QStringLiteral("S"));
    store.QTecnica.post();
    // Posting a mark does not write the file, so the save is asked for here.
    store.SalvarArquivo();

    const Packet saved = readPacket(dir.read(technicalFile));
    QCOMPARE(liveText(saved, 0, "PESO"), QStringLiteral("3"));
    QCOMPARE(liveText(saved, 1, "PESO"), QStringLiteral("4"));
    QCOMPARE(liveText(saved, 1, "MARCADA"), QStringLiteral("S"));
    QCOMPARE(liveText(saved, 0, "MARCADA"), QString());
}

// --- reload -------------------------------------------------------------------------------

void TstProposalStore::reloadDropsUnpostedItemEdit()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, threeItems()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    startUp(store);
    store.QComercial.first();
    // This offer is posted and therefore saved; the 99 set further down on the last row is left in
    // an open edit.
    postOffer(store, 5);
    const QByteArray saved = dir.read(itemFile);

    store.QComercial.last();
    store.QComercial.edit();
    store.QComercial.fieldByName("VALORPROPOSTA").setAsFloat(99);
    store.reload();

    // The reload reads and does not write: the pending 99 is dropped, not posted on the way.
    QCOMPARE(dir.read(itemFile), saved);
    QCOMPARE(store.QComercial.state(), DatasetState::Browse);
    // After a reload change logging is on, whereas the start-up load leaves it off.
    QVERIFY(store.QComercial.logChanges());
    QCOMPARE(store.QComercial.recordCount(), 3);
    store.QComercial.first();
    QCOMPARE(store.QComercial.fieldByName("VALORPROPOSTA").asFloat(), 5.0);
    store.QComercial.last();
    QVERIFY(store.QComercial.fieldByName("VALORPROPOSTA").isNull());
}

void TstProposalStore::reloadReturnsTechnicalMarksToFile()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, threeItems()));
    // The first option is marked in the file and the second is not. The test turns both around in
    // memory, so a reload that restored only one direction would fail.
    QVERIFY(dir.write(technicalFile, tecnicaPacket({ tecnicaRow(1, 1, "S"), tecnicaRow(1, 2) })));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());

    // The marks are posted in memory only; no item post follows.
    store.QTecnica.first();
    store.QTecnica.edit();
    store.QTecnica.fieldByName("MARCADA").clear();
    store.QTecnica.post();
    store.QTecnica.next();
    store.QTecnica.edit();
    store.QTecnica.fieldByName("MARCADA").setAsString(QStringLiteral("S"));
    store.QTecnica.post();
    store.reload();

    QVERIFY(store.QTecnica.logChanges());
    store.QTecnica.first();
    QCOMPARE(store.QTecnica.fieldByName("MARCADA").asString(), QStringLiteral("S"));
    store.QTecnica.next();
    QVERIFY(store.QTecnica.fieldByName("MARCADA").isNull());
}

void TstProposalStore::reloadReadsTheChosenFile()
{
    DataFolder dir;
    QVERIFY(dir.write(quotationFile, threeItems()));
    QVERIFY(dir.write(itemFile, threeItems()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    startUp(store);

    // Someone changes the file that start-up did not read; the reload does not read it.
    QVERIFY(dir.write(itemFile, comercialPacket({ itemRow(9, 9) })));
    store.reload();
    // Three rows, the first in lot 1, come from the quotation chosen at start-up; the changed file
    // would give a single row in lot 9.
    QCOMPARE(store.QComercial.recordCount(), 3);
    store.QComercial.first();
    QCOMPARE(store.QComercial.fieldByName("LOTE").asInteger(), 1);
}

void TstProposalStore::reloadFailureClosesAndLocks()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, threeItems()));
    QVERIFY(dir.write(technicalFile, twoOptions()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).blockErrors.isEmpty());

    const QByteArray broken("<?xml version=\"1.0\"?><DATAPACKET><METADATA>");
    // Broken after a good start-up, so the failure arises in the reload and not in the first load.
    QVERIFY(dir.write(technicalFile, broken));
    try {
        store.reload();
        QFAIL("the reload did not fail");
    } catch (const EVaskException &e) {
        // The error combines a fixed introduction with the message of the underlying failure, and
        // both parts are checked.
        QVERIFY2(e.message().startsWith(QStringLiteral("Problemas ao cancelar. ")),
            qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("Mismatch in datapacket.")),
            qPrintable(e.message()));
    }
    // The items were reloaded and stay open, while the technical dataset is closed and its file
    // locked.
    QVERIFY(store.QComercial.isActive());
    QVERIFY(!store.QTecnica.isActive());
    QVERIFY(!store.writable(DataFile::Tecnica));

    store.QComercial.first();
    // The item save must now pass over the locked technical file without an error and without
    // backing it up.
    postOffer(store, 8);
    QCOMPARE(dir.read(technicalFile), broken);
    QCOMPARE(dir.entries(), QStringList({ itemFile, technicalFile }));
}

// --- an interrupted save ------------------------------------------------------------------

void TstProposalStore::killedSaveLeavesWholeFile()
{
    // Many rows make one save last long enough to be hit while it is writing. They fill lots 1 to
    // 30 with orders 1 to 100: the last, i = 2999, becomes lot 30, order 100.
    constexpr int rows = 3000;
    DataFolder dir;
    QList<Row> items;
    for (int i = 0; i < rows; ++i)
        items.append(itemRow(1 + i / 100, 1 + i % 100)
                         .set("DESCITEM",
                             QStringLiteral("Item de teste número %1, com uma "
                                            "descrição longa o bastante")
                                 .arg(i)));
    QVERIFY(dir.write(itemFile, comercialPacket(items)));

    // The fixed seed repeats the same random sequence in each run, though the delays also depend
    // on the save time the child measures.
    QRandomGenerator random(20240131);
    // The folder is kept between rounds, so each child loads what the previous one left when it
    // was killed.
    for (int round = 0; round < 30; ++round) {
        QProcess child;
        // The child's error output appears in the test's own, while its standard output stays
        // readable here for the ready line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(SAVECHILD_PATH), { dir.path() });
        QVERIFY(child.waitForStarted());
        // The child says "ready" and how long one save took once it has loaded the file and
        // saved it; killed at a random moment within the next two saves, it dies anywhere in
        // a save's cycle, writing included.
        while (!child.canReadLine())
            QVERIFY2(child.waitForReadyRead(60000), "the saving child never got ready");
        // A line such as "ready 40" splits into the word and the milliseconds of one save.
        const QList<QByteArray> ready = child.readLine().trimmed().split(' ');
        QCOMPARE(ready.size(), 2);
        QCOMPARE(ready.first(), QByteArray("ready"));
        bool isNumber = false;
        const int saveMs = ready.last().toInt(&isNumber);
        QVERIFY(isNumber);
        // bounded(n) gives 0 to n - 1, so a save of 40 ms leads to a wait of 0 to 81 ms. The added
        // 2 keeps the bound above zero when the measured time is 0.
        QTest::qSleep(int(random.bounded(2 * saveMs + 2)));
        // kill() ends the process at once, with no chance to finish the save or clean up, unlike
        // terminate().
        child.kill();
        QVERIFY(child.waitForFinished());

        const QByteArray bytes = dir.read(itemFile);
        // The closing tag rules out a file cut short; parsing it and counting all 3000 rows then
        // rules out damage further up.
        QVERIFY2(bytes.endsWith("</DATAPACKET>"), qPrintable(QString::number(round)));
        const Packet p = readPacket(bytes);
        QCOMPARE(liveCount(p), rows);
    }
}

// The guiless main creates a QCoreApplication, which is enough for QProcess and needs no display.
// The moc file is included because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_GUILESS_MAIN(TstProposalStore)
#include "tst_proposalstore.moc"

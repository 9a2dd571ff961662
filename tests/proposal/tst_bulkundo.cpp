/*
 * Checks that a bulk change to a proposal can be taken back from disk and memory together. Each
 * case starts a store on a temporary folder, lets BulkUndo remember it, wipes the offers and marks
 * through the store, and then compares the files after restore with an earlier snapshot. The order
 * matters: remember has to come before the change, and a successful restore uses the memory up.
 * The cases also cover an empty memory, a second remember, a refused write and a file that did not
 * load.
 */
#include "data/errors.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/bulkundo.h"
#include "proposal/proposalrules.h"
#include "storestartup.h"

#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

using Files = QList<std::pair<QString, QByteArray>>;

const QString kComercial = QStringLiteral("Comercial.xml");
const QString kCotacao = QStringLiteral("Cotação.xml");
const QString kTecnica = QStringLiteral("Tecnica.xml");
const QString kQuadro = QStringLiteral("QuadroSocio.xml");

QByteArray pricedItems()
{
    return comercialPacket(
        { itemRow(1, 1).set("VALORPROPOSTA", "2.5").set("OBSPROPOSTA", QStringLiteral("Marca A")),
            itemRow(1, 2).set("VALORPROPOSTA", "4.") })
        .bytes();
}

QByteArray markedQuestionnaire()
{
    return tecnicaPacket({ tecnicaRow(1, 1, QStringLiteral("S")), tecnicaRow(1, 2) }).bytes();
}

// Only the name varies, so two calls with the same name give equal bytes and a test can rebuild
// the expected file instead of keeping a copy.
QByteArray partners(const char *nome)
{
    PacketBuilder b;
    b.columns(quadroColumns()).row(socioRow(1, QString::fromLatin1(nome), "52998224725"));
    return b.bytes();
}

// A folder started as the program starts it.
struct Purchase
{
    // Declared before the store so that it is destroyed after it: the directory outlives the
    // object that works in it.
    DataFolder folder;
    std::unique_ptr<ProposalStore> store;

    // False means either that a file could not be written or that startup reported an error. In
    // the second case the store exists all the same, which unwritableFileIsLeftAlone relies on.
    bool open(const Files &files)
    {
        for (const auto &[name, bytes] : files)
            if (!folder.write(name, bytes))
                return false;
        // The files must be in place before this point, and the rules are installed before startup
        // so that they already apply while the data is loaded.
        store = std::make_unique<ProposalStore>(folder.path());
        installProposalRules(*store);
        const StartupResult started = startUp(*store);
        return started.commercialError.isEmpty() && started.blockErrors.isEmpty();
    }
    // Keyed by file name, so two snapshots compare equal only when both the set of files and each
    // file's bytes agree.
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> out;
        for (const QString &name : folder.entries())
            out[name] = folder.read(name);
        return out;
    }
    // What a zero-all does to the files: every offer and mark gone, saved.
    void zeroAll()
    {
        Dataset &items = store->QComercial;
        for (int r = 0; r < items.recordCount(); ++r) {
            items.setRecNo(r);
            items.edit();
            items.fieldByName("VALORPROPOSTA").setAsFloat(0);
            items.fieldByName("OBSPROPOSTA").clear();
            items.post();
        }
        // Inactive when the folder has no questionnaire that loaded; the marks are then skipped
        // and only the offers are wiped.
        Dataset &tecnica = store->QTecnica;
        if (tecnica.isActive())
            for (int r = 0; r < tecnica.recordCount(); ++r) {
                tecnica.setRecNo(r);
                tecnica.edit();
                tecnica.fieldByName("MARCADA").setAsString(QStringLiteral("N"));
                tecnica.post();
            }
        store->SalvarArquivo();
    }
};

} // namespace

class TstBulkUndo : public QObject
{
    Q_OBJECT
private slots:
    void restoresTheFilesAndTheRows_data();
    void restoresTheFilesAndTheRows();
    void nothingRemembered();
    void laterRememberReplacesEarlier();
    void failedWriteKeepsTheUndo();
    void unwritableFileIsLeftAlone();
};

// Every item file as it was before the change, byte for byte, the rows read again; the
// partner file, which no bulk change touches, keeps what was done to it since.
void TstBulkUndo::restoresTheFilesAndTheRows_data()
{
    QTest::addColumn<Files>("files");
    QTest::newRow("commercial file") << Files { { kComercial, pricedItems() } };
    QTest::newRow("commercial and technical files")
        << Files { { kComercial, pricedItems() }, { kTecnica, markedQuestionnaire() } };
    QTest::newRow("quotation beside the commercial file") << Files { { kCotacao, pricedItems() },
        { kComercial, pricedItems() }, { kTecnica, markedQuestionnaire() } };
    QTest::newRow("partner file beside them")
        << Files { { kComercial, pricedItems() }, { kQuadro, partners("Maria") } };
}

void TstBulkUndo::restoresTheFilesAndTheRows()
{
    QFETCH(Files, files);
    Purchase p;
    QVERIFY(p.open(files));
    // Taken after startup, so it holds what the files look like once the program has opened them,
    // not the raw packets that were written.
    const QMap<QString, QByteArray> before = p.files();
    BulkUndo undo;
    QVERIFY(!undo.canUndo());
    undo.remember(*p.store);
    QVERIFY(undo.canUndo());
    p.zeroAll();
    // Guards the test itself: if the wipe left the files alone, the comparisons after restore
    // would pass without proving anything.
    QVERIFY(p.files() != before);
    // Written straight to disk after remember, so a restore that put back the whole folder would
    // bring "Maria" back over "Joana".
    const bool hasPartners = p.folder.exists(kQuadro);
    if (hasPartners)
        QVERIFY(p.folder.write(kQuadro, partners("Joana")));

    undo.restore(*p.store);

    QVERIFY(!undo.canUndo());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (it.key() != kQuadro)
            QVERIFY2(p.folder.read(it.key()) == it.value(), qPrintable(it.key()));
    if (hasPartners)
        QCOMPARE(p.folder.read(kQuadro), partners("Joana"));
    // Restore may neither leave extra files behind nor drop one. QMap gives its keys sorted, so
    // the folder listing has to come in that order too.
    QCOMPARE(p.folder.entries(), QStringList(before.keys()));
    // The bytes on disk are not enough: the open dataset must show the old row again and must not
    // be left in edit mode.
    Dataset &items = p.store->QComercial;
    QCOMPARE(items.state(), DatasetState::Browse);
    items.first();
    QCOMPARE(items.fieldByName("VALORPROPOSTA").asFloat(), 2.5);
    QCOMPARE(items.fieldByName("OBSPROPOSTA").asString(), QStringLiteral("Marca A"));
    if (p.store->QTecnica.isActive()) {
        p.store->QTecnica.first();
        QCOMPARE(p.store->QTecnica.fieldByName("MARCADA").asString(), QStringLiteral("S"));
    }
}

void TstBulkUndo::nothingRemembered()
{
    Purchase p;
    QVERIFY(p.open({ { kComercial, pricedItems() } }));
    p.zeroAll();
    const QMap<QString, QByteArray> zeroed = p.files();
    // With nothing remembered, restore has to be a quiet no-op: it neither throws nor touches the
    // wiped files.
    BulkUndo undo;
    undo.restore(*p.store);
    QCOMPARE(p.files(), zeroed);
    // Forgotten is as good as never taken.
    undo.remember(*p.store);
    undo.forget();
    QVERIFY(!undo.canUndo());
    undo.restore(*p.store);
    QCOMPARE(p.files(), zeroed);
}

// Only the last bulk change is taken back.
void TstBulkUndo::laterRememberReplacesEarlier()
{
    Purchase p;
    QVERIFY(p.open({ { kComercial, pricedItems() } }));
    BulkUndo undo;
    undo.remember(*p.store);
    Dataset &items = p.store->QComercial;
    items.first();
    items.edit();
    items.fieldByName("VALORPROPOSTA").setAsFloat(7);
    items.post();
    // Nothing changes between this read and the second remember, so these bytes are the state the
    // undo must return to, with the offer of 7 rather than the first 2.5.
    const QByteArray beforeSecond = p.folder.read(kComercial);
    undo.remember(*p.store);
    p.zeroAll();
    undo.restore(*p.store);
    QCOMPARE(p.folder.read(kComercial), beforeSecond);
}

// A file that refuses the write keeps the undo, so that it can be tried again.
void TstBulkUndo::failedWriteKeepsTheUndo()
{
    Purchase p;
    QVERIFY(p.open({ { kComercial, pricedItems() }, { kTecnica, markedQuestionnaire() } }));
    const QMap<QString, QByteArray> before = p.files();
    BulkUndo undo;
    undo.remember(*p.store);
    p.zeroAll();
    // Locked only after the wipe has been saved; earlier, it would be that save that met the
    // read-only file, not the restore.
    QVERIFY(p.folder.setReadOnly(kTecnica));
    QVERIFY_THROWS_EXCEPTION(DataError, undo.restore(*p.store));
    QVERIFY(undo.canUndo());
    QVERIFY(p.folder.setWritable(kTecnica));
    undo.restore(*p.store);
    QVERIFY(!undo.canUndo());
    // The second attempt must end with both files right, however far the first one got before it
    // threw.
    QCOMPARE(p.files(), before);
}

// A file whose load failed is never written in the run: not taken, not put back.
void TstBulkUndo::unwritableFileIsLeftAlone()
{
    Purchase p;
    // The bytes "Tecnica" are not a readable packet, so startup reports an error and open returns
    // false, while the commercial file still loads.
    QVERIFY(!p.open({ { kComercial, pricedItems() }, { kTecnica, QByteArray("Tecnica") } }));
    BulkUndo undo;
    undo.remember(*p.store);
    p.zeroAll();
    const QByteArray zeroed = p.folder.read(kComercial);
    // Puts a readable file where the broken one was, behind the store's back. Restore must leave
    // exactly these bytes, yet still bring the commercial file back.
    QVERIFY(p.folder.write(kTecnica, markedQuestionnaire()));
    undo.restore(*p.store);
    QVERIFY(p.folder.read(kComercial) != zeroed);
    QCOMPARE(p.folder.read(kTecnica), markedQuestionnaire());
}

QTEST_GUILESS_MAIN(TstBulkUndo)
#include "tst_bulkundo.moc"

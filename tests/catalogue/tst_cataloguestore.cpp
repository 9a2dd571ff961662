/*
 * Checks the SQLite file behind the catalogue directly, without purchases: what record() writes,
 * updates or skips, how search() reads user text, and how the file survives damage, schema changes
 * and a killed process. Each test gets a path in a new temporary directory. Where the store's own
 * answers wouldn't be enough, the file is examined through a separate connection or compared byte
 * by byte. Stores are closed by leaving a scope before the file is altered from outside, and the
 * next CatalogueStore on that path then has to cope with what it finds.
 */
#include "catalogue/cataloguestore.h"
#include "data/errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

namespace {

// The fixed entity, year and unit make two calls with equal description and purchase name the same
// item, so the second updates the first. Passing another purchase is the way to get a separate
// entry.
CatalogueEntry entry(const QString &description, double price, const QString &brand = {},
    const QString &purchase = QStringLiteral("12"))
{
    CatalogueEntry e;
    e.description = description;
    e.unit = QStringLiteral("UN");
    e.brand = brand;
    e.price = price;
    e.entity = QStringLiteral("Prefeitura de Vale Sereno");
    e.purchase = purchase;
    e.year = 2025;
    e.offered = QDate(2025, 3, 10);
    return e;
}

// A value read through a connection of the test's own.
QVariant pragma(const QString &path, const QString &sql)
{
    // Stays an invalid QVariant, which reads as 0 or an empty string, when the file doesn't open,
    // the statement fails or it gives no row. The helper also serves for SELECTs and for running a
    // checkpoint, not only for reading settings.
    QVariant value;
    {
        // The inner scope ends the life of the connection and its query before removeDatabase. Qt
        // warns of a connection still in use otherwise, and the name "probe" is needed again by
        // the next call.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return value;
}

// What SQLite says of a statement run through a connection of the test's own; empty when it ran.
QString failureOf(const QString &path, const QString &sql)
{
    QString why;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (!db.open())
            why = db.lastError().text();
        else if (!q.exec(sql))
            why = q.lastError().text();
        // An unfinished statement would keep SQLite from closing the connection properly, so it is
        // ended before close().
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return why;
}

// Gives an empty array when the file can't be opened. Used to compare a whole file before and
// after an operation.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstCatalogueStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void newCatalogue();
    void recordsOneEntryPerItemAndPurchase();
    void recordSkipsWhatIsNoPrice();
    void readBackAsRecorded_data();
    void readBackAsRecorded();
    void search_data();
    void search();
    void editAndDelete();
    void damagedFileSetAside_data();
    void damagedFileSetAside();
    void newerSchemaRefused();
    void olderCatalogueBroughtUp();
    void killedWhileRecording();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Runs before each test function and also before each row of its data, so a damaged or killed
// catalogue isn't carried into the next case.
void TstCatalogueStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only a name at this point; the file comes into being when a store or a raw connection opens
    // it.
    m_path = m_dir->filePath(QStringLiteral("catalogo.sqlite"));
}

void TstCatalogueStore::newCatalogue()
{
    {
        // Closed at the end of the scope, so the checks below read what is left on disk and not
        // the state of an open store.
        CatalogueStore store(m_path);
        QVERIFY(store.setAsideNotice().isEmpty());
        QCOMPARE(store.count(), 0);
        store.record({ entry(QStringLiteral("Papel A4"), 20) });
    }
    // The version lives in SQLite's own user_version field. The store compares it when opening, as
    // the tests on newer and older files show.
    QCOMPARE(pragma(m_path, QStringLiteral("PRAGMA user_version")).toInt(),
        CatalogueStore::SchemaVersion);
    // Write-ahead logging is remembered in the file itself, so a different connection sees it too.
    QCOMPARE(
        pragma(m_path, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // Opened again: the same entries, nothing set aside.
    CatalogueStore again(m_path);
    QVERIFY(again.setAsideNotice().isEmpty());
    QCOMPARE(again.count(), 1);
}

void TstCatalogueStore::recordsOneEntryPerItemAndPurchase()
{
    CatalogueStore store(m_path);
    // The result is the number of entries added or changed, not the number handed over. The steps
    // below rely on that to tell a skipped entry from a written one.
    QCOMPARE(store.record({ entry(QStringLiteral("Papel A4"), 20, QStringLiteral("Chamex")) }), 1);
    // Saved again unchanged: nothing written, the date kept.
    CatalogueEntry later = entry(QStringLiteral("Papel A4"), 20, QStringLiteral("Chamex"));
    later.offered = QDate(2025, 4, 1);
    QCOMPARE(store.record({ later }), 0);
    // The later call offered 1 April, but with price and brand unchanged the date of the first
    // offer is kept. An empty search text lists the whole catalogue.
    QCOMPARE(store.search(QString()).constFirst().offered, QDate(2025, 3, 10));
    // A new price updates the entry and its date.
    later.price = 21.5;
    QCOMPARE(store.record({ later }), 1);
    // Updated in place: the price went from 20 to 21.5 and there is still a single entry.
    QCOMPARE(store.count(), 1);
    CatalogueEntry e = store.search(QString()).constFirst();
    QCOMPARE(e.price, 21.5);
    QCOMPARE(e.offered, QDate(2025, 4, 1));
    // A new brand alone updates it too.
    later.brand = QStringLiteral("Report");
    QCOMPARE(store.record({ later }), 1);
    QCOMPARE(store.search(QString()).constFirst().brand, QStringLiteral("Report"));
    // The same item in another purchase is an entry of its own.
    QCOMPARE(store.record({ entry(QStringLiteral("Papel A4"), 19, {}, QStringLiteral("13")) }), 1);
    QCOMPARE(store.count(), 2);
}

void TstCatalogueStore::recordSkipsWhatIsNoPrice()
{
    CatalogueStore store(m_path);
    // A price of zero, a blank description and a negative price. They are passed over without an
    // error, so one unusable row wouldn't stop a batch.
    QCOMPARE(store.record({ entry(QStringLiteral("Papel A4"), 0), entry(QStringLiteral("   "), 5),
                 entry(QStringLiteral("Caneta"), -1) }),
        0);
    QCOMPARE(store.count(), 0);
}

// Texts come back as they were recorded, whatever the file's text encoding (another tool may
// have started the file in UTF-16): the entries proposed and the words the matcher reads.
void TstCatalogueStore::readBackAsRecorded_data()
{
    QTest::addColumn<QString>("encoding"); // empty: as this program starts a file
    QTest::newRow("as this program starts it") << QString();
    QTest::newRow("started in UTF-16") << QStringLiteral("UTF-16le");
}

void TstCatalogueStore::readBackAsRecorded()
{
    QFETCH(QString, encoding);
    // The encoding can be chosen only before the database has content, so this has to happen
    // before the store opens the path.
    if (!encoding.isEmpty()) {
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("start"));
            db.setDatabaseName(m_path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA encoding = '%1'").arg(encoding)));
            // SQLite fixes the encoding when it first writes the file. Without a table the setting
            // would be lost on closing, and the store would start an ordinary UTF-8 file.
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE started (x)")));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("start"));
        // Proves that the preparation worked; otherwise this case would pass while repeating the
        // first one.
        QCOMPARE(pragma(m_path, QStringLiteral("PRAGMA encoding")).toString(),
            QStringLiteral("UTF-16le"));
    }
    // In the second case the file already exists and holds a foreign table. The store must add its
    // own tables there and not take the file for a damaged one.
    CatalogueStore store(m_path);
    // The last character lies outside the basic plane: two code units in UTF-16 and four bytes in
    // UTF-8. A conversion that counts characters wrongly would cut or garble it.
    QList<CatalogueEntry> recorded { entry(QStringLiteral("Açúcar cristal 5kg \U0001F4CE"), 12.5,
                                         QStringLiteral("União")),
        entry(QStringLiteral("Papel A4 75g"), 20, QString(), QStringLiteral("Nº 7/2025")) };
    recorded[0].unit = QStringLiteral("Pacote");
    recorded[1].entity = QStringLiteral("Câmara Municipal de São João");
    recorded[1].offered = QDate(2024, 12, 31);
    QCOMPARE(store.record(recorded), 2);
    // Sorted by description, which here is also the order of recording, so index i means the same
    // entry in both lists.
    const QList<CatalogueEntry> all = store.search(QString());
    QCOMPARE(all.size(), 2);
    QList<qint64> ids;
    for (const CatalogueEntry &e : all)
        ids << e.id;
    // Asked in any order, some twice: each entry once.
    QList<CatalogueEntry> byId = store.entries({ ids[1], ids[0], ids[1], 9999 });
    // No order is promised for a lookup by id, so the result is sorted before it is compared by
    // position.
    std::sort(byId.begin(), byId.end(), [](const CatalogueEntry &a, const CatalogueEntry &b) {
        return a.description < b.description;
    });
    QCOMPARE(byId.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        const CatalogueEntry &e = byId[i], &r = recorded[i];
        QCOMPARE(e.id, all[i].id);
        QCOMPARE(e.description, r.description);
        QCOMPARE(e.unit, r.unit);
        QCOMPARE(e.brand, r.brand);
        QCOMPARE(e.price, r.price);
        QCOMPARE(e.entity, r.entity);
        QCOMPARE(e.purchase, r.purchase);
        QCOMPARE(e.year, r.year);
        QCOMPARE(e.offered, r.offered);
    }
    QStringList read;
    // The fields are put into a string inside the callback, so nothing of w is used after it
    // returns.
    store.forEachWords([&](const CatalogueWords &w) {
        read << QStringLiteral("%1|%2|%3").arg(w.unitKey, w.words, w.offered);
    });
    read.sort();
    // These are the normalised forms that matching reads: lower case, no accents, "5kg" split into
    // "5 kg", the symbol gone and "UN" spelled out as "unidade". Dates are ISO text, so comparing
    // them as text also compares them by time.
    QCOMPARE(read,
        QStringList({ QStringLiteral("pacote|acucar cristal 5 kg|2025-03-10"),
            QStringLiteral("unidade|papel a4 75 g|2024-12-31") }));
}

void TstCatalogueStore::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const QString a4 = QStringLiteral("Papel sulfite A4, 75 g/m², resma com 500 folhas");
    const QString pen = QStringLiteral("Caneta esferográfica azul");
    // An empty text applies no filter, and the list comes back in order of description.
    QTest::newRow("all, by description")
        << QString() << QStringList { pen, a4, QStringLiteral("words and near") };
    QTest::newRow("accents and case") << "PAPÉL" << QStringList { a4 };
    QTest::newRow("any order") << "500 folhas a4" << QStringList { a4 };
    // The query goes through the same normalising as the entries: "fls" becomes "folhas" and "75g"
    // becomes "75 g", so both meet the stored words.
    QTest::newRow("abbreviations") << "fls 75g" << QStringList { a4 };
    // The last word may be unfinished, which lets results appear while the user is still typing.
    QTest::newRow("prefix of the last word") << "esfero" << QStringList { pen };
    // Each word is in the catalogue, but in different entries, so nothing is found.
    QTest::newRow("every word must be there") << "papel azul" << QStringList {};
    // FTS5's own syntax is read as words, never parsed.
    QTest::newRow("quote") << "\"papel" << QStringList { a4 };
    QTest::newRow("star") << "a4*" << QStringList { a4 };
    // Read as the words near, papel and a4. The paper lacks "near" and the third entry lacks
    // "papel", so nothing matches, whereas FTS5's own operator would have found the paper.
    QTest::newRow("NEAR") << "NEAR(papel a4)" << QStringList {};
    QTest::newRow("AND") << "papel AND a4" << QStringList {};
    // As an operator this would find both the paper and the pen; as a plain word, "or" is in no
    // entry.
    QTest::newRow("OR") << "papel OR caneta" << QStringList {};
    QTest::newRow("minus") << "-papel" << QStringList { a4 };
    // As a column filter this would find the paper. As two words it needs both "words" and "papel"
    // in one entry.
    QTest::newRow("column filter") << "words:papel" << QStringList {};
    QTest::newRow("colon") << "papel:" << QStringList { a4 };
    QTest::newRow("SQL") << "papel'); DROP TABLE entries; --" << QStringList {};
}

void TstCatalogueStore::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    CatalogueStore store(m_path);
    // The three entries are recorded anew for each query row, so the expected lists don't depend
    // on earlier rows.
    store.record({ entry(QStringLiteral("Papel sulfite A4, 75 g/m², resma com 500 folhas"), 24.9),
        entry(QStringLiteral("Caneta esferográfica azul"), 1.2),
        entry(QStringLiteral("words and near"), 3) });
    // An entry holding the words of FTS5's operators: a parsed query would find it or fail.
    QStringList found;
    for (const CatalogueEntry &e : store.search(text))
        found << e.description;
    // Order counts as well as content, since QStringList compares by position.
    QCOMPARE(found, expected);
    // Three are still there after the query, which matters most for the text holding a DROP TABLE.
    QCOMPARE(store.count(), 3);
}

void TstCatalogueStore::editAndDelete()
{
    CatalogueStore store(m_path);
    store.record({ entry(QStringLiteral("Papel A4"), 20), entry(QStringLiteral("Caneta"), 1) });
    const QList<CatalogueEntry> all = store.search(QString());
    // The listing is by description, so Caneta comes before Papel A4 although it was recorded
    // second.
    const qint64 pen = all[0].id, paper = all[1].id;
    QVERIFY(store.update(paper, 22.75, QStringLiteral("Chamex")));
    // An unknown id gives false and no new entry.
    QVERIFY(!store.update(9999, 1, QString()));
    // Read back by id, since the price and the brand are not among the words that search looks at.
    CatalogueEntry e = store.entries({ paper }).constFirst();
    QCOMPARE(e.price, 22.75);
    QCOMPARE(e.brand, QStringLiteral("Chamex"));
    QCOMPARE(store.remove({ pen }), 1);
    QCOMPARE(store.count(), 1);
    // The deleted entry is gone from the index too.
    QVERIFY(store.search(QStringLiteral("caneta")).isEmpty());
    QCOMPARE(store.search(QStringLiteral("papel")).size(), 1);
}

void TstCatalogueStore::damagedFileSetAside_data()
{
    // Each value picks a branch of the test: "garbage" writes a file from scratch, "pages"
    // overwrites parts of a real catalogue, and the remaining one cuts it in half.
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("pages overwritten") << "pages";
    QTest::newRow("cut short") << "truncated";
}

// A damaged catalogue is kept beside under another name, with a message, and a new one starts.
void TstCatalogueStore::damagedFileSetAside()
{
    QFETCH(QString, damage);
    if (damage == u"garbage") {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Repeated so that the file is several kilobytes long, yet it doesn't begin with SQLite's
        // header.
        f.write(QByteArray("esta planilha não é um banco de dados\n").repeated(200));
    } else {
        {
            // Enough entries to spread over many pages. The store is closed before the damage is
            // done, so it can't write over it.
            CatalogueStore store(m_path);
            QList<CatalogueEntry> many;
            for (int i = 0; i < 3000; ++i)
                many << entry(QStringLiteral("Produto número %1 de teste").arg(i), 1 + i);
            store.record(many);
        }
        // The journal folded into the file, so that the damage reaches the data.
        pragma(m_path, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // With more than 16 blocks of 4096 bytes, the loop below hits at least four places:
        // offsets 12288, 28672, 45056 and 61440.
        QVERIFY(size > 16 * 4096);
        if (damage == u"pages") {
            // Begins at the fourth block and leaves the file's header intact, so the file still
            // looks like a database and the damage has to be found deeper in. Every fourth block
            // is hit from then on.
            for (qint64 at = 4096 * 3; at < size; at += 4096 * 4) {
                f.seek(at + 7);
                f.write(QByteArray(900, '\xA5'));
            }
        } else {
            // The header still describes the full size, while the second half of the pages is
            // gone.
            f.resize(size / 2);
        }
    }
    // Taken before the store sees the file, to prove below that the copy kept is the damaged file
    // itself, without any attempt to repair it.
    const QByteArray damaged = bytesOf(m_path);

    // Opening succeeds despite the damage: the store moves the file aside, starts an empty one and
    // tells of it through the notice instead of throwing.
    CatalogueStore store(m_path);
    QVERIFY(!store.setAsideNotice().isEmpty());
    QVERIFY2(store.setAsideNotice().contains(QStringLiteral("danificado")),
        qPrintable(store.setAsideNotice()));
    QCOMPARE(store.count(), 0);
    // The replacement must be fully usable, not merely open.
    store.record({ entry(QStringLiteral("Papel A4"), 20) });
    QCOMPARE(store.count(), 1);
    const QStringList kept
        = QDir(m_dir->path())
              .entryList({ QStringLiteral("catalogo.sqlite.danificado-*") }, QDir::Files);
    QVERIFY2(!kept.isEmpty(), qPrintable(QDir(m_dir->path()).entryList().join(u' ')));
    // SQLite's side files may be kept under the same prefix and end in -wal or -shm. A name ending
    // in a digit is the database itself.
    const QString keptPath
        = m_dir->filePath(kept.filter(QRegularExpression(QStringLiteral("\\d$"))).value(0));
    QCOMPARE(bytesOf(keptPath), damaged);
    // The user is told the exact place, written with the platform's separators.
    QVERIFY(store.setAsideNotice().contains(QDir::toNativeSeparators(keptPath)));
}

void TstCatalogueStore::newerSchemaRefused()
{
    {
        // Creates a valid catalogue of the current schema; only its version number is then raised,
        // so nothing else can be the cause of the refusal.
        CatalogueStore store(m_path);
    }
    pragma(m_path, QStringLiteral("PRAGMA user_version = 99"));
    const QByteArray before = bytesOf(m_path);
    try {
        // Throws rather than setting the file aside: it is sound and belongs to a newer program,
        // so replacing it with an empty one would hide the user's entries.
        CatalogueStore store(m_path);
        QFAIL("a catalogue of a newer program was opened");
    } catch (const DataError &e) {
        QVERIFY(e.message().contains(QStringLiteral("mais nova")));
    }
    // Not one byte differs, so the newer program finds its catalogue as it left it.
    QCOMPARE(bytesOf(m_path), before);
    QCOMPARE(
        QDir(m_dir->path()).entryList({ QStringLiteral("*danificado*") }, QDir::Files).size(), 0);
}

// A recording killed at any moment leaves a catalogue that opens whole, with every batch
// recorded either entirely or not at all.
// A catalogue of the first schema, whose index was fed by a trigger per added row, keeps its
// entries and search; what is recorded afterwards is searched as well, and the index holds
// each entry once, as FTS5's own check says.
void TstCatalogueStore::olderCatalogueBroughtUp()
{
    {
        // The file is built with plain SQL, since CatalogueStore itself creates only the current
        // schema.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(m_path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Order matters: the triggers exist before the row is inserted, so the row reaches the
        // word index through entries_ai as it did under schema 1. The version number comes last.
        for (const char *sql :
            { "CREATE TABLE entries (id INTEGER PRIMARY KEY,"
              " description TEXT NOT NULL, unit TEXT NOT NULL DEFAULT '',"
              " brand TEXT NOT NULL DEFAULT '', price REAL NOT NULL,"
              " entity TEXT NOT NULL DEFAULT '', purchase TEXT NOT NULL DEFAULT '',"
              " year INTEGER NOT NULL DEFAULT 0, offered TEXT NOT NULL DEFAULT '',"
              " words TEXT NOT NULL, unit_key TEXT NOT NULL DEFAULT '',"
              " UNIQUE (entity, purchase, year, description, unit))",
                "CREATE VIRTUAL TABLE entries_fts USING fts5(words, content='entries',"
                " content_rowid='id', tokenize='unicode61 remove_diacritics 2')",
                "CREATE TRIGGER entries_ai AFTER INSERT ON entries BEGIN"
                " INSERT INTO entries_fts(rowid, words) VALUES (new.id, new.words); END",
                "CREATE TRIGGER entries_ad AFTER DELETE ON entries BEGIN"
                " INSERT INTO entries_fts(entries_fts, rowid, words)"
                " VALUES ('delete', old.id, old.words); END",
                "CREATE TRIGGER entries_au AFTER UPDATE OF words ON entries BEGIN"
                " INSERT INTO entries_fts(entries_fts, rowid, words)"
                " VALUES ('delete', old.id, old.words);"
                " INSERT INTO entries_fts(rowid, words) VALUES (new.id, new.words); END",
                "INSERT INTO entries (description, unit, price, entity, purchase, year, offered,"
                " words, unit_key) VALUES ('Caneta esferográfica azul', 'UN', 1.35, 'Câmara',"
                " '3', 2024, '2024-05-02', 'caneta esferografica azul', 'unidade')",
                "PRAGMA user_version = 1" })
            QVERIFY2(q.exec(QLatin1String(sql)), qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));

    {
        // Opening brings the schema up. The empty notice shows that an old file isn't mistaken for
        // a damaged one.
        CatalogueStore store(m_path);
        QVERIFY(store.setAsideNotice().isEmpty());
        // The old entry is found by its words, so the index came through the change along with the
        // table.
        QCOMPARE(store.search(QStringLiteral("caneta azul")).size(), 1);
        QList<CatalogueWords> changed;
        // The optional second argument receives the words of the entries written, in the order
        // they were handed over: index 1 is the first "Papel A4".
        QCOMPARE(store.record({ entry(QStringLiteral("Caneta esferográfica preta"), 1.4),
                                  entry(QStringLiteral("Papel A4"), 20),
                                  entry(QStringLiteral("Papel A4"), 21, {}, QStringLiteral("13")) },
                     &changed),
            3);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed[1].words, QStringLiteral("papel a4"));
        QCOMPARE(changed[1].unitKey, QStringLiteral("unidade"));
        QCOMPARE(changed[1].offered, QStringLiteral("2025-03-10"));
        // One changed, one as it was: only the changed one comes back.
        changed.clear();
        // The paper's price goes from 20 to 22 while the pen is as before, so the result is 1 of
        // 2.
        QCOMPARE(store.record({ entry(QStringLiteral("Papel A4"), 22),
                                  entry(QStringLiteral("Caneta esferográfica preta"), 1.4) },
                     &changed),
            1);
        QCOMPARE(changed.size(), 1);
        // Ids follow the inserts: 1 is the old blue pen, 2 the black pen, 3 and 4 the paper in
        // purchases 12 and 13.
        QCOMPARE(changed[0].id, 3); // the first "Papel A4", its price changed
        // One pen comes from the old file and one was added since; a search reaches both.
        QCOMPARE(store.search(QStringLiteral("caneta")).size(), 2);
        QCOMPARE(store.search(QStringLiteral("papel a4")).size(), 2);
        QCOMPARE(store.remove({ store.search(QStringLiteral("preta")).constFirst().id }), 1);
        // The blue pen from the old file remains, so deleting also works in an upgraded catalogue.
        QCOMPARE(store.search(QStringLiteral("caneta")).size(), 1);
    }
    QCOMPARE(pragma(m_path, QStringLiteral("PRAGMA user_version")).toInt(), 2);
    // The insert trigger has to be gone: if it stayed while record() feeds the index, each new
    // entry would be indexed twice.
    QCOMPARE(pragma(m_path,
                 QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'entries_ai'"))
                 .toInt(),
        0);
    // FTS5's check of its index against the table (an error when they differ).
    QCOMPARE(failureOf(m_path,
                 QStringLiteral("INSERT INTO entries_fts(entries_fts, rank) VALUES "
                                "('integrity-check', 1)")),
        QString());
    // Asks the index itself and not the store: two paper entries, two hits.
    QCOMPARE(pragma(m_path,
                 QStringLiteral("SELECT count(*) FROM entries_fts WHERE entries_fts "
                                "MATCH 'papel'"))
                 .toInt(),
        2);
}

void TstCatalogueStore::killedWhileRecording()
{
    // Handed to the child as its batch size. After a kill the count must be a multiple of it: 0 or
    // 8000 is whole, 9500 would mean that part of a batch got in.
    constexpr int batch = 4000;
    auto *random = QRandomGenerator::global();
    // The path stays the same through the rounds, so later rounds record into a catalogue that has
    // already been through a kill.
    for (int round = 0; round < 4; ++round) {
        QProcess child;
        child.start(QStringLiteral(CATALOGUECHILD_PATH), { m_path, QString::number(batch) });
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(20000));
        // The child reports that it is ready before the delay begins, so its start-up time doesn't
        // use up the wait.
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        // Somewhere inside a transaction or between two.
        QTest::qWait(int(random->bounded(50, 400)));
        // The wait is random, from 50 to 399 milliseconds, so the kill falls at a different point
        // each time. On Unix this signal can't be caught, so the child gets no chance to finish or
        // roll back.
        child.kill();
        // The process must be gone, and its file locks with it, before the catalogue is opened
        // here.
        QVERIFY(child.waitForFinished());

        CatalogueStore store(m_path);
        // An interrupted write is not damage: SQLite drops the unfinished transaction on opening,
        // so nothing may be set aside.
        QVERIFY2(store.setAsideNotice().isEmpty(), qPrintable(store.setAsideNotice()));
        QCOMPARE(store.count() % batch, 0);
        // Checks the structure of the whole database. A right count alone could hide a broken page
        // or index.
        QCOMPARE(pragma(m_path, QStringLiteral("PRAGMA integrity_check")).toString(),
            QStringLiteral("ok"));
        // The words' index holds the entries recorded, no more and no fewer.
        QCOMPARE(failureOf(m_path,
                     QStringLiteral("INSERT INTO entries_fts(entries_fts, rank) VALUES "
                                    "('integrity-check', 1)")),
            QString());
    }
}

// An application object without a display is enough for QProcess and the SQL driver. The moc
// output follows because the test class is declared in this .cpp.
QTEST_GUILESS_MAIN(TstCatalogueStore)
#include "tst_cataloguestore.moc"

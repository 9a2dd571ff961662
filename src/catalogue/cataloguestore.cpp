/*
 * Keeps price entries in an SQLite table and finds them again by word through an FTS5 index over
 * the table's `words` column. The constructor names a connection and calls open(), which judges
 * the file, builds the schema when its version is low, or moves a damaged file away and starts
 * again. The other methods fetch that connection by name from Qt's registry, so m_connection is
 * what ties them together. record() and remove() work in a transaction and call the change hook
 * only after the commit. Table and index must stay in step: record() indexes new rows itself,
 * while triggers handle deletions and changed words.
 */
#include "cataloguestore.h"

#include "data/errors.h"
#include "descriptionwords.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>

namespace {

// The order here is what entryOf() reads by position, 0 for the id to 8 for the date. A column
// added or moved must be changed there, and in entryBytes and entryOfBytes() too.
const QString entryColumns = QStringLiteral(
    "e.id, e.description, e.unit, e.brand, e.price, e.entity, e.purchase, e.year, e.offered");

// SQLite takes a null QString as NULL; the columns hold "" for "none".
QString text(const QString &s)
{
    // Without this a null text would break the NOT NULL columns: their DEFAULT '' applies only
    // when a column is left out of the INSERT, not when NULL is bound to it.
    return s.isNull() ? QStringLiteral("") : s;
}

// ISO dates sort as text in date order, which search() relies on when it orders by `offered`. An
// invalid date gives a null string.
QString isoDate(QDate d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

CatalogueEntry entryOf(const QSqlQuery &q)
{
    CatalogueEntry e;
    e.id = q.value(0).toLongLong();
    e.description = q.value(1).toString();
    e.unit = q.value(2).toString();
    e.brand = q.value(3).toString();
    e.price = q.value(4).toDouble();
    e.entity = q.value(5).toString();
    e.purchase = q.value(6).toString();
    e.year = q.value(7).toInt();
    // An empty or unreadable date text becomes an invalid QDate rather than an error.
    e.offered = QDate::fromString(q.value(8).toString(), Qt::ISODate);
    return e;
}

// The same columns, the texts as SQLite holds them (UTF-8, in the catalogues this program
// writes), decoded by entryOfBytes() at once rather than one character at a time by SQLite.
const QString entryBytes = QStringLiteral(
    "e.id, CAST(e.description AS BLOB), CAST(e.unit AS BLOB), CAST(e.brand AS BLOB), e.price,"
    " CAST(e.entity AS BLOB), CAST(e.purchase AS BLOB), e.year, CAST(e.offered AS BLOB)");

// Reads rows selected with entryBytes, and only when m_utf8 is set: the cast hands over the bytes
// in the file's own encoding, so those of a UTF-16 file would be decoded wrongly here. Numbers
// need no cast and are read as in entryOf().
CatalogueEntry entryOfBytes(const QSqlQuery &q)
{
    auto text = [&](int i) { return QString::fromUtf8(q.value(i).toByteArray()); };
    CatalogueEntry e;
    e.id = q.value(0).toLongLong();
    e.description = text(1);
    e.unit = text(2);
    e.brand = text(3);
    e.price = q.value(4).toDouble();
    e.entity = text(5);
    e.purchase = text(6);
    e.year = q.value(7).toInt();
    e.offered = QDate::fromString(text(8), Qt::ISODate);
    return e;
}

// Each of our words quoted as an FTS5 string, so that nothing typed is read as FTS5's syntax;
// the last may be the start of a word still being typed.
QString matchExpression(const QStringList &words)
{
    // The words "cabo" and "fle" become "cabo" "fle"*, which FTS5 reads as both words being
    // required, the second as a prefix. A quote inside a word is doubled so that it does not end
    // the string. An empty list would leave a lone *, which is no valid expression, so search()
    // branches before calling this.
    QStringList quoted;
    for (const QString &w : words)
        quoted << u'"' + QString(w).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return quoted.join(u' ') + u'*';
}

} // namespace

QString CatalogueStore::defaultPath()
{
    // SQLite creates a missing file but not a missing folder, so the folder has to exist before
    // the path is opened.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("catalogo.sqlite"));
}

CatalogueStore::CatalogueStore(const QString &path, Opening opening)
    : m_path(path)
    , m_opening(opening)
{
    // Qt's registry of connections is shared by the process, and adding a name twice replaces the
    // first connection. The counter is atomic so that stores made in different threads get
    // different names: catalogue-1, catalogue-2 and so on.
    static QAtomicInteger<quint64> serial;
    m_connection = QStringLiteral("catalogue-%1").arg(++serial);
    // This must come before open(): without the driver the opening would fail like that of a
    // damaged file, and a good catalogue would be renamed.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw DataError(QStringLiteral("O catálogo de preços não pode ser aberto: falta o "
                                       "suporte a SQLite do Qt (QSQLITE)."));
    open();
}

CatalogueStore::~CatalogueStore()
{
    {
        // The inner block ends the life of this handle before removeDatabase(), which expects no
        // QSqlDatabase or query to be using the connection any more. The false stops the lookup
        // from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

namespace {

// Runs a statement that has no parameters and throws the driver's own message when it fails. The
// callers decide whether that message is wrapped by failure() or becomes the reason for setting
// the file aside.
QSqlQuery run(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DataError(q.lastError().text());
    return q;
}

QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw DataError(q.lastError().text());
    return q;
}

// For statements from prepared(), once their values are bound; it turns Qt's false into an
// exception, so that a loop inside a transaction stops at the first failure.
void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw DataError(q.lastError().text());
}

QString failure(const QString &what, const QString &why)
{
    return QStringLiteral("O catálogo de preços não pôde %1: %2").arg(what, why);
}

} // namespace

// Ends in one of three ways: it returns with a usable connection, throws, or sets the file aside
// and calls itself once more. Reasons for failure gather in `why`, and an empty `why` means that
// the steps so far went well.
void CatalogueStore::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // On the second pass, after setAside(), the connection is still registered though closed, so
    // it is reused with its path and options.
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        // Another connection (the recorder's) may be writing: wait for it a while.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    QString why;
    if (!db.open())
        why = db.lastError().text();
    else if (m_opening == Opening::Trusted || healthy(why)) {
        // A new, empty file reports version 0, and so goes on to createSchema() below.
        int version = 0;
        try {
            QSqlQuery v = run(db, QStringLiteral("PRAGMA user_version"));
            version = v.next() ? v.value(0).toInt() : 0;
        } catch (const DataError &e) {
            why = e.message();
        }
        // Thrown outside the try blocks on purpose: caught as an ordinary failure, it would have a
        // sound file from a newer program set aside as damaged.
        if (why.isEmpty() && version > SchemaVersion)
            throw DataError(QStringLiteral("O catálogo de preços \"%1\" foi gravado por uma "
                                           "versão mais nova do programa.")
                                .arg(QDir::toNativeSeparators(m_path)));
        if (why.isEmpty()) {
            try {
                // With a write-ahead log, readers go on while another connection writes. With
                // synchronous=NORMAL a commit need not wait for the disk: a power cut may lose the
                // latest commits but does not corrupt the file.
                run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
                run(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
                // Read through a mapping of the file: proposing reads thousands of entries
                // scattered over it, which would be as many reads of the file.
                run(db, QStringLiteral("PRAGMA mmap_size=1073741824"));
                // An existing file keeps the encoding it was created with, so it is asked for
                // rather than assumed. m_utf8 then picks between the byte and the text form of the
                // queries in entries() and forEachWords().
                QSqlQuery encoding = run(db, QStringLiteral("PRAGMA encoding"));
                m_utf8 = encoding.next() && encoding.value(0).toString() == u"UTF-8";
                if (version < SchemaVersion)
                    createSchema();
                return;
            } catch (const DataError &e) {
                why = e.message();
            }
        }
    }
    // A further connection never sets the file aside: the first one judged it.
    if (!m_notice.isEmpty() || m_opening == Opening::Trusted)
        throw DataError(failure(QStringLiteral("ser aberto"), why));
    setAside(why);
    // The damaged file is out of the way, so this pass creates a new one. It cannot go deeper:
    // setAside() has filled m_notice, and a second failure throws at the test above.
    open();
}

// The file reads as a database and its pages are whole.
bool CatalogueStore::healthy(QString &why)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
        why = q.lastError().text();
        return false;
    }
    QStringList problems;
    while (q.next())
        if (q.value(0).toString() != u"ok")
            problems << q.value(0).toString();
    if (problems.isEmpty())
        return true;
    // Three problems are enough for the message; a badly damaged file can report many more.
    why = problems.mid(0, 3).join(QStringLiteral("; "));
    return false;
}

// Creates what is missing and leaves existing tables and their rows alone, so it serves an empty
// file and one of an older version alike.
void CatalogueStore::createSchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        throw DataError(db.lastError().text());
    try {
        // The version is set inside the same transaction, so a failure leaves the old number and
        // the next opening tries again; it must equal SchemaVersion. The index keeps no copy of
        // the words, so its triggers pass the old ones to 'delete', which must match what was
        // indexed. The update trigger watches `words` alone, so price and brand edits leave the
        // index untouched.
        for (const char *sql : { "CREATE TABLE IF NOT EXISTS entries ("
                                 " id INTEGER PRIMARY KEY,"
                                 " description TEXT NOT NULL,"
                                 " unit TEXT NOT NULL DEFAULT '',"
                                 " brand TEXT NOT NULL DEFAULT '',"
                                 " price REAL NOT NULL,"
                                 " entity TEXT NOT NULL DEFAULT '',"
                                 " purchase TEXT NOT NULL DEFAULT '',"
                                 " year INTEGER NOT NULL DEFAULT 0,"
                                 " offered TEXT NOT NULL DEFAULT '',"
                                 " words TEXT NOT NULL,"
                                 " unit_key TEXT NOT NULL DEFAULT '',"
                                 " UNIQUE (entity, purchase, year, description, unit))",
                 // The words are ours (descriptionwords); the tokenizer drops accents once more
                 // for what is typed into a search.
                 "CREATE VIRTUAL TABLE IF NOT EXISTS entries_fts USING fts5(words,"
                 " content='entries', content_rowid='id',"
                 " tokenize='unicode61 remove_diacritics 2')",
                 // New entries reach the index in one statement per recording (record()): a
                 // trigger per row made FTS5 write a segment of its own for every row.
                 "DROP TRIGGER IF EXISTS entries_ai",
                 "CREATE TRIGGER IF NOT EXISTS entries_ad AFTER DELETE ON entries BEGIN"
                 " INSERT INTO entries_fts(entries_fts, rowid, words)"
                 " VALUES ('delete', old.id, old.words); END",
                 "CREATE TRIGGER IF NOT EXISTS entries_au AFTER UPDATE OF words ON entries BEGIN"
                 " INSERT INTO entries_fts(entries_fts, rowid, words)"
                 " VALUES ('delete', old.id, old.words);"
                 " INSERT INTO entries_fts(rowid, words) VALUES (new.id, new.words); END",
                 "PRAGMA user_version = 2" })
            run(db, QLatin1String(sql));
    } catch (...) {
        // Undoes the tables already made before passing the same exception on to open(), which
        // takes it as a reason to set the file aside.
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw DataError(db.lastError().text());
}

void CatalogueStore::setAside(const QString &why)
{
    {
        // Closed before the renaming: an open file may refuse to be renamed on Windows, and
        // elsewhere the connection would go on using the renamed one.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    const QString suffix = QStringLiteral(".danificado-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A name looks like catalogo.sqlite.danificado-20300131-142530. If that is taken, -2 is added,
    // then -3, so an earlier damaged copy is not overwritten. The journals get the same name
    // before their -wal or -shm, where SQLite looks for them if the kept file is opened.
    QString kept = m_path + suffix;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = m_path + suffix + QStringLiteral("-%1").arg(n);
    // A missing file is no error, as there is nothing to keep. One that cannot be moved stops the
    // opening, so no new catalogue is started over it.
    if (QFileInfo::exists(m_path) && !QFile::rename(m_path, kept))
        throw DataError(failure(
            QStringLiteral("ser aberto"), why + QStringLiteral(" (e não pôde ser posto de lado)")));
    // The journal belongs to the damaged file: kept beside it, never replayed into the new one.
    for (const QString &journal : { QStringLiteral("-wal"), QStringLiteral("-shm") })
        if (QFileInfo::exists(m_path + journal))
            QFile::rename(m_path + journal, kept + journal);
    // Besides being the text for the user, this marks that a file was already set aside, which is
    // how open() knows not to try a third time.
    m_notice = QStringLiteral("O catálogo de preços estava danificado (%1) e foi guardado como "
                              "\"%2\". Um catálogo novo foi iniciado.")
                   .arg(why, QDir::toNativeSeparators(kept));
}

// `changed` is filled as the rows go in, before the commit, so its content holds only if this
// returns without throwing.
int CatalogueStore::record(const QList<CatalogueEntry> &entries, QList<CatalogueWords> *changed)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        throw DataError(failure(QStringLiteral("ser gravado"), db.lastError().text()));
    int count = 0;
    try {
        // Rows are numbered upwards: those above the highest now are the ones this adds.
        QSqlQuery last = run(db, QStringLiteral("SELECT coalesce(max(id), 0) FROM entries"));
        const qint64 before = last.next() ? last.value(0).toLongLong() : 0;
        // Ends the reading statement, so that it does not stay active through the inserts and the
        // commit.
        last.finish();
        // Recording an item at 10.50 twice adds it once: the second time the WHERE is false,
        // nothing is written and no row is returned. At 11.00 the row is updated under its old id
        // and returned. `words` is not among the updated columns, so the index trigger does not
        // fire.
        QSqlQuery q = prepared(db,
            QStringLiteral(
                "INSERT INTO entries (description, unit, brand, price, entity, purchase, year,"
                " offered, words, unit_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                " ON CONFLICT (entity, purchase, year, description, unit) DO UPDATE SET"
                " price = excluded.price, brand = excluded.brand, offered = excluded.offered"
                " WHERE entries.price <> excluded.price OR entries.brand <> excluded.brand"
                " RETURNING id, unit_key, words, offered"));
        q.setForwardOnly(true);
        for (const CatalogueEntry &e : entries) {
            // Written as !(price > 0) so that NaN, for which any comparison is false, is skipped
            // along with zero and negative prices.
            if (e.description.trimmed().isEmpty() || !(e.price > 0))
                continue;
            q.bindValue(0, text(e.description));
            q.bindValue(1, text(e.unit));
            q.bindValue(2, text(e.brand));
            q.bindValue(3, e.price);
            q.bindValue(4, text(e.entity));
            q.bindValue(5, text(e.purchase));
            q.bindValue(6, e.year);
            // An entry without a date counts as offered today, so the column receives a real date
            // here.
            q.bindValue(7, isoDate(e.offered.isValid() ? e.offered : QDate::currentDate()));
            q.bindValue(8, text(catalogue::words(e.description).join(u' ')));
            q.bindValue(9, text(catalogue::unitKey(e.unit)));
            exec(q);
            // A row comes back when one was added or changed.
            if (q.next()) {
                ++count;
                if (changed)
                    changed->append({ q.value(0).toLongLong(), q.value(1).toString(),
                        q.value(2).toString(), q.value(3).toString() });
            }
            // Resets the statement so that the next entry can be bound, and leaves no open result
            // when the index is written and the transaction committed.
            q.finish();
        }
        // If the highest id was 120 and three rows were added, 121 to 123 are indexed here.
        // Updated rows have ids up to 120 and are in the index already; adding them again would
        // index them twice.
        QSqlQuery index = prepared(db,
            QStringLiteral("INSERT INTO entries_fts(rowid, words)"
                           " SELECT id, words FROM entries WHERE id > ?"));
        index.bindValue(0, before);
        exec(index);
    } catch (const DataError &e) {
        db.rollback();
        throw DataError(failure(QStringLiteral("ser gravado"), e.message()));
    }
    if (!db.commit()) {
        // Read before the rollback, which could replace the connection's last error with its own.
        const QString why = db.lastError().text();
        db.rollback();
        throw DataError(failure(QStringLiteral("ser gravado"), why));
    }
    // Called after the commit, so that a hook which reads the catalogue, even through another
    // connection, finds the new rows.
    if (count > 0 && m_changeHook)
        m_changeHook();
    return count;
}

int CatalogueStore::count()
{
    QSqlQuery q = run(QSqlDatabase::database(m_connection, false),
        QStringLiteral("SELECT count(*) FROM entries"));
    return q.next() ? q.value(0).toInt() : 0;
}

QList<CatalogueEntry> CatalogueStore::search(const QString &text, int limit)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QStringList words = catalogue::words(text);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A text without words, be it empty or nothing that catalogue::words() takes as a word, lists
    // the catalogue instead of finding nothing. Of equal descriptions the latest offer comes
    // first.
    if (words.isEmpty()) {
        q = prepared(db,
            QStringLiteral("SELECT %1 FROM entries e ORDER BY e.description, e.offered DESC"
                           " LIMIT ?")
                .arg(entryColumns));
        q.bindValue(0, limit);
    } else {
        q = prepared(db,
            QStringLiteral("SELECT %1 FROM entries_fts JOIN entries e ON e.id = entries_fts.rowid"
                           " WHERE entries_fts MATCH ? ORDER BY entries_fts.rank LIMIT ?")
                .arg(entryColumns));
        q.bindValue(0, matchExpression(words));
        q.bindValue(1, limit);
    }
    exec(q);
    QList<CatalogueEntry> out;
    while (q.next())
        out << entryOf(q);
    return out;
}

// The result follows neither the order nor the length of `ids`: duplicates come once and ids
// without a row are left out. Callers must match entries by their id, not by position.
QList<CatalogueEntry> CatalogueStore::entries(const QList<qint64> &ids)
{
    QList<CatalogueEntry> out;
    if (ids.isEmpty())
        return out;
    // Each entry once, looked up in the order of the file's rows.
    QList<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList numbers;
    numbers.reserve(sorted.size());
    for (qint64 id : std::as_const(sorted))
        numbers << QString::number(id);
    // The ids 7, 3, 7 are bound as the single text [3,7], which json_each turns into rows. One
    // parameter serves a list of any length, where a placeholder per id would run into SQLite's
    // limit on parameters.
    QSqlQuery q = prepared(QSqlDatabase::database(m_connection, false),
        QStringLiteral("SELECT %1 FROM json_each(?) j JOIN entries e ON e.id = j.value")
            .arg(m_utf8 ? entryBytes : entryColumns));
    q.setForwardOnly(true);
    q.bindValue(0, u'[' + numbers.join(u',') + u']');
    exec(q);
    out.reserve(ids.size());
    while (q.next())
        out << (m_utf8 ? entryOfBytes(q) : entryOf(q));
    return out;
}

// `visit` gets the same object for each row, overwritten by the next, so it must copy what it
// wants to keep. The query is still being read while it runs.
void CatalogueStore::forEachWords(const std::function<void(const CatalogueWords &)> &visit)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // The texts taken as SQLite holds them (UTF-8) and decoded here, at once, rather than
    // one character at a time by SQLite; units and dates repeat and are decoded once each.
    if (!q.exec(m_utf8 ? QStringLiteral("SELECT id, CAST(unit_key AS BLOB), CAST(words AS BLOB),"
                                        " CAST(offered AS BLOB) FROM entries")
                       : QStringLiteral("SELECT id, unit_key, words, offered FROM entries")))
        throw DataError(failure(QStringLiteral("ser lido"), q.lastError().text()));
    CatalogueWords w;
    QByteArray unit, offered;
    while (q.next()) {
        w.id = q.value(0).toLongLong();
        if (!m_utf8) {
            w.unitKey = q.value(1).toString();
            w.words = q.value(2).toString();
            w.offered = q.value(3).toString();
            visit(w);
            continue;
        }
        // Decoded only when it differs from the row before: UN, UN, CX, UN takes three decodings.
        // The null test makes the first row decode even when its unit is empty and so equals the
        // initial `unit`.
        if (const QByteArray u = q.value(1).toByteArray(); u != unit || w.unitKey.isNull()) {
            unit = u;
            w.unitKey = QString::fromUtf8(u);
        }
        w.words = QString::fromUtf8(q.value(2).toByteArray());
        if (const QByteArray o = q.value(3).toByteArray(); o != offered || w.offered.isNull()) {
            offered = o;
            w.offered = QString::fromUtf8(o);
        }
        visit(w);
    }
}

// Takes the price as given, so the caller must have checked that it is above 0, as
// CatalogueWindow::edited() does.
bool CatalogueStore::update(qint64 id, double price, const QString &brand)
{
    QSqlQuery q = prepared(QSqlDatabase::database(m_connection, false),
        QStringLiteral("UPDATE entries SET price = ?, brand = ? WHERE id = ?"));
    q.bindValue(0, price);
    q.bindValue(1, text(brand));
    q.bindValue(2, id);
    exec(q);
    // SQLite counts the rows matched by the WHERE, so writing the same price and brand again still
    // returns true.
    return q.numRowsAffected() > 0;
}

int CatalogueStore::remove(const QList<qint64> &ids)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        throw DataError(db.lastError().text());
    int removed = 0;
    try {
        QSqlQuery q = prepared(db, QStringLiteral("DELETE FROM entries WHERE id = ?"));
        for (qint64 id : ids) {
            q.bindValue(0, id);
            exec(q);
            // An unknown id, or one repeated in the list, adds 0. What the delete trigger does in
            // the index is not counted.
            removed += q.numRowsAffected();
        }
    } catch (...) {
        // One failed deletion brings back those before it, and the hook is not called.
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw DataError(db.lastError().text());
    if (removed > 0 && m_changeHook)
        m_changeHook();
    return removed;
}

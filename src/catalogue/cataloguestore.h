#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One price the supplier offered: the item as the entity wrote it, what was offered, and where.
struct CatalogueEntry
{
    qint64 id = 0; // 0 until stored
    QString description;
    QString unit;
    QString brand;
    double price = 0;
    QString entity;
    QString purchase; // the purchase's number, as the entity numbers it
    int year = 0;
    QDate offered;
};

// What the matcher needs of every entry: its words and unit as the catalogue reads them, and
// when it was offered ("yyyy-MM-dd").
struct CatalogueWords
{
    qint64 id = 0;
    QString unitKey;
    QString words; // descriptionwords' words, joined by blanks
    QString offered;
};

// The supplier's catalogue: an SQLite database (Qt SQL's QSQLITE driver) with an FTS5 index
// of the descriptions' words, in the user's own data folder. One store per connection; a store
// is used in the thread that opened it.
//
// Entries are one per item and purchase (entity, number, year, description and unit); recording
// an entry that is there already updates its price, brand and date only when price or brand
// changed. Every text reaches SQLite as a bound parameter; a search is matched as words.
//
// Opening runs an integrity check; a file that is not a database, fails the check or cannot be
// read is set aside (renamed with ".danificado-<date>" and kept, with its journal files) and a new
// catalogue is started; setAsideNotice() then says so. Errors throw DataError with a message for
// the user.
class CatalogueStore final
{
public:
    // The schema this program writes; an older file is brought up to it, a newer one refused.
    static constexpr int SchemaVersion = 2;

    // "catalogo.sqlite" in the user's data folder (QStandardPaths::AppDataLocation: on Linux
    // under $XDG_DATA_HOME), the folder made when missing.
    static QString defaultPath();

    // How an opening treats the file: checked whole (and set aside when damaged), or taken as
    // it is by a further connection of a process that checked it already.
    enum class Opening { Checked, Trusted };
    explicit CatalogueStore(const QString &path, Opening opening = Opening::Checked);
    ~CatalogueStore();
    CatalogueStore(const CatalogueStore &) = delete;
    CatalogueStore &operator=(const CatalogueStore &) = delete;

    const QString &path() const { return m_path; }
    // Non-empty when the file found at opening was damaged and set aside.
    const QString &setAsideNotice() const { return m_notice; }

    // Adds or updates the entries in one transaction: all or none. Returns how many rows were
    // added or changed, and their words in `changed` when given. Entries without a description
    // or with a price of 0 or less are skipped.
    int record(const QList<CatalogueEntry> &entries, QList<CatalogueWords> *changed = nullptr);

    int count();
    // Every entry, by description; or those whose words hold every word of `text` (as
    // descriptionwords reads them, so FTS5's own syntax is never parsed), best first.
    QList<CatalogueEntry> search(const QString &text, int limit = 5000);
    QList<CatalogueEntry> entries(const QList<qint64> &ids);
    // Each entry's words for the matcher, walked without building the whole list.
    void forEachWords(const std::function<void(const CatalogueWords &)> &visit);

    // Called after a recording or a removal that changed entries (not after update()).
    void setChangeHook(std::function<void()> hook) { m_changeHook = std::move(hook); }

    // Edits an entry's price and brand (the date stays); false when there is no such entry.
    bool update(qint64 id, double price, const QString &brand);
    int remove(const QList<qint64> &ids);

private:
    void open();
    bool healthy(QString &why);
    void createSchema();
    void setAside(const QString &why);
    QString m_path;
    QString m_connection;
    QString m_notice;
    Opening m_opening;
    bool m_utf8 = false; // the file's texts are UTF-8 (as this program creates it)
    std::function<void()> m_changeHook;
};

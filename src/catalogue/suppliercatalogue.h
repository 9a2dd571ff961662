#pragma once

#include "catalogueproposals.h"
#include "cataloguestore.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ProposalStore;

// The catalogue as the program uses it: opened at its first use (so that start-up does not
// wait for it), and remembering what it recorded in this run, so that the save after each
// posted cell records only the items whose price or brand changed.
//
// Recording is handed to a writer thread with a connection of its own, so that a save of
// thousands of items does not wait for the catalogue's index: the save only picks out what
// changed. Each batch is one SQLite transaction, whole or not at all, whatever happens to the
// process. flush() waits for the writer; proposing and the catalogue's window flush first.
//
// The index of the catalogue's words that proposing searches is kept for the session: built on
// a thread of its own (warm(), once the purchase is open, so that proposing finds it ready),
// and brought up to date by the writer with what it records, as a new reading would build it.
// The purchase's items are searched ahead with it, and again by the writer once it has nothing
// to write (what it records makes the searches stale), giving way to proposing.
// Only the first connection of the process checks the file whole.
class SupplierCatalogue final
{
public:
    explicit SupplierCatalogue(QString path);
    ~SupplierCatalogue();
    SupplierCatalogue(const SupplierCatalogue &) = delete;
    SupplierCatalogue &operator=(const SupplierCatalogue &) = delete;

    const QString &path() const { return m_path; }
    // Opens the store when it is not open yet; throws DataError when it cannot be opened.
    CatalogueStore &store();
    // What the user must be told about the opening (a damaged file set aside), once.
    QString takeNotice();

    // Records the priced items of a unit-price proposal that was just saved. Never throws: a
    // catalogue that cannot be written must not fail the purchase's save. Returns what the
    // user must be told: the failure, said once until a recording succeeds again, or the
    // notice of a damaged catalogue set aside; empty otherwise.
    QString recordSaved(ProposalStore &proposal);
    // Waits until every recording handed to the writer is in the catalogue; returns what the
    // user must be told of a recording that failed (once), empty otherwise.
    QString flush();

    // Starts building the index in the background, unless it is ready or being built; the
    // purchase's items (itemDescriptions()) are searched ahead with it.
    void warm(const QList<CatalogueMatcher::Wanted> &items = {});
    // Runs `use` on the index, up to date with every recording handed to the writer that
    // ended (flush() first to wait for those under way); waits for the index's building when
    // it is not ready. Throws DataError when the catalogue cannot be read.
    void withIndex(const std::function<void(CatalogueMatcher &)> &use);
    // The catalogue was changed by other means than recordSaved() (entries imported or
    // deleted in the catalogue's window, through store()): the index is built again.
    void changed();

private:
    std::unique_ptr<CatalogueStore> openStore();
    void startWriter();
    void writerLoop();
    void indexRecorded(const QList<CatalogueWords> &recorded);
    void searchAhead();
    bool indexReady() const;
    void startIndexer();
    void indexerLoop();
    QString failureText(const QString &why);

    QString m_path;
    std::unique_ptr<CatalogueStore> m_store;
    // Connections are opened one at a time, the first one checked: set aside a damaged file
    // and said in m_notice.
    std::mutex m_opening;
    bool m_checked = false; // guarded by m_opening, as m_notice
    QString m_notice;
    QList<RecordedRow> m_recorded; // by item row
    bool m_failing = false;

    std::thread m_writer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QList<PricedRows> m_queue; // guarded by m_mutex, as the three below
    bool m_writing = false;
    bool m_stop = false;
    QString m_writeFailure;

    std::thread m_indexer;
    mutable std::mutex m_indexMutex;
    std::condition_variable m_indexBuilt;
    // Guarded by m_indexMutex, as all below: the index, the catalogue's changes it reflects
    // (a count of changes it cannot follow), whether a building is under way and what the
    // writer recorded meanwhile, applied to what it built.
    std::unique_ptr<CatalogueMatcher> m_index;
    quint64 m_changes = 0, m_indexChanges = 0;
    bool m_building = false, m_indexWanted = false;
    QList<CatalogueWords> m_missed;
    QList<CatalogueMatcher::Wanted> m_readAhead;
    QString m_indexFailure;
    // How many wait for the index (proposing, a change said): a search ahead gives way.
    std::atomic<int> m_waiting { 0 };
    std::unique_lock<std::mutex> lockIndex();
};

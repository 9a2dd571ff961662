#pragma once

#include "catalogueproposals.h"
#include "cataloguestore.h"

#include <QHash>
#include <QString>

#include <condition_variable>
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
class SupplierCatalogue final
{
public:
    explicit SupplierCatalogue(QString path);
    ~SupplierCatalogue();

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

private:
    void startWriter();
    void writerLoop();
    QString failureText(const QString &why);

    QString m_path;
    std::unique_ptr<CatalogueStore> m_store;
    QString m_notice;
    QList<RecordedRow> m_recorded; // by item row
    bool m_failing = false;

    std::thread m_writer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QList<QList<CatalogueEntry>> m_queue; // guarded by m_mutex, as the three below
    bool m_writing = false;
    bool m_stop = false;
    QString m_writeFailure;
};

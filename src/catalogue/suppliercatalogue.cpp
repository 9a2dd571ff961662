#include "suppliercatalogue.h"

#include "catalogueproposals.h"
#include "data/errors.h"

SupplierCatalogue::SupplierCatalogue(QString path)
    : m_path(std::move(path))
{ }

SupplierCatalogue::~SupplierCatalogue()
{
    if (m_writer.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        // What was handed over is written before the program ends.
        m_writer.join();
    }
    if (m_indexer.joinable())
        m_indexer.join();
}

std::unique_ptr<CatalogueStore> SupplierCatalogue::openStore()
{
    const std::lock_guard lock(m_opening);
    auto store = std::make_unique<CatalogueStore>(
        m_path, m_checked ? CatalogueStore::Opening::Trusted : CatalogueStore::Opening::Checked);
    m_checked = true;
    if (!store->setAsideNotice().isEmpty())
        m_notice = store->setAsideNotice();
    return store;
}

CatalogueStore &SupplierCatalogue::store()
{
    if (!m_store) {
        m_store = openStore();
        // What is recorded or removed through this connection (the catalogue's window, an
        // import) is not the writer's: the index is built again.
        m_store->setChangeHook([this] { changed(); });
    }
    return *m_store;
}

QString SupplierCatalogue::takeNotice()
{
    const std::lock_guard lock(m_opening);
    return std::exchange(m_notice, QString());
}

QString SupplierCatalogue::failureText(const QString &why)
{
    // Said once, until a recording succeeds again: not at every posted cell.
    if (std::exchange(m_failing, true))
        return {};
    return QStringLiteral("Os preços foram salvos na proposta, mas não no catálogo de preços: %1")
        .arg(why);
}

void SupplierCatalogue::startWriter()
{
    if (!m_writer.joinable())
        m_writer = std::thread([this] { writerLoop(); });
}

// The writer's own connection, opened and closed in its thread, as Qt SQL requires.
void SupplierCatalogue::writerLoop()
{
    std::unique_ptr<CatalogueStore> store;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.isEmpty(); });
        if (m_queue.isEmpty())
            break;
        const QList<PricedRows> queued = std::exchange(m_queue, {});
        m_writing = true;
        lock.unlock();
        QString failure;
        try {
            if (!store)
                store = openStore();
            // Decoded here: the save waited only for the copy of the rows.
            QList<CatalogueEntry> batch;
            for (const PricedRows &rows : queued)
                batch += entriesOf(rows);
            QList<CatalogueWords> recorded;
            store->record(batch, &recorded);
            indexRecorded(recorded);
        } catch (const AppError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        lock.lock();
        m_writing = false;
        if (!failure.isEmpty())
            m_writeFailure = failure;
        m_idle.notify_all();
        // Idle: the purchase's items searched again against what was just recorded; flush()
        // does not wait for this, and anything to write or to propose interrupts it.
        if (m_queue.isEmpty() && !m_stop && failure.isEmpty()) {
            lock.unlock();
            searchAhead();
            lock.lock();
        }
    }
    lock.unlock();
    store.reset();
}

QString SupplierCatalogue::flush()
{
    QString failure;
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.isEmpty() && !m_writing; });
        failure = std::exchange(m_writeFailure, QString());
    }
    if (failure.isEmpty())
        return {};
    // What failed is recorded again at the next save.
    m_recorded.clear();
    return failureText(failure);
}

QString SupplierCatalogue::recordSaved(ProposalStore &proposal)
{
    try {
        // A failure of the writer since the last save.
        {
            const std::lock_guard lock(m_mutex);
            if (!m_writeFailure.isEmpty()) {
                m_recorded.clear();
                return failureText(std::exchange(m_writeFailure, QString()));
            }
        }
        PricedRows changed = changedPricedRows(proposal, m_recorded);
        // Opened here, in this thread, so that a damaged file is set aside and said before
        // the writer opens its own connection.
        store();
        if (!changed.rows.isEmpty()) {
            {
                const std::lock_guard lock(m_mutex);
                m_queue.append(std::move(changed));
            }
            startWriter();
            m_wake.notify_all();
        }
        m_failing = false;
        return takeNotice();
    } catch (const AppError &e) {
        m_recorded.clear();
        return failureText(e.message());
    }
}

// --- the index kept for the session -----------------------------------------------------------

bool SupplierCatalogue::indexReady() const
{
    return m_index && !m_building && m_indexChanges == m_changes;
}

// In the writer's thread, after a recording: the index follows what was recorded, as a new
// reading of the catalogue would number it (new entries come last).
void SupplierCatalogue::indexRecorded(const QList<CatalogueWords> &recorded)
{
    const std::lock_guard lock(m_indexMutex);
    if (m_building) {
        m_missed += recorded;
        return;
    }
    if (!m_index || recorded.isEmpty())
        return;
    bool followed = true;
    for (const CatalogueWords &w : recorded)
        followed = m_index->apply(w) && followed;
    if (followed) {
        m_index->prepare();
        return;
    }
    ++m_changes;
    startIndexer();
}

void SupplierCatalogue::startIndexer()
{
    m_building = true;
    m_indexFailure.clear();
    // A thread that ended its building, if any, is done with the lock.
    if (m_indexer.joinable())
        m_indexer.join();
    m_indexer = std::thread([this] { indexerLoop(); });
}

// The index built from a reading of its own connection, opened and closed in this thread. What
// the writer records meanwhile may or may not be in that reading: it is applied again, which
// changes nothing where it is.
void SupplierCatalogue::indexerLoop()
{
    std::unique_ptr<CatalogueStore> store;
    std::unique_lock lock(m_indexMutex);
    for (;;) {
        const quint64 changes = m_changes;
        m_missed.clear();
        lock.unlock();
        auto built = std::make_unique<CatalogueMatcher>();
        QString failure;
        try {
            if (!store)
                store = openStore();
            built->load(*store);
            built->prepare();
            QList<CatalogueMatcher::Wanted> readAhead;
            {
                const std::lock_guard again(m_indexMutex);
                readAhead = m_readAhead;
            }
            built->readAhead(readAhead);
        } catch (const AppError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        lock.lock();
        if (!failure.isEmpty()) {
            m_indexFailure = failure;
            break;
        }
        if (changes != m_changes)
            continue; // changed meanwhile: read again
        bool followed = true;
        for (const CatalogueWords &w : std::as_const(m_missed))
            followed = built->apply(w) && followed;
        m_missed.clear();
        if (!followed) {
            ++m_changes;
            continue;
        }
        built->prepare();
        m_index = std::move(built);
        m_indexChanges = changes;
        break;
    }
    m_building = false;
    m_indexBuilt.notify_all();
    lock.unlock();
    store.reset();
}

std::unique_lock<std::mutex> SupplierCatalogue::lockIndex()
{
    ++m_waiting;
    std::unique_lock lock(m_indexMutex);
    --m_waiting;
    return lock;
}

void SupplierCatalogue::warm(const QList<CatalogueMatcher::Wanted> &items)
{
    const std::unique_lock lock = lockIndex();
    m_indexWanted = true;
    if (!items.isEmpty())
        m_readAhead = items;
    if (!indexReady() && !m_building)
        startIndexer();
}

void SupplierCatalogue::changed()
{
    const std::unique_lock lock = lockIndex();
    ++m_changes;
    if (m_indexWanted && !m_building)
        startIndexer();
}

void SupplierCatalogue::searchAhead()
{
    const std::lock_guard lock(m_indexMutex);
    if (!m_index || m_building || m_readAhead.isEmpty())
        return;
    m_index->readAhead(m_readAhead, [this] {
        if (m_waiting > 0)
            return true;
        const std::lock_guard writing(m_mutex);
        return m_stop || !m_queue.isEmpty();
    });
}

void SupplierCatalogue::withIndex(const std::function<void(CatalogueMatcher &)> &use)
{
    std::unique_lock lock = lockIndex();
    m_indexWanted = true;
    if (!indexReady() && !m_building)
        startIndexer();
    m_indexBuilt.wait(lock, [this] { return !m_building; });
    if (!m_indexFailure.isEmpty())
        throw DataError(std::exchange(m_indexFailure, QString()));
    use(*m_index);
}

#include "suppliercatalogue.h"

#include "catalogueproposals.h"
#include "data/errors.h"

SupplierCatalogue::SupplierCatalogue(QString path)
    : m_path(std::move(path))
{ }

SupplierCatalogue::~SupplierCatalogue()
{
    if (!m_writer.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // What was handed over is written before the program ends.
    m_writer.join();
}

CatalogueStore &SupplierCatalogue::store()
{
    if (!m_store) {
        m_store = std::make_unique<CatalogueStore>(m_path);
        m_notice = m_store->setAsideNotice();
    }
    return *m_store;
}

QString SupplierCatalogue::takeNotice()
{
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
        QList<CatalogueEntry> batch;
        for (QList<CatalogueEntry> &b : m_queue)
            batch += std::move(b);
        m_queue.clear();
        m_writing = true;
        lock.unlock();
        QString failure;
        try {
            if (!store)
                store = std::make_unique<CatalogueStore>(m_path);
            store->record(batch);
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
        QList<CatalogueEntry> changed = changedPricedItems(proposal, m_recorded);
        // Opened here, in this thread, so that a damaged file is set aside and said before
        // the writer opens its own connection.
        store();
        if (!changed.isEmpty()) {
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

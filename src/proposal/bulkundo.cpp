/*
 * Holds an in-memory copy of the store's data files that are present and writable, and writes it
 * back on request. A copy serves one restore, after which the store is reloaded.
 */
#include "bulkundo.h"

#include "data/errors.h"

#include <QFile>

void BulkUndo::remember(const ProposalStore &store)
{
    std::vector<std::pair<DataFile, QByteArray>> files;
    for (DataFile f : { DataFile::Cotacao, DataFile::Comercial, DataFile::Tecnica }) {
        if (!store.writable(f) || !store.present(f))
            continue;
        QFile file(store.path(f));
        if (!file.open(QIODevice::ReadOnly))
            throw DataError(QStringLiteral("Não foi possível ler o arquivo \"%1\". %2")
                                .arg(store.path(f), file.errorString()));
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw DataError(QStringLiteral("Não foi possível ler o arquivo \"%1\". %2")
                                .arg(store.path(f), file.errorString()));
        files.emplace_back(f, std::move(bytes));
    }
    // Replaced only once every file has been read, so a failed read leaves the earlier copy
    // intact.
    m_files = std::move(files);
}

void BulkUndo::restore(ProposalStore &store)
{
    if (m_files.empty())
        return;
    for (const auto &[f, bytes] : m_files)
        store.writeFileBytes(f, bytes);
    // Reached only if no write threw.
    m_files.clear();
    store.reload();
}

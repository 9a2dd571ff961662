#include "suppliercatalogue.h"

#include "catalogueproposals.h"
#include "data/errors.h"

SupplierCatalogue::SupplierCatalogue(QString path)
    : m_path(std::move(path))
{ }

SupplierCatalogue::~SupplierCatalogue() = default;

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

QString SupplierCatalogue::recordSaved(ProposalStore &proposal)
{
    try {
        const QList<CatalogueEntry> priced = pricedItems(proposal);
        QList<CatalogueEntry> changed;
        QList<QString> keys;
        for (const CatalogueEntry &e : priced) {
            QString key = e.entity + u'\x1f' + e.purchase + u'\x1f' + QString::number(e.year)
                + u'\x1f' + e.description + u'\x1f' + e.unit;
            const auto was = m_recorded.constFind(key);
            if (was != m_recorded.cend() && was->first == e.price && was->second == e.brand)
                continue;
            changed << e;
            keys << std::move(key);
        }
        if (!changed.isEmpty()) {
            store().record(changed);
            for (qsizetype i = 0; i < changed.size(); ++i)
                m_recorded.insert(keys[i], { changed[i].price, changed[i].brand });
        }
        m_failing = false;
        return takeNotice();
    } catch (const AppError &e) {
        if (std::exchange(m_failing, true))
            return {};
        return QStringLiteral("Os preços foram salvos na proposta, mas não no catálogo de "
                              "preços: %1")
            .arg(e.message());
    }
}

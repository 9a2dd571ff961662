#pragma once

#include "cataloguestore.h"

#include <QHash>
#include <QString>

#include <memory>

class ProposalStore;

// The catalogue as the program uses it: opened at its first use (so that start-up does not
// wait for it), and remembering what it recorded in this run, so that the save after each
// posted cell writes only the items whose price or brand changed.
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

private:
    QString m_path;
    std::unique_ptr<CatalogueStore> m_store;
    QString m_notice;
    QHash<QString, QPair<double, QString>> m_recorded; // entry key -> price, brand
    bool m_failing = false;
};

/*
 * Maps the main window's page to a dataset and looks a row up in it by description.
 */
#include "itemsearch.h"

#include "data/dataset.h"
#include "data/proposalstore.h"

SearchSource searchSourceFor(int activePageIndex)
{
    // Index 0 alone gives Commercial; a negative index falls to Technical like the rest.
    return activePageIndex == 0 ? SearchSource::Commercial : SearchSource::Technical;
}

Dataset &searchDataset(ProposalStore &store, SearchSource source)
{
    return source == SearchSource::Commercial ? store.QComercial : store.QTecnica;
}

QString initialSearchText()
{
    return QStringLiteral("Digite o texto e tecle ENTER");
}

bool locateItem(Dataset &dataset, const QString &text)
{
    if (!dataset.isActive())
        return false;
    return dataset.locate(QStringLiteral("DESCITEM"), { text }, LocateOptions { true, true });
}

#pragma once

#include "pricingmode.h"

#include <QString>

class Dataset;
class ProposalStore;

// The captions of the exported sheet, which the import looks for.
namespace sheetcaption {
inline QString lote()
{
    return QStringLiteral("Lote");
}
inline QString ordem()
{
    return QStringLiteral("Ordem");
}
inline QString item()
{
    return QStringLiteral("Item");
}
inline QString unidade()
{
    return QStringLiteral("Unidade");
}
inline QString quantidade()
{
    return QStringLiteral("Quantidade");
}
inline QString valorMaximo()
{
    return QStringLiteral("Valor Máximo");
}
inline QString marca()
{
    return QStringLiteral("Marca/Especificação");
}
inline QString validade()
{
    return QStringLiteral("Dt. Validade");
}
} // namespace sheetcaption

// Writes every item, in lot and order sequence, to an ".xlsx" or ".csv" file (by the name's
// extension): Lote, Ordem, Item, Unidade, Quantidade, Valor Máximo (left out for a
// quotation), the offer under its grid caption, Marca/Especificação, Dt. Validade. Empty
// values give empty cells. Reads the rows without moving the dataset or changing anything.
// Throws DataError when the extension is neither or the file cannot be written, when the
// item file was not loaded, and when the path is a data file of the purchase or its backup.
void exportItems(ProposalStore &store, const QString &path);

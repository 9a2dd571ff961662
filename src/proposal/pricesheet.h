#pragma once

#include <QString>

class Dataset;
class ProposalStore;

// How the offers of the item grid are typed, decided from the first item row.
enum class OfferMode {
    UnitPrice, // PERCENTUAL is not "S"
    PercentPerItem, // PERCENTUAL "S", FORMAAPURACAO not "G"
    PercentPerLot, // PERCENTUAL "S" and FORMAAPURACAO "G": one percentage per lot
};

// Read from the first row without moving the dataset; UnitPrice for a closed or empty one.
OfferMode offerModeOf(Dataset &items);
bool isPercentage(OfferMode mode);
// The offer column's caption: "Valor Unitário" or "Valor Percentual".
QString offerCaption(OfferMode mode);
// The decimals an offer may carry: 4 for a unit price, 2 for a percentage.
int offerDecimals(OfferMode mode);
// TIPO of the first item row is 1: the maximum price is not shown to the supplier.
bool isQuotation(Dataset &items);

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
// Throws DataError when the extension is neither or the file cannot be written, and when the
// item file was not loaded.
void exportItems(ProposalStore &store, const QString &path);

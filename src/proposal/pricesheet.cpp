/*
 * Builds the item spreadsheet: exportItems() describes the columns in a SheetOut, adds one list of
 * cells per item and hands the whole to writeSheet(). Columns and cells are separate lists that
 * match by position alone, so a column added, moved or left out must be treated the same way in
 * both. The pricing mode and the quotation flag are settled once, before the first row, and hold
 * for the whole sheet.
 */
#include "pricesheet.h"

#include "data/errors.h"
#include "data/proposalstore.h"
#include "itemrows.h"
#include "sheets/spreadsheet.h"

#include <cmath>

namespace {

// A spreadsheet holds no infinity: such a value (from a file written elsewhere) leaves its
// cell empty rather than writing a text no program reads as a number.
SheetCell numberCell(const Value &v)
{
    // Null is tested before the conversion, so an item without an offer gets a default cell and
    // not a number.
    return v.isNull() || !std::isfinite(numberOf(v)) ? SheetCell()
                                                     : SheetCell::fromNumber(numberOf(v));
}

SheetCell textCell(const Value &v)
{
    return SheetCell::fromText(v.toString());
}

} // namespace

void exportItems(ProposalStore &store, const QString &path)
{
    Dataset &items = store.QComercial;
    if (!items.isActive())
        throw DataError(QStringLiteral("Não há itens para exportar."));
    // This stands before the rows are read and before writeSheet(), so a refused path costs no
    // work and leaves the file there as it was.
    refuseDataFileAsOutput(path, store.folder());
    const PricingMode mode = pricingModeOf(items);
    const bool quotation = isQuotation(items);
    // Keeps step with offerDecimals(): 2 decimals for a percentage, 4 for a unit price.
    const SheetFormat offerFormat
        = isPercentage(mode) ? SheetFormat::Decimals2 : SheetFormat::Decimals4;

    SheetOut out;
    out.columns = { { sheetcaption::lote(), SheetFormat::Integer, 6 },
        { sheetcaption::ordem(), SheetFormat::Integer, 7 },
        { sheetcaption::item(), SheetFormat::Text, 60 },
        { sheetcaption::unidade(), SheetFormat::Text, 9 },
        { sheetcaption::quantidade(), SheetFormat::Decimals2, 12 } };
    // The maximum goes between quantity and offer, and the row loop makes the same choice at the
    // same place. If only one of them changed, the offer, brand and date would stand under the
    // wrong captions.
    if (!quotation)
        out.columns.append({ sheetcaption::valorMaximo(), SheetFormat::Decimals4, 14 });
    out.columns.append({ offerCaption(mode), offerFormat, 15 });
    out.columns.append({ sheetcaption::marca(), SheetFormat::Text, 30 });
    out.columns.append({ sheetcaption::validade(), SheetFormat::Date, 12 });

    {
        AllRows rows(items);
        const int lote = rows.index("LOTE");
        const int ordem = rows.index("ORDEM");
        const int desc = rows.index("DESCITEM");
        const int unidade = rows.index("UNIDADE");
        const int quantidade = rows.index("QUANTIDADE");
        const int maximo = rows.index("VALORMAXIMO");
        const int proposta = rows.index("VALORPROPOSTA");
        const int marca = rows.index("OBSPROPOSTA");
        const int validade = rows.index("DATAVALIDADE");
        out.rows.reserve(rows.count());
        for (int r = 0; r < rows.count(); ++r) {
            // These five cells follow the order of the five columns that are always there.
            QList<SheetCell> cells { numberCell(rows.at(r, lote)), numberCell(rows.at(r, ordem)),
                textCell(rows.at(r, desc)), textCell(rows.at(r, unidade)),
                numberCell(rows.at(r, quantidade)) };
            if (!quotation)
                cells.append(numberCell(rows.at(r, maximo)));
            cells.append(numberCell(rows.at(r, proposta)));
            cells.append(textCell(rows.at(r, marca)));
            cells.append(SheetCell::fromDate(dateOf(rows.at(r, validade))));
            out.rows.append(std::move(cells));
        }
    }
    writeSheet(path, out);
}

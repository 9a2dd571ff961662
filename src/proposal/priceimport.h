#pragma once

#include "data/dataset.h"
#include "pricesheet.h"
#include "spreadsheet.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class ProposalStore;

// A value of the sheet that the import will not take, with its place in the sheet.
struct RefusedValue
{
    int line = 0;    // as the spreadsheet program numbers its rows, from 1
    int column = 0;  // from 0; columnLetters() gives "A", "B" ...
    QString caption; // the column's caption
    QString text;    // the value as the sheet shows it
    QString reason;
};

// A data row whose Lote and Ordem name no item of the proposal.
struct UnmatchedRow
{
    int line = 0;
    QString lote;
    QString ordem;
};

// What the import writes into one item; only items where something differs are listed.
struct ItemChange
{
    Bookmark row = 0;
    int lote = 0;
    int ordem = 0;
    std::optional<double> offer;
    std::optional<QString> brand;
    std::optional<QDate> validity;
};

// An item whose imported offer is above its maximum (unit prices, outside quotations).
struct OverMaximum
{
    Bookmark row = 0;
    int line = 0;
    int lote = 0;
    int ordem = 0;
    QString item;
    double offer = 0;
    double maximum = 0;
};

struct ImportPlan
{
    PricingMode mode = PricingMode::UnitPrice;
    int dataRows = 0; // rows of the sheet below the captions that hold anything
    QList<ItemChange> changes;
    QList<UnmatchedRow> unmatched;
    QList<RefusedValue> refused;
    QList<OverMaximum> overMaximum;
};

// Reads the sheet and works out what an import would change, changing nothing.
//
// The caption row is the first of the first twenty rows that has "Lote" and "Ordem"
// (captions compare without regard to case, accents and surrounding blanks). Below it, each
// row is matched to the item of its Lote and Ordem; the offer (under the grid's caption for
// this purchase), "Marca/Especificação" and "Dt. Validade" are taken where the cell holds
// something; an empty cell leaves the item's value as it is.
//
// Offers: a number cell, or a text read by parseSheetNumber(); at most offerDecimals()
// decimals; a date is refused (spreadsheet programs turn "1.5" into a date). In the per-lot
// percentage mode a lot takes one percentage, written into each of its items; rows of one lot
// that disagree are all refused. Dates: a date cell, a whole serial number, or a text read by
// parseSheetDate(). The brand (OBSPROPOSTA): text that the files can hold and that fits the field.
//
// Throws DataError, with a message for the user, when the file cannot be read, lacks the
// captions, has the other pricing mode's offer caption only, or when the items cannot be
// changed now: no item file, an item file that is not writable in this run, or no supplier
// number yet (the grid takes no edit before one is typed).
ImportPlan planImport(ProposalStore &store, const QString &path);
ImportPlan planImport(ProposalStore &store, const Sheet &sheet);

// Writes the plan's changes into the items as one operation: the controls stay suspended and
// the per-post saves are held back during the walk, then the item files are saved once. The
// current row is kept. Returns the number of items changed. Throws what the save throws; the
// values then stay in memory, as after a failed save of the grid.
int applyImport(ProposalStore &store, const ImportPlan &plan);

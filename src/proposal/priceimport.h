#pragma once

#include "data/dataset.h"
#include "pricesheet.h"
#include "proposedchanges.h"
#include "sheets/spreadsheet.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class ProposalStore;

// What an import would change, with what it refuses and the rows it cannot match.
using ImportPlan = ProposedChanges;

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

// Control characters (below U+0020, U+007F to U+009F): a brand is one line of visible text.
bool hasControlCharacters(QStringView text);

// Writes the plan's ticked changes into the items in one write: applyChanges().
int applyImport(ProposalStore &store, const ImportPlan &plan);

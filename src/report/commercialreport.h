#pragma once

#include "reportdocument.h"
#include "reportlayout.h"

#include "data/displayformat.h"

#include <QLocale>
#include <QString>

#include <memory>

class Dataset;
class ProposalStore;

namespace report {

// The print options of the tool bar, read at every run.
struct ReportOptions
{
    bool omitEntity = false;  // "Omitir o nome da entidade na impressão."
    bool onlyPriced = false;  // "Imprimir somente itens com valor"
    bool bankDetails = false; // "Imprimir dados bancários"
};

// Returns the text read as a 32-bit integer, or 0 when it is not one (an empty text too).
int InteiroOuZero(const QString &text);

// The commercial proposal laid out on A4 landscape pages, 10 mm margins, from the rows of
// QComercial (in its order, through its filter) and the header row of QCabecalho (closed or
// empty: every header field prints empty). Percentages or prices as the purchase's first item
// row says (pricingModeOf). The template is built afresh for the run, so no run inherits
// another's captions, positions or colours. The item dataset ends on the last row the filter
// lets through (the summary reads it), or on its first row when none is printed. Needs a
// QGuiApplication (fonts). Throws DataError from the dataset layer.
Document layOutCommercialReport(Dataset &QComercial, Dataset &QCabecalho,
    const ReportOptions &options, const QLocale &locale = documentLocale());

// The print command after its save: FTotalLote and vLote from the first row, the filter
// "VALORPROPOSTA > 0" when onlyPriced, the layout, then the filter cleared and
// switched off whatever happened (and whether or not it was set), which leaves the item
// dataset on its first row. Throws what the layout throws.
Document commercialReport(
    ProposalStore &store, const ReportOptions &options, const QLocale &locale = documentLocale());

// The run of layOutCommercialReport() and commercialReport() up to the bands' texts: the
// datasets are read (and left) as there, and nothing below the title is measured yet, so
// that ReportLayout can make the pages later, a few at a time (layOutWhole() makes the same
// document at once). Throws what they throw.
std::shared_ptr<const ReportBands> collectCommercialReport(Dataset &QComercial, Dataset &QCabecalho,
    const ReportOptions &options, const QLocale &locale = documentLocale());
std::shared_ptr<const ReportBands> collectCommercialReport(
    ProposalStore &store, const ReportOptions &options, const QLocale &locale = documentLocale());

// The same run, but with the item rows' texts read where they stand only as the layout asks
// for a lot's rows, a page's worth at a time: what the run does with the datasets (the rows'
// lots and totals, the title and summary, the filter, the row the grid is left on) is done
// before it returns. Until the layout has read every lot, the bands read the store's item
// dataset, which must not go meanwhile (the preview that lays them out is modal, and ends
// before the print command returns); a change to its rows that the dataset announces before
// making it has every lot read first.
std::shared_ptr<const ReportBands> collectCommercialReportAsNeeded(
    ProposalStore &store, const ReportOptions &options, const QLocale &locale = documentLocale());

} // namespace report

#pragma once

#include <QString>

class Dataset;
class ProposalStore;

// What the item search looks through: the commercial items, or the technical rows as the
// technical page has filtered them (the options of the selected technical item).
enum class SearchSource { Commercial, Technical };

// By the index of the main window's active page among all its pages, visible or not: the
// first page (the items) searches the items, any other the technical rows.
SearchSource searchSourceFor(int activePageIndex);

// QComercial or QTecnica.
Dataset &searchDataset(ProposalStore &store, SearchSource source);

// The dialog's initial text, real text rather than a placeholder.
QString initialSearchText();

// The search: the first row, in the dataset's order and within its filter, whose DESCITEM
// begins with `text`, letter case ignored, becomes the current row. A pending edit of the
// dataset is ended first (posted when it holds changes, which for an item saves the files).
// Not found: false, the current row stays. An empty text matches only a description that is
// exactly "*". A closed dataset (no such file was loaded) finds nothing and reports nothing.
// Throws what ending the pending edit throws.
bool locateItem(Dataset &dataset, const QString &text);

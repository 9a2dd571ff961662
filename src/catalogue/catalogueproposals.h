#pragma once

#include "cataloguestore.h"
#include "data/recordstore.h"
#include "data/value.h"
#include "descriptionwords.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Dataset;
class ProposalStore;
class SupplierCatalogue;
struct ProposedChanges;

// Finds, for a description, the most alike of many catalogue entries of the same unit: the
// entries' words are ranked by BM25 (the ranking of SQLite's FTS5, with its constants k1 1.2
// and b 0.75), the best few are compared by catalogue::likeness(), and the best of those is
// taken from the threshold up. Entries of the same words and unit (one product offered in
// several purchases) are one candidate, whose most recent entry is proposed.
//
// The ranking is exact and stable: the description's words are walked from the rarest (fewest
// entries, then first numbered), the few best ranked are those of the highest rank, then the
// first added; among those the highest likeness wins, the best ranked on a tie. The few are
// found without ranking every entry that holds a word: each word's entries are walked from the
// best ranked, and a walk ends once the rest cannot reach the few kept (upper bounds of the
// ranks, as in MaxScore).
//
// The index is held in memory, built once from the store, so that proposing for thousands of
// items costs one read of the catalogue instead of one query per item. Once prepared, it is
// only read: many descriptions are matched at once on several threads.
class CatalogueMatcher final
{
public:
    struct Match
    {
        qint64 id = 0; // the entry proposed
        double likeness = 0;
    };
    struct Wanted
    {
        QString description;
        QString unit;
    };

    CatalogueMatcher();
    ~CatalogueMatcher();
    CatalogueMatcher(CatalogueMatcher &&) noexcept;
    CatalogueMatcher &operator=(CatalogueMatcher &&) noexcept;

    void add(const CatalogueWords &entry);
    // An entry recorded after the index was built: added, or its date brought up to date.
    // False when the index cannot follow (an entry proposed became older than it was): it
    // must be built again.
    bool apply(const CatalogueWords &entry);
    void load(CatalogueStore &store);
    int size() const { return int(m_docs.size()); }

    std::optional<Match> best(const QString &description, const QString &unit);
    // The same for each description, in their order, on up to `threads` threads (0: as many
    // as the machine has cores).
    QList<std::optional<Match>> best(const QList<Wanted> &wanted, int threads = 0);
    // The same, `ready` called in the calling thread with each run of descriptions matched
    // [first, end), in their order, while the other threads go on matching.
    using Ready = std::function<void(
        qsizetype first, qsizetype end, const QList<std::optional<Match>> &found)>;
    QList<std::optional<Match>> best(
        const QList<Wanted> &wanted, const Ready &ready, int threads = 0);

    // Builds what the searches read; done by the first search when not done before.
    void prepare();
    // Searches these now, for the same searches later (the purchase's items, while the
    // supplier looks at the purchase): their words are kept, and what was found until an
    // entry is added or changed.
    // `stop`, asked between blocks of a few, ends it early (what was searched is kept).
    void readAhead(const QList<Wanted> &wanted, const std::function<bool()> &stop = {});

private:
    // The entries, one per unit and words, held in arrays of all of them: an entry's sorted
    // words, amounts and words as given (to tell entries apart) in arrays of their own.
    struct Doc
    {
        int unit = 0;
        int leading = -1;
        int offered = 0; // in m_offered
        qint64 id = 0;
    };
    struct DocSlot
    {
        quint32 hash = 0;
        int doc = -1;
    };
    catalogue::ProfileView profileOf(int doc) const;
    QStringView wordsOf(int doc) const;
    int unitOf(const QString &unitKey);
    int offeredOf(const QString &offered);
    std::size_t slotOf(int unit, QStringView words, quint32 hash) const;
    struct Scratch;
    std::optional<Match> bestWith(
        const QString &description, const QString &unit, Scratch &scratch) const;

    std::vector<DocSlot> m_docSlots; // by hash of unit and words, at most half full
    QHash<QString, int> m_units;
    QString m_lastUnitKey;
    int m_lastUnit = -1;
    std::vector<Doc> m_docs;
    std::vector<int> m_docIds;
    std::vector<qsizetype> m_docIdsStart { 0 };
    std::vector<QPair<int, int>> m_quantities;
    std::vector<qsizetype> m_quantitiesStart { 0 };
    std::vector<char16_t> m_wordText;
    std::vector<qsizetype> m_wordTextStart { 0 };
    QHash<QString, int> m_offeredIds;
    QList<QString> m_offered;    // the dates offered, each once
    std::vector<int> m_sequence; // add()'s words in their order
    catalogue::WordTable m_table;
    // Built by prepare(): the entries of word w are m_shortestFirst[m_start[w] ..
    // m_start[w + 1]), by unit, then from the shortest, then in the order added.
    QList<int> m_start;
    QList<int> m_shortestFirst;
    QList<qsizetype> m_bitsOf; // per word: where its set of entries starts in m_bits, or -1
    std::vector<quint64> m_bits;
    qint64 m_totalLength = 0;
    QList<float> m_norm; // per entry: BM25's length part
    QList<int> m_unitOf;
    QList<int> m_lengthOf; // per entry: its words, each once
    bool m_prepared = false;
    std::unique_ptr<Scratch> m_scratch;                           // for best() of one description
    QHash<QString, QStringList> m_wordsOf;                        // descriptions read ahead
    QHash<QPair<QString, QString>, std::optional<Match>> m_found; // searches done ahead
};

// One proposal for an item of this purchase.
struct CatalogueProposal
{
    Bookmark row = 0;
    int lote = 0;
    int ordem = 0;
    QString item; // this purchase's description
    QString unit;
    QString oldBrand;
    double maximum = 0;
    double likeness = 0;
    CatalogueEntry entry; // what is proposed, and where it comes from
    // Above the item's maximum (unit prices outside quotations), as the grid marks it.
    bool overMaximum() const { return maximum > 0 && entry.price > maximum; }
};

// The priced items of a unit-price proposal, as the catalogue records them: description and
// unit as the entity wrote them, brand, price, the entity's name, the purchase's number and
// year, and the proposal's date (today when it has none). Empty in the percentage modes.
QList<CatalogueEntry> pricedItems(ProposalStore &store);
// The same read from an item dataset that is not the window's (another purchase's file).
QList<CatalogueEntry> pricedItemsOf(Dataset &items, QDate offered);

// What was last recorded of an item row: its price, and hashes of its description, unit and
// brand as the file holds them.
struct RecordedRow
{
    double price = 0;
    size_t text = 0;
};
// The priced items whose price, description, unit or brand differ from `recorded` (by row,
// in the dataset's order), which is brought up to date; the rows alike cost no text decoding.
QList<CatalogueEntry> changedPricedItems(ProposalStore &store, QList<RecordedRow> &recorded);

// The same rows as the file holds them, for entriesOf() to decode in another thread: the save
// waits only for the copy of their values.
struct PricedRows
{
    struct Row
    {
        Value description, unit, brand, entity, number;
        double price = 0;
        int year = 0;
    };
    QList<Row> rows;
    QDate offered;
};
PricedRows changedPricedRows(ProposalStore &store, QList<RecordedRow> &recorded);
QList<CatalogueEntry> entriesOf(const PricedRows &rows);

// A proposal for every item of this purchase without a price, from the entries `matcher`
// holds; `fetch` gives the entries by id. Throws DataError, with a message for the user, when
// the items cannot take prices now (as the spreadsheet import) or the purchase asks for
// percentages. Changes nothing.
QList<CatalogueProposal> proposePrices(ProposalStore &store, CatalogueMatcher &matcher,
    const std::function<QList<CatalogueEntry>(const QList<qint64> &)> &fetch);
// From the catalogue.
QList<CatalogueProposal> proposeFromCatalogue(ProposalStore &store, CatalogueStore &catalogue);
// From the catalogue's index kept for the session (built when not ready).
QList<CatalogueProposal> proposeFromCatalogue(ProposalStore &store, SupplierCatalogue &catalogue);
// From another purchase's folder (its "Cotação.xml" or "Comercial.xml"), read and never
// written. Throws DataError when the folder holds neither file or it cannot be read.
QList<CatalogueProposal> proposeFromFolder(ProposalStore &store, const QString &folder);

// The descriptions and units of the purchase's items, to be searched ahead
// (SupplierCatalogue::warm()).
QList<CatalogueMatcher::Wanted> itemDescriptions(ProposalStore &store);

// The proposals as proposed changes, shown by the import's summary: price and brand (the brand
// when it fits the field and the file's code page), with the catalogue's description, the
// likeness, the date and where the price comes from. Applied with applyChanges(), in one write.
ProposedChanges planOf(ProposalStore &store, const QList<CatalogueProposal> &proposals);

/*
 * Rows are ordered as record numbers, never by moving the records: d->order lists them by key
 * columns and then by bookmark, and while a filter is active d->view keeps the part of that list
 * that passes. A full sort goes through resolveKeys(), sortOrder() and rebuildView(), in that
 * order, since each reads what the one before left. For a single changed row, sortedPlace() finds
 * the new place and moveInOrder() shifts the entry there. The lookups by record rely on the order
 * being sorted.
 */
#include "datasetprivate.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"
#include "valueconversion.h"

#include <algorithm>

using namespace conversion;

// The order of the rows: sort keys, the sorted order of live records, and the view that a
// filter leaves of it.

std::vector<int> Dataset::resolveKeys(const std::vector<FieldInfo> &fields) const
{
    std::vector<int> keys;
    const QStringList names = d->indexNames.split(u';', Qt::SkipEmptyParts);
    for (const QString &raw : names) {
        const QString trimmedName = raw.trimmed();
        if (trimmedName.isEmpty())
            continue;
        const std::string folded = foldName(codepage::fromUnicode(trimmedName));
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldInfo &f) {
            return foldName(f.name) == folded;
        });
        if (it == fields.end())
            fail(QStringLiteral("Field '%1' not found").arg(trimmedName));
        // Calculated values are held apart from the record's own values, where lessRow() reads its
        // keys, so such a field has no column to compare.
        if (it->calculated)
            fail(QStringLiteral("Field '%1' is calculated and cannot be a sort key")
                         .arg(trimmedName));
        keys.push_back(it->column);
    }
    return keys;
}

// Equal keys fall back to the bookmark, which differs between live rows and survives an edit. No
// two rows tie, so std::sort gives one possible result although it is not stable.
bool Dataset::lessRow(std::uint32_t a, std::uint32_t b) const
{
    const auto &va = d->store.values(a);
    const auto &vb = d->store.values(b);
    for (const int column : d->keyColumns) {
        if (const int c = compareValues(at(va, column), at(vb, column)))
            return c < 0;
    }
    return d->store.meta(a).bookmark < d->store.meta(b).bookmark;
}

void Dataset::sortOrder()
{
    auto &order = d->order;
    if (d->keyColumns.empty()) {
        std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
            return d->store.meta(a).bookmark < d->store.meta(b).bookmark;
        });
    } else {
        std::sort(order.begin(), order.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return lessRow(a, b); });
    }
}

// Returns order.size() when the record is not in the order.
std::size_t Dataset::orderPosition(std::uint32_t record) const
{
    const auto &order = d->order;
    if (!d->keyColumns.empty()) {
        const auto it = std::lower_bound(order.begin(), order.end(), record,
                                         [this](std::uint32_t a, std::uint32_t b) {
                                             return lessRow(a, b);
                                         });
        // The binary search may miss a record whose keys changed while it was still in its old
        // place, so its hit is checked and the linear scan below decides otherwise.
        if (it != order.end() && *it == record)
            return std::size_t(it - order.begin());
    }
    const auto it = std::find(order.begin(), order.end(), record);
    return std::size_t(it - order.begin());
}

// Where the entry at `pos` belongs after its keys changed, as the position it goes before,
// counted with it still in place; `pos` when it stays. The rest of the order is sorted.
std::size_t Dataset::sortedPlace(std::size_t pos) const
{
    const auto &order = d->order;
    // Without keys the bookmark alone decides, and an edit keeps it.
    if (d->keyColumns.empty())
        return pos;
    const std::uint32_t record = order[pos];
    const auto less = [this](std::uint32_t a, std::uint32_t b) { return lessRow(a, b); };
    const auto begin = order.begin();
    // Only the side that is out of order is searched, so the misplaced entry is never inside the
    // searched range. With keys 10, 20, 30, 40 and the 20 changed to 35, the right side gives
    // position 3, before the 40.
    if (pos > 0 && !lessRow(order[pos - 1], record))
        return std::size_t(std::upper_bound(begin, begin + std::ptrdiff_t(pos), record, less)
                           - begin);
    if (pos + 1 < order.size() && !lessRow(record, order[pos + 1]))
        return std::size_t(
                std::upper_bound(begin + std::ptrdiff_t(pos) + 1, order.end(), record, less)
                - begin);
    return pos;
}

// Moves one entry of the order; `to` as sortedPlace() gives it. Returns its new position.
std::size_t Dataset::moveInOrder(std::size_t from, std::size_t to)
{
    // Needs `to` different from `from`. Moving 1 to 3 rotates the entries at 1 and 2, and the
    // entry ends at 2, because its own removal shifts the others down by one.
    const auto begin = d->order.begin();
    const auto f = std::ptrdiff_t(from), t = std::ptrdiff_t(to);
    if (to < from) {
        std::rotate(begin + t, begin + f, begin + f + 1);
        return to;
    }
    std::rotate(begin + f, begin + f + 1, begin + t);
    return to - 1;
}

// Recomputes the filtered rows; returns the view index of the first visible row at or after
// the order position given (the end when none).
int Dataset::rebuildView(std::size_t trackedOrderPos)
{
    int tracked = -1;
    // Without a filter the view stays empty and positions in the order serve as row indexes.
    if (!d->filterActive) {
        d->view.clear();
        return int(std::min(trackedOrderPos, d->order.size()));
    }
    d->view.clear();
    for (std::size_t i = 0; i < d->order.size(); ++i) {
        // Noted before the filter test, so a hidden row yields the index the next visible one will
        // take. If positions 0, 3 and 4 pass and 1 is tracked, the result is 1, the row at
        // position 3.
        if (tracked < 0 && i >= trackedOrderPos)
            tracked = int(d->view.size());
        if (passesFilter(d->order[i]))
            d->view.push_back(d->order[i]);
    }
    return tracked < 0 ? int(d->view.size()) : tracked;
}

int Dataset::viewIndexOf(std::uint32_t record) const
{
    if (!d->filterActive) {
        const std::size_t pos = orderPosition(record);
        return pos < d->order.size() ? int(pos) : -1;
    }
    const auto it = std::find(d->view.begin(), d->view.end(), record);
    return it == d->view.end() ? -1 : int(it - d->view.begin());
}

void Dataset::setIndexFieldNames(const QString &names)
{
    if (names == d->indexNames)
        return;
    // A closed dataset only remembers the names; they are not checked against the fields here.
    if (m_state == DatasetState::Closed) {
        d->indexNames = names;
        return;
    }
    checkBrowseMode();
    const QString previous = d->indexNames;
    d->indexNames = names;
    try {
        d->keyColumns = resolveKeys(d->fields);
    } catch (...) {
        // keyColumns is assigned only once every name resolved, so restoring the names leaves both
        // as they were.
        d->indexNames = previous;
        throw;
    }
    // The bookmark is taken before sorting because row positions change. If the row is no longer
    // visible, the cursor goes to the first row, or to -1 when there is none.
    const Bookmark current = bookmark();
    const ResetScope reset(*this);
    sortOrder();
    rebuildView(0);
    const auto record = d->store.find(current);
    const int row = record ? viewIndexOf(*record) : -1;
    m_cur = row >= 0 ? row : (rows().empty() ? -1 : 0);
}

QString Dataset::indexFieldNames() const
{
    return d->indexNames;
}


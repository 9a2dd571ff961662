/*
 * Takes a row change from a scratch buffer into the record store and tells the views about it.
 * Inserting and editing fill only the buffer and the state, so the store stays untouched until
 * post moves the buffer in, finds the record's place in the order and settles the current row.
 * Cancelling drops the buffer; removing acts on the store at once. Without a filter a place in the
 * order is also the visible row number; with one the two differ, and the code keeps both lists in
 * step.
 */
#include "datasetprivate.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"
#include "valueconversion.h"

#include <algorithm>
#include <optional>

using namespace conversion;

// The edit buffer: insert, edit, post, cancel and remove, and what each announces to views.

bool Dataset::modified() const
{
    return (m_state == DatasetState::Edit || m_state == DatasetState::Insert) && d->modified;
}

void Dataset::dropBuffer()
{
    d->buffer.clear();
    d->bufferCalc.clear();
    d->bufferCalcValid = false;
    d->modified = false;
    d->pendingBookmark = 0;
}

void Dataset::beginInsert(bool atEnd)
{
    requireActive();
    // Posts or cancels an edit still open, so the buffer is free to be overwritten.
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(); // a SilentAbort here leaves everything as it was
    const std::size_t columns = d->store.columnCount();
    d->buffer.assign(columns, Value());
    d->bufferCalcValid = false;
    d->modified = false;
    // Drawn before the post so that bookmark() can already name the new row; post hands the same
    // one to the store.
    d->pendingBookmark = d->store.newBookmark();
    d->curBeforeInsert = m_cur;
    // m_cur counts visible rows while insertAt counts places in the order. With order {4, 7, 9}
    // and a filter showing {4, 9}, row 1 is record 9, so insertAt becomes 2.
    if (atEnd || m_cur < 0 || std::size_t(m_cur) >= rows().size())
        d->insertAt = d->order.size();
    else
        d->insertAt = orderPosition(rows()[std::size_t(m_cur)]);
    setState(DatasetState::Insert);
    if (!controlsDisabled())
        announceCurrentRow();
}

void Dataset::insert()
{
    beginInsert(false);
}

void Dataset::append()
{
    beginInsert(true);
}

void Dataset::edit()
{
    requireActive();
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return;
    // There is no row to load, so the edit becomes an insert and a later post adds a record.
    if (rows().empty()) {
        insert();
        return;
    }
    d->buffer = d->store.values(rows()[std::size_t(m_cur)]);
    // Pads a record that holds fewer values than there are columns.
    d->buffer.resize(d->store.columnCount());
    d->bufferCalcValid = false;
    d->modified = false;
    setState(DatasetState::Edit);
}

void Dataset::post()
{
    requireActive();
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;

    // Room first: past this point nothing throws until afterPost.
    d->store.reserveOneMore(m_logChanges);
    // Grows 0 to 16, then 16 to 32, so that the insert into the order below finds room and
    // repeated posts do not copy the list each time.
    if (d->order.size() == d->order.capacity())
        d->order.reserve(std::max<std::size_t>(16, d->order.capacity() * 2));

    const bool inserting = m_state == DatasetState::Insert;
    const int previousRow = m_cur;
    // Under a filter the row may appear or vanish anywhere: the view is built again, as a reset.
    std::optional<ResetScope> reset;
    if (d->filterActive)
        reset.emplace(*this);
    const bool rowSignals = !controlsDisabled() && !d->filterActive;

    std::uint32_t posted = 0;
    std::size_t pos = 0; // the posted row's place in the order
    if (inserting) {
        posted = d->store.insert(std::move(d->buffer), d->pendingBookmark, m_logChanges);
        if (d->keyColumns.empty()) {
            pos = std::min(d->insertAt, d->order.size());
        } else {
            // upper_bound places the row after those with an equal key: with keys 1, 2, 2, 3 a new
            // 2 goes to position 3.
            pos = std::size_t(
                std::upper_bound(d->order.begin(), d->order.end(), posted,
                    [this](std::uint32_t a, std::uint32_t b) { return lessRow(a, b); })
                - d->order.begin());
        }
        dropBuffer();
        m_state = DatasetState::Browse; // announced below, once the view holds the row
        if (rowSignals)
            emit rowsAboutToBeInserted(int(pos), int(pos));
        d->order.insert(d->order.begin() + std::ptrdiff_t(pos), posted);
        if (rowSignals)
            emit rowsInserted(int(pos), int(pos));
    } else {
        const std::uint32_t old = rows()[std::size_t(m_cur)];
        pos = orderPosition(old);
        // The store returns the record number that now stands for the row, so the slot in the
        // order is overwritten with it.
        posted = d->store.update(old, std::move(d->buffer), m_logChanges);
        d->order[pos] = posted;
        dropBuffer();
        m_state = DatasetState::Browse;
        if (const std::size_t to = sortedPlace(pos); to != pos) {
            if (rowSignals)
                emit rowsAboutToBeMoved(int(pos), int(to));
            const std::size_t from = pos;
            pos = moveInOrder(from, to);
            if (rowSignals)
                emit rowsMoved(int(from), int(to));
        }
    }

    int row = int(pos);
    if (d->filterActive)
        row = rebuildView(pos);
    // The posted row may be hidden by the filter; fall back to the last visible row, or -1 when
    // none is left.
    if (row >= int(rows().size()))
        row = int(rows().size()) - 1;
    m_cur = row;
    d->bof = d->eof = false;
    // Ends the reset before afterPost runs. Its destructor announces the state and the row, which
    // is why rowSignals is false under a filter.
    reset.reset();
    if (rowSignals) {
        emit stateChanged(m_state);
        if (inserting || m_cur != previousRow)
            announceCurrentRow();
        if (!inserting)
            emit fieldChanged(m_cur, -1);
    }
    if (afterPost)
        afterPost();
}

void Dataset::cancel()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    const bool inserting = m_state == DatasetState::Insert;
    const bool changed = d->modified;
    dropBuffer();
    if (inserting)
        m_cur = d->curBeforeInsert;
    setState(DatasetState::Browse);
    if (!controlsDisabled()) {
        if (inserting)
            announceCurrentRow();
        else if (changed)
            emit fieldChanged(m_cur, -1);
    }
}

void Dataset::remove()
{
    requireActive();
    // A row not yet posted is not in the store, so dropping it is enough and beforeDelete is not
    // called.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (rows().empty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (beforeDelete)
        beforeDelete(); // a SilentAbort here leaves everything as it was
    // Dropped only after beforeDelete, so an abort there keeps the edit open.
    if (m_state == DatasetState::Edit) {
        dropBuffer();
        setState(DatasetState::Browse);
    }
    const int row = m_cur;
    const std::uint32_t record = rows()[std::size_t(row)];
    const bool notify = !controlsDisabled();
    if (notify)
        emit rowsAboutToBeRemoved(row, row);
    d->store.remove(record, m_logChanges);
    const std::size_t pos = orderPosition(record);
    d->order.erase(d->order.begin() + std::ptrdiff_t(pos));
    if (d->filterActive)
        d->view.erase(d->view.begin() + row);
    // The next row slides into the same index. Removing row 2 of three leaves m_cur at 1; removing
    // the only row leaves -1.
    if (m_cur >= int(rows().size()))
        m_cur = int(rows().size()) - 1;
    d->bof = d->eof = rows().empty();
    if (notify) {
        emit rowsRemoved(row, row);
        announceCurrentRow(); // another row, or the same index showing another row
    }
}

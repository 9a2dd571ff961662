/*
 * Moves m_cur over the visible rows and keeps the bof and eof flags beside it. The moves first
 * settle an open edit, which may add or reorder rows, and only then read the row count. They go
 * through moveTo, which announces a change of row just when the index differs.
 */
#include "datasetprivate.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"
#include "valueconversion.h"

using namespace conversion;

// Moving the current row: first, last, next, prior, by number and by bookmark.

int Dataset::recordCount() const
{
    return m_state == DatasetState::Closed ? 0 : int(rows().size());
}

void Dataset::moveTo(int row)
{
    if (row == m_cur)
        return;
    m_cur = row;
    if (!controlsDisabled())
        announceCurrentRow();
}

// Unchanged edits are cancelled rather than posted, so an insert nobody filled in leaves no empty
// row.
void Dataset::checkBrowseMode()
{
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
        if (d->modified)
            post();
        else
            cancel();
    }
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    moveTo(rows().empty() ? -1 : 0);
    d->bof = true;
    d->eof = rows().empty();
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    moveTo(rows().empty() ? -1 : int(rows().size()) - 1);
    d->eof = true;
    d->bof = rows().empty();
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    // With three rows, moving from 1 to 2 leaves eof false; only the next call, at row 2, sets it
    // and stays there. A loop that runs until eof therefore still handles the last row.
    if (m_cur + 1 < int(rows().size())) {
        moveTo(m_cur + 1);
        d->bof = d->eof = false;
    } else {
        d->eof = true;
    }
}

void Dataset::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_cur > 0) {
        moveTo(m_cur - 1);
        d->bof = d->eof = false;
    } else {
        d->bof = true;
    }
}

void Dataset::setRecNo(int row)
{
    requireActive();
    checkBrowseMode();
    if (rows().empty())
        return;
    // Rows count from 0 and are clamped: with three rows, 9 goes to 2 and -5 to 0.
    moveTo(std::clamp(row, 0, int(rows().size()) - 1));
    d->bof = d->eof = false;
}

bool Dataset::eof() const
{
    return m_state == DatasetState::Closed || d->eof;
}

bool Dataset::bof() const
{
    return m_state == DatasetState::Closed || d->bof;
}

Bookmark Dataset::bookmark() const
{
    if (m_state == DatasetState::Insert)
        return d->pendingBookmark;
    if (m_state == DatasetState::Closed || m_cur < 0 || std::size_t(m_cur) >= rows().size())
        return 0;
    return d->store.meta(rows()[std::size_t(m_cur)]).bookmark;
}

bool Dataset::bookmarkValid(Bookmark b) const
{
    if (m_state == DatasetState::Closed)
        return false;
    const auto record = d->store.find(b);
    // A record that exists but is hidden by the filter does not count, which matches gotoBookmark:
    // it fails for such a record.
    return record && (!d->filterActive || passesFilter(*record));
}

void Dataset::gotoBookmark(Bookmark b)
{
    requireActive();
    checkBrowseMode();
    const auto record = d->store.find(b);
    const int row = record ? viewIndexOf(*record) : -1;
    if (row < 0)
        fail(QStringLiteral("Record not found"));
    moveTo(row);
    d->bof = d->eof = false;
}

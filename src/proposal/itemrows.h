#pragma once

#include "data/dataset.h"

// Every row of a dataset, whatever filter is in force: for the walks of the import, the
// export and the check. Lifts the filter for its lifetime with the controls suspended, and
// puts back the filter and the current row at its end. A pending edit is posted first (the
// grid posts a cell as soon as its editing ends, so that is the user's own change).
class AllRows final
{
public:
    explicit AllRows(Dataset &ds)
        : m_ds(ds)
        , m_hold(ds)
        , m_wasFiltered(ds.filtered())
        , m_here(settled(ds))
    {
        if (m_wasFiltered)
            m_ds.setFiltered(false);
    }
    ~AllRows()
    {
        try {
            if (m_wasFiltered)
                m_ds.setFiltered(true);
            if (m_here && m_ds.bookmarkValid(m_here))
                m_ds.gotoBookmark(m_here);
        } catch (...) {
            // The row and filter could not be put back; the data is untouched.
        }
    }
    AllRows(const AllRows &) = delete;
    AllRows &operator=(const AllRows &) = delete;

    int count() const { return m_ds.recordCount(); }
    // The field's index, or -1 when the dataset has no field of that name.
    int index(std::string_view name) const
    {
        Field *f = m_ds.findField(name);
        return f ? f->index() : -1;
    }
    Value at(int row, int field) const { return field < 0 ? Value() : m_ds.valueAt(row, field); }
    Bookmark bookmarkAt(int row)
    {
        m_ds.setRecNo(row);
        return m_ds.bookmark();
    }

private:
    static Bookmark settled(Dataset &ds)
    {
        if (ds.state() == DatasetState::Edit || ds.state() == DatasetState::Insert)
            ds.post();
        return ds.isEmpty() ? 0 : ds.bookmark();
    }

    Dataset &m_ds;
    ControlsSuspended m_hold;
    bool m_wasFiltered;
    Bookmark m_here;
};

// Every row of a dataset, whatever filter is in force, for walks that only read (the check):
// a pending edit is posted first, as AllRows does, and then nothing moves and nothing is
// announced, so that the views and whatever follows the rows are left alone.
class EveryRow final
{
public:
    explicit EveryRow(Dataset &ds)
        : m_ds(ds)
    {
        if (ds.state() == DatasetState::Edit || ds.state() == DatasetState::Insert)
            ds.post();
    }

    int count() const { return m_ds.unfilteredCount(); }
    int index(std::string_view name) const
    {
        Field *f = m_ds.findField(name);
        return f ? f->index() : -1;
    }
    const Value &at(int row, int field) const { return m_ds.unfilteredValueAt(row, field); }
    Bookmark bookmarkAt(int row) const { return m_ds.unfilteredBookmarkAt(row); }

private:
    Dataset &m_ds;
};

// Numbers of a row read loosely: null as 0, integers and floats alike.
inline double numberOf(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Int:
        return double(v.intValue());
    case Value::Kind::Float:
        return v.floatValue();
    default:
        return 0;
    }
}

inline QDate dateOf(const Value &v)
{
    return v.kind() == Value::Kind::Date || v.kind() == Value::Kind::DateTime ? v.dateValue()
                                                                              : QDate();
}

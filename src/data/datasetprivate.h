#pragma once

// What the dataset's units share: its fields as laid out, its state, and the scope of a reset.

#include "dataset.h"
#include "datasetfilter.h"
#include "recordstore.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct Dataset::FieldInfo
{
    std::string name;
    FieldType type = FieldType::String;
    int width = 0; // the text limit in bytes; 0: none
    bool calculated = false;
    QString displayFormat;
    QString editMask;
    int column = -1;   // a data field's index into the columns and every record's values
    int calcSlot = -1; // a calculated field's index into the calculated values
    int declIndex = -1;
};

struct Dataset::CalcContext
{
    const std::vector<Value> *values;
    std::vector<Value> *calc;
};

namespace datasetfilter {
// One comparison of a filter, its literal taken in the field's terms.
struct Term
{
    int field = -1;
    datasetfilter::Op op = datasetfilter::Op::Equal;
    enum class Mode { Number, Text, Date, Boolean } mode = Mode::Number;
    double number = 0;
    std::string bytes;
    Value date;
    bool flag = false;
};
} // namespace datasetfilter

struct Dataset::Impl
{
    std::vector<FieldDecl> decls;
    std::vector<FieldInfo> fields;
    std::vector<std::unique_ptr<Field>> handles; // never shrinks, so references stay valid
    std::unordered_map<std::string, int> byName; // folded name -> field index
    int calcCount = 0;

    QString indexNames;
    std::vector<int> keyColumns; // resolved while open

    RecordStore store;
    std::vector<std::uint32_t> order; // live records in view order
    std::vector<std::uint32_t> view;  // those that pass the filter, while one is in force

    QString filterText;
    bool filtered = false;
    bool filterActive = false;
    std::vector<datasetfilter::Term> terms;

    std::vector<Value> buffer;
    mutable std::vector<Value> bufferCalc;
    mutable bool bufferCalcValid = false;
    bool modified = false;
    Bookmark pendingBookmark = 0;
    std::size_t insertAt = 0; // the order position of a row being inserted without a sort
    int curBeforeInsert = -1;

    bool bof = true;
    bool eof = true;

    mutable const CalcContext *calc = nullptr;
};

// Nested scopes announce once: the outermost emits aboutToReset on entry and, on exit,
// dataReset, then the state if it changed and the current row, so that what a view reads after
// the reset is already final.
struct Dataset::ResetScope
{
    explicit ResetScope(Dataset &ds)
        : m_ds(ds)
        , m_state(ds.m_state)
    {
        if (m_ds.m_resetDepth++ == 0) {
            m_ds.m_resetAnnounced = !m_ds.controlsDisabled();
            if (m_ds.m_resetAnnounced)
                emit m_ds.aboutToReset();
        }
    }
    ~ResetScope()
    {
        if (--m_ds.m_resetDepth != 0 || !m_ds.m_resetAnnounced)
            return;
        m_ds.m_resetAnnounced = false;
        emit m_ds.dataReset();
        if (m_ds.m_state != m_state)
            emit m_ds.stateChanged(m_ds.m_state);
        m_ds.announceCurrentRow();
    }
    ResetScope(const ResetScope &) = delete;
    ResetScope &operator=(const ResetScope &) = delete;

    Dataset &m_ds;
    DatasetState m_state;
};

inline const Value &emptyValue()
{
    static const Value empty;
    return empty;
}

// The column's value, or an empty one for a column the values lack.
inline const Value &at(const std::vector<Value> &values, int column)
{
    return column >= 0 && std::size_t(column) < values.size() ? values[std::size_t(column)]
                                                              : emptyValue();
}

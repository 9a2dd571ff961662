/*
 * Serves reads and writes of field values from one of three places: the row being calculated, the
 * edit buffer or the stored record. cell chooses among them in that order, and assign writes only
 * to the first two. Calculated values are computed through onCalcFields on the first read and kept
 * until invalidated, per record and once for the buffer. Row positions go through rows(), which
 * maps them to record numbers. Two counters hold back signals to views, one for disabled controls
 * and one for a held current row, so each disable or hold needs its matching release.
 */
#include "datasetprivate.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"
#include "valueconversion.h"

#include <unordered_set>

using namespace conversion;

// The dataset itself: its state, the suspension of controls, the field layout, and reading
// and writing the current row's values.

// --- Dataset: basics -------------------------------------------------------------------------

Dataset::Dataset(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , d(std::make_unique<Impl>())
{ }

Dataset::~Dataset() = default;

QString Dataset::prefixed(const QString &message) const
{
    return m_name + QStringLiteral(": ") + message;
}

void Dataset::fail(const QString &message) const
{
    throw DataError(prefixed(message));
}

void Dataset::requireActive() const
{
    if (m_state == DatasetState::Closed)
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Both lists hold record numbers, not values. With order {4, 7, 9} and only 7 passing the filter,
// row 0 is record 7 here and record 4 for the unfiltered reads.
const std::vector<std::uint32_t> &Dataset::rows() const
{
    return d->filterActive ? d->view : d->order;
}

void Dataset::setState(DatasetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (!controlsDisabled() && m_resetDepth == 0) // a reset scope announces it on its exit
        emit stateChanged(s);
}

void Dataset::disableControls()
{
    ++m_disableCount;
}

void Dataset::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        emit aboutToReset();
        emit dataReset();
    }
}

void Dataset::holdCurrentRow()
{
    ++m_rowHolds;
}

void Dataset::releaseCurrentRow()
{
    // Only the last release goes on, and only when a move was noted. It reports m_cur as it stands
    // now, so a held walk over fifty rows gives one signal.
    if (m_rowHolds == 0 || --m_rowHolds > 0 || !m_rowMovedWhileHeld)
        return;
    m_rowMovedWhileHeld = false;
    // A resume of the controls still to come re-reads the current row anyway.
    if (!controlsDisabled())
        emit currentRowChanged(m_cur);
}

void Dataset::announceCurrentRow()
{
    if (m_rowHolds > 0)
        m_rowMovedWhileHeld = true;
    else
        emit currentRowChanged(m_cur);
}

// --- fields ----------------------------------------------------------------------------------

std::vector<Dataset::FieldInfo> Dataset::declaredLayout() const
{
    std::vector<FieldInfo> out;
    out.reserve(d->decls.size());
    // Data fields and calculated fields are numbered apart, as they live in separate value lists:
    // data, calculated, data gives column 0, slot 0, column 1.
    int column = 0, slot = 0;
    for (std::size_t i = 0; i < d->decls.size(); ++i) {
        const FieldDecl &decl = d->decls[i];
        FieldInfo f;
        f.name = decl.name;
        f.type = decl.type;
        f.width = decl.width > 0 || !fieldtypes::isText(decl.type)
            ? decl.width
            : fieldtypes::defaultWidth(decl.type);
        f.calculated = decl.calculated;
        f.displayFormat = decl.displayFormat;
        f.editMask = decl.editMask;
        f.declIndex = int(i);
        if (decl.calculated)
            f.calcSlot = slot++;
        else
            f.column = column++;
        out.push_back(std::move(f));
    }
    return out;
}

void Dataset::installFields(std::vector<FieldInfo> fields)
{
    d->fields = std::move(fields);
    d->byName.clear();
    d->calcCount = 0;
    for (std::size_t i = 0; i < d->fields.size(); ++i) {
        d->byName.emplace(foldName(d->fields[i].name), int(i)); // the first of a name wins
        if (d->fields[i].calculated)
            ++d->calcCount;
    }
    // Handles are added but not removed here, so a Field reference taken earlier survives a new
    // layout. It stands for an index, and may then name another field.
    while (d->handles.size() < d->fields.size())
        d->handles.push_back(std::unique_ptr<Field>(new Field(this, int(d->handles.size()))));
}

void Dataset::declareFields(std::vector<FieldDecl> decls)
{
    // The whole list is checked before close(), so a bad declaration throws with the open data and
    // the old fields intact.
    std::unordered_set<std::string> seen;
    for (const FieldDecl &decl : decls) {
        if (decl.name.empty())
            fail(QStringLiteral("A field has no name"));
        if (!seen.insert(foldName(decl.name)).second)
            fail(QStringLiteral("Duplicate field name '%1'").arg(nameText(decl.name)));
    }
    close();
    d->decls = std::move(decls);
    installFields(declaredLayout());
}

void Dataset::clearFieldDefs()
{
    close();
    d->decls.clear();
    installFields({});
}

int Dataset::fieldCount() const
{
    return int(d->fields.size());
}

Field &Dataset::field(int i)
{
    if (i < 0 || i >= fieldCount())
        fail(QStringLiteral("Field index %1 out of range").arg(i));
    return *d->handles[std::size_t(i)];
}

const Field &Dataset::field(int i) const
{
    return const_cast<Dataset *>(this)->field(i);
}

Field *Dataset::findField(std::string_view name)
{
    const auto it = d->byName.find(foldName(name));
    return it == d->byName.end() ? nullptr : d->handles[std::size_t(it->second)].get();
}

Field &Dataset::fieldByName(std::string_view name)
{
    if (Field *f = findField(name))
        return *f;
    fail(QStringLiteral("Field '%1' not found").arg(nameText(name)));
}

// --- reading values ----------------------------------------------------------------------

void Dataset::calculate(const std::vector<Value> &values, std::vector<Value> &calc) const
{
    // Every slot starts from a default Value, so a field the hook leaves unset keeps nothing from
    // an earlier run.
    calc.assign(std::size_t(d->calcCount), Value());
    if (!onCalcFields || d->calcCount == 0)
        return;
    const CalcContext ctx { &values, &calc };
    // The hook may read another row and start a calculation inside this one, so the outer context
    // is put back afterwards. A throw must restore it too: ctx is on the stack, and d->calc would
    // be left pointing to a dead object.
    const CalcContext *outer = d->calc;
    d->calc = &ctx;
    try {
        onCalcFields(const_cast<Dataset &>(*this));
    } catch (...) {
        d->calc = outer;
        throw;
    }
    d->calc = outer;
}

const std::vector<Value> &Dataset::calcValues(std::uint32_t record) const
{
    RowMeta &meta = d->store.meta(record);
    if (!meta.calcValid()) {
        calculate(d->store.values(record), meta.calcToFill());
        // Marked valid only after the hook returns: if it throws, the next read calculates again.
        meta.setCalcValid();
    }
    return meta.calc();
}

const std::vector<Value> &Dataset::bufferCalcValues() const
{
    if (!d->bufferCalcValid) {
        calculate(d->buffer, d->bufferCalc);
        d->bufferCalcValid = true;
    }
    return d->bufferCalc;
}

const Value &Dataset::cell(int fieldIndex) const
{
    if (fieldIndex < 0 || std::size_t(fieldIndex) >= d->fields.size())
        return emptyValue();
    const FieldInfo &f = d->fields[std::size_t(fieldIndex)];
    // A running calculation wins over the state: the hook must see the row being computed, which
    // need not be the current one.
    if (d->calc) {
        return f.calculated ? at(*d->calc->calc, f.calcSlot) : at(*d->calc->values, f.column);
    }
    switch (m_state) {
    case DatasetState::Closed:
        return emptyValue();
    case DatasetState::Edit:
    case DatasetState::Insert:
        return f.calculated ? at(bufferCalcValues(), f.calcSlot) : at(d->buffer, f.column);
    case DatasetState::Browse:
        break;
    }
    if (m_cur < 0 || std::size_t(m_cur) >= rows().size())
        return emptyValue();
    const std::uint32_t record = rows()[std::size_t(m_cur)];
    return f.calculated ? at(calcValues(record), f.calcSlot)
                        : at(d->store.values(record), f.column);
}

// Checks neither argument and ignores the edit buffer, so both must be in range on entry.
const Value &Dataset::cellAt(std::uint32_t record, int fieldIndex) const
{
    const FieldInfo &f = d->fields[std::size_t(fieldIndex)];
    return f.calculated ? at(calcValues(record), f.calcSlot)
                        : at(d->store.values(record), f.column);
}

const Value &Dataset::valueAt(int row, int fieldIndex) const
{
    if (m_state == DatasetState::Closed || row < 0 || std::size_t(row) >= rows().size()
        || fieldIndex < 0 || std::size_t(fieldIndex) >= d->fields.size())
        return emptyValue();
    // Insert state needs no such case: the new row is no view row yet, so every row is then read
    // from the store.
    if (m_state == DatasetState::Edit && row == m_cur)
        return cell(fieldIndex);
    return cellAt(rows()[std::size_t(row)], fieldIndex);
}

int Dataset::unfilteredCount() const
{
    // The zero for a closed dataset also makes the range tests of the other unfiltered reads fail,
    // so they need no state check.
    return m_state == DatasetState::Closed ? 0 : int(d->order.size());
}

const Value &Dataset::unfilteredValueAt(int row, int fieldIndex) const
{
    if (row < 0 || row >= unfilteredCount() || fieldIndex < 0
        || std::size_t(fieldIndex) >= d->fields.size())
        return emptyValue();
    return cellAt(d->order[std::size_t(row)], fieldIndex);
}

Bookmark Dataset::unfilteredBookmarkAt(int row) const
{
    if (row < 0 || row >= unfilteredCount())
        return 0;
    return d->store.meta(d->order[std::size_t(row)]).bookmark;
}

bool Dataset::unfilteredRowPasses(int row) const
{
    if (row < 0 || row >= unfilteredCount())
        return false;
    return !d->filterActive || passesFilter(d->order[std::size_t(row)]);
}

void Dataset::invalidateCalcFields()
{
    // The scope opens first so that views hear aboutToReset before the values are dropped, and
    // re-read them after dataReset.
    const ResetScope reset(*this);
    d->store.invalidateCalcValues();
    d->bufferCalcValid = false;
}

// --- writing values ----------------------------------------------------------------------

void Dataset::assign(int fieldIndex, const Value &v)
{
    if (fieldIndex < 0 || std::size_t(fieldIndex) >= d->fields.size())
        fail(QStringLiteral("Field index %1 out of range").arg(fieldIndex));
    const FieldInfo &f = d->fields[std::size_t(fieldIndex)];
    if (d->calc) {
        if (!f.calculated)
            fail(QStringLiteral("Field '%1' cannot be modified while calculated fields are "
                                "computed")
                     .arg(nameText(f.name)));
        (*d->calc->calc)[std::size_t(f.calcSlot)] = convertTo(f.type, f.width, v, f.name);
        return;
    }
    if (f.calculated)
        fail(QStringLiteral("Field '%1' is calculated; only the calculation sets it")
                 .arg(nameText(f.name)));
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    // Converted before the buffer is touched, so a conversion that throws leaves the old value and
    // the modified flag alone.
    Value converted = convertTo(f.type, f.width, v, f.name);
    // The buffer may be shorter than the layout: writing column 3 to a buffer of two values grows
    // it to four.
    if (std::size_t(f.column) >= d->buffer.size())
        d->buffer.resize(std::size_t(f.column) + 1);
    d->buffer[std::size_t(f.column)] = std::move(converted);
    d->modified = true;
    // Cleared before the signals, so a listener that reads a calculated field gets it computed
    // from the new value.
    d->bufferCalcValid = false;
    emit fieldAssigned(fieldIndex);
    notifyFieldChanged(fieldIndex);
}

void Dataset::notifyFieldChanged(int fieldIndex)
{
    if (controlsDisabled())
        return;
    const int row = m_state == DatasetState::Insert ? -1 : m_cur;
    emit fieldChanged(row, fieldIndex);
    // Calculated values follow the data they are computed from.
    if (d->calcCount == 0 || d->fields[std::size_t(fieldIndex)].calculated)
        return;
    // Calculated fields are announced without comparing their values: assigning field 0 when
    // fields 2 and 3 are calculated sends 0, 2 and 3.
    for (std::size_t i = 0; i < d->fields.size(); ++i) {
        if (d->fields[i].calculated)
            emit fieldChanged(row, int(i));
    }
}

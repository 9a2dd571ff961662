/*
 * Feeds Qt views from a dataset's rows and sends cell edits and row choices back to it. Dataset
 * signals drive the structural changes: m_rows moves only between a begin and its matching end
 * call, so it can differ for a while from the dataset's own count. Reads go from a column through
 * m_fields to a field index, then through a number picture and an optional layout. Edits and row
 * changes first settle a pending edit, run inside guarded(), and reach the views again through the
 * same signals. m_syncing keeps the selection and the dataset from driving each other in a loop.
 */
#include "datasettablemodel.h"

#include "valueconversion.h"

#include "codepage.h"
#include "messenger.h"

#include <QItemSelectionModel>
#include <QTime>

#include <algorithm>
#include <limits>

namespace {

// Decides which columns data() right-aligns; a type not listed here leaves the alignment to the
// view.
bool numericType(FieldType t)
{
    switch (t) {
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::UInt8:
    case FieldType::UInt16:
    case FieldType::UInt32:
    case FieldType::UInt64:
    case FieldType::Float:
    case FieldType::Single:
    case FieldType::Extended:
    case FieldType::Bcd:
    case FieldType::FmtBcd:
        return true;
    default:
        return false;
    }
}

} // namespace

// m_pictures takes its size from m_columns, not from the parameter already moved from, so it
// relies on m_columns being declared before it in the class.
DatasetTableModel::DatasetTableModel(
    Dataset &dataset, std::vector<DatasetColumn> columns, Messenger &messenger, QObject *parent)
    : QAbstractTableModel(parent)
    , m_ds(&dataset)
    , m_columns(std::move(columns))
    , m_messenger(messenger)
    , m_pictures(m_columns.size())
{
    resolveFields();
    m_rows = dataset.recordCount();

    connect(&dataset, &Dataset::rowsAboutToBeInserted, this,
        [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&dataset, &Dataset::rowsInserted, this, [this](int first, int last) {
        // The count changes after beginInsertRows() and before endInsertRows(), as Qt requires;
        // both bounds are inclusive, so rows 3 to 5 add 3.
        m_rows += last - first + 1;
        endInsertRows();
    });
    connect(&dataset, &Dataset::rowsAboutToBeRemoved, this,
        [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(&dataset, &Dataset::rowsRemoved, this, [this](int first, int last) {
        m_rows -= last - first + 1;
        endRemoveRows();
    });
    // `to` is the row before which the moved one lands, counted before the move. beginMoveRows()
    // returns false when that changes nothing (`to` equal to `from` or `from` + 1), and
    // endMoveRows() must not be called then, so the result is kept.
    connect(&dataset, &Dataset::rowsAboutToBeMoved, this,
        [this](int from, int to) { m_moving = beginMoveRows({}, from, from, {}, to); });
    connect(&dataset, &Dataset::rowsMoved, this, [this](int from, int to) {
        if (m_moving)
            endMoveRows();
        m_moving = false;
        // The moved row's values changed too (a post moves it).
        const int row = to > from ? to - 1 : to;
        // `row` is the place after the move: 2 to 5 lands at 4, because taking the row out shifts
        // the later ones up, while 5 to 2 lands at 2.
        if (row >= 0 && row < m_rows && !m_columns.empty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(&dataset, &Dataset::aboutToReset, this, [this] {
        // Several announcements may come before one dataReset; only the first may open the model's
        // reset.
        if (!m_resetting)
            beginResetModel();
        m_resetting = true;
    });
    connect(&dataset, &Dataset::dataReset, this, [this] {
        // A dataReset that was not announced opens its own reset, so that endResetModel() below
        // has its partner.
        if (!m_resetting)
            beginResetModel();
        // Field indexes are looked up again before the views read anything, since the reset may
        // have changed the fields. selectCurrent() has to wait for endResetModel(), because a
        // selection model drops its current index on a reset.
        resolveFields();
        m_rows = m_ds ? m_ds->recordCount() : 0;
        m_resetting = false;
        endResetModel();
        selectCurrent();
    });
    connect(&dataset, &Dataset::fieldChanged, this, [this](int row, int fieldIndex) {
        if (row < 0 || row >= m_rows || m_columns.empty())
            return;
        // The dataset announces calculated fields on their own when their inputs change.
        int first = -1, last = -1;
        // A negative fieldIndex stands for the whole row. Otherwise one span covers the columns
        // showing the field: if columns 1 and 3 show it, 1 to 3 is announced, and repainting
        // column 2 does no harm.
        for (int c = 0; c < columnCount(); ++c) {
            if (fieldIndex >= 0 && m_fields[std::size_t(c)] != fieldIndex)
                continue;
            if (first < 0)
                first = c;
            last = c;
        }
        if (first >= 0)
            emit dataChanged(index(row, first), index(row, last));
    });
    connect(&dataset, &Dataset::currentRowChanged, this, [this](int row) {
        emit currentRowChanged(row);
        selectCurrent();
    });
    // QPointer is cleared before destroyed() goes out, so m_ds is already null and only the
    // model's own members are touched. Columns and captions stay; the rows go.
    connect(&dataset, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_rows = 0;
        std::fill(m_fields.begin(), m_fields.end(), -1);
        endResetModel();
    });
}

// Looks each column's field up by name and keeps its index, or -1, so that data() needs no name
// search per cell.
void DatasetTableModel::resolveFields()
{
    m_fields.assign(m_columns.size(), -1);
    if (!m_ds)
        return;
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        if (const Field *f = m_ds->findField(m_columns[c].field.toLatin1().toStdString()))
            m_fields[c] = f->index();
}

int DatasetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DatasetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int DatasetTableModel::columnOf(const QString &fieldName) const
{
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

// Gives -1 for a column out of range as well as for an unresolved field, so callers need only one
// test.
int DatasetTableModel::fieldIndex(int column) const
{
    return column >= 0 && column < columnCount() ? m_fields[std::size_t(column)] : -1;
}

bool DatasetTableModel::isNumeric(int column) const
{
    const int f = fieldIndex(column);
    return f >= 0 && m_ds && numericType(m_ds->field(f).type());
}

// The column must be in range, and m_ds must be set when the field is resolved; data() checks both
// first.
const NumberPicture &DatasetTableModel::pictureOf(int column) const
{
    const DatasetColumn &col = m_columns[std::size_t(column)];
    const int f = fieldIndex(column);
    const QString text = !col.displayFormat.isEmpty() || f < 0 ? col.displayFormat
                                                               : m_ds->field(f).displayFormat();
    Picture &p = m_pictures[std::size_t(column)];
    // Comparing the text on each call picks up a change in the column's or the field's format
    // without any explicit invalidation.
    if (p.text != text || (p.picture.isEmpty() && !text.isEmpty())) {
        p.text = text;
        p.picture = NumberPicture(text);
    }
    return p.picture;
}

QVariant DatasetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_ds || index.row() >= m_rows)
        return {};
    const int f = fieldIndex(index.column());
    // While controls are disabled the dataset may hold fewer rows than the views were told.
    if (f < 0 || index.row() >= m_ds->recordCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        QString shown = displayText(m_ds->valueAt(index.row(), f), pictureOf(index.column()));
        // m_layouts stays empty until setColumnLayout() first fills it, hence the size check
        // before indexing.
        if (std::size_t(index.column()) < m_layouts.size()
            && m_layouts[std::size_t(index.column())])
            return m_layouts[std::size_t(index.column())](index.row(), shown);
        return shown;
    }
    case Qt::EditRole:
        return conversion::toVariant(m_ds->valueAt(index.row(), f));
    case Qt::TextAlignmentRole:
        if (isNumeric(index.column()))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        if (role == Qt::DisplayRole)
            return m_columns[std::size_t(section)].caption;
        return {};
    }
    // The base class numbers the rows from 1 for the vertical header.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const int f = fieldIndex(index.column());
    // setData() refuses a cell without this flag, so the test governs writing as well as what the
    // view offers.
    if (m_columns[std::size_t(index.column())].editable && f >= 0 && m_ds
        && !m_ds->field(f).isCalculated())
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Returns at once when nothing is pending or when the edit is on `row` itself, which then goes on.
// A pending insert is settled whatever its row. Exceptions from post() or cancel() pass to the
// caller, so call it inside guarded().
int DatasetTableModel::settleEditElsewhere(int row)
{
    const DatasetState s = m_ds->state();
    if (s == DatasetState::Browse || (s == DatasetState::Edit && m_ds->recNo() == row))
        return row;
    // Posting may move the pending row in sort order, and the target row with it.
    const QPersistentModelIndex target(index(row, 0));
    // The persistent index follows the move signals raised meanwhile: with target 7, an edited row
    // going from 2 to the end leaves the target at 6.
    if (m_ds->modified())
        m_ds->post();
    else
        m_ds->cancel();
    // A target removed, or invalidated by a reset, gives -1.
    return target.isValid() ? target.row() : -1;
}

bool DatasetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // checkIndex() comes before flags(), which indexes m_columns with the column unchecked.
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)
        || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int f = fieldIndex(index.column());
    bool stored = false;
    guarded(m_messenger, [&] {
        const int row = settleEditElsewhere(index.row());
        if (row < 0)
            return;
        if (m_ds->recNo() != row)
            m_ds->setRecNo(row);
        // Only an edit opened here is cancelled on a failed conversion; one already open on this
        // row may hold other changed fields, which stay pending.
        const bool started = m_ds->state() == DatasetState::Browse;
        m_ds->edit();
        try {
            m_ds->field(f).setAsVariant(value);
        } catch (...) {
            if (started)
                m_ds->cancel();
            throw;
        }
        // Set before post(), so that a throwing post() still reports the value as stored.
        stored = true;
        m_ds->post(); // a failing save leaves the value posted
    });
    return stored;
}

void DatasetTableModel::setColumnCaption(int column, const QString &caption)
{
    m_columns.at(std::size_t(column)).caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// pictureOf() notices the new text by itself; only the repaint is asked for. at() throws on a bad
// column.
void DatasetTableModel::setColumnDisplayFormat(int column, const QString &picture)
{
    m_columns.at(std::size_t(column)).displayFormat = picture;
    if (m_rows > 0)
        emit dataChanged(index(0, column), index(m_rows - 1, column), { Qt::DisplayRole });
}

void DatasetTableModel::setColumnEditable(int column, bool editable)
{
    m_columns.at(std::size_t(column)).editable = editable;
    if (m_rows > 0)
        emit dataChanged(index(0, column), index(m_rows - 1, column));
}

int DatasetTableModel::currentRow() const
{
    return m_ds ? m_ds->recNo() : -1;
}

bool DatasetTableModel::setCurrentRow(int row)
{
    if (!m_ds || row < 0 || row >= m_rows)
        return false;
    // An edit open on this same row is left alone; an insert goes on to be settled.
    if (row == m_ds->recNo() && m_ds->state() != DatasetState::Insert)
        return true;
    const bool ok = guarded(m_messenger, [&] {
        const int target = settleEditElsewhere(row);
        if (target >= 0 && target != m_ds->recNo())
            m_ds->setRecNo(target);
    });
    // The view has usually moved already, so the refusal is announced and the selection put back.
    if (!ok) {
        emit currentRowChanged(m_ds->recNo());
        selectCurrent();
    }
    return ok;
}

void DatasetTableModel::followSelection(QItemSelectionModel *selection)
{
    disconnect(m_selectionConnection);
    m_selection = selection;
    if (!selection)
        return;
    Q_ASSERT(selection->model() == this);
    m_selectionConnection = connect(selection, &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            // Ignores changes made by selectCurrent() itself, and a cleared index, which must not
            // move the dataset.
            if (!m_syncing && current.isValid())
                setCurrentRow(current.row());
        });
    selectCurrent();
}

void DatasetTableModel::selectCurrent()
{
    if (!m_selection || m_syncing)
        return;
    const int row = currentRow();
    m_syncing = true;
    if (row < 0 || row >= m_rows) {
        m_selection->clearCurrentIndex();
    } else if (m_selection->currentIndex().row() != row) {
        // Keeps the user's column; with no current index it is -1, which becomes 0.
        const int column = std::max(m_selection->currentIndex().column(), 0);
        m_selection->setCurrentIndex(index(row, std::min(column, columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_syncing = false;
}

// An empty function brings back the plain formatted text, since data() tests it before calling.
void DatasetTableModel::setColumnLayout(int column, Layout layout)
{
    if (column < 0 || column >= columnCount())
        return;
    if (m_layouts.size() < m_columns.size())
        m_layouts.resize(m_columns.size());
    m_layouts[std::size_t(column)] = std::move(layout);
    if (m_rows > 0)
        emit dataChanged(index(0, column), index(m_rows - 1, column), { Qt::DisplayRole });
}

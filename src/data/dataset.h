#pragma once

#include "field.h"
#include "packet.h"
#include "recordstore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Dataset;

enum class DatasetState { Closed, Browse, Edit, Insert };

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false;
};

// An in-memory table in the manner of a client dataset: declared fields, records in the
// packet form with a change log, a sort order, a current row and an edit buffer.
//
// States: Closed (no data; reads are empty), Browse, Edit, Insert. post() commits the buffer
// or throws and leaves the state as it was. Hooks that may refuse (beforeInsert,
// beforeDelete) throw SilentAbort; afterPost may throw (a failed save), after the row is
// stored. View notifications are signals in the manner of an item model; none goes out while
// controls are disabled, and the resume sends one reset. fieldAssigned, for logic, always does.
class Dataset final : public QObject
{
    Q_OBJECT
public:
    explicit Dataset(QString name, QObject *parent = nullptr);
    ~Dataset() override;

    const QString &name() const { return m_name; }

    // --- structure -----------------------------------------------------------------------
    void declareFields(std::vector<FieldDecl> decls); // replaces the declared fields
    void clearFieldDefs();                            // forgets declared and loaded fields
    // Sort keys separated by ";" ("lote;ordem"), matched without regard to case; empty for
    // none (rows then keep record order).
    void setIndexFieldNames(const QString &names);
    QString indexFieldNames() const;

    int fieldCount() const;
    Field &field(int i);
    const Field &field(int i) const;
    Field &fieldByName(std::string_view name); // throws DataError "<ds>: Field 'X' not found"
    Field *findField(std::string_view name);   // nullptr when absent

    // --- lifecycle -------------------------------------------------------------------------
    // Opens the dataset empty, its columns being the declared data fields in order; logging
    // is on. Throws DataError when no field is declared.
    void CreateDataSet();
    // Closes, reads the packet and opens the dataset. Without declared fields the file's
    // fields are taken ("_1", "_2" appended to repeated names); with them, each declared data
    // field is bound to the column of its name (type families must agree; a declared text
    // wider than its column is narrowed to it) and the other columns are kept, out of reach,
    // and written back. Logging is on afterwards. Binding failures throw DataError prefixed
    // with the dataset's name ("QTecnica: Field 'PONTOS' not found"); the codec's own
    // messages ("Mismatch in datapacket.") pass unchanged; a missing file throws
    // "Cannot open file "<path>". <reason>". Any failure leaves the dataset closed.
    void LoadFromFile(const QString &path);
    void loadFromBytes(std::string_view bytes);
    // The same with a packet already read from such bytes (packet::read), for a reader that
    // parsed the file ahead, elsewhere: binds and opens it exactly as loadFromBytes would.
    void loadPacket(Packet &&p);
    // Posts a pending edit, then writes the packet atomically (temporary file, then
    // replace). A closed dataset writes nothing and returns false. Throws DataError
    // ("Não foi possível gravar o arquivo "<path>". <reason>") when the file cannot be written, a
    // file without write permission included. dfBinary to a path ending in ".xml" (any case) is
    // written as dfXML.
    bool SaveToFile(const QString &path, DataFormat format = DataFormat::dfXML);
    // Posts a pending edit; a closed dataset gives an empty string.
    std::string saveToBytes(DataFormat format = DataFormat::dfXML);
    void close();
    // Closes the dataset and hands over its packet (columns, records, change log) without a
    // copy, for a reader that takes the rows elsewhere; a pending edit is posted first. A
    // closed dataset gives an empty packet.
    Packet takePacket();
    // Removes every row and the change log, dropping a pending edit; the dataset stays open.
    void emptyDataSet();
    bool isActive() const { return m_state != DatasetState::Closed; }
    DatasetState state() const { return m_state; }
    const Packet &packet() const; // columns, records and change log

    // --- change log ------------------------------------------------------------------------
    void setLogChanges(bool on);
    bool logChanges() const { return m_logChanges; }
    void cancelUpdates(); // drops the edit buffer and every logged change

    // --- navigation (in sort order, over rows that pass the filter) ------------------------
    // Moving posts a pending edit first when a field was assigned since the edit began, and
    // cancels it otherwise. Moves, locate and the editing calls below throw DataError
    // "<ds>: Cannot perform this operation on a closed dataset" on a closed dataset.
    // After first() bof() is true, after last() eof() is true; next() on the last row and
    // prior() on the first leave the row and set eof() or bof().
    int recordCount() const; // posted rows; a row being inserted counts from its post
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return m_cur; } // 0-based; -1 when empty or closed
    void setRecNo(int row);             // posts a pending edit first
    void first();                       // posts a pending edit first
    void last();
    void next();
    void prior();
    bool eof() const;
    bool bof() const;
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    void gotoBookmark(Bookmark b); // posts a pending edit first; throws DataError if gone
    // Finds the first row whose key fields (";"-separated) equal the values, in order, and
    // makes it current. Not found: false, the current row unchanged. Texts compare as texts
    // (partialKey: the field begins with the value; an empty value then matches only "*"),
    // other fields by value after converting the search value to the field's type (a text
    // that does not convert throws DataError). An invalid QVariant matches null.
    bool locate(const QString &keyFields, const QVariantList &values, LocateOptions opt = {});

    // --- editing ---------------------------------------------------------------------------
    // insert() posts a pending edit, runs beforeInsert, and makes a new empty row current in
    // Insert state; without a sort order it goes before the current row, append() puts it at
    // the end. post() in Browse does nothing; on an open dataset it throws nothing itself,
    // so a failure can only come from afterPost, after the row is stored. remove() throws
    // DataError on an empty dataset; in Insert state it cancels.
    void insert();
    void append();
    void edit();           // Browse -> Edit; on an empty dataset, inserts
    void post();           // stores the row at its place in sort order, keeps it current, afterPost
    void cancel();         // drops the edit buffer; a row being inserted goes away
    void remove();         // runs beforeDelete, then deletes the current row
    bool modified() const; // a field was assigned since the edit or insert began

    // --- filter ----------------------------------------------------------------------------
    // Comparisons of a field with a number or a quoted text (=, <>, <, >, <=, >=), joined by
    // AND (in any case); field names in any case, or in brackets. Rows whose field is null
    // never pass; texts compare by their bytes, case counting. A malformed expression or an
    // unknown field throws DataError when set while filtered, or on filtering, and the
    // previous filter stays. Changing the filter in force moves to the first row.
    void setFilter(const QString &expr);
    QString filter() const;
    void setFiltered(bool on);
    bool filtered() const;

    // --- bound controls ------------------------------------------------------------------------
    void disableControls(); // counted; no view signals until the matching enable
    void enableControls();  // the last one emits aboutToReset() and dataReset()
    bool controlsDisabled() const { return m_disableCount > 0; }
    // Holds back the word of current-row moves (currentRowChanged) for a walk over many
    // rows, whose views would otherwise follow it row by row. Counted; the last release says
    // it once, for the row then current, when the row moved meanwhile and controls are on.
    // Values, states and rows are still announced as they change. See CurrentRowHeld.
    void holdCurrentRow();
    void releaseCurrentRow();

    // Random access for table models: the row-th row in view order (the edit buffer for the
    // row being edited). The reference stays valid until the dataset next changes; calculated
    // values are kept per row, so reading one again computes nothing.
    const Value &valueAt(int row, int fieldIndex) const;
    // The same over every posted row, whatever filter is in force (in sort order), for
    // walks that only read: nothing moves and nothing is announced. The row being edited
    // reads as stored, without its edit buffer.
    int unfilteredCount() const;
    const Value &unfilteredValueAt(int row, int fieldIndex) const;
    Bookmark unfilteredBookmarkAt(int row) const; // 0 when out of range
    // Whether the filter in force lets that row through (every row when none is): the view's
    // rows, read where they stand.
    bool unfilteredRowPasses(int row) const;

    // --- hooks ---------------------------------------------------------------------------------
    std::function<void()> beforeInsert; // may throw SilentAbort to refuse
    std::function<void()> beforeDelete; // may throw SilentAbort to refuse
    std::function<void()> afterPost;    // may throw; the row stays posted
    // Runs with the row being calculated readable through the fields; it sets the calculated
    // fields (and only those).
    std::function<void(Dataset &)> onCalcFields;
    // The calculated values are kept per row until the row is posted again; call this when
    // something outside the row that the hook reads has changed.
    void invalidateCalcFields();

signals:
    // --- for views; none while controls are disabled -------------------------------------
    // Rows are view rows (in sort order, past the filter). A row being inserted is no view
    // row until its post, which announces it as inserted; cancelling it announces nothing
    // row-level.
    void stateChanged(DatasetState state);
    void currentRowChanged(int row); // -1 when none
    // One value of one row changed: an assignment (the edit buffer is what the row shows) or a
    // post or cancel (fieldIndex -1: every field of the row). Row -1: the row being inserted.
    void fieldChanged(int row, int fieldIndex);
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    // One row moves (a post changed its sort key); `to` is the row it goes before, counted
    // before the move, as QAbstractItemModel::beginMoveRows takes it.
    void rowsAboutToBeMoved(int from, int to);
    void rowsMoved(int from, int to);
    // Re-read everything, the state and the current row included: open, close, a sort or
    // filter change, cancelUpdates, emptyDataSet, invalidateCalcFields, the resume of
    // controls, and a post while filtered (the row may appear or vanish anywhere). After
    // dataReset come stateChanged (when the state changed) and currentRowChanged.
    void aboutToReset();
    void dataReset();

    // --- for logic -----------------------------------------------------------------------
    // Every assignment of a field in edit or insert state, with controls disabled too.
    void fieldAssigned(int fieldIndex);

private:
    friend class Field;
    // currentRowChanged, or its note while the current row is held.
    void announceCurrentRow();
    struct Impl;
    struct FieldInfo;
    struct CalcContext;
    struct ResetScope; // brackets a change that invalidates every row with the reset pair

    QString prefixed(const QString &message) const;
    [[noreturn]] void fail(const QString &message) const;
    void requireActive() const;
    const std::vector<std::uint32_t> &rows() const;
    const Value &cell(int fieldIndex) const;
    void notifyFieldChanged(int fieldIndex);
    const std::vector<Value> &calcValues(std::uint32_t record) const;
    const std::vector<Value> &bufferCalcValues() const;
    void calculate(const std::vector<Value> &values, std::vector<Value> &calc) const;
    void assign(int fieldIndex, const Value &v);
    const Value &cellAt(std::uint32_t record, int fieldIndex) const;

    void setState(DatasetState s);
    void moveTo(int row);
    void checkBrowseMode();
    void beginInsert(bool atEnd);
    void dropBuffer();
    void installFields(std::vector<FieldInfo> fields);
    std::vector<FieldInfo> declaredLayout() const;
    std::vector<int> resolveKeys(const std::vector<FieldInfo> &fields) const;
    bool lessRow(std::uint32_t a, std::uint32_t b) const;
    std::size_t orderPosition(std::uint32_t record) const;
    std::size_t sortedPlace(std::size_t pos) const;
    std::size_t moveInOrder(std::size_t from, std::size_t to);
    void sortRecords();
    int rebuildView(std::size_t trackedOrderPos);
    int viewIndexOf(std::uint32_t record) const;
    void compileFilter();
    bool passesFilter(std::uint32_t record) const;
    void refilterView(); // the view rebuilt under the filter now in force, on its first row
    void openWith(Packet &&p, std::vector<FieldInfo> fields, std::vector<int> keys);

    QString m_name;
    DatasetState m_state = DatasetState::Closed;
    bool m_logChanges = true;
    int m_cur = -1;
    int m_disableCount = 0;
    int m_rowHolds = 0;
    bool m_rowMovedWhileHeld = false;
    int m_resetDepth = 0;          // open ResetScopes
    bool m_resetAnnounced = false; // the outermost one emitted aboutToReset
    std::unique_ptr<Impl> d;
};

// Holds the word of current-row moves for a block (a walk over many rows): the views move
// their current row once, at its end, however it ends.
class CurrentRowHeld final
{
public:
    explicit CurrentRowHeld(Dataset &ds)
        : m_ds(ds)
    {
        m_ds.holdCurrentRow();
    }
    ~CurrentRowHeld() { m_ds.releaseCurrentRow(); }
    CurrentRowHeld(const CurrentRowHeld &) = delete;
    CurrentRowHeld &operator=(const CurrentRowHeld &) = delete;

private:
    Dataset &m_ds;
};

// Suspends a dataset's bound controls for a block and resumes them however it ends.
class ControlsSuspended final
{
public:
    explicit ControlsSuspended(Dataset &ds)
        : m_ds(ds)
    {
        m_ds.disableControls();
    }
    ~ControlsSuspended() { m_ds.enableControls(); }
    ControlsSuspended(const ControlsSuspended &) = delete;
    ControlsSuspended &operator=(const ControlsSuspended &) = delete;

private:
    Dataset &m_ds;
};

#pragma once

#include "packet.h"
#include "packetwriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A row's identity that survives sorting and re-versioning of its record.
using Bookmark = std::uint64_t;

// The kinds of a change log entry; they are the record state flags the change left.
enum class ChangeKind : std::uint32_t {
    Original = 1, // a version that a later one replaced
    Deleted = 2,
    Inserted = 4,
    Modified = 8, // a new version of a row; the entry names the version it replaces
};

// What a dataset keeps beside each record: two words, the calculated values held apart and
// only for the records whose calculated fields were asked for.
struct RowMeta
{
    Bookmark bookmark = 0;

    bool calcValid() const { return m_calc && m_calc->valid; }
    void invalidateCalc()
    {
        if (m_calc)
            m_calc->valid = false;
    }
    // The calculated values to be filled in, then marked valid.
    std::vector<Value> &calcToFill()
    {
        if (!m_calc)
            m_calc = std::make_unique<Calc>();
        m_calc->valid = false;
        return m_calc->values;
    }
    void setCalcValid() { m_calc->valid = true; }
    // The calculated values, while calcValid().
    const std::vector<Value> &calc() const { return m_calc->values; }

private:
    struct Calc
    {
        bool valid = false;
        std::vector<Value> values;
    };
    std::unique_ptr<Calc> m_calc;
};

// A dataset's records in the packet form, with the change log the edits write: an insert
// adds a record, an edit adds a new version and supersedes the old one, a delete marks its
// record, each logged when logging is on (off, an edit overwrites in place and nothing is
// logged). Records are never removed but by cancelUpdates() and clearRows(), so record
// numbers hold while the dataset is open.
class RecordStore final
{
public:
    const Packet &packet() const { return m_data; }
    std::size_t columnCount() const { return m_data.fields.size(); }
    const std::vector<Value> &values(std::uint32_t record) const
    {
        return m_data.records[record].values;
    }
    RowMeta &meta(std::uint32_t record) { return m_meta[record]; }
    const RowMeta &meta(std::uint32_t record) const { return m_meta[record]; }
    // The live record that holds the row; empty when the row is gone.
    std::optional<std::uint32_t> find(Bookmark b) const;
    Bookmark newBookmark() { return m_nextBookmark++; }

    // Takes a read packet: every record gets one value per column and a bookmark, a newer
    // version that of the row it replaced. Returns the live records in record order.
    std::vector<std::uint32_t> open(Packet &&p);
    void clear();     // no columns, no records
    Packet take();    // the packet, moved out; the store is then as after clear()
    void clearRows(); // no records, no change log; the columns stay
    void invalidateCalcValues();

    // The change log's text as the last save wrote it.
    packet::ChangeLogText &changeLogText() const { return m_logText; }

    // Room for one more row and log entry, so that the changes below throw nothing.
    void reserveOneMore(bool logging);
    // Each returns the record that now holds the row.
    std::uint32_t insert(std::vector<Value> &&values, Bookmark b, bool logging);
    std::uint32_t update(std::uint32_t record, std::vector<Value> &&values, bool logging);
    void remove(std::uint32_t record, bool logging);
    // Undoes every logged change, from the last, and forgets the log. Returns the live
    // records in record order.
    std::vector<std::uint32_t> cancelUpdates();

private:
    std::vector<std::uint32_t> indexLive();
    void log(std::uint32_t record, std::uint32_t replaces, ChangeKind kind);

    Packet m_data;
    static constexpr std::uint32_t NoRecord = 0xFFFFFFFF;
    void setLive(Bookmark b, std::uint32_t record);

    std::vector<RowMeta> m_meta; // one per record
    // Each bookmark's live record, NoRecord when it has none: bookmarks are handed out in
    // sequence and never reused, so a table by bookmark takes four bytes a row.
    std::vector<std::uint32_t> m_live;
    Bookmark m_nextBookmark = 1;
    mutable packet::ChangeLogText m_logText; // forgotten whenever the log changes but by log()
};

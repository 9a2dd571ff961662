#include "recordstore.h"

#include <algorithm>

namespace {

// The room a growing table is given next: half as much again, so that rows copied in one by
// one (the start-up's) leave little of it unused, yet geometric, so that reserve(size() + 1)
// does not reallocate on every call.
std::size_t grown(std::size_t capacity)
{
    return std::max<std::size_t>(16, capacity + capacity / 2);
}

template <typename V>
void reserveOneMore(V &v)
{
    if (v.size() == v.capacity())
        v.reserve(grown(v.capacity()));
}

bool is(const ChangeLogEntry &e, ChangeKind kind)
{
    return e.kind == std::uint32_t(kind);
}

} // namespace

std::optional<std::uint32_t> RecordStore::find(Bookmark b) const
{
    if (b >= m_live.size() || m_live[std::size_t(b)] == NoRecord)
        return std::nullopt;
    return m_live[std::size_t(b)];
}

void RecordStore::setLive(Bookmark b, std::uint32_t record)
{
    if (b >= m_live.size())
        m_live.resize(std::size_t(b) + 1, NoRecord);
    m_live[std::size_t(b)] = record;
}

void RecordStore::log(std::uint32_t record, std::uint32_t replaces, ChangeKind kind)
{
    m_data.changeLog.push_back({ record + 1, replaces, std::uint32_t(kind) });
}

std::vector<std::uint32_t> RecordStore::indexLive()
{
    m_live.assign(std::size_t(m_nextBookmark), NoRecord);
    std::vector<std::uint32_t> live;
    for (std::size_t i = 0; i < m_data.records.size(); ++i) {
        if (!RowState::isLive(m_data.records[i].state))
            continue;
        // Two live versions of one row: the later one becomes a row of its own.
        if (find(m_meta[i].bookmark))
            m_meta[i].bookmark = m_nextBookmark++;
        setLive(m_meta[i].bookmark, std::uint32_t(i));
        live.push_back(std::uint32_t(i));
    }
    return live;
}

std::vector<std::uint32_t> RecordStore::open(Packet &&p)
{
    // Every record holds one value per column, whatever the file gave.
    for (PacketRecord &r : p.records) {
        if (r.values.size() != p.fields.size())
            r.values.resize(p.fields.size());
    }
    m_data = std::move(p);
    m_logText.forget();
    const std::size_t n = m_data.records.size();
    std::vector<RowMeta>(n).swap(m_meta);
    for (std::size_t i = 0; i < n; ++i)
        m_meta[i].bookmark = Bookmark(i + 1);
    // A newer version of a row keeps the place of the version it replaced.
    for (const ChangeLogEntry &e : m_data.changeLog) {
        if (is(e, ChangeKind::Modified) && e.record >= 1 && e.record <= n && e.replaces >= 1
            && e.replaces <= n)
            m_meta[e.record - 1].bookmark = m_meta[e.replaces - 1].bookmark;
    }
    m_nextBookmark = Bookmark(n + 1);
    return indexLive();
}

void RecordStore::clear()
{
    m_data = Packet {};
    m_logText.forget();
    // Their room goes too: a store emptied (the loaders' once the rows are taken) keeps none.
    std::vector<RowMeta>().swap(m_meta);
    std::vector<std::uint32_t>().swap(m_live);
    m_nextBookmark = 1;
}

Packet RecordStore::take()
{
    Packet p = std::move(m_data);
    clear();
    return p;
}

void RecordStore::clearRows()
{
    m_data.records.clear();
    m_data.changeLog.clear();
    m_logText.forget();
    m_meta.clear();
    m_live.assign(m_live.size(), NoRecord);
}

void RecordStore::invalidateCalcValues()
{
    for (RowMeta &m : m_meta)
        m.invalidateCalc();
}

void RecordStore::reserveOneMore(bool logging)
{
    ::reserveOneMore(m_data.records);
    ::reserveOneMore(m_meta);
    if (logging)
        ::reserveOneMore(m_data.changeLog);
    // An inserted row takes a bookmark handed out before, one below the next.
    if (m_live.size() < m_nextBookmark) {
        const std::size_t needed = std::size_t(m_nextBookmark);
        if (m_live.capacity() < needed)
            m_live.reserve(std::max(needed, grown(m_live.capacity())));
    }
}

std::uint32_t RecordStore::insert(std::vector<Value> &&values, Bookmark b, bool logging)
{
    const auto record = std::uint32_t(m_data.records.size());
    PacketRecord r;
    r.state = logging ? RowState::Inserted : RowState::Unchanged;
    r.values = std::move(values);
    m_data.records.push_back(std::move(r));
    RowMeta meta;
    meta.bookmark = b;
    m_meta.push_back(std::move(meta));
    setLive(b, record);
    if (logging)
        log(record, 0, ChangeKind::Inserted);
    return record;
}

std::uint32_t RecordStore::update(std::uint32_t old, std::vector<Value> &&values, bool logging)
{
    auto &records = m_data.records;
    if (!logging) {
        records[old].values = std::move(values);
        m_meta[old].invalidateCalc();
        return old;
    }
    // A new version; the old one stays, superseded, for the change log.
    const auto record = std::uint32_t(records.size());
    PacketRecord r;
    r.state = (records[old].state & RowState::Inserted)
        ? std::uint8_t(RowState::Inserted | RowState::Modified)
        : RowState::Modified;
    r.values = std::move(values);
    records.push_back(std::move(r));
    records[old].state |= RowState::Superseded;
    const Bookmark kept = m_meta[old].bookmark;
    RowMeta meta;
    meta.bookmark = kept;
    m_meta.push_back(std::move(meta));
    setLive(kept, record);
    log(record, old + 1, ChangeKind::Modified);
    return record;
}

void RecordStore::remove(std::uint32_t record, bool logging)
{
    if (logging)
        log(record, 0, ChangeKind::Deleted);
    m_data.records[record].state |= RowState::Deleted;
    if (m_meta[record].bookmark < m_live.size())
        m_live[std::size_t(m_meta[record].bookmark)] = NoRecord;
}

std::vector<std::uint32_t> RecordStore::cancelUpdates()
{
    auto &records = m_data.records;
    const std::size_t n = records.size();
    std::vector<char> drop(n, 0);
    // Undo the log from its end, so that a chain of versions unwinds to its first.
    for (auto it = m_data.changeLog.rbegin(); it != m_data.changeLog.rend(); ++it) {
        const bool hasRecord = it->record >= 1 && it->record <= n;
        const bool hasReplaced = it->replaces >= 1 && it->replaces <= n;
        switch (ChangeKind(it->kind)) {
        case ChangeKind::Inserted:
            if (hasRecord)
                drop[it->record - 1] = 1;
            break;
        case ChangeKind::Modified:
            if (hasRecord)
                drop[it->record - 1] = 1;
            if (hasReplaced)
                records[it->replaces - 1].state &= std::uint8_t(~RowState::Superseded);
            break;
        case ChangeKind::Deleted:
            if (hasRecord)
                records[it->record - 1].state &= std::uint8_t(~RowState::Deleted);
            break;
        default:
            break;
        }
    }
    m_data.changeLog.clear();
    m_logText.forget();

    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (drop[i])
            continue;
        if (kept != i) {
            records[kept] = std::move(records[i]);
            m_meta[kept] = std::move(m_meta[i]);
        }
        ++kept;
    }
    records.resize(kept);
    m_meta.resize(kept);
    return indexLive();
}

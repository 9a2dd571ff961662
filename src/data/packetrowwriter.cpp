#include "packetinternal.h"
#include "packetwriterparts.h"

#include "codepage.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace packet {

namespace {

// Nulls first; equal keys keep record order (the sort is stable).
int compareValues(const Value &a, const Value &b)
{
    if (a.kind() != b.kind())
        return a.kind() < b.kind() ? -1 : 1;
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (a.kind()) {
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Int:
        return cmp(a.intValue(), b.intValue());
    case Value::Kind::Float:
        return cmp(a.floatValue(), b.floatValue());
    case Value::Kind::Date:
    case Value::Kind::DateTime: {
        const int c = cmp(a.dateTimeValue().julianDay, b.dateTimeValue().julianDay);
        return c ? c : cmp(a.msecsOfDay(), b.msecsOfDay());
    }
    case Value::Kind::Bool:
        return cmp(a.boolValue(), b.boolValue());
    case Value::Kind::Text:
        return a.bytes().compare(b.bytes()) < 0 ? -1 : (a.bytes() == b.bytes() ? 0 : 1);
    case Value::Kind::UInt:
        return cmp(a.uintValue(), b.uintValue());
    case Value::Kind::WideText: {
        const int c = a.wideUnits().compare(b.wideUnits());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

} // namespace

void Writer::value(const PacketField &f, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return;
    case Value::Kind::Int:
        number(v.intValue());
        return;
    case Value::Kind::Float: {
        char *p = m_out.room(MaxFloatText);
        m_out.advance(formatFloatTo(p, v.floatValue()));
        return;
    }
    case Value::Kind::Date:
        date(v.dateValue());
        return;
    case Value::Kind::DateTime:
        if (f.type == FieldType::Time) {
            timeOfDay(v.msecsOfDay());
            return;
        }
        date(v.dateValue());
        if (v.msecsOfDay() != 0) {
            m_out.put('T');
            timeOfDay(v.msecsOfDay());
        }
        return;
    case Value::Kind::Bool:
        m_out.put(v.boolValue() ? "TRUE" : "FALSE");
        return;
    case Value::Kind::Text:
        text(f, v.bytes());
        return;
    case Value::Kind::UInt: {
        char *p = m_out.room(24);
        m_out.advance(std::to_chars(p, p + 24, v.uintValue()).ptr);
        return;
    }
    case Value::Kind::WideText:
        wide(v.wideString());
        return;
    }
}

void Writer::text(const PacketField &f, std::string_view bytes)
{
    if (f.type == FieldType::WideString)
        wide(codepage::toUnicode(bytes));
    else
        escaped(bytes);
}

void Writer::rowStart(std::uint8_t state, bool keepState)
{
    m_out.put("<ROW");
    if (keepState && state != 0) {
        m_out.put(" RowState=\"");
        number(state);
        m_out.put('"');
    }
}

void Writer::cell(std::size_t field, const Value &v)
{
    cellPrefix(m_cellPrefixes, field);
    value(m_p.fields[field], v);
    m_out.put('"');
}

void Writer::textCell(std::size_t field, std::string_view bytes)
{
    cellPrefix(m_cellPrefixes, field);
    text(m_p.fields[field], bytes);
    m_out.put('"');
}

void Writer::rows()
{
    const std::vector<PacketRecord> &records = m_p.records;
    std::vector<const PacketRecord *> order;
    order.reserve(records.size());
    const bool everyRecord = !m_p.changeLog.empty();
    for (const PacketRecord &r : records) {
        if (everyRecord || RowState::isLive(r.state))
            order.push_back(&r);
    }
    if (!everyRecord && !m_p.defaultOrder.empty()) {
        std::vector<std::size_t> keys; // field numbers count from 1
        for (const std::uint32_t n : m_p.defaultOrder) {
            if (n >= 1 && n <= m_p.fields.size())
                keys.push_back(n - 1);
        }
        std::stable_sort(
            order.begin(), order.end(), [&keys](const PacketRecord *a, const PacketRecord *b) {
                for (const std::size_t k : keys) {
                    const int c = compareValues(a->values[k], b->values[k]);
                    if (c)
                        return c < 0;
                }
                return false;
            });
    }

    m_out.put("<ROWDATA>");
    const bool keepState = everyRecord || m_logging;
    const Prefixes names = prefixes();
    if (m_out.streamed()) {
        streamedRows(order, names, keepState);
        m_out.put("</ROWDATA>");
        return;
    }
    // A large packet is written by several threads, each its share of the rows.
    constexpr std::size_t RowsPerThread = 2048;
    const unsigned threads = std::min(4u, std::thread::hardware_concurrency());
    const auto chunks = unsigned(std::min<std::size_t>(threads, order.size() / RowsPerThread));
    if (chunks > 1)
        parallelRows(order, names, keepState, chunks);
    else
        rowRange(order.data(), order.data() + order.size(), names, keepState);
    m_out.put("</ROWDATA>");
}

Writer::Prefixes Writer::prefixes() const
{
    Prefixes p;
    p.text.reserve(m_p.fields.size());
    for (const std::string &key : m_keys) {
        std::string prefix = " ";
        for (const char ch : key) {
            const auto c = static_cast<unsigned char>(ch);
            if (escapes.len[c] != 0)
                prefix.append(escapes.text[c], escapes.len[c]);
            else if (m_utf8 && c >= 0x80)
                prefix += codepage::toUtf8(std::string_view(&ch, 1));
            else
                prefix += ch;
        }
        prefix += "=\"";
        p.text.push_back(std::move(prefix));
    }
    // One fixed-size move per value is cheaper than a call for each of hundreds of thousands.
    p.slotBytes.assign(p.text.size() * Prefixes::Slot, '\0');
    for (std::size_t i = 0; i < p.text.size(); ++i) {
        if (p.text[i].size() <= Prefixes::Slot)
            std::memcpy(
                p.slotBytes.data() + i * Prefixes::Slot, p.text[i].data(), p.text[i].size());
    }
    return p;
}

void Writer::rowRange(const PacketRecord *const *first, const PacketRecord *const *last,
    const Prefixes &prefixes, bool keepState)
{
    // Most of a row's time is spent waiting for its values' text to come from memory: the
    // value lists two rows ahead, and the texts of the next row, are asked for in advance.
    auto ask = [](const void *at) { __builtin_prefetch(at); };
    auto askValues = [&](const PacketRecord *r) {
        const auto *b = reinterpret_cast<const char *>(r->values.data());
        const auto *e = reinterpret_cast<const char *>(r->values.data() + r->values.size());
        for (; b < e; b += 64)
            ask(b);
    };
    auto askTexts = [&](const PacketRecord *r) {
        for (const Value &v : r->values) {
            if (v.kind() == Value::Kind::Text)
                ask(v.bytes().data());
        }
    };
    if (last - first > 1)
        askValues(first[1]);
    for (; first != last; ++first) {
        const PacketRecord *r = *first;
        if (last - first > 2)
            askValues(first[2]);
        if (last - first > 1)
            askTexts(first[1]);
        rowStart(r->state, keepState);
        const std::size_t n = std::min(r->values.size(), m_p.fields.size());
        for (std::size_t i = 0; i < n; ++i) {
            const Value &v = r->values[i];
            if (v.isNull())
                continue;
            cellPrefix(prefixes, i);
            value(m_p.fields[i], v);
            m_out.put('"');
        }
        rowEnd();
    }
}

// Each part writes its rows straight into this writer's buffer, in a window of the size the
// estimate gives its rows; the windows are then closed up. Neither a
// second copy of the text nor a buffer per part is needed, unless a part outgrows its window.
void Writer::parallelRows(const std::vector<const PacketRecord *> &order, const Prefixes &prefixes,
    bool keepState, unsigned chunks)
{
    constexpr std::size_t Tail = 64; // the closing tags
    constexpr std::size_t Margin = 4096;
    std::vector<std::size_t> bounds(chunks + 1);
    for (std::size_t k = 0; k <= chunks; ++k)
        bounds[k] = order.size() * k / chunks;
    std::vector<std::size_t> window(chunks);
    std::size_t need = Tail;
    for (std::size_t k = 0; k < chunks; ++k) {
        window[k] = m_rowsEstimate / order.size() * (bounds[k + 1] - bounds[k]) + Margin;
        need += window[k];
    }
    const std::size_t start = m_out.size();
    m_out.reserve(need);
    std::vector<Out> parts;
    parts.reserve(chunks);
    for (std::size_t k = 0, at = start; k < chunks; at += window[k], ++k)
        parts.emplace_back(m_out.begin() + at, window[k]);
    std::vector<std::exception_ptr> errors(chunks);
    auto work = [&](std::size_t k) {
        try {
            Writer w(m_p, m_utf8, m_logging, std::move(parts[k]));
            w.rowRange(order.data() + bounds[k], order.data() + bounds[k + 1], prefixes, keepState);
            parts[k] = std::move(w.m_out);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    runInParts(chunks, work);
    for (const std::exception_ptr &e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
    placeParts(parts, start);
}

// Streamed, the rows go in batches of about a chunk each. A few threads write the batches,
// each into a buffer of a small ring, while this thread hands them to the sink in order; a
// thread waits before it takes a buffer the sink has not had yet. What is held at any time is
// the ring, not the file.
void Writer::streamedRows(
    const std::vector<const PacketRecord *> &order, const Prefixes &prefixes, bool keepState)
{
    const std::size_t count = order.size();
    const std::size_t perRow
        = std::max<std::size_t>(1, m_rowsEstimate / std::max<std::size_t>(count, 1));
    const std::size_t batchRows = std::max<std::size_t>(16, m_chunk / perRow);
    const std::size_t batches = (count + batchRows - 1) / batchRows;
    const auto helpers = unsigned(std::min<std::size_t>(
        std::min(3u, std::max(1u, std::thread::hardware_concurrency())), batches / 2));
    if (helpers == 0 || count < 2048) {
        rowRange(order.data(), order.data() + count, prefixes, keepState);
        return;
    }
    m_out.flush(); // the head goes first

    struct Slot
    {
        Out out;
        std::size_t batch = std::size_t(-1); // the batch it holds, once written
        std::exception_ptr error;
    };
    const std::size_t ring = 2 * std::size_t(helpers);
    std::vector<Slot> buffers;
    buffers.reserve(ring);
    for (std::size_t k = 0; k < ring; ++k)
        buffers.push_back({ Out(m_chunk + m_chunk / 4), std::size_t(-1), nullptr });
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0, handed = 0; // batches taken by a thread, and given to the sink
    bool stop = false;

    auto work = [&] {
        try {
            Writer w(m_p, m_utf8, m_logging, Out(64));
            for (;;) {
                std::unique_lock guard(lock);
                const std::size_t k = next++;
                if (k >= batches || stop)
                    return;
                changed.wait(guard, [&] { return stop || k < handed + ring; });
                if (stop)
                    return;
                Slot &slot = buffers[k % ring];
                guard.unlock();
                std::swap(w.m_out, slot.out);
                w.m_out.resize(0);
                try {
                    const std::size_t from = k * batchRows, to = std::min(count, from + batchRows);
                    w.rowRange(order.data() + from, order.data() + to, prefixes, keepState);
                } catch (...) {
                    slot.error = std::current_exception();
                }
                std::swap(w.m_out, slot.out);
                guard.lock();
                slot.batch = k;
                changed.notify_all();
            }
        } catch (...) {
            // No memory for the helper's own writer: the save gives up as for any other lack.
            const std::lock_guard guard(lock);
            stop = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned k = 0; k < helpers; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    auto finish = [&] {
        {
            const std::lock_guard guard(lock);
            stop = true;
        }
        changed.notify_all();
        for (std::thread &t : threads)
            t.join();
    };
    if (threads.empty()) {
        rowRange(order.data(), order.data() + count, prefixes, keepState);
        return;
    }
    try {
        for (std::size_t k = 0; k < batches; ++k) {
            Slot &slot = buffers[k % ring];
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return slot.batch == k || stop; });
                if (slot.batch != k)
                    throw std::bad_alloc();
            }
            if (slot.error)
                std::rethrow_exception(slot.error);
            m_out.pass(slot.out.text());
            const std::lock_guard guard(lock);
            handed = k + 1;
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void Writer::placeParts(std::vector<Out> &parts, std::size_t start)
{
    std::vector<std::size_t> at(parts.size()); // where each part's text goes
    std::size_t end = start;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        at[k] = end;
        end += parts[k].size();
    }
    if (end + 64 > m_out.capacity()) {
        // Past the room set aside: all goes to a larger buffer, read from where it is now.
        const auto old = m_out.move(end + end / 8 + 4096, start);
        for (std::size_t k = 0; k < parts.size(); ++k)
            std::memcpy(m_out.begin() + at[k], parts[k].begin(), parts[k].size());
        m_out.resize(end);
        return;
    }
    char *const b = m_out.begin();
    auto moveWindow = [&](std::size_t k) {
        if (parts[k].size() != 0)
            std::memmove(b + at[k], parts[k].begin(), parts[k].size());
    };
    // Text that moves right (behind a part that outgrew its window) goes from the last part,
    // text that moves left from the first, so that none lands on text not moved yet.
    for (std::size_t k = parts.size(); k-- > 0;) {
        if (parts[k].inWindow() && b + at[k] > parts[k].begin())
            moveWindow(k);
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (parts[k].inWindow() && b + at[k] < parts[k].begin())
            moveWindow(k);
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!parts[k].inWindow())
            std::memcpy(b + at[k], parts[k].begin(), parts[k].size());
    }
    m_out.resize(end);
}

namespace {

// The written length of a value that is no text, exact for the sample.
std::size_t numberLength(const PacketField &f, const Value &v)
{
    char buf[MaxFloatText];
    switch (v.kind()) {
    case Value::Kind::Int:
        return std::size_t(std::to_chars(buf, buf + sizeof buf, v.intValue()).ptr - buf);
    case Value::Kind::UInt:
        return std::size_t(std::to_chars(buf, buf + sizeof buf, v.uintValue()).ptr - buf);
    case Value::Kind::Float:
        return std::size_t(formatFloatTo(buf, v.floatValue()) - buf);
    case Value::Kind::Date:
        return 8;
    case Value::Kind::DateTime:
        return f.type == FieldType::Time ? 11 : v.msecsOfDay() != 0 ? 20 : 8;
    case Value::Kind::Bool:
        return 5;
    default:
        return 0;
    }
}

} // namespace

Writer::Estimate Writer::estimate(const Packet &p)
{
    // Close to the real size, a little over: the buffer is then filled without a move, and
    // what is set aside beyond the text is never written to, so it takes no memory.
    Estimate e;
    e.head = 1024 + p.changeLog.size() * 24;
    std::vector<std::size_t> prefix;
    prefix.reserve(p.fields.size());
    for (const PacketField &f : p.fields) {
        e.head += 160 + 2 * f.name.size();
        for (const PacketParam &k : f.params)
            e.head += 64 + k.name.size() + k.value.size();
        prefix.push_back(f.name.size() + 4);
    }
    for (const PacketParam &k : p.params)
        e.head += 64 + k.name.size() + k.value.size();
    // The rows from a sample spread over the records: reading every value twice would cost
    // as much as writing them.
    const std::size_t count = p.records.size();
    const std::size_t samples = std::min<std::size_t>(count, 256);
    std::size_t sampled = 0;
    for (std::size_t k = 0; k < samples; ++k) {
        const PacketRecord &r = p.records[k * count / samples];
        sampled += 24;
        const std::size_t values = std::min(r.values.size(), prefix.size());
        for (std::size_t i = 0; i < values; ++i) {
            const Value &v = r.values[i];
            if (v.isNull())
                continue;
            sampled += prefix[i];
            sampled += v.kind() == Value::Kind::Text ? v.bytes().size() + v.bytes().size() / 32
                : v.kind() == Value::Kind::WideText  ? v.bytes().size() * 3
                                                     : numberLength(p.fields[i], v);
        }
    }
    if (samples != 0)
        e.rows = sampled / samples * count + sampled / samples * count / 8;
    return e;
}

} // namespace packet

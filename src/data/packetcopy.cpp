#include "packetcopy.h"

#include "codepage.h"
#include "fieldtypes.h"
#include "filewriter.h"
#include "packet.h"
#include "packetencoding.h"
#include "packetinternal.h"
#include "packetlexer.h"
#include "packetrowparser.h"
#include "packetvaluetext.h"
#include "packetwriterparts.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace packet {

namespace {

// Where a packet's rows are, found by the reader's lexical rules over the elements before them.
struct PacketLayout
{
    const char *rowDataName = nullptr; // right after ROWDATA's name
    const char *rows = nullptr;        // right after ROWDATA's start tag
    bool rowsOpen = false;             // ROWDATA is no empty element: rows may follow
    bool packetElement = false;        // DATAPACKET's end tag follows the rows
    bool haveChangeLog = false;
    std::string_view changeLogValue; // the first CHANGE_LOG attribute of PARAMS, as it stands
    bool changeLogDecoded = false;   // references or UTF-8 in it: decoded into
    std::string changeLogText;
    std::string_view changeLog() const
    {
        return changeLogDecoded ? std::string_view(changeLogText) : changeLogValue;
    }
};

// Walks the elements as the reader does, taking in nothing but where they are: what they
// hold is the reader's to read, from the text up to the rows.
class Scanner : public Lexer
{
public:
    Scanner(std::string_view body, bool utf8)
        : Lexer(body.data(), body.data() + body.size(), utf8)
    { }
    PacketLayout layout();
    // Whatever ends the packet after the rows, which end at `at`.
    void afterRows(const char *at, bool packetElement)
    {
        m_p = at;
        if (packetElement)
            closeTag("DATAPACKET");
    }

private:
    void metadata(PacketLayout &layout);
    void paramChildren(std::string_view parent, TagEnd end);
};

PacketLayout Scanner::layout()
{
    PacketLayout l;
    skipBlanks();
    if (m_p >= m_end || *m_p != '<')
        mismatch();
    skipProcessingInstructions();
    std::string_view tag = startTag();
    if (tag == "DATAPACKET") {
        l.packetElement = true;
        if (skipAttributes() == TagEnd::Empty)
            mismatch();
        tag = startTag();
    }
    if (tag == "METADATA") {
        metadata(l);
        tag = startTag();
    }
    if (tag != "ROWDATA")
        mismatch();
    l.rowDataName = m_p;
    l.rowsOpen = skipAttributes() == TagEnd::Open;
    l.rows = m_p;
    return l;
}

void Scanner::metadata(PacketLayout &l)
{
    if (skipAttributes() == TagEnd::Empty)
        mismatch();
    if (startTag() != "FIELDS")
        mismatch();
    std::string_view child;
    if (skipAttributes() == TagEnd::Open) {
        while (!closeOrChild("FIELDS", child)) {
            if (child != "FIELD")
                mismatch();
            paramChildren("FIELD", skipAttributes());
        }
    }
    if (closeOrChild("METADATA", child))
        return;
    if (child != "PARAMS")
        mismatch();
    const TagEnd end = attributes([&](std::string_view n, std::string_view v, bool) {
        if (!l.haveChangeLog && text(n) == "CHANGE_LOG") {
            // A log of a hundred thousand rows is a megabyte of digits: copied only to decode.
            l.changeLogDecoded = v.find('&') != std::string_view::npos || (m_utf8 && !isAscii(v));
            if (l.changeLogDecoded)
                l.changeLogText = text(v);
            l.changeLogValue = v;
            l.haveChangeLog = true;
        }
    });
    paramChildren("PARAMS", end);
    closeTag("METADATA");
}

void Scanner::paramChildren(std::string_view parent, TagEnd end)
{
    if (end != TagEnd::Open)
        return;
    std::string_view child;
    while (!closeOrChild(parent, child)) {
        if (child != "PARAM")
            mismatch();
        if (skipAttributes() == TagEnd::Open)
            closeTag("PARAM");
    }
}

// The change log as the reader keeps it once the rows are known, on the guess that they reach
// every record it names; `need` is the number of rows that bears the guess out.
std::vector<ChangeLogEntry> changeLogOf(std::string_view text, std::uint32_t &need)
{
    const std::vector<std::uint32_t> raw = parseNumberList(text);
    std::vector<ChangeLogEntry> log;
    log.reserve(raw.size() / 3);
    need = 0;
    for (std::size_t i = 0; i + 3 <= raw.size(); i += 3) {
        const ChangeLogEntry e { raw[i], raw[i + 1], raw[i + 2] };
        if (e.record >= 1) {
            log.push_back(e);
            need = std::max({ need, e.record, e.replaces });
        }
    }
    return log;
}

// Reads ROW elements as the row parser does, and writes each row as soon as it is read: the
// values are decoded and handed to the writer one by one, texts as their bytes, so that no
// record is built.
class RowCopier : public Lexer
{
public:
    RowCopier(const RowTables &t, const char *p, const char *end, Writer &out, bool everyRecord)
        : Lexer(p, end, t.utf8)
        , m_t(t)
        , m_out(out)
        , m_everyRecord(everyRecord)
        , m_seen(t.fields.size(), 0)
        , m_raw(t.fields.size())
    {
        m_types.reserve(t.fields.size());
        for (const PacketField &f : t.fields)
            m_types.push_back(f.type);
    }
    // Rows until the next element starts at or after `bound`, or up to and including the end
    // tag of ROWDATA (then true).
    bool rowsUntil(const char *bound);
    std::size_t rows = 0;  // read, written or not
    std::size_t cells = 0; // the values those rows would hold as records

private:
    struct Raw
    {
        std::string_view text;
        bool amp = false;
    };
    void row();
    void write(std::size_t field, std::string_view raw, bool amp);

    const RowTables &m_t;
    Writer &m_out;
    bool m_everyRecord;
    std::vector<std::uint8_t> m_seen;
    std::vector<Raw> m_raw;
    std::vector<FieldType> m_types; // looked up for every value: kept together
    std::string m_converted;
    std::u16string m_wide;
};

bool RowCopier::rowsUntil(const char *bound)
{
    for (;;) {
        skipBlanks();
        if (m_p >= bound && bound != m_end)
            return false;
        std::string_view child;
        if (closeOrChild("ROWDATA", child))
            return true;
        if (child != "ROW")
            mismatch();
        row();
    }
}

void RowCopier::row()
{
    const std::vector<PacketField> &fields = m_t.fields;
    const std::size_t nFields = fields.size();
    ++rows;
    cells += nFields;
    if (nFields != 0)
        std::memset(m_seen.data(), 0, nFields);
    std::uint8_t state = 0;
    std::size_t expected = 0;
    bool haveState = false;
    // The fields' attributes are found as the row parser finds them; a repeated one counts
    // once, fields that share an attrname all take its value. The parser tries the next
    // field's name in place, and the few after it once the name is read; here all of them are
    // tried in place, which comes to the same field and spares reading most names twice.
    constexpr std::size_t LookAhead = 4;
    std::size_t guessed = nFields; // the field whose name was recognised, or none
    auto guess = [&](const char *p) -> std::size_t {
        const std::size_t last = std::min(nFields, expected + 1 + LookAhead);
        for (guessed = expected; guessed < last; ++guessed) {
            if (m_t.keys[guessed].matches(p, m_end))
                return m_t.keys[guessed].size;
        }
        guessed = nFields;
        return 0;
    };
    const TagEnd end = attributes(
        [&](std::string_view n, std::string_view v, bool amp) {
            int index = -1;
            if (guessed < nFields) {
                index = m_t.firstWithAttr[guessed];
            } else if (n == "RowState" && !haveState) {
                std::string decoded;
                if (amp)
                    decodeText(v, decoded);
                const auto s = integerInRange(amp ? std::string_view(decoded) : v, 0, 255);
                state = s ? std::uint8_t(*s) : 0;
                haveState = true;
                if (!m_t.rowStateField)
                    return;
            }
            if (index < 0) {
                std::string decodedName;
                std::string_view key = n;
                if (n.find('&') != std::string_view::npos || (m_t.utf8 && !isAscii(n))) {
                    decodedName = text(n);
                    key = decodedName;
                }
                const auto it = m_t.byAttr.find(key);
                if (it == m_t.byAttr.end())
                    return;
                index = it->second;
            }
            if (m_seen[std::size_t(index)])
                return;
            expected = std::size_t(index) + 1;
            for (int j = index; j >= 0; j = m_t.sameAttrNext[std::size_t(j)]) {
                m_seen[std::size_t(j)] = 1;
                m_raw[std::size_t(j)] = { v, amp };
            }
        },
        guess);
    if (end == TagEnd::Open)
        closeTag("ROW");
    if (!m_everyRecord && !RowState::isLive(state))
        return;
    m_out.rowStart(state, true);
    for (std::size_t i = 0; i < nFields; ++i) {
        if (m_seen[i])
            write(i, m_raw[i].text, m_raw[i].amp);
    }
    m_out.rowEnd();
}

// The number of an integer's text that is its written form: "0", or up to 18 digits, the first
// no zero, after an optional minus. None for any other text, which may still be a number.
std::optional<qint64> plainInteger(std::string_view s)
{
    const bool negative = !s.empty() && s[0] == '-';
    const std::string_view digits = negative ? s.substr(1) : s;
    if (digits.empty() || digits.size() > 18
        || (digits[0] == '0' && (negative || digits.size() > 1)))
        return std::nullopt;
    qint64 n = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
}

// The value the row parser makes of the attribute, written as the writer writes it; a value
// that reads as null is no cell.
void RowCopier::write(std::size_t field, std::string_view raw, bool amp)
{
    const FieldType type = m_types[field];
    raw = valueText(raw, amp, m_t.utf8, type, m_converted, m_scratch);
    // Where the text is the one the writer writes for the value it reads as, it is copied: an
    // integer in plain digits, a date of eight, a flag in capitals.
    switch (type) {
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::UInt8:
    case FieldType::UInt16:
    case FieldType::UInt32:
        if (const auto v = plainInteger(raw)) {
            const fieldtypes::IntegerRange range = m_t.ranges[field];
            if (*v >= range.low && *v <= range.high)
                m_out.writtenCell(field, raw);
            return;
        }
        break;
    case FieldType::Date:
        if (raw.size() == 8 && std::all_of(raw.begin(), raw.end(), isDigit)) {
            std::size_t after = 0;
            if (parseDate(raw, after))
                m_out.writtenCell(field, raw);
            return;
        }
        break;
    case FieldType::Boolean:
        if (raw == "TRUE" || raw == "FALSE") {
            m_out.writtenCell(field, raw);
            return;
        }
        break;
    default:
        break;
    }
    if (Value v; scalarValue(type, raw, m_t.ranges[field], v)) {
        if (!v.isNull())
            m_out.cell(field, v);
    } else if (type == FieldType::WideString) {
        decodeWideText(raw, m_t.utf8, m_wide);
        m_out.cell(field, Value::wideText(m_wide));
    } else {
        // Strings, and the types the program never produces, whose text is kept as read.
        m_out.textCell(field, raw);
    }
}

// The rows are cut into batches of about this much text at guessed row starts; a few threads
// copy the batches, each into a buffer of a small ring, while this thread hands them to the
// file in order.
constexpr std::size_t BatchText = 256 * 1024;

struct Batch
{
    std::string text;
    std::size_t index = std::size_t(-1); // the batch it holds, once copied
    const char *end = nullptr;           // where its rows ended
    bool closed = false;                 // they ended with ROWDATA's end tag
    std::size_t rows = 0, cells = 0;
    std::exception_ptr error;
};

// What the copied rows came to, or nothing where a guessed cut was wrong.
struct RowsCopied
{
    bool cutRight = true;
    const char *end = nullptr; // right after ROWDATA's end tag
    std::size_t rows = 0, cells = 0;
};

RowsCopied copyBatches(const Packet &packet, const RowTables &tables, const char *start,
    const char *end, bool everyRecord, FileWriter &file)
{
    std::vector<const char *> bounds { start };
    while (std::size_t(end - bounds.back()) > 2 * BatchText) {
        // A batch that starts at a guess is kept only when the batch before it ended exactly
        // there.
        const char *next = rowStartAfter(bounds.back() + BatchText, start, end);
        if (!next)
            break;
        bounds.push_back(next);
    }
    bounds.push_back(end);
    const std::size_t batches = bounds.size() - 1;
    const unsigned threads = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    const std::size_t ring = 2 * std::size_t(threads);
    std::vector<Batch> buffers(ring);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0, handed = 0; // batches taken by a thread, and written to the file
    bool stop = false;

    auto work = [&] {
        try {
            Batch *current = nullptr;
            Writer out(packet, false, true, StreamChunk,
                [&current](std::string_view t) { current->text.append(t); });
            out.beginRows();
            for (;;) {
                std::unique_lock guard(lock);
                const std::size_t k = next++;
                if (k >= batches || stop)
                    return;
                changed.wait(guard, [&] { return stop || k < handed + ring; });
                if (stop)
                    return;
                Batch &b = buffers[k % ring];
                guard.unlock();
                current = &b;
                b.text.clear();
                b.error = nullptr;
                try {
                    RowCopier copier(tables, bounds[k], end, out, everyRecord);
                    b.closed = copier.rowsUntil(k + 1 == batches ? end : bounds[k + 1]);
                    out.flush();
                    b.end = copier.position();
                    b.rows = copier.rows;
                    b.cells = copier.cells;
                } catch (...) {
                    b.error = std::current_exception();
                }
                guard.lock();
                b.index = k;
                changed.notify_all();
            }
        } catch (...) {
            const std::lock_guard guard(lock);
            stop = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads);
    // However the copy ends, the helpers are stopped and waited for.
    struct Join
    {
        std::mutex &lock;
        std::condition_variable &changed;
        bool &stop;
        std::vector<std::thread> &helpers;
        ~Join()
        {
            {
                const std::lock_guard guard(lock);
                stop = true;
            }
            changed.notify_all();
            for (std::thread &t : helpers)
                t.join();
        }
    } join { lock, changed, stop, helpers };
    for (unsigned k = 0; k < threads; ++k)
        helpers.emplace_back(work);

    RowsCopied copied;
    for (std::size_t k = 0; k < batches; ++k) {
        Batch &b = buffers[k % ring];
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return b.index == k || stop; });
            if (b.index != k)
                throw std::bad_alloc();
        }
        if (b.error)
            std::rethrow_exception(b.error);
        if (!b.closed && b.end != bounds[k + 1]) {
            copied.cutRight = false;
            return copied;
        }
        file.write(b.text);
        copied.rows += b.rows;
        copied.cells += b.cells;
        if (b.closed) {
            copied.end = b.end;
            return copied;
        }
        const std::lock_guard guard(lock);
        handed = k + 1;
        changed.notify_all();
    }
    mismatch(); // the last batch runs to the end tag or fails
}

bool copyRows(std::string_view bytes, const QString &path)
{
    const SourceText source = sourceText(bytes);
    Scanner scanner(source.body, source.utf8);
    const PacketLayout layout = scanner.layout();

    // Everything but the rows, as the reader reads it: the text up to them, the rows cut off,
    // and the change log's numbers, which are read here. Its prolog must say what the whole
    // file's says, code page or UTF-8.
    std::string head;
    if (source.utf8)
        head = "\xEF\xBB\xBF";
    const char *from = source.body.data();
    if (layout.haveChangeLog) {
        head.append(from, layout.changeLogValue.data());
        from = layout.changeLogValue.data() + layout.changeLogValue.size();
    }
    head.append(from, layout.rowDataName);
    head += "/>";
    if (layout.packetElement)
        head += "</DATAPACKET>";
    if (sourceText(head).utf8 != source.utf8)
        return false;
    Packet packet = read(head);
    std::uint32_t need = 0;
    if (layout.haveChangeLog)
        packet.changeLog = changeLogOf(layout.changeLog(), need);
    const bool everyRecord = !packet.changeLog.empty();
    // Without a change log the rows are written in their default order, known only once all
    // are read.
    if (!everyRecord && !packet.defaultOrder.empty())
        return false;

    // The writer's text of the packet without records ends in the rows' empty element, which
    // the rows go into.
    static constexpr std::string_view RowsEnd = "</ROWDATA></DATAPACKET>";
    const WrittenText written = writeText(packet);
    std::string_view text = written.view();
    if (!text.ends_with(RowsEnd))
        return false;
    text.remove_suffix(RowsEnd.size());

    FileWriter file(path, static_cast<long long>(bytes.size()));
    file.write(text);
    const char *rowsEnd = layout.rows;
    std::size_t count = 0;
    if (layout.rowsOpen) {
        const RowTables tables(packet.fields, source.utf8, bytes.size());
        const RowsCopied copied = copyBatches(packet, tables, layout.rows,
            source.body.data() + source.body.size(), everyRecord, file);
        if (!copied.cutRight || copied.cells > tables.cellLimit)
            return false;
        rowsEnd = copied.end;
        count = copied.rows;
    }
    scanner.afterRows(rowsEnd, layout.packetElement);
    if (count < need)
        return false;
    file.write(RowsEnd);
    file.commit();
    return true;
}

} // namespace

bool copyFile(std::string_view bytes, const QString &path)
{
    try {
        return copyRows(bytes, path);
    } catch (...) {
        return false;
    }
}

} // namespace packet

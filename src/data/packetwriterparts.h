#pragma once

#include "packet.h"
#include "packetwriter.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The packet writer's parts, shared by its units (the elements in packetwriter.cpp, the rows
// in packetrowwriter.cpp); not part of the codec's interface.
namespace packet {

// What each byte is written as when it needs more than itself.
struct EscapeTable
{
    std::array<const char *, 256> text {};
    std::array<std::uint8_t, 256> len {};
    constexpr EscapeTable()
    {
        set('<', "&lt;");
        set('>', "&gt;");
        set('&', "&amp;");
        set('\'', "&apos;");
        set('"', "&quot;");
        set('\r', "&#013;");
        set('\n', "&#010;");
        set('\t', "&#009;");
        set('\\', "&#092;");
    }
    constexpr void set(unsigned char c, const char *s)
    {
        text[c] = s;
        std::uint8_t n = 0;
        while (s[n])
            ++n;
        len[c] = n;
    }
};
inline constexpr EscapeTable escapes;

// A fresh page costs a fault; on a buffer of megabytes, large pages save most of them.
void adviseLargePages(char *p, std::size_t n);

// The packet's text goes into one buffer, written through a pointer: the per-byte work of a
// 10,000-item file is what a save costs. The buffer is set aside, not filled, up front: a page
// costs memory only once it is written to. An Out may also write into a window of another
// Out's buffer (a part of the rows written beside the others); when the window runs out it
// goes on in a buffer of its own.
//
// Streamed, an Out keeps one chunk: whenever the room asked for is not there, what it holds is
// handed to its sink and the chunk starts over, so that a file's worth of text is never held.
// Only room() hands text on; a pointer it gave stays good until the next call.
class Out
{
public:
    using Sink = std::function<void(std::string_view)>;
    explicit Out(std::size_t reserve)
        : m_owned(true)
    {
        m_b = static_cast<char *>(::operator new(std::max<std::size_t>(reserve, 64)));
        adviseLargePages(m_b, reserve);
        m_p = m_b;
        m_e = m_b + std::max<std::size_t>(reserve, 64);
    }
    // Writes into [at, at + n) of a buffer that outlives this Out.
    Out(char *at, std::size_t n)
        : m_b(at)
        , m_p(at)
        , m_e(at + n)
        , m_owned(false)
    { }
    // A chunk of `chunk` bytes that goes to `sink` as it fills.
    Out(std::size_t chunk, Sink sink)
        : Out(chunk)
    {
        m_sink = std::move(sink);
    }
    Out(Out &&o) noexcept
        : m_b(o.m_b)
        , m_p(o.m_p)
        , m_e(o.m_e)
        , m_owned(o.m_owned)
        , m_sink(std::move(o.m_sink))
    {
        o.m_b = o.m_p = o.m_e = nullptr;
        o.m_owned = false;
    }
    Out &operator=(Out &&o) noexcept
    {
        if (this != &o) {
            if (m_owned)
                ::operator delete(m_b);
            m_b = o.m_b;
            m_p = o.m_p;
            m_e = o.m_e;
            m_owned = o.m_owned;
            m_sink = std::move(o.m_sink);
            o.m_b = o.m_p = o.m_e = nullptr;
            o.m_owned = false;
        }
        return *this;
    }
    Out(const Out &) = delete;
    ~Out()
    {
        if (m_owned)
            ::operator delete(m_b);
    }

    // Room for n more bytes at ptr().
    char *room(std::size_t n)
    {
        if (std::size_t(m_e - m_p) < n)
            grow(n);
        return m_p;
    }
    void advance(char *to) { m_p = to; }
    // Room for n more bytes, set aside now.
    void reserve(std::size_t n)
    {
        if (std::size_t(m_e - m_p) < n)
            move(size() + n, size());
    }
    void put(char c) { *room(1) = c, ++m_p; }
    void put(std::string_view s)
    {
        std::memcpy(room(s.size()), s.data(), s.size());
        m_p += s.size();
    }
    std::size_t size() const { return std::size_t(m_p - m_b); }
    std::size_t capacity() const { return std::size_t(m_e - m_b); }
    char *begin() const { return m_b; }
    // Still in the window it was given (not moved to a buffer of its own).
    bool inWindow() const { return !m_owned; }
    // Sets the end of what is written, at most the capacity.
    void resize(std::size_t n) { m_p = m_b + n; }
    // Moves to a buffer of at least n bytes holding the first `keep` bytes, and hands back the
    // old one for the caller to free (empty for a window) once it has read what it needs.
    std::unique_ptr<char, void (*)(char *)> move(std::size_t n, std::size_t keep)
    {
        char *bigger = static_cast<char *>(::operator new(n));
        adviseLargePages(bigger, n);
        std::memcpy(bigger, m_b, keep);
        std::unique_ptr<char, void (*)(char *)> old(
            m_owned ? m_b : nullptr, [](char *b) { ::operator delete(b); });
        m_b = bigger;
        m_p = m_b + keep;
        m_e = m_b + n;
        m_owned = true;
        return old;
    }
    bool streamed() const { return bool(m_sink); }
    std::string_view text() const { return { m_b, size() }; }
    // Streamed: what is held, then `more`, go to the sink.
    void pass(std::string_view more)
    {
        flush();
        if (!more.empty())
            m_sink(more);
    }
    // Streamed: what is held goes to the sink now.
    void flush()
    {
        if (m_sink && m_p != m_b) {
            m_sink(std::string_view(m_b, size()));
            m_p = m_b;
        }
    }
    // The text, in its own block. A window has none to give.
    WrittenText finish()
    {
        if (!m_owned)
            move(size(), size());
        WrittenText text(m_b, size());
        m_b = m_p = m_e = nullptr;
        m_owned = false;
        return text;
    }

private:
    void grow(std::size_t n)
    {
        if (m_sink) {
            flush();
            if (capacity() >= n)
                return;
        }
        const std::size_t used = size();
        move(std::max(capacity() * 2, used + n + 4096), used);
    }
    char *m_b = nullptr;
    char *m_p = nullptr;
    char *m_e = nullptr;
    bool m_owned = false;
    Sink m_sink;
};

// The attrname of every field: its name with what cannot stand in an attribute name replaced,
// then, where that meets an earlier field's or RowState, "_1", "_2" ... appended, so that no
// row carries an attribute twice.
std::vector<std::string> attrNames(const std::vector<PacketField> &fields);

// Names of attributes that are written as attributes; any other goes out as a PARAM element.
bool isKnownName(std::string_view n);

class Writer
{
public:
    Writer(const Packet &p, bool utf8, bool logging)
        : Writer(p, utf8, logging, estimate(p))
    { }
    Writer(const Packet &p, bool utf8, bool logging, Out &&out, std::size_t rowsEstimate = 0)
        : m_p(p)
        , m_keys(attrNames(p.fields))
        , m_utf8(utf8)
        , m_logging(logging)
        , m_out(std::move(out))
        , m_rowsEstimate(rowsEstimate)
    {
        for (int c = 0; c < 256; ++c)
            m_special[c] = escapes.len[c] != 0 || (utf8 && c >= 0x80);
    }
    // Streamed: the text goes to `sink` in chunks of about `chunk` bytes, in order.
    Writer(const Packet &p, bool utf8, bool logging, std::size_t chunk, Out::Sink sink)
        : Writer(p, utf8, logging, Out(chunk, std::move(sink)), estimate(p).rows)
    {
        m_chunk = chunk;
    }
    WrittenText run();
    // Streamed: writes the whole text through the sink.
    void stream();
    // Rows one at a time, each written as rows() writes it, for a copy that passes a file's rows
    // on as it reads them, without records: beginRows() once, then for each row rowStart(), a
    // cell for each value that is not null, in field order, and rowEnd(). Streamed, the text
    // goes to the sink as the chunk fills; flush() hands on the rest.
    void beginRows() { m_cellPrefixes = prefixes(); }
    void rowStart(std::uint8_t state, bool keepState);
    void cell(std::size_t field, const Value &v);
    // The cell of Value::text(bytes), without the value.
    void textCell(std::size_t field, std::string_view bytes);
    // A cell whose text is already the one cell() writes for its value, copied as it is.
    void writtenCell(std::size_t field, std::string_view text)
    {
        cellPrefix(m_cellPrefixes, field);
        m_out.put(text);
        m_out.put('"');
    }
    void rowEnd() { m_out.put("/>"); }
    void flush() { m_out.flush(); }
    // The change log's text is taken from, and kept in, `text`.
    void keepChangeLog(ChangeLogText *text) { m_changeLog = text; }
    // Close to the size of the written text, a little over.
    static std::size_t sizeHint(const Packet &p)
    {
        const Estimate e = estimate(p);
        return e.head + e.rows;
    }

private:
    void escaped(std::string_view s);
    void escapedPiece(std::string_view s);
    void wide(const QString &units);
    void number(qint64 v)
    {
        char *p = m_out.room(24);
        m_out.advance(std::to_chars(p, p + 24, v).ptr);
    }
    void digits(int v, int width)
    {
        char buf[16];
        const char *e = std::to_chars(buf, buf + sizeof buf, v).ptr;
        for (auto n = e - buf; n < width; ++n)
            m_out.put('0');
        m_out.put(std::string_view(buf, std::size_t(e - buf)));
    }
    void date(QDate d)
    {
        int y, m, dd;
        d.getDate(&y, &m, &dd);
        if (y >= 0 && y <= 9999) {
            char *p = m_out.room(8);
            p[0] = char('0' + y / 1000);
            p[1] = char('0' + y / 100 % 10);
            p[2] = char('0' + y / 10 % 10);
            p[3] = char('0' + y % 10);
            p[4] = char('0' + m / 10);
            p[5] = char('0' + m % 10);
            p[6] = char('0' + dd / 10);
            p[7] = char('0' + dd % 10);
            m_out.advance(p + 8);
            return;
        }
        digits(y, 4);
        digits(m, 2);
        digits(dd, 2);
    }
    void timeOfDay(int ms)
    {
        digits(ms / 3600000, 2);
        m_out.put(':');
        digits(ms / 60000 % 60, 2);
        m_out.put(':');
        digits(ms % 60000, 5);
    }
    void attribute(std::string_view name, std::string_view value)
    {
        m_out.put(' ');
        escaped(name);
        m_out.put("=\"");
        escaped(value);
        m_out.put('"');
    }
    // Long text that needs no escaping, in pieces that fit a chunk.
    void putLong(std::string_view s)
    {
        constexpr std::size_t Piece = 64 * 1024;
        for (; s.size() > Piece; s.remove_prefix(Piece))
            m_out.put(s.substr(0, Piece));
        m_out.put(s);
    }
    void numberList(std::string_view name, const std::vector<std::uint32_t> &list);
    void paramElement(const PacketParam &p);
    // Known names not written yet as attributes (adding them to `written`); returns whether
    // any PARAM element is due, and marks which.
    bool keptAttributes(const std::vector<PacketParam> &params,
        std::vector<std::string_view> &written, std::vector<bool> &asElement);
    void paramElements(const std::vector<PacketParam> &params, const std::vector<bool> &asElement);
    void whole();
    void fields();
    void datasetParams();
    void rows();
    struct Prefixes
    {
        static constexpr std::size_t Slot = 32;
        std::vector<std::string> text; // ' NAME="' for every field
        std::vector<char> slotBytes;   // the same, each in a zero-padded 32-byte slot
    };
    Prefixes prefixes() const;
    void cellPrefix(const Prefixes &prefixes, std::size_t field)
    {
        const std::string &prefix = prefixes.text[field];
        if (prefix.size() <= Prefixes::Slot) {
            char *p = m_out.room(Prefixes::Slot);
            std::memcpy(p, prefixes.slotBytes.data() + field * Prefixes::Slot, Prefixes::Slot);
            m_out.advance(p + prefix.size());
        } else {
            m_out.put(prefix);
        }
    }
    void rowRange(const PacketRecord *const *first, const PacketRecord *const *last,
        const Prefixes &prefixes, bool keepState);
    void parallelRows(const std::vector<const PacketRecord *> &order, const Prefixes &prefixes,
        bool keepState, unsigned chunks);
    void streamedRows(
        const std::vector<const PacketRecord *> &order, const Prefixes &prefixes, bool keepState);
    void value(const PacketField &f, const Value &v);
    void text(const PacketField &f, std::string_view bytes);
    struct Estimate
    {
        std::size_t head = 0; // all but the rows
        std::size_t rows = 0;
    };
    Writer(const Packet &p, bool utf8, bool logging, Estimate e)
        : Writer(p, utf8, logging, Out(e.head + e.rows), e.rows)
    { }
    static Estimate estimate(const Packet &p);
    void placeParts(std::vector<Out> &parts, std::size_t start);

    const Packet &m_p;
    std::vector<std::string> m_keys; // each field's attrname, unique
    bool m_utf8;
    bool m_logging;
    Out m_out;
    std::size_t m_rowsEstimate; // the rows' share of the estimate
    std::size_t m_chunk = 0;    // streamed: the size of a chunk
    ChangeLogText *m_changeLog = nullptr;
    bool m_special[256];
    std::vector<bool> m_asElement;
    Prefixes m_cellPrefixes; // rows written one at a time
};

inline void Writer::escaped(std::string_view s)
{
    // In pieces: room for the worst case of a whole 100 MB value would be six times its size.
    constexpr std::size_t Piece = 64 * 1024;
    while (s.size() > Piece) {
        escapedPiece(s.substr(0, Piece));
        s.remove_prefix(Piece);
    }
    escapedPiece(s);
}

} // namespace packet

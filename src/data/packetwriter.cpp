#include "packet.h"
#include "packetinternal.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"

#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

const char *fieldTypeName(FieldType t)
{
    // The table's names are literals, so their data ends in a NUL.
    return fieldtypes::name(t).data();
}

namespace packet {

namespace {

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
constexpr EscapeTable escapes;

// A fresh page costs a fault; on a buffer of megabytes, large pages save most of them.
void adviseLargePages(char *p, std::size_t n)
{
#ifdef __linux__
    constexpr std::size_t Large = 2u << 20;
    if (n < 2 * Large)
        return;
    const auto start = (reinterpret_cast<std::uintptr_t>(p) + Large - 1) & ~(Large - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(Large - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

// The packet's text goes into one buffer, written through a pointer: the per-byte work of a
// 10,000-item file is what a save costs.
class Out
{
public:
    explicit Out(std::size_t reserve)
    {
        m_s.reserve(reserve);
        adviseLargePages(m_s.data(), m_s.capacity());
        m_s.resize(reserve);
        m_p = m_s.data();
        m_e = m_p + m_s.size();
    }
    // Room for n more bytes at ptr().
    char *room(std::size_t n)
    {
        if (std::size_t(m_e - m_p) < n)
            grow(n);
        return m_p;
    }
    void advance(char *to) { m_p = to; }
    void put(char c) { *room(1) = c, ++m_p; }
    void put(std::string_view s)
    {
        std::memcpy(room(s.size()), s.data(), s.size());
        m_p += s.size();
    }
    std::size_t size() const { return std::size_t(m_p - m_s.data()); }
    std::string finish()
    {
        m_s.resize(size());
        return std::move(m_s);
    }

private:
    void grow(std::size_t n)
    {
        const std::size_t used = size();
        const std::size_t want = std::max(m_s.size() * 2, used + n + 4096);
        std::string bigger;
        bigger.reserve(want);
        adviseLargePages(bigger.data(), bigger.capacity());
        bigger.assign(m_s.data(), used);
        bigger.resize(want);
        m_s.swap(bigger);
        m_p = m_s.data() + used;
        m_e = m_s.data() + m_s.size();
    }
    std::string m_s;
    char *m_p = nullptr;
    char *m_e = nullptr;
};

// The attrname of every field: its name with what cannot stand in an attribute name replaced,
// then, where that meets an earlier field's or RowState, "_1", "_2" ... appended, so that no
// row carries an attribute twice.
std::vector<std::string> attrNames(const std::vector<PacketField> &fields)
{
    std::vector<std::string> keys;
    keys.reserve(fields.size());
    std::unordered_set<std::string> taken { "RowState" };
    std::unordered_map<std::string, std::size_t> nextSuffix;
    for (const PacketField &f : fields) {
        std::string key = attrNameFor(f.name);
        if (!taken.insert(key).second) {
            std::size_t &k = nextSuffix[key];
            for (k = std::max<std::size_t>(k, 1);; ++k) {
                std::string candidate = key + '_' + std::to_string(k);
                if (taken.insert(candidate).second) {
                    key = std::move(candidate);
                    ++k;
                    break;
                }
            }
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

class Writer
{
public:
    Writer(const Packet &p, bool utf8, bool logging)
        : Writer(p, utf8, logging, estimate(p))
    {
    }
    Writer(const Packet &p, bool utf8, bool logging, std::size_t reserve)
        : m_p(p)
        , m_keys(attrNames(p.fields))
        , m_utf8(utf8)
        , m_logging(logging)
        , m_reserve(reserve)
        , m_out(reserve)
    {
        for (int c = 0; c < 256; ++c)
            m_special[c] = escapes.len[c] != 0 || (utf8 && c >= 0x80);
    }
    std::string run();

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
    void numberList(std::string_view name, const std::vector<std::uint32_t> &list);
    void paramElement(const PacketParam &p);
    // Known names not written yet as attributes (adding them to `written`); returns whether
    // any PARAM element is due, and marks which.
    bool keptAttributes(const std::vector<PacketParam> &params,
        std::vector<std::string_view> &written, std::vector<bool> &asElement);
    void paramElements(const std::vector<PacketParam> &params, const std::vector<bool> &asElement);
    void fields();
    void datasetParams();
    void rows();
    struct Prefixes
    {
        static constexpr std::size_t Slot = 32;
        std::vector<std::string> text; // ' NAME="' for every field
        std::vector<char> slotBytes; // the same, each in a zero-padded 32-byte slot
    };
    Prefixes prefixes() const;
    void rowRange(const PacketRecord *const *first, const PacketRecord *const *last,
        const Prefixes &prefixes, bool keepState);
    void parallelRows(const std::vector<const PacketRecord *> &order, const Prefixes &prefixes,
        bool keepState, unsigned chunks);
    void value(const PacketField &f, const Value &v);
    static std::size_t estimate(const Packet &p);

    const Packet &m_p;
    std::vector<std::string> m_keys; // each field's attrname, unique
    bool m_utf8;
    bool m_logging;
    std::size_t m_reserve;
    Out m_out;
    bool m_special[256];
    std::vector<bool> m_asElement;
};

bool isKnownName(std::string_view n)
{
    static constexpr std::string_view known[] = {
        "UNIQUE_KEY",
        "DEFAULT_ORDER",
        "CHANGE_LOG",
        "PRIMARY_KEY",
        "MD_SEMANTICS",
        "SERVER_COL",
        "SUBTYPE",
        "TABLENAME",
        "TYPENAME",
        "DATASET_DELTA",
        "READONLY",
        "CALCULATED",
        "DELTA",
        "DECIMALS",
        "WIDTH",
        "LCID",
        "UPDATEMODE",
        "AUTOINCVALUE",
        "MINVALUE",
        "MAXVALUE",
        "DEFVALUE",
    };
    return std::find(std::begin(known), std::end(known), n) != std::end(known);
}

void Writer::escaped(std::string_view s)
{
    // In pieces: room for the worst case of a whole 100 MB value would be six times its size.
    constexpr std::size_t Piece = 64 * 1024;
    while (s.size() > Piece) {
        escapedPiece(s.substr(0, Piece));
        s.remove_prefix(Piece);
    }
    escapedPiece(s);
}

void Writer::escapedPiece(std::string_view s)
{
    // The longest replacement is six bytes ("&quot;", "&#013;").
    char *p = m_out.room(s.size() * 6 + 16);
    const char *in = s.data();
    const char *const end = in + s.size();
#ifdef __SSE2__
    const __m128i lowControl = _mm_set1_epi8(0x0D);
    const __m128i quot = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&'), apos = _mm_set1_epi8('\''),
                  lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), backslash = _mm_set1_epi8('\\');
#endif
    while (in < end) {
#ifdef __SSE2__
        // Sixteen bytes at a time while none of them needs a replacement.
        while (end - in >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(x, lowControl), x); // bytes 0..13
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, quot));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, amp));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, apos));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, lt));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, gt));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, backslash));
            auto mask = unsigned(_mm_movemask_epi8(hit));
            if (m_utf8)
                mask |= unsigned(_mm_movemask_epi8(x));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x);
            if (mask == 0) {
                in += 16;
                p += 16;
                continue;
            }
            // Keep the clean head just stored; the byte after it is looked at below.
            const int clean = __builtin_ctz(mask);
            in += clean;
            p += clean;
            break;
        }
        if (in >= end)
            break;
#endif
        const char ch = *in++;
        const auto c = static_cast<unsigned char>(ch);
        if (!m_special[c]) {
            *p++ = ch;
        } else if (escapes.len[c] != 0) {
            std::memcpy(p, escapes.text[c], escapes.len[c]);
            p += escapes.len[c];
        } else {
            // UTF-8 form of a code page byte: two or three bytes.
            const std::string u = codepage::toUtf8(std::string_view(&ch, 1));
            std::memcpy(p, u.data(), u.size());
            p += u.size();
        }
    }
    m_out.advance(p);
}

// Wide text goes out as ASCII: every code unit of 128 or more as a decimal reference.
void Writer::wide(const QString &units)
{
    for (qsizetype i = 0; i < units.size(); ++i) {
        const char16_t u = units[i].unicode();
        if (u < 128) {
            const char c = char(u);
            escaped(std::string_view(&c, 1));
        } else {
            m_out.put("&#");
            digits(u, 3);
            m_out.put(';');
        }
    }
}

void Writer::numberList(std::string_view name, const std::vector<std::uint32_t> &list)
{
    m_out.put(' ');
    m_out.put(name);
    m_out.put("=\"");
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            m_out.put(' ');
        number(list[i]);
    }
    m_out.put('"');
}

void Writer::paramElement(const PacketParam &p)
{
    m_out.put("<PARAM");
    attribute("Name", p.name);
    attribute("Value", p.value);
    attribute("Type", p.type.empty() ? std::string_view("string") : std::string_view(p.type));
    if (p.roundtrip)
        m_out.put(" Roundtrip=\"True\"");
    m_out.put("/>");
}

// A kept attribute goes out as an attribute when its name is a known one that the element
// does not carry yet; the rest, and whatever came as a PARAM child, as PARAM elements. An
// element therefore never carries a name twice, and what is written reads back the same.
bool Writer::keptAttributes(const std::vector<PacketParam> &params,
    std::vector<std::string_view> &written, std::vector<bool> &asElement)
{
    asElement.assign(params.size(), true);
    bool elements = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const PacketParam &p = params[i];
        if (!p.element && isKnownName(p.name)
            && std::find(written.begin(), written.end(), p.name) == written.end()) {
            attribute(p.name, p.value);
            written.push_back(p.name);
            asElement[i] = false;
        } else {
            elements = true;
        }
    }
    return elements;
}

void Writer::paramElements(const std::vector<PacketParam> &params, const std::vector<bool> &asElement)
{
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (asElement[i])
            paramElement(params[i]);
    }
}

void Writer::fields()
{
    m_out.put("<FIELDS>");
    for (std::size_t i = 0; i < m_p.fields.size(); ++i) {
        const PacketField &f = m_p.fields[i];
        m_out.put("<FIELD");
        const std::string &key = m_keys[i];
        if (key != f.name)
            attribute("fieldname", f.name);
        attribute("attrname", key);
        m_out.put(" fieldtype=\"");
        m_out.put(fieldTypeName(f.type));
        m_out.put('"');
        if (f.readOnly)
            m_out.put(" readonly=\"true\"");
        if (f.required)
            m_out.put(" required=\"true\"");
        if (f.hidden)
            m_out.put(" hidden=\"true\"");
        if (f.linkField)
            m_out.put(" linkfield=\"true\"");
        std::vector<std::string_view> written;
        if (!f.subtype.empty()) {
            attribute("SUBTYPE", f.subtype);
            written.push_back("SUBTYPE");
        }
        if (fieldtypes::hasDecimals(f.type) && (f.hasDecimals || f.decimals != 0)) {
            m_out.put(" DECIMALS=\"");
            number(f.decimals);
            m_out.put('"');
            written.push_back("DECIMALS");
        }
        if (fieldtypes::hasWidth(f.type) && f.width != 0) {
            m_out.put(" WIDTH=\"");
            number(f.width);
            m_out.put('"');
            written.push_back("WIDTH");
        }
        if (keptAttributes(f.params, written, m_asElement)) {
            m_out.put('>');
            paramElements(f.params, m_asElement);
            m_out.put("</FIELD>");
        } else {
            m_out.put("/>");
        }
    }
    m_out.put("</FIELDS>");
}

void Writer::datasetParams()
{
    m_out.put("<PARAMS");
    // The change log and the default order are the packet's own; kept ones of those names go
    // out as PARAM elements.
    std::vector<std::string_view> written { "CHANGE_LOG", "DEFAULT_ORDER" };
    std::vector<bool> early(m_p.params.size(), false);
    auto first = [&](std::string_view name) {
        for (std::size_t i = 0; i < m_p.params.size(); ++i) {
            const PacketParam &p = m_p.params[i];
            if (!p.element && p.name == name) {
                attribute(p.name, p.value);
                written.push_back(name);
                early[i] = true;
                return;
            }
        }
    };
    if (!m_p.defaultOrder.empty()) {
        numberList("DEFAULT_ORDER", m_p.defaultOrder);
        first("PRIMARY_KEY");
        first("UNIQUE_KEY");
    }
    if (!m_p.changeLog.empty()) {
        m_out.put(" CHANGE_LOG=\"");
        bool firstNumber = true;
        for (const ChangeLogEntry &e : m_p.changeLog) {
            for (const std::uint32_t n : { e.record, e.replaces, e.kind }) {
                if (!firstNumber)
                    m_out.put(' ');
                firstNumber = false;
                number(n);
            }
        }
        m_out.put('"');
    }
    first("AUTOINCVALUE");
    std::vector<PacketParam> rest;
    for (std::size_t i = 0; i < m_p.params.size(); ++i) {
        if (!early[i])
            rest.push_back(m_p.params[i]);
    }
    if (keptAttributes(rest, written, m_asElement)) {
        m_out.put('>');
        paramElements(rest, m_asElement);
        m_out.put("</PARAMS>");
    } else {
        m_out.put("/>");
    }
}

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
        if (f.type == FieldType::WideString)
            wide(codepage::toUnicode(v.bytes()));
        else
            escaped(v.bytes());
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
    constexpr std::size_t Slot = Prefixes::Slot;
    for (; first != last; ++first) {
        const PacketRecord *r = *first;
        m_out.put("<ROW");
        if (keepState && r->state != 0) {
            m_out.put(" RowState=\"");
            number(r->state);
            m_out.put('"');
        }
        const std::size_t n = std::min(r->values.size(), m_p.fields.size());
        for (std::size_t i = 0; i < n; ++i) {
            const Value &v = r->values[i];
            if (v.isNull())
                continue;
            const std::string &prefix = prefixes.text[i];
            if (prefix.size() <= Slot) {
                char *p = m_out.room(Slot);
                std::memcpy(p, prefixes.slotBytes.data() + i * Slot, Slot);
                m_out.advance(p + prefix.size());
            } else {
                m_out.put(prefix);
            }
            value(m_p.fields[i], v);
            m_out.put('"');
        }
        m_out.put("/>");
    }
}

void Writer::parallelRows(const std::vector<const PacketRecord *> &order, const Prefixes &prefixes,
    bool keepState, unsigned chunks)
{
    std::vector<std::string> parts(chunks);
    std::vector<std::exception_ptr> errors(chunks);
    auto work = [&](std::size_t k) {
        try {
            const std::size_t from = order.size() * k / chunks;
            const std::size_t to = order.size() * (k + 1) / chunks;
            Writer w(m_p, m_utf8, m_logging, m_reserve / chunks + 65536);
            w.rowRange(order.data() + from, order.data() + to, prefixes, keepState);
            parts[k] = w.m_out.finish();
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    runInParts(chunks, work);
    for (const std::exception_ptr &e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
    for (const std::string &part : parts)
        m_out.put(part);
}

std::size_t Writer::estimate(const Packet &p)
{
    // Close to the real size, a little over: the buffer is then filled without a move.
    std::size_t n = 1024 + p.changeLog.size() * 24;
    std::vector<std::size_t> prefix;
    prefix.reserve(p.fields.size());
    for (const PacketField &f : p.fields) {
        n += 160 + 2 * f.name.size();
        for (const PacketParam &k : f.params)
            n += 64 + k.name.size() + k.value.size();
        prefix.push_back(f.name.size() + 4);
    }
    for (const PacketParam &k : p.params)
        n += 64 + k.name.size() + k.value.size();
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
            sampled
                += v.kind() == Value::Kind::Text ? v.bytes().size() + v.bytes().size() / 32
                : v.kind() == Value::Kind::WideText ? v.bytes().size() * 3
                                                    : 24;
        }
    }
    if (samples != 0)
        n += sampled / samples * count + sampled / samples * count / 8;
    return n;
}

std::string Writer::run()
{
    m_out.put(m_utf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
                     : "<?xml version=\"1.0\" standalone=\"yes\"?>  ");
    m_out.put("<DATAPACKET Version=\"2.0\"><METADATA>");
    fields();
    datasetParams();
    m_out.put("</METADATA>");
    rows();
    m_out.put("</DATAPACKET>");
    return m_out.finish();
}

} // namespace

std::string write(const Packet &p, DataFormat format, bool logging)
{
    try {
        return Writer(p, format == DataFormat::dfXMLUTF8, logging).run();
    } catch (const std::bad_alloc &) {
        std::size_t bytes = 0;
        for (const PacketRecord &r : p.records) {
            for (const Value &v : r.values)
                bytes += v.kind() == Value::Kind::Text ? v.bytes().size() : sizeof(Value);
        }
        throw DataError(QStringLiteral("Memória insuficiente para gravar um pacote de %1.")
                            .arg(sizeText(bytes)));
    }
}

} // namespace packet

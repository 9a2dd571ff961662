#include "packet.h"
#include "packetinternal.h"

#include "codepage.h"
#include "errors.h"

#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// One pass over the file's bytes, by the format's own rules rather than XML's: bytes are
// taken as they are, blanks are 1..32, a value runs to the next double quote, and a
// single-quoted value ends the attribute list.

namespace packet {

namespace {

[[noreturn]] void mismatch()
{
    throw DataError(QStringLiteral("Mismatch in datapacket."));
}

[[noreturn]] void invalidFieldType()
{
    throw DataError(QStringLiteral("Invalid field type."));
}

inline bool isBlank(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// --- value text ------------------------------------------------------------------------------

// The number of a character reference at s[i] == '&' ("&#65;", "&#x41;"), and its end.
bool charReference(std::string_view s, std::size_t i, std::uint32_t &number, std::size_t &next)
{
    std::size_t j = i + 2;
    if (j > s.size() || s[i + 1] != '#')
        return false;
    const bool hex = j < s.size() && s[j] == 'x';
    if (hex)
        ++j;
    const std::size_t first = j;
    std::uint32_t n = 0; // only the low bits matter; wrapping keeps them exact
    while (j < s.size()) {
        const char c = s[j];
        int d;
        if (isDigit(c))
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        n = n * (hex ? 16u : 10u) + std::uint32_t(d);
        ++j;
    }
    if (j == first || j >= s.size() || s[j] != ';')
        return false;
    number = n;
    next = j + 1;
    return true;
}

// A named reference at s[i] == '&'.
bool namedReference(std::string_view s, std::size_t i, char &out, std::size_t &next)
{
    static constexpr struct
    {
        std::string_view name;
        char ch;
    } names[]
        = { { "lt;", '<' }, { "gt;", '>' }, { "amp;", '&' }, { "apos;", '\'' }, { "quot;", '"' } };
    const std::string_view rest = s.substr(i + 1);
    for (const auto &n : names) {
        if (rest.substr(0, n.name.size()) == n.name) {
            out = n.ch;
            next = i + 1 + n.name.size();
            return true;
        }
    }
    return false;
}

// Text: references give their byte (the low 8 bits of a number); any other '&' stays.
void decodeText(std::string_view s, std::string &out)
{
    out.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        const void *amp = std::memchr(s.data() + i, '&', s.size() - i);
        const std::size_t at
            = amp ? std::size_t(static_cast<const char *>(amp) - s.data()) : s.size();
        out.append(s.data() + i, at - i);
        if (at == s.size())
            break;
        char c;
        std::uint32_t n;
        std::size_t next;
        if (namedReference(s, at, c, next)) {
            out += c;
            i = next;
        } else if (charReference(s, at, n, next)) {
            out += char(n & 0xFF);
            i = next;
        } else {
            out += '&';
            i = at + 1;
        }
    }
}

// Wide text: references give the UTF-16 code unit of their number, every other byte the unit
// of its value (in a UTF-8 file the bytes are already code page bytes and stay); the units
// are then held in the code page, '?' for what it lacks.
void decodeWideText(std::string_view s, bool bytesAreCodePage, std::string &out)
{
    out.clear();
    auto put = [&out](char16_t unit) {
        const int b = codepage::byteFor(unit);
        out += b < 0 ? '?' : char(b);
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const char ch = s[i];
        if (ch == '&') {
            char c;
            std::uint32_t n;
            std::size_t next;
            if (namedReference(s, i, c, next)) {
                out += c;
                i = next;
                continue;
            }
            if (charReference(s, i, n, next)) {
                put(char16_t(n & 0xFFFF));
                i = next;
                continue;
            }
        }
        if (bytesAreCodePage)
            out += ch;
        else
            put(char16_t(static_cast<unsigned char>(ch)));
        ++i;
    }
}

// Numbers may start with blanks and a sign; moves past them and tells whether it was "-".
bool skipBlanksAndSign(std::string_view s, std::size_t &i)
{
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        return s[i++] == '-';
    return false;
}

// Null unless a digit comes before any letter.
bool digitBeforeLetter(std::string_view s)
{
    for (const char c : s) {
        if (isDigit(c))
            return true;
        if (isLetter(c))
            return false;
    }
    return false;
}

// The leading decimal integer, blanks and sign allowed before it; beyond 64 bits: none.
std::optional<qint64> parseInteger(std::string_view s)
{
    // Nearly every value in a file is plain digits.
    if (!s.empty() && s.size() <= 18) {
        qint64 n = 0;
        std::size_t i = 0;
        while (i < s.size() && isDigit(s[i]))
            n = n * 10 + (s[i++] - '0');
        if (i == s.size())
            return n;
    }
    if (!digitBeforeLetter(s))
        return std::nullopt;
    std::size_t i = 0;
    const bool negative = skipBlanksAndSign(s, i);
    if (i >= s.size() || !isDigit(s[i]))
        return std::nullopt;
    std::uint64_t n = 0;
    constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<qint64>::max()) + 1;
    while (i < s.size() && isDigit(s[i])) {
        n = n * 10 + std::uint64_t(s[i] - '0');
        if (n > limit)
            return std::nullopt;
        ++i;
    }
    if (!negative && n == limit)
        return std::nullopt;
    return negative ? qint64(0 - n) : qint64(n);
}

std::optional<qint64> integerInRange(std::string_view s, qint64 lo, qint64 hi)
{
    const auto v = parseInteger(s);
    if (!v || *v < lo || *v > hi)
        return std::nullopt;
    return v;
}

// The digits of a date, other characters skipped: 4 of year, 2 of month, 1 or 2 of day.
// `after` is the position right after the day's last digit.
std::optional<QDate> parseDate(std::string_view s, std::size_t &after)
{
    int digits[8];
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size() && count < 8; ++i) {
        if (isDigit(s[i])) {
            digits[count++] = s[i] - '0';
            after = i + 1;
        }
    }
    if (count < 7)
        return std::nullopt;
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5];
    const int day = count == 8 ? digits[6] * 10 + digits[7] : digits[6];
    if (month > 12 || day > 31)
        return std::nullopt;
    const QDate d(year, month, day);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// The decimal number that starts at s[i]; 0 when none (saturates, so it stays out of range).
int numberAt(std::string_view s, std::size_t i)
{
    int n = 0;
    while (i < s.size() && isDigit(s[i])) {
        n = std::min(n * 10 + (s[i] - '0'), 1000000);
        ++i;
    }
    return n;
}

// "HH:MM:SSmmm" from s[at]: hour at +0, minute at +3, then up to five digits at +6 that are
// seconds x 1000 + milliseconds, padded on the right. -1 when it is no time of day.
int parseTimeAt(std::string_view s, std::size_t at)
{
    const int hour = numberAt(s, at);
    const int minute = numberAt(s, at + 3);
    int secms = 0;
    int n = 0;
    for (std::size_t i = at + 6; i < s.size() && n < 5 && isDigit(s[i]); ++i, ++n)
        secms = secms * 10 + (s[i] - '0');
    for (; n < 5; ++n)
        secms *= 10;
    if (hour >= 24 || minute >= 60 || secms >= 60000)
        return -1;
    return hour * 3600000 + minute * 60000 + secms;
}

Value parseDateTimeValue(std::string_view s)
{
    std::size_t after = 0;
    const auto d = parseDate(s, after);
    if (!d)
        return {};
    int ms = 0;
    if (after < s.size() && s[after] == 'T') {
        ms = parseTimeAt(s, after + 1);
        if (ms < 0)
            return {};
    }
    return Value::dateTime(*d, ms);
}

} // namespace

std::optional<double> parseFloat(std::string_view s)
{
    if (!digitBeforeLetter(s))
        return std::nullopt;
    std::size_t i = 0;
    const bool negative = skipBlanksAndSign(s, i);
    constexpr int MaxDigits = 18;
    char buf[MaxDigits + 32];
    int nsig = 0;
    qint64 scale = 0; // value = significant digits x 10^scale x 10^exponent
    bool seenDigit = false, seenPoint = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (isDigit(c)) {
            seenDigit = true;
            if (nsig == 0 && c == '0') {
                if (seenPoint)
                    --scale;
            } else if (nsig < MaxDigits) {
                buf[1 + nsig++] = c;
                if (seenPoint)
                    --scale;
            } else if (!seenPoint) {
                ++scale;
            }
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    if (nsig == 0)
        return negative ? -0.0 : 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            expNegative = s[j] == '-';
            ++j;
        }
        qint64 e = 0;
        for (; j < s.size() && isDigit(s[j]); ++j)
            e = std::min<qint64>(e * 10 + (s[j] - '0'), 100000000);
        scale += expNegative ? -e : e;
    }
    // Far outside the double range either way: no need to ask from_chars.
    const qint64 leading = scale + nsig - 1; // decimal exponent of the first digit
    if (leading > 400)
        return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    if (leading < -400)
        return negative ? -0.0 : 0.0;

    // Up to 15 digits and a power of ten that a double holds exactly: one correctly rounded
    // multiplication or division gives the nearest double.
    if (nsig <= 15 && scale >= -22 && scale <= 22) {
        static constexpr double powers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
            1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
        std::uint64_t m = 0;
        for (int k = 0; k < nsig; ++k)
            m = m * 10 + std::uint64_t(buf[1 + k] - '0');
        double v = double(m);
        v = scale < 0 ? v / powers[-scale] : v * powers[scale];
        return negative ? -v : v;
    }
    buf[0] = '-';
    char *end = buf + 1 + nsig;
    *end++ = 'e';
    end = std::to_chars(end, buf + sizeof buf, scale).ptr;
    const char *from = negative ? buf : buf + 1;
    double v = 0;
    const auto r = std::from_chars(from, end, v, std::chars_format::scientific);
    if (r.ec == std::errc::result_out_of_range) {
        if (leading > 0)
            v = std::numeric_limits<double>::max();
        else
            v = 0.0;
        if (negative)
            v = -v;
    }
    return v;
}

std::string attrNameFor(std::string_view name)
{
    std::string out(name);
    for (char &c : out) {
        switch (c) {
        case ' ':
        case '!':
        case '#':
        case '$':
        case '%':
        case '(':
        case ')':
        case '*':
        case '?':
            c = '_';
            break;
        default:
            break;
        }
    }
    return out;
}

namespace {

struct TypeName
{
    std::string_view name;
    FieldType type;
};

constexpr TypeName typeNames[] = {
    { "i4", FieldType::Int32 },
    { "string", FieldType::String },
    { "r8", FieldType::Float },
    { "date", FieldType::Date },
    { "dateTime", FieldType::DateTime },
    { "boolean", FieldType::Boolean },
    { "i1", FieldType::Int8 },
    { "i2", FieldType::Int16 },
    { "i8", FieldType::Int64 },
    { "int", FieldType::Int32 },
    { "i", FieldType::Int32 },
    { "ui1", FieldType::UInt8 },
    { "ui2", FieldType::UInt16 },
    { "ui4", FieldType::UInt32 },
    { "ui8", FieldType::UInt64 },
    { "uint", FieldType::UInt32 },
    { "r4", FieldType::Single },
    { "r10", FieldType::Extended },
    { "fixed", FieldType::Bcd },
    { "fixedFMT", FieldType::FmtBcd },
    { "string.uni", FieldType::WideString },
    { "time", FieldType::Time },
    { "SQLdateTime", FieldType::SqlDateTime },
    { "SQLdateTimeOffset", FieldType::SqlDateTimeOffset },
    { "bin.hex", FieldType::Binary },
    { "nested", FieldType::Nested },
    { "IntArray", FieldType::IntArray },
    { "UIntArray", FieldType::UIntArray },
};

std::optional<FieldType> typeFromName(std::string_view s)
{
    for (const auto &t : typeNames) {
        if (equalsNoCase(s, t.name))
            return t.type;
    }
    return std::nullopt;
}

bool hasWidth(FieldType t)
{
    switch (t) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Binary:
    case FieldType::Bcd:
    case FieldType::FmtBcd:
        return true;
    default:
        return false;
    }
}

bool hasDecimalsAttr(FieldType t)
{
    return t == FieldType::Bcd || t == FieldType::FmtBcd;
}

std::vector<std::uint32_t> parseNumberList(std::string_view s)
{
    std::vector<std::uint32_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i >= s.size())
            break;
        std::uint64_t n = 0;
        while (i < s.size() && !isBlank(s[i])) {
            if (isDigit(s[i]))
                n = std::min<std::uint64_t>(n * 10 + std::uint64_t(s[i] - '0'), 0xFFFFFFFFu);
            ++i;
        }
        out.push_back(std::uint32_t(n));
    }
    return out;
}

// The closing quote of a value that starts at p, and whether an '&' comes before it.
inline const char *closingQuote(const char *p, const char *end, bool &amp)
{
    amp = false;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i ampersand = _mm_set1_epi8('&');
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const auto q = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, quote)));
        const auto a = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, ampersand)));
        if (q) {
            const int at = __builtin_ctz(q);
            if (a & ((1u << at) - 1))
                amp = true;
            return p + at;
        }
        if (a)
            amp = true;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '"')
            return p;
        if (*p == '&')
            amp = true;
    }
    return nullptr;
}

// Bytes that end a name: blanks and the tag's punctuation.
struct NameStops
{
    bool stop[256] {};
    constexpr NameStops()
    {
        for (int c = 1; c <= 32; ++c)
            stop[c] = true;
        for (const unsigned char c : { '=', '/', '>', '<', '"', '\'' })
            stop[c] = true;
    }
};
constexpr NameStops nameStops;

// A row attribute name compared sixteen bytes at a time.
struct NameKey
{
    std::uint64_t word[2] {};
    std::uint64_t mask[2] {};
    std::size_t size = 0;
    std::string_view name;

    explicit NameKey(std::string_view n)
        : size(n.size())
        , name(n)
    {
        char bytes[16] {}, ones[16] {};
        const std::size_t k = std::min<std::size_t>(n.size(), 16);
        std::memcpy(bytes, n.data(), k);
        std::memset(ones, 0xFF, k);
        std::memcpy(word, bytes, 16);
        std::memcpy(mask, ones, 16);
    }
    // Whether the name at p (with at least 17 readable bytes, or else compared plainly) is
    // this one.
    bool matches(const char *p, const char *end) const
    {
        if (std::size_t(end - p) <= size)
            return false;
        if (!nameStops.stop[static_cast<unsigned char>(p[size])])
            return false;
        if (size > 16 || end - p < 17)
            return std::memcmp(p, name.data(), size) == 0;
        std::uint64_t in[2];
        std::memcpy(in, p, 16);
        return ((in[0] ^ word[0]) & mask[0]) == 0 && ((in[1] ^ word[1]) & mask[1]) == 0;
    }
};

struct RawAttr
{
    std::string_view name;
    std::string_view value;
};

enum class TagEnd { Empty, Open }; // "/>" or ">"

// The cursor over the text and the lexical rules every element shares.
class Lexer
{
public:
    Lexer(const char *p, const char *end)
        : m_p(p)
        , m_end(end)
    {
    }
    const char *position() const { return m_p; }

protected:
    // --- lexing ------------------------------------------------------------------------------
    void skipBlanks()
    {
        const char *p = m_p;
        while (p < m_end && isBlank(*p))
            ++p;
        m_p = p;
    }
    void expect(char c)
    {
        if (m_p >= m_end || *m_p != c)
            mismatch();
        ++m_p;
    }
    bool at(std::string_view s) const
    {
        return std::size_t(m_end - m_p) >= s.size() && std::memcmp(m_p, s.data(), s.size()) == 0;
    }
    std::string_view name()
    {
        // A local cursor: the member would be stored back at every byte.
        const char *const s = m_p;
        const char *p = s;
        while (p < m_end && !nameStops.stop[static_cast<unsigned char>(*p)])
            ++p;
        if (p == s)
            mismatch();
        m_p = p;
        return { s, std::size_t(p - s) };
    }
    // After blanks: '<' and a start tag's name. A close tag here is out of place.
    std::string_view startTag()
    {
        skipBlanks();
        expect('<');
        if (m_p < m_end && (*m_p == '/' || *m_p == '?' || *m_p == '!'))
            mismatch();
        return name();
    }
    // After blanks: either a close tag "</name>" (true) or '<' of a child (false; the '<'
    // is consumed and the child's name is in `child`).
    bool closeOrChild(std::string_view parent, std::string_view &child)
    {
        skipBlanks();
        expect('<');
        if (m_p < m_end && *m_p == '/') {
            ++m_p;
            if (name() != parent)
                mismatch();
            skipBlanks();
            expect('>');
            return true;
        }
        if (m_p < m_end && (*m_p == '?' || *m_p == '!'))
            mismatch();
        child = name();
        return false;
    }
    void closeTag(std::string_view tag)
    {
        std::string_view child;
        if (!closeOrChild(tag, child))
            mismatch();
    }

    // Attributes up to the tag's end, each handed to `onAttr(name, value)` raw. A value
    // between single quotes ends the list: it and the later attributes are skipped.
    template <typename F> TagEnd attributes(F &&onAttr)
    {
        return attributes(onAttr, [](const char *) { return std::size_t(0); });
    }
    // `guess(p)` may recognise the name that starts at p and give its length, which spares
    // the scan for its end.
    template <typename F, typename G> TagEnd attributes(F &&onAttr, G &&guess)
    {
        for (;;) {
            skipBlanks();
            if (m_p >= m_end)
                mismatch();
            if (*m_p == '>') {
                ++m_p;
                return TagEnd::Open;
            }
            if (*m_p == '/') {
                ++m_p;
                expect('>');
                return TagEnd::Empty;
            }
            std::string_view n;
            if (const std::size_t known = guess(m_p)) {
                n = std::string_view(m_p, known);
                m_p += known;
            } else {
                n = name();
            }
            skipBlanks();
            expect('=');
            skipBlanks();
            if (m_p >= m_end)
                mismatch();
            if (*m_p == '"') {
                ++m_p;
                bool amp;
                const char *qe = closingQuote(m_p, m_end, amp);
                if (!qe)
                    mismatch();
                onAttr(n, std::string_view(m_p, std::size_t(qe - m_p)), amp);
                m_p = qe + 1;
            } else if (*m_p == '\'') {
                return skipRestOfTag();
            } else {
                mismatch();
            }
        }
    }
    TagEnd skipRestOfTag()
    {
        // At the opening single quote: past its value, then past the tag's end, stepping
        // over quoted stretches.
        ++m_p;
        const void *q = std::memchr(m_p, '\'', std::size_t(m_end - m_p));
        if (!q)
            mismatch();
        m_p = static_cast<const char *>(q) + 1;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"' || c == '\'') {
                const void *e = std::memchr(m_p + 1, c, std::size_t(m_end - m_p - 1));
                if (!e)
                    mismatch();
                m_p = static_cast<const char *>(e) + 1;
            } else if (c == '>') {
                const bool empty = m_p[-1] == '/';
                ++m_p;
                return empty ? TagEnd::Empty : TagEnd::Open;
            } else {
                ++m_p;
            }
        }
        mismatch();
    }
    TagEnd skipAttributes()
    {
        return attributes([](std::string_view, std::string_view, bool) {});
    }
    std::vector<RawAttr> &collect(TagEnd &end)
    {
        m_attrs.clear();
        end = attributes([this](std::string_view n, std::string_view v, bool) {
            m_attrs.push_back({ n, v });
        });
        return m_attrs;
    }

    // Names and kept values are text with references.
    std::string text(std::string_view raw)
    {
        if (raw.find('&') == std::string_view::npos)
            return std::string(raw);
        decodeText(raw, m_scratch);
        return m_scratch;
    }

    const char *m_p;
    const char *m_end;
    std::vector<RawAttr> m_attrs;
    std::string m_scratch;
};

// What the row parsers share, read-only once the field list is known.
struct RowTables
{
    explicit RowTables(const std::vector<PacketField> &fields, bool utf8, std::size_t cellLimit);

    const std::vector<PacketField> &fields;
    bool utf8;
    std::size_t cellLimit;
    // Row attribute lookup: most files write a row's attributes in field order, so the field
    // after the last match is tried first.
    std::unordered_map<std::string_view, int> byAttr;
    std::vector<int> sameAttrNext; // next field with the same attrname, -1 at the end
    std::vector<int> firstWithAttr; // first field with the field's attrname
    std::vector<NameKey> keys;
};

// Parses ROW elements from a position known to start one (or the end tag of ROWDATA).
class RowParser : public Lexer
{
public:
    RowParser(const RowTables &t, const char *p, const char *end)
        : Lexer(p, end)
        , m_t(t)
        , m_seen(t.fields.size(), 0)
    {
    }
    // Rows until the next element starts at or after `bound`, or up to and including the end
    // tag of ROWDATA (then true).
    bool rowsUntil(const char *bound);
    std::vector<PacketRecord> records;
    std::size_t cells = 0;

private:
    void row();
    void decode(FieldType type, std::string_view raw, bool amp, Value &slot);

    const RowTables &m_t;
    std::vector<std::uint8_t> m_seen;
};

class Reader : public Lexer
{
public:
    Reader(std::string_view text, bool utf8Source, std::size_t sourceSize, unsigned chunks)
        : Lexer(text.data(), text.data() + text.size())
        , m_utf8(utf8Source)
        , m_cellLimit(16 * sourceSize + (1u << 20))
        , m_chunks(chunks)
    {
    }

    Packet run();

private:
    void metadata();
    void field();
    PacketParam param();
    void params();
    void datasetParam(PacketParam &&p);
    void rowData();

    bool m_utf8;
    std::size_t m_cellLimit;
    unsigned m_chunks;
    Packet m_packet;
    bool m_haveChangeLog = false;
    bool m_haveDefaultOrder = false;
    std::vector<std::uint32_t> m_rawChangeLog;
};

Packet Reader::run()
{
    skipBlanks();
    if (m_p >= m_end || *m_p != '<')
        mismatch();
    // Prolog and any other processing instruction before the first element.
    while (at("<?")) {
        const char *e = nullptr;
        for (const char *q = m_p + 2; q + 1 < m_end; ++q) {
            if (q[0] == '?' && q[1] == '>') {
                e = q;
                break;
            }
        }
        if (!e)
            mismatch();
        m_p = e + 2;
        skipBlanks();
    }

    std::string_view tag = startTag();
    bool packetElement = false;
    if (tag == "DATAPACKET") {
        packetElement = true;
        if (skipAttributes() == TagEnd::Empty)
            mismatch();
        tag = startTag();
    }
    if (tag == "METADATA") {
        metadata();
        tag = startTag();
    }
    if (tag != "ROWDATA")
        mismatch();
    rowData();
    if (packetElement)
        closeTag("DATAPACKET");
    // Whatever follows the packet's end is not looked at.

    // Change-log entries that name no record are dropped; the rest stay in order.
    const auto count = std::uint32_t(m_packet.records.size());
    for (std::size_t i = 0; i + 3 <= m_rawChangeLog.size(); i += 3) {
        const ChangeLogEntry e { m_rawChangeLog[i], m_rawChangeLog[i + 1], m_rawChangeLog[i + 2] };
        if (e.record >= 1 && e.record <= count && e.replaces <= count)
            m_packet.changeLog.push_back(e);
    }
    return std::move(m_packet);
}

void Reader::metadata()
{
    if (skipAttributes() == TagEnd::Empty)
        mismatch();
    if (startTag() != "FIELDS")
        mismatch();
    if (skipAttributes() == TagEnd::Open) {
        std::string_view child;
        while (!closeOrChild("FIELDS", child)) {
            if (child != "FIELD")
                mismatch();
            field();
        }
    }
    std::string_view child;
    if (closeOrChild("METADATA", child))
        return;
    if (child != "PARAMS")
        mismatch();
    params();
    closeTag("METADATA");
}

void Reader::field()
{
    TagEnd end;
    const std::vector<RawAttr> &attrs = collect(end);
    const RawAttr *attrName = nullptr, *tagName = nullptr, *fieldName = nullptr,
                  *fieldType = nullptr, *width = nullptr, *decimals = nullptr, *subtype = nullptr;
    PacketField f;
    std::vector<const RawAttr *> kept;
    auto once = [](const RawAttr *&slot, const RawAttr &a) {
        if (!slot)
            slot = &a;
    };
    auto flag = [](std::string_view v) { return equalsNoCase(v, "true"); };
    for (const RawAttr &a : attrs) {
        if (a.name == "attrname")
            once(attrName, a);
        else if (a.name == "tagname")
            once(tagName, a);
        else if (a.name == "fieldname")
            once(fieldName, a);
        else if (a.name == "fieldtype")
            once(fieldType, a);
        else if (a.name == "WIDTH")
            once(width, a);
        else if (a.name == "DECIMALS")
            once(decimals, a);
        else if (a.name == "SUBTYPE")
            once(subtype, a);
        else if (a.name == "readonly")
            f.readOnly = f.readOnly || flag(a.value);
        else if (a.name == "required")
            f.required = f.required || flag(a.value);
        else if (a.name == "hidden")
            f.hidden = f.hidden || flag(a.value);
        else if (a.name == "linkfield")
            f.linkField = f.linkField || flag(a.value);
        else
            kept.push_back(&a);
    }
    const RawAttr *key = attrName ? attrName : tagName;
    if (!key || key->value.empty())
        mismatch();
    if (!fieldType)
        invalidFieldType();
    const auto type = typeFromName(fieldType->value);
    if (!type)
        invalidFieldType();
    f.type = *type;
    f.attrName = text(key->value);
    f.name = fieldName && !fieldName->value.empty() ? text(fieldName->value) : f.attrName;
    if (subtype)
        f.subtype = text(subtype->value);
    // WIDTH and DECIMALS belong to the types that have them; elsewhere they are kept as read.
    if (width) {
        if (hasWidth(f.type)) {
            const auto w = integerInRange(width->value, 0, std::numeric_limits<int>::max());
            f.width = w ? int(*w) : 0;
        } else {
            kept.insert(kept.begin(), width);
        }
    }
    if (decimals) {
        if (hasDecimalsAttr(f.type)) {
            const auto d = integerInRange(
                decimals->value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            f.decimals = d ? int(*d) : 0;
            f.hasDecimals = true;
        } else {
            kept.insert(kept.begin(), decimals);
        }
    }
    // The kept ones in file order.
    std::sort(kept.begin(), kept.end());
    for (const RawAttr *a : kept)
        f.params.push_back({ text(a->name), text(a->value), {}, false });

    if (end == TagEnd::Open) {
        std::string_view child;
        while (!closeOrChild("FIELD", child)) {
            if (child != "PARAM")
                mismatch();
            f.params.push_back(param());
        }
    }
    m_packet.fields.push_back(std::move(f));
}

PacketParam Reader::param()
{
    PacketParam p;
    bool haveName = false, haveValue = false, haveType = false, haveRoundtrip = false;
    const TagEnd end = attributes([&](std::string_view n, std::string_view v, bool) {
        if (n == "Name" && !haveName) {
            p.name = text(v);
            haveName = true;
        } else if (n == "Value" && !haveValue) {
            p.value = text(v);
            haveValue = true;
        } else if (n == "Type" && !haveType) {
            p.type = text(v);
            haveType = true;
        } else if (n == "Roundtrip" && !haveRoundtrip) {
            p.roundtrip = equalsNoCase(v, "true");
            haveRoundtrip = true;
        }
    });
    if (end == TagEnd::Open)
        closeTag("PARAM");
    if (p.type == "string")
        p.type.clear(); // the default, held as empty
    return p;
}

void Reader::datasetParam(PacketParam &&p)
{
    if (p.name == "CHANGE_LOG") {
        if (!m_haveChangeLog)
            m_rawChangeLog = parseNumberList(p.value);
        m_haveChangeLog = true;
    } else if (p.name == "DEFAULT_ORDER") {
        if (!m_haveDefaultOrder)
            m_packet.defaultOrder = parseNumberList(p.value);
        m_haveDefaultOrder = true;
    } else {
        m_packet.params.push_back(std::move(p));
    }
}

void Reader::params()
{
    TagEnd end;
    const std::vector<RawAttr> &attrs = collect(end);
    for (const RawAttr &a : attrs)
        datasetParam({ text(a.name), text(a.value), {}, false });
    if (end == TagEnd::Open) {
        std::string_view child;
        while (!closeOrChild("PARAMS", child)) {
            if (child != "PARAM")
                mismatch();
            datasetParam(param());
        }
    }
}

RowTables::RowTables(const std::vector<PacketField> &f, bool u, std::size_t limit)
    : fields(f)
    , utf8(u)
    , cellLimit(limit)
{
    const int n = int(fields.size());
    sameAttrNext.assign(std::size_t(n), -1);
    firstWithAttr.assign(std::size_t(n), 0);
    byAttr.reserve(std::size_t(n));
    for (int i = n - 1; i >= 0; --i) {
        const std::string_view key = fields[std::size_t(i)].attrName;
        auto [it, inserted] = byAttr.try_emplace(key, i);
        if (!inserted) {
            sameAttrNext[std::size_t(i)] = it->second;
            it->second = i;
        }
    }
    for (int i = 0; i < n; ++i)
        firstWithAttr[std::size_t(i)] = byAttr.find(fields[std::size_t(i)].attrName)->second;
    keys.reserve(std::size_t(n));
    for (const PacketField &fd : fields)
        keys.emplace_back(fd.attrName);
}

// Where a ROW element seems to start at or after `from`: "<ROW" after a '>' and blanks. A
// guess only: the same bytes may lie inside a value, which the parse of the part before it
// finds out.
const char *rowStartAfter(const char *from, const char *begin, const char *end)
{
    const std::string_view text(begin, std::size_t(end - begin));
    for (std::size_t at = std::size_t(from - begin);;) {
        at = text.find("<ROW", at);
        if (at == std::string_view::npos || at + 4 >= text.size())
            return nullptr;
        const char next = text[at + 4];
        std::size_t before = at;
        while (before > 0 && isBlank(text[before - 1]))
            --before;
        if (before > 0 && text[before - 1] == '>' && (isBlank(next) || next == '/' || next == '>'))
            return begin + at;
        at += 4;
    }
}

bool RowParser::rowsUntil(const char *bound)
{
    for (;;) {
        skipBlanks();
        // The last part runs to the end tag, which a truncated file lacks.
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

void Reader::rowData()
{
    if (skipAttributes() == TagEnd::Empty)
        return;
    const RowTables tables(m_packet.fields, m_utf8, m_cellLimit);
    const char *const start = m_p;

    // A large ROWDATA is cut into parts at guessed row starts, parsed side by side. A part is
    // kept only when the part before it ended exactly at its start; from the first guess that
    // fails the rest is parsed in one go, so the result never depends on the guesses.
    constexpr std::size_t BytesPerPart = 512 * 1024;
    unsigned parts = m_chunks;
    if (parts == 0) {
        const unsigned threads = std::min(4u, std::thread::hardware_concurrency());
        parts = unsigned(std::min<std::size_t>(threads, std::size_t(m_end - start) / BytesPerPart));
    }
    std::vector<const char *> bounds { start };
    for (unsigned k = 1; k < parts; ++k) {
        const char *guess = start + std::size_t(m_end - start) * k / parts;
        guess = rowStartAfter(std::max(guess, bounds.back() + 1), start, m_end);
        if (!guess)
            break;
        bounds.push_back(guess);
    }
    bounds.push_back(m_end);
    const std::size_t count = bounds.size() - 1;

    std::vector<std::unique_ptr<RowParser>> parsers(count);
    std::vector<std::uint8_t> closed(count, 0); // one byte each: written from several threads
    std::vector<std::exception_ptr> errors(count);
    auto work = [&](std::size_t k) {
        try {
            parsers[k] = std::make_unique<RowParser>(tables, bounds[k], m_end);
            closed[k] = parsers[k]->rowsUntil(bounds[k + 1]) ? 1 : 0;
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    runInParts(count, work);

    std::vector<PacketRecord> &records = m_packet.records;
    std::size_t cells = 0;
    const char *at = nullptr;
    bool done = false;
    for (std::size_t k = 0; k < count && !done; ++k) {
        if (k > 0 && at != bounds[k])
            break; // a wrong guess: this part and the later ones are parsed again below
        if (errors[k])
            std::rethrow_exception(errors[k]);
        RowParser &part = *parsers[k];
        cells += part.cells;
        if (records.empty())
            records = std::move(part.records);
        else
            std::move(part.records.begin(), part.records.end(), std::back_inserter(records));
        part.records = {};
        at = part.position();
        done = closed[k];
    }
    if (!done) {
        RowParser rest(tables, at, m_end);
        rest.rowsUntil(m_end);
        cells += rest.cells;
        std::move(rest.records.begin(), rest.records.end(), std::back_inserter(records));
        at = rest.position();
    }
    if (cells > m_cellLimit)
        mismatch();
    m_p = at;
}

void RowParser::row()
{
    const std::vector<PacketField> &fields = m_t.fields;
    const std::size_t nFields = fields.size();
    // Every record holds a value per field; a file of many short rows over many fields could
    // otherwise ask for far more memory than its size suggests.
    cells += nFields;
    if (cells > m_t.cellLimit)
        mismatch();

    PacketRecord rec;
    rec.values.resize(nFields);
    if (nFields != 0)
        std::memset(m_seen.data(), 0, nFields);
    std::size_t expected = 0;
    bool haveState = false;
    bool guessed = false;
    // Most rows name their attributes in field order: the next field's name is tried first.
    auto guess = [&](const char *p) -> std::size_t {
        guessed = expected < nFields && m_t.keys[expected].matches(p, m_end);
        return guessed ? m_t.keys[expected].size : 0;
    };
    const TagEnd end = attributes(
        [&](std::string_view n, std::string_view v, bool amp) {
            int index = -1;
            if (guessed) {
                index = m_t.firstWithAttr[expected];
            } else if (n == "RowState") {
                if (!haveState) {
                    const auto s = integerInRange(v, 0, 255);
                    rec.state = s ? std::uint8_t(*s) : 0;
                    haveState = true;
                }
                return;
            } else {
                // Fields left null in this row are skipped: look further ahead first.
                for (std::size_t k = expected + 1; k < nFields; ++k) {
                    if (m_t.keys[k].name == n) {
                        index = m_t.firstWithAttr[k];
                        break;
                    }
                }
            }
            if (index < 0) {
                std::string decodedName;
                std::string_view key = n;
                if (n.find('&') != std::string_view::npos) {
                    decodedName = text(n);
                    key = decodedName;
                }
                const auto it = m_t.byAttr.find(key);
                if (it == m_t.byAttr.end())
                    return; // names no field
                index = it->second;
            }
            if (m_seen[std::size_t(index)])
                return; // a repeated attribute: the first one counts
            expected = std::size_t(index) + 1;
            const FieldType type = fields[std::size_t(index)].type;
            decode(type, v, amp, rec.values[std::size_t(index)]);
            m_seen[std::size_t(index)] = 1;
            // Fields that share the attrname all take the value.
            for (int j = m_t.sameAttrNext[std::size_t(index)]; j >= 0;
                 j = m_t.sameAttrNext[std::size_t(j)]) {
                m_seen[std::size_t(j)] = 1;
                if (fields[std::size_t(j)].type == type)
                    rec.values[std::size_t(j)] = rec.values[std::size_t(index)];
                else
                    decode(fields[std::size_t(j)].type, v, amp, rec.values[std::size_t(j)]);
            }
        },
        guess);
    if (end == TagEnd::Open)
        closeTag("ROW");
    records.push_back(std::move(rec));
}

// Builds the value in the row's slot, which is null on entry: one made elsewhere and moved in
// would be read back from memory before its parts have landed, which stalls the loop.
void RowParser::decode(FieldType type, std::string_view raw, bool amp, Value &slot)
{
    switch (type) {
    case FieldType::String:
        if (!amp) {
            ::new (&slot) Value(Value::text(raw));
            return;
        }
        decodeText(raw, m_scratch);
        ::new (&slot) Value(Value::text(std::string_view(m_scratch)));
        return;
    case FieldType::WideString:
        decodeWideText(raw, m_t.utf8, m_scratch);
        ::new (&slot) Value(Value::text(std::string_view(m_scratch)));
        return;
    case FieldType::Int8:
        if (const auto v = integerInRange(raw, -128, 127))
            ::new (&slot) Value(Value::integer(*v));
        return;
    case FieldType::Int16:
        if (const auto v = integerInRange(raw, -32768, 32767))
            ::new (&slot) Value(Value::integer(*v));
        return;
    case FieldType::Int32:
        if (const auto v = integerInRange(
                raw, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
            ::new (&slot) Value(Value::integer(*v));
        return;
    case FieldType::Int64:
        if (const auto v = parseInteger(raw))
            ::new (&slot) Value(Value::integer(*v));
        return;
    case FieldType::UInt8:
        if (const auto v = integerInRange(raw, 0, 255))
            ::new (&slot) Value(Value::integer(*v));
        return;
    case FieldType::UInt16:
        if (const auto v = integerInRange(raw, 0, 65535))
            ::new (&slot) Value(Value::integer(*v));
        return;
    case FieldType::UInt32:
        if (const auto v = integerInRange(raw, 0, 0xFFFFFFFFll))
            ::new (&slot) Value(Value::integer(*v));
        return;
    case FieldType::UInt64:
        // Held in 64 signed bits: values beyond them read as null.
        if (const auto v = integerInRange(raw, 0, std::numeric_limits<qint64>::max()))
            ::new (&slot) Value(Value::integer(*v));
        return;
    case FieldType::Float:
        if (const auto v = parseFloat(raw))
            ::new (&slot) Value(Value::real(*v));
        return;
    case FieldType::Date: {
        std::size_t after = 0;
        if (const auto d = parseDate(raw, after))
            ::new (&slot) Value(Value::date(*d));
        return;
    }
    case FieldType::DateTime:
        ::new (&slot) Value(parseDateTimeValue(raw));
        return;
    case FieldType::Time: {
        // A time of day on the format's day zero.
        const int ms = parseTimeAt(raw, 0);
        if (raw.empty() || ms < 0)
            return;
        ::new (&slot) Value(Value::dateTime(QDate(1899, 12, 30), ms));
        return;
    }
    case FieldType::Boolean:
        if (raw.empty())
            return;
        ::new (&slot) Value(Value::boolean(raw[0] == 'T' || raw[0] == 't'));
        return;
    case FieldType::Single:
    case FieldType::Extended:
    case FieldType::Bcd:
    case FieldType::FmtBcd:
    case FieldType::SqlDateTime:
    case FieldType::SqlDateTimeOffset:
    case FieldType::Binary:
    case FieldType::Nested:
    case FieldType::IntArray:
    case FieldType::UIntArray:
        // Types the program never produces keep their value text, to be written back as read.
        if (!amp) {
            ::new (&slot) Value(Value::text(raw));
            return;
        }
        decodeText(raw, m_scratch);
        ::new (&slot) Value(Value::text(std::string_view(m_scratch)));
        return;
    }
    return;
}

// The prolog's `encoding`, if the text starts (after blanks) with one.
bool prologSaysUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (s.substr(i, 2) != "<?")
        return false;
    const std::size_t end = s.find("?>", i + 2);
    if (end == std::string_view::npos)
        return false;
    std::size_t j = i + 2;
    while (j < end && !isBlank(s[j]))
        ++j; // the target, "xml"
    while (j < end) {
        while (j < end && isBlank(s[j]))
            ++j;
        const std::size_t ns = j;
        while (j < end && !isBlank(s[j]) && s[j] != '=')
            ++j;
        const std::string_view n = s.substr(ns, j - ns);
        while (j < end && isBlank(s[j]))
            ++j;
        if (j >= end || s[j] != '=')
            return false;
        ++j;
        while (j < end && isBlank(s[j]))
            ++j;
        if (j >= end || (s[j] != '"' && s[j] != '\''))
            return false;
        const char q = s[j++];
        const std::size_t vs = j;
        while (j < end && s[j] != q)
            ++j;
        if (j >= end)
            return false;
        const std::string_view v = s.substr(vs, j - vs);
        ++j;
        if (equalsNoCase(n, "encoding"))
            return equalsNoCase(v, "UTF-8");
    }
    return false;
}

} // namespace

Packet read(std::string_view bytes)
{
    return readInParts(bytes, 0);
}

Packet readInParts(std::string_view bytes, unsigned parts)
{
    if (bytes.empty())
        throw DataError(QStringLiteral("Missing data provider or data packet"));

    // The binary form of the packet, which this program never writes.
    if (bytes.size() >= 4) {
        std::uint32_t sig;
        std::memcpy(&sig, bytes.data(), 4);
        sig = qFromLittleEndian(sig);
        if (sig == 0xBDE01996u || sig == 0x0000ABCDu)
            mismatch();
    }

    bool utf8 = false;
    std::string_view body = bytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        utf8 = true;
        body.remove_prefix(3);
    } else if (prologSaysUtf8(body) && codepage::isUtf8(body)) {
        utf8 = true;
    }

    if (utf8) {
        const bool ascii = std::none_of(
            body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (!ascii) {
            const std::string converted = codepage::fromUtf8(body);
            return Reader(converted, true, bytes.size(), parts).run();
        }
    }
    return Reader(body, utf8, bytes.size(), parts).run();
}

} // namespace packet

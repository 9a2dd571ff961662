#pragma once

#include "packetvaluetext.h"

#include "codepage.h"
#include "errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The lexical rules every element of a packet shares, by the format's own rules rather than
// XML's: bytes are taken as they are, blanks are 1..32, a value runs to the next double quote,
// and a single-quoted value ends the attribute list.
namespace packet {

[[noreturn]] inline void mismatch()
{
    throw DataError(QStringLiteral("Mismatch in datapacket."));
}

[[noreturn]] inline void invalidFieldType()
{
    throw DataError(QStringLiteral("Invalid field type."));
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
    // Whether the name can be recognised in place: only when it is what name() would read
    // there, so that a row reads the same whichever field came before.
    bool guessable = false;

    explicit NameKey(std::string_view n, bool bytesAsRead = true)
        : size(n.size())
        , name(n)
    {
        guessable = !n.empty() && n != "RowState";
        for (const char ch : n) {
            const auto c = static_cast<unsigned char>(ch);
            if (nameStops.stop[c] || c == '&' || c == 0 || (!bytesAsRead && c >= 0x80))
                guessable = false;
        }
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
        if (!guessable || std::size_t(end - p) <= size)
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
    Lexer(const char *p, const char *end, bool utf8)
        : m_p(p)
        , m_end(end)
        , m_utf8(utf8)
    { }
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
    // The prolog and any other processing instruction before the first element.
    void skipProcessingInstructions()
    {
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
    template <typename F>
    TagEnd attributes(F &&onAttr)
    {
        return attributes(onAttr, [](const char *) { return std::size_t(0); });
    }
    // `guess(p)` may recognise the name that starts at p and give its length, which spares
    // the scan for its end.
    template <typename F, typename G>
    TagEnd attributes(F &&onAttr, G &&guess)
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

    // Names and kept values are text with references, in the code page.
    std::string text(std::string_view raw)
    {
        std::string converted;
        if (m_utf8 && !isAscii(raw)) {
            converted = codepage::fromUtf8(raw);
            raw = converted;
        }
        if (raw.find('&') == std::string_view::npos)
            return std::string(raw);
        decodeText(raw, m_scratch);
        return m_scratch;
    }

    const char *m_p;
    const char *m_end;
    bool m_utf8; // the text is UTF-8: names and texts are brought to the code page
    std::vector<RawAttr> m_attrs;
    std::string m_scratch;
};

} // namespace packet

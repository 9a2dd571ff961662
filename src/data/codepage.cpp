/*
 * Converts text between Windows-1252 bytes, UTF-16 and UTF-8, and checks whether text fits an
 * encoding. One 32-entry table serves both directions: unitFor indexes it to decode a byte, and
 * byteForCodePoint searches it to encode. Both encoders, fromUnicode and fromUtf8, turn a -1 from
 * that search into '?', while canEncode uses the same answer to report the loss beforehand. The
 * functions keep no state between calls, so they can be called in any order.
 */
#include "codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace codepage {

namespace {

// 0x80..0x9F; the five bytes Windows-1252 leaves undefined keep the C1 control of their value.
constexpr std::array<char16_t, 32> HighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

// Only 0x80 to 0x9F go through the table, at index b - 0x80: 0x93 reads entry 19 and gives 0x201C.
// Every other byte is its own code point.
inline char16_t unitFor(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? HighTable[b - 0x80] : char16_t(b);
}

// Code point to byte; -1 when the code page has none.
inline int byteForCodePoint(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    if (cp > 0xFFFF)
        return -1;
    // Code points 0x80 to 0x9F land here too, since just five of them have a byte: 0x81 is found
    // at entry 1 and gives 0x81, while 0x80 is in no entry and gives -1. 0x20AC is entry 0 and
    // gives 0x80.
    for (int i = 0; i < 32; ++i) {
        if (HighTable[i] == cp)
            return 0x80 + i;
    }
    return -1;
}

// Writes at most three bytes, so cp must be below 0x10000; what unitFor returns always is. 0x20AC
// becomes E2 82 AC.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

QString toUnicode(std::string_view bytes)
{
    QString s(qsizetype(bytes.size()), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = unitFor(static_cast<unsigned char>(bytes[i]));
    return s;
}

int byteFor(char16_t unit)
{
    return byteForCodePoint(unit);
}

std::string fromUnicode(QStringView text)
{
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A surrogate pair is one character: one '?'.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += '?';
            ++i;
            continue;
        }
        // A surrogate without its partner gets here; the table holds no surrogate, so it costs one
        // '?' of its own.
        const int b = byteFor(u);
        out += b < 0 ? '?' : char(b);
    }
    return out;
}

bool canEncode(QStringView text)
{
    for (const QChar c : text) {
        if (byteFor(c.unicode()) < 0)
            return false;
    }
    return true;
}

std::string fromUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        }
        // A byte that cannot lead a sequence leaves len at 0, and a sequence running past the end
        // fails before its continuation bytes are read.
        bool ok = len != 0 && i + std::size_t(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char t = p[i + std::size_t(k)];
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (t & 0x3F);
        }
        // min catches overlong forms: E0 80 80 decodes to 0, below 0x800, so it is refused and its
        // three bytes become three '?'.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            // A broken sequence costs one '?' per byte that cannot start a character.
            out += '?';
            ++i;
            continue;
        }
        const int b = byteForCodePoint(cp);
        out += b < 0 ? '?' : char(b);
        i += std::size_t(len);
    }
    return out;
}

bool isUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Most of a file is ASCII: step over it eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            // memcpy reads the word at any alignment; the mask tests the top bit of each byte, so
            // byte order does not matter.
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        // Limits on the second byte settle overlong and out-of-range forms without decoding: ED A0
        // would start 0xD800 and F4 90 would start 0x110000, so both are refused.
        unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += len;
    }
    return true;
}

std::string toUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes)
        appendUtf8(out, unitFor(static_cast<unsigned char>(ch)));
    return out;
}

// Bytes above 0x7F must match exactly: 0xC9 and 0xE9, one letter in two cases in Windows-1252,
// count as different.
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

} // namespace codepage

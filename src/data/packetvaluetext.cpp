#include "packetvaluetext.h"
#include "packetinternal.h"

#include "codepage.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace packet {

namespace {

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

} // namespace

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

// Wide text: references give the UTF-16 code unit of their number; every other byte gives the
// unit of its value, or in a UTF-8 file the units of the characters its bytes encode.
void decodeWideText(std::string_view s, bool utf8, std::u16string &out)
{
    out.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t run = i;
        while (run < s.size() && s[run] != '&')
            ++run;
        if (run > i) {
            const std::string_view bytes = s.substr(i, run - i);
            if (utf8 && !isAscii(bytes)) {
                const QString units = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
                out.append(
                    reinterpret_cast<const char16_t *>(units.utf16()), std::size_t(units.size()));
            } else {
                for (const char ch : bytes)
                    out += char16_t(static_cast<unsigned char>(ch));
            }
            i = run;
            continue;
        }
        char c;
        std::uint32_t n;
        std::size_t next;
        if (namedReference(s, i, c, next)) {
            out += char16_t(c);
            i = next;
        } else if (charReference(s, i, n, next)) {
            out += char16_t(n & 0xFFFF);
            i = next;
        } else {
            out += u'&';
            ++i;
        }
    }
}

namespace {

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

} // namespace

std::optional<qint64> parseIntegerSlowly(std::string_view s)
{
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

std::optional<quint64> parseUnsigned(std::string_view s)
{
    if (!digitBeforeLetter(s))
        return std::nullopt;
    std::size_t i = 0;
    const bool negative = skipBlanksAndSign(s, i);
    if (i >= s.size() || !isDigit(s[i]))
        return std::nullopt;
    quint64 n = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        const auto d = quint64(s[i] - '0');
        if (n > (std::numeric_limits<quint64>::max() - d) / 10)
            return std::nullopt;
        n = n * 10 + d;
    }
    if (negative && n != 0)
        return std::nullopt;
    return n;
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

namespace {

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

} // namespace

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
    // The nine the format names, and whatever could not stand in an attribute name as it is
    // written: a byte that would end the name (blanks and controls, = / < > and the quotes) or
    // that would be written as a reference (& and the backslash), so that what is written always
    // reads back.
    std::string out(name);
    for (char &ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '(':
        case ')':
        case '*':
        case '?':
        case '=':
        case '/':
        case '<':
        case '>':
        case '"':
        case '\'':
        case '&':
        case '\\':
        case 127:
            ch = '_';
            break;
        default:
            if (c <= 32)
                ch = '_';
            break;
        }
    }
    return out;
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

} // namespace packet

/*
 * Encodes values as DER, building from the inside out: each function returns a finished element,
 * which callers nest as content of the next. The typed encoders end in tlv, which adds tag and
 * length, while elementLength goes the other way and measures an element already encoded.
 */
#include "der.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace signing::der {

namespace {

// DER wants the shortest form: 100 is the single byte 64, while 300 becomes 82 01 2C, where 82
// announces two length bytes.
void appendLength(QByteArray &out, qsizetype length)
{
    if (length < 0x80) {
        out += char(length);
        return;
    }
    QByteArray digits;
    for (qsizetype n = length; n > 0; n >>= 8)
        digits.prepend(char(n & 0xFF));
    out += char(0x80 | digits.size());
    out += digits;
}

// Seven bits to a byte, with the high bit set on all but the last: 840 is 6 * 128 + 72 and gives
// 86 48. The lowest group is written before the loop, so 0 still yields one byte.
void appendBase128(QByteArray &out, unsigned long long value)
{
    QByteArray groups;
    groups.prepend(char(value & 0x7F));
    for (value >>= 7; value > 0; value >>= 7)
        groups.prepend(char(0x80 | (value & 0x7F)));
    out += groups;
}

} // namespace

QByteArray tlv(unsigned char tag, QByteArrayView content)
{
    QByteArray out;
    out.reserve(content.size() + 6);
    out += char(tag);
    appendLength(out, content.size());
    out += content;
    return out;
}

QByteArray sequence(const QList<QByteArray> &parts)
{
    QByteArray content;
    for (const QByteArray &p : parts)
        content += p;
    return tlv(0x30, content);
}

QByteArray setOfContent(QList<QByteArray> members)
{
    // X.690 orders SET OF members as octet strings, the shorter padded with zeros: a plain
    // byte comparison with the shorter first on a common prefix gives the same order.
    std::sort(members.begin(), members.end(), [](const QByteArray &a, const QByteArray &b) {
        const int c
            = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
        return c != 0 ? c < 0 : a.size() < b.size();
    });
    QByteArray content;
    for (const QByteArray &m : members)
        content += m;
    return content;
}

QByteArray setOf(QList<QByteArray> members)
{
    return tlv(0x31, setOfContent(std::move(members)));
}

QByteArray oid(const char *dotted)
{
    QList<unsigned long long> arcs;
    const char *p = dotted;
    while (*p) {
        char *end = nullptr;
        arcs.append(std::strtoull(p, &end, 10));
        p = *end == '.' ? end + 1 : end;
    }
    QByteArray content;
    // The first two arcs share one number: 1.2 becomes 42 (2A) and 2.16 becomes 96 (60).
    appendBase128(content, arcs.value(0) * 40 + arcs.value(1));
    for (qsizetype i = 2; i < arcs.size(); ++i)
        appendBase128(content, arcs[i]);
    return tlv(0x06, content);
}

QByteArray octetString(QByteArrayView bytes)
{
    return tlv(0x04, bytes);
}

QByteArray ia5String(QByteArrayView text)
{
    return tlv(0x16, text);
}

QByteArray integer(int value)
{
    QByteArray content;
    // Stops once the remaining value fits a signed byte, so the sign survives: 127 is 7F, but 128
    // needs 00 80, since 80 alone would read as -128.
    for (int n = value;; n >>= 8) {
        content.prepend(char(n & 0xFF));
        if ((n >= -128 && n <= 127))
            break;
    }
    return tlv(0x02, content);
}

QByteArray null()
{
    // The explicit size is needed because the second byte is zero and would end a C string.
    return QByteArray("\x05\x00", 2);
}

QByteArray time(const QDateTime &utc)
{
    const QDateTime t = utc.toUTC();
    const int year = t.date().year();
    // UTCTime has two year digits, which readers place between 1950 and 2049.
    if (year >= 1950 && year < 2050)
        return tlv(0x17, t.toString(QStringLiteral("yyMMddHHmmss'Z'")).toLatin1());
    return tlv(0x18, t.toString(QStringLiteral("yyyyMMddHHmmss'Z'")).toLatin1());
}

QByteArray algorithm(const char *dotted, bool withNull)
{
    if (withNull)
        return sequence({ oid(dotted), null() });
    return sequence({ oid(dotted) });
}

qsizetype elementLength(QByteArrayView bytes, qsizetype offset)
{
    if (offset + 2 > bytes.size())
        return -1;
    const auto first = static_cast<unsigned char>(bytes[offset + 1]);
    qsizetype header = 2;
    qsizetype length = first;
    if (first & 0x80) {
        const int n = first & 0x7F;
        // A count of zero is the indefinite form, which DER forbids; more than four length bytes
        // are refused as well.
        if (n == 0 || n > 4 || offset + 2 + n > bytes.size())
            return -1;
        length = 0;
        for (int i = 0; i < n; ++i)
            length = (length << 8) | static_cast<unsigned char>(bytes[offset + 2 + i]);
        header += n;
    }
    if (offset + header + length > bytes.size())
        return -1;
    // For 30 82 01 2C the header is 4 and the content 300, so the result is 304.
    return header + length;
}

} // namespace signing::der

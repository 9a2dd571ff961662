/*
 * Builds the text form of a 16-byte cell and reads, compares and prints cells of every kind. Each
 * function goes by m_kind first, because the same raw bytes hold a number, a day, inline text or a
 * pointer to a shared block.
 */
#include "value.h"

#include "codepage.h"
#include "packet.h"

#include <QTime>

#include <cstdio>
#include <limits>
#include <new>

// Expects a freshly made value: whatever it held is overwritten without being released. wideText()
// changes the kind afterwards.
void Value::setText(const char *p, std::size_t n)
{
    m_kind = Kind::Text;
    if (n <= InlineMax) {
        // An empty view may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (n != 0)
            std::memcpy(m_raw, p, n);
        m_heap = static_cast<std::uint8_t>(n);
        return;
    }
    // The length is kept in 32 bits; no file this program reads comes near that.
    if (n > std::numeric_limits<std::uint32_t>::max() - BlockHeader)
        throw std::bad_alloc();
    char *block = static_cast<char *>(::operator new(BlockHeader + n));
    ::new (block) Count(1);
    std::memcpy(block + BlockHeader, p, n);
    put(0, block);
    put(8, static_cast<std::uint32_t>(n));
    // Marked last: if the allocation throws, the value still reads as an empty inline text and its
    // destructor frees nothing.
    m_heap = HeapMark;
}

std::u16string Value::wideUnits() const
{
    const std::string_view b = bytes();
    std::u16string units(b.size() / 2, u'\0');
    // Copied rather than viewed through a cast pointer, since the storage is plain char.
    if (!units.empty())
        std::memcpy(units.data(), b.data(), units.size() * 2);
    return units;
}

QString Value::wideString() const
{
    const std::u16string units = wideUnits();
    return QString::fromUtf16(units.data(), qsizetype(units.size()));
}

QDate Value::dateValue() const
{
    if (m_kind != Kind::Date && m_kind != Kind::DateTime)
        return {};
    return QDate::fromJulianDay(get<qint64>(0));
}

int Value::msecsOfDay() const
{
    return m_kind == Kind::DateTime ? get<std::int32_t>(8) : 0;
}

bool Value::operator==(const Value &o) const
{
    // Kinds are not converted, so integer 1 differs from real 1.0. Int and UInt cannot hold the
    // same number, as unsignedInteger() uses UInt only above the signed range.
    if (m_kind != o.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null:
        return true;
    case Kind::Int:
    case Kind::Date:
        return get<qint64>(0) == o.get<qint64>(0);
    case Kind::UInt:
        return uintValue() == o.uintValue();
    case Kind::Float:
        return floatValue() == o.floatValue();
    case Kind::DateTime:
        return dateTimeValue() == o.dateTimeValue();
    case Kind::Bool:
        return boolValue() == o.boolValue();
    case Kind::Text:
    case Kind::WideText:
        // Compares content, so equal texts in separate blocks are equal.
        return bytes() == o.bytes();
    }
    return false;
}

QString Value::toString() const
{
    switch (m_kind) {
    case Kind::Null:
        return {};
    case Kind::Int:
        return QString::number(intValue());
    case Kind::UInt:
        return QString::number(uintValue());
    case Kind::Float:
        return QString::fromLatin1(packet::formatFloat(floatValue()));
    case Kind::Date:
        return dateValue().toString(QStringLiteral("yyyyMMdd"));
    case Kind::DateTime: {
        const QDate d = dateValue();
        const int ms = msecsOfDay();
        QString s = d.toString(QStringLiteral("yyyyMMdd"));
        // Midnight prints as the date alone, just like a Date.
        if (ms != 0) {
            char buf[40];
            // Seconds and milliseconds share the last five digits: 47109250 ms, which is
            // 13:05:09.250, gives "T13:05:09250".
            std::snprintf(
                buf, sizeof buf, "T%02d:%02d:%05d", ms / 3600000, ms / 60000 % 60, ms % 60000);
            s += QLatin1String(buf);
        }
        return s;
    }
    case Kind::Bool:
        return boolValue() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Text:
        return codepage::toUnicode(bytes());
    case Kind::WideText:
        return wideString();
    }
    return {};
}

#include "value.h"

#include "codepage.h"
#include "packet.h"

#include <QTime>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

namespace {

// A shared block starts with the count of its texts (and one for the TextBlocks that is still
// filling it); its alignment finds the count from any text in it.
constexpr std::size_t BlockSize = 64 * 1024;
constexpr std::size_t BlockHeader = 16;
// Longer texts get blocks of their own: a block's tail left empty stays small.
constexpr std::size_t SharedMax = 4096;

using Count = std::atomic<std::uint32_t>;
static_assert(sizeof(Count) <= BlockHeader);

Count &countOf(char *block)
{
    return *std::launder(reinterpret_cast<Count *>(block));
}

char *blockOf(char *bytes)
{
    return reinterpret_cast<char *>(
        reinterpret_cast<std::uintptr_t>(bytes) & ~std::uintptr_t(BlockSize - 1));
}

// A block in filling counts Reserved texts, so that texts given from it and gone again
// cannot free it; when it is put down, what was not given is taken off.
constexpr std::uint32_t Reserved = std::uint32_t(1) << 31;

// Takes `n` off the block's count; the last one out frees it, once what the others wrote to
// it is done.
void drop(char *block, std::uint32_t n) noexcept
{
    if (countOf(block).fetch_sub(n, std::memory_order_acq_rel) == n) {
        countOf(block).~Count();
        ::operator delete(block, std::align_val_t(BlockSize));
    }
}

} // namespace

TextBlocks::~TextBlocks()
{
    if (m_block)
        drop(m_block, Reserved - m_given);
}

char *TextBlocks::take(std::size_t n)
{
    if (n > SharedMax)
        return nullptr;
    if (!m_block || m_used + n > BlockSize) {
        if (m_block)
            drop(std::exchange(m_block, nullptr), Reserved - m_given);
        char *block = static_cast<char *>(::operator new(BlockSize, std::align_val_t(BlockSize)));
        ::new (block) Count(Reserved);
        m_block = block;
        m_used = BlockHeader;
        m_given = 0;
    }
    char *at = m_block + m_used;
    m_used += n;
    ++m_given;
    return at;
}

void Value::releaseShared(char *bytes) noexcept
{
    drop(blockOf(bytes), 1);
}

Value Value::text(std::string_view bytes, TextBlocks &blocks)
{
    const std::size_t n = bytes.size();
    if (n > InlineMax) {
        if (char *at = blocks.take(n)) {
            Value r;
            std::memcpy(at, bytes.data(), n);
            r.m_kind = Kind::Text;
            r.put(0, at);
            r.put(8, static_cast<std::uint32_t>(n));
            r.m_heap = SharedMark;
            return r;
        }
    }
    return text(bytes);
}

void Value::setText(const char *p, std::size_t n)
{
    m_kind = Kind::Text;
    if (n <= InlineMax) {
        if (n != 0)
            std::memcpy(m_raw, p, n);
        m_heap = static_cast<std::uint8_t>(n);
        return;
    }
    // The length is kept in 32 bits; no file this program reads comes near that.
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    char *block = static_cast<char *>(::operator new(n));
    std::memcpy(block, p, n);
    put(0, block);
    put(8, static_cast<std::uint32_t>(n));
    m_heap = HeapMark;
}

std::u16string Value::wideUnits() const
{
    const std::string_view b = bytes();
    std::u16string units(b.size() / 2, u'\0');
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
        if (ms != 0) {
            char buf[40];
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

/*
 * Answers questions about field types from one constant table whose positions are the FieldType
 * values. info() indexes it directly and the header's small accessors read through that;
 * fromName() searches it the other way, by name, and then tries the aliases. displayName() looks
 * at the subtype first and falls back to the table's text. The order of the entries is therefore
 * part of the lookup, and a compile-time check guards it.
 */
#include "fieldtypes.h"

#include "codepage.h"

#include <iterator>
#include <limits>

namespace fieldtypes {

namespace {

constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
// Int64 and the types that are not integers share this range, so only the `integer` flag tells the
// two cases apart.
constexpr IntegerRange anyInteger { int64Min, int64Max };

// Flags of a table entry.
constexpr unsigned Int = 1; // holds an Int value
constexpr unsigned Txt = 2; // a text type
constexpr unsigned Wid = 4; // WIDTH belongs to it
// Each flag has its own bit, so they combine: Wid | Dec is 4 | 8 = 12, from which entry() sets
// hasWidth and hasDecimals and leaves integer and text false.
constexpr unsigned Dec = 8; // DECIMALS belongs to it

// Fills TypeInfo by position. The four flags are neighbouring bools, so reordering those members
// without reordering this list would still compile and mix them up.
constexpr TypeInfo entry(FieldType type, std::string_view name, Family family, unsigned flags,
    IntegerRange range, int defaultWidth, std::string_view displayName)
{
    return { type, name, family, (flags & Int) != 0, (flags & Txt) != 0, (flags & Wid) != 0,
        (flags & Dec) != 0, range, defaultWidth, displayName };
}

constexpr IntegerRange int32Range { std::numeric_limits<qint32>::min(),
    std::numeric_limits<qint32>::max() };
constexpr IntegerRange uint32Range { 0, std::numeric_limits<quint32>::max() };
// An Int holds the "ui8" values up to where qint64 stops; those above are held as UInt.
constexpr IntegerRange uint64Range { 0, int64Max };

// Names are unique, since fromName() stops at the first match, but display names may repeat
// ("LargeInt", "Array"). Having a width does not imply a default one: "fixed" and "bin.hex" carry
// WIDTH with a default of 0, and only the two text types default to 20.
constexpr TypeInfo table[] = {
    entry(FieldType::Int8, "i1", Family::Integer, Int, { -128, 127 }, 0, "ShortInt"),
    entry(FieldType::Int16, "i2", Family::Integer, Int, { -32768, 32767 }, 0, "SmallInt"),
    entry(FieldType::Int32, "i4", Family::Integer, Int, int32Range, 0, "Integer"),
    entry(FieldType::Int64, "i8", Family::LargeInt, Int, anyInteger, 0, "LargeInt"),
    entry(FieldType::UInt8, "ui1", Family::Integer, Int, { 0, 255 }, 0, "Byte"),
    entry(FieldType::UInt16, "ui2", Family::Integer, Int, { 0, 65535 }, 0, "Word"),
    entry(FieldType::UInt32, "ui4", Family::LongWord, Int, uint32Range, 0, "LongWord"),
    entry(FieldType::UInt64, "ui8", Family::LargeInt, Int, uint64Range, 0, "LargeInt"),
    entry(FieldType::Float, "r8", Family::Float, 0, anyInteger, 0, "Float"),
    entry(FieldType::Single, "r4", Family::Single, 0, anyInteger, 0, "Single"),
    entry(FieldType::Extended, "r10", Family::Extended, 0, anyInteger, 0, "Extended"),
    entry(FieldType::Bcd, "fixed", Family::Bcd, Wid | Dec, anyInteger, 0, "BCD"),
    entry(FieldType::FmtBcd, "fixedFMT", Family::FmtBcd, Wid | Dec, anyInteger, 0, "FMTBcdField"),
    entry(FieldType::String, "string", Family::Text, Txt | Wid, anyInteger, 20, "String"),
    entry(FieldType::WideString, "string.uni", Family::WideText, Txt | Wid, anyInteger, 20,
        "WideString"),
    entry(FieldType::Date, "date", Family::DateTime, 0, anyInteger, 0, "Date"),
    entry(FieldType::Time, "time", Family::DateTime, 0, anyInteger, 0, "Time"),
    entry(FieldType::DateTime, "dateTime", Family::DateTime, 0, anyInteger, 0, "DateTime"),
    entry(FieldType::SqlDateTime, "SQLdateTime", Family::SqlTimeStamp, 0, anyInteger, 0,
        "SQLTimeStamp"),
    entry(FieldType::SqlDateTimeOffset, "SQLdateTimeOffset", Family::SqlTimeStampOffset, 0,
        anyInteger, 0, "SQLTimeStampOffset"),
    entry(FieldType::Boolean, "boolean", Family::Boolean, 0, anyInteger, 0, "Boolean"),
    entry(FieldType::Binary, "bin.hex", Family::Blob, Wid, anyInteger, 0, "Blob"),
    entry(FieldType::Nested, "nested", Family::Nested, 0, anyInteger, 0, "DataSet"),
    entry(FieldType::IntArray, "IntArray", Family::Array, 0, anyInteger, 0, "Array"),
    entry(FieldType::UIntArray, "UIntArray", Family::Array, 0, anyInteger, 0, "Array"),
};

constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < std::size(table); ++i) {
        // A swapped or skipped entry shows up here, because its type no longer equals its
        // position.
        if (std::size_t(table[i].type) != i)
            return false;
    }
    // The loop cannot notice entries missing at the end, so the count is compared too: UIntArray
    // is 24 and the table holds 25. This relies on UIntArray being the last enumerator; a type
    // added after it must take its place here.
    return std::size(table) == std::size_t(FieldType::UIntArray) + 1;
}
static_assert(inEnumOrder(), "one entry per FieldType, in its order");

struct Alias
{
    std::string_view name;
    FieldType type;
};

// Accepted on reading only: "int" gives Int32, whose name() is then "i4", so an alias does not
// come back out.
constexpr Alias aliases[] = {
    { "int", FieldType::Int32 },
    { "i", FieldType::Int32 },
    { "uint", FieldType::UInt32 },
};

} // namespace

const TypeInfo &info(FieldType t)
{
    const auto i = std::size_t(t);
    // A value outside the table gets the Binary entry, so the reference returned is valid for
    // whatever number was cast to FieldType.
    return i < std::size(table) ? table[i] : table[std::size_t(FieldType::Binary)];
}

std::optional<FieldType> fromName(std::string_view name)
{
    for (const TypeInfo &t : table) {
        if (codepage::equalsNoCase(name, t.name))
            return t.type;
    }
    for (const Alias &a : aliases) {
        if (codepage::equalsNoCase(name, a.name))
            return a.type;
    }
    return std::nullopt;
}

QString displayName(FieldType t, std::string_view subtype)
{
    // A subtype counts only with the type it belongs to: "Money" on Float gives "Currency", but on
    // Int32 it is ignored and the result is "Integer". An empty or unknown subtype likewise ends
    // at the table's name.
    switch (t) {
    case FieldType::Int32:
        if (codepage::equalsNoCase(subtype, "Autoinc"))
            return QStringLiteral("AutoInc");
        break;
    case FieldType::Float:
        if (codepage::equalsNoCase(subtype, "Money"))
            return QStringLiteral("Currency");
        break;
    case FieldType::String:
        if (codepage::equalsNoCase(subtype, "FixedChar"))
            return QStringLiteral("FixedChar");
        if (codepage::equalsNoCase(subtype, "Guid"))
            return QStringLiteral("Guid");
        break;
    case FieldType::Binary:
        if (codepage::equalsNoCase(subtype, "Text"))
            return QStringLiteral("Memo");
        if (codepage::equalsNoCase(subtype, "WideText"))
            return QStringLiteral("WideMemo");
        if (codepage::equalsNoCase(subtype, "Graphics"))
            return QStringLiteral("Graphic");
        break;
    default:
        break;
    }
    return QString::fromLatin1(info(t).displayName.data(), qsizetype(info(t).displayName.size()));
}

} // namespace fieldtypes

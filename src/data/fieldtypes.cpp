#include "fieldtypes.h"

#include <iterator>
#include <limits>

namespace fieldtypes {

namespace {

constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr IntegerRange anyInteger { int64Min, int64Max };

constexpr TypeInfo table[] = {
    { FieldType::Int8, "i1", Family::Integer, true, false, false, false, { -128, 127 }, 0,
      "ShortInt" },
    { FieldType::Int16, "i2", Family::Integer, true, false, false, false, { -32768, 32767 }, 0,
      "SmallInt" },
    { FieldType::Int32, "i4", Family::Integer, true, false, false, false,
      { std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max() }, 0,
      "Integer" },
    { FieldType::Int64, "i8", Family::LargeInt, true, false, false, false, anyInteger, 0,
      "LargeInt" },
    { FieldType::UInt8, "ui1", Family::Integer, true, false, false, false, { 0, 255 }, 0,
      "Byte" },
    { FieldType::UInt16, "ui2", Family::Integer, true, false, false, false, { 0, 65535 }, 0,
      "Word" },
    { FieldType::UInt32, "ui4", Family::LongWord, true, false, false, false,
      { 0, std::numeric_limits<quint32>::max() }, 0, "LongWord" },
    // Values beyond 63 bits read as null, so the range stops where qint64 does.
    { FieldType::UInt64, "ui8", Family::LargeInt, true, false, false, false, { 0, int64Max }, 0,
      "LargeInt" },
    { FieldType::Float, "r8", Family::Float, false, false, false, false, anyInteger, 0, "Float" },
    { FieldType::Single, "r4", Family::Single, false, false, false, false, anyInteger, 0,
      "Single" },
    { FieldType::Extended, "r10", Family::Extended, false, false, false, false, anyInteger, 0,
      "Extended" },
    { FieldType::Bcd, "fixed", Family::Bcd, false, false, true, true, anyInteger, 0, "BCD" },
    { FieldType::FmtBcd, "fixedFMT", Family::FmtBcd, false, false, true, true, anyInteger, 0,
      "FMTBcdField" },
    { FieldType::String, "string", Family::Text, false, true, true, false, anyInteger, 20,
      "String" },
    { FieldType::WideString, "string.uni", Family::WideText, false, true, true, false,
      anyInteger, 20, "WideString" },
    { FieldType::Date, "date", Family::DateTime, false, false, false, false, anyInteger, 0,
      "Date" },
    { FieldType::Time, "time", Family::DateTime, false, false, false, false, anyInteger, 0,
      "Time" },
    { FieldType::DateTime, "dateTime", Family::DateTime, false, false, false, false, anyInteger,
      0, "DateTime" },
    { FieldType::SqlDateTime, "SQLdateTime", Family::SqlTimeStamp, false, false, false, false,
      anyInteger, 0, "SQLTimeStamp" },
    { FieldType::SqlDateTimeOffset, "SQLdateTimeOffset", Family::SqlTimeStampOffset, false,
      false, false, false, anyInteger, 0, "SQLTimeStampOffset" },
    { FieldType::Boolean, "boolean", Family::Boolean, false, false, false, false, anyInteger, 0,
      "Boolean" },
    { FieldType::Binary, "bin.hex", Family::Blob, false, false, true, false, anyInteger, 0,
      "Blob" },
    { FieldType::Nested, "nested", Family::Nested, false, false, false, false, anyInteger, 0,
      "DataSet" },
    { FieldType::IntArray, "IntArray", Family::Array, false, false, false, false, anyInteger, 0,
      "Array" },
    { FieldType::UIntArray, "UIntArray", Family::Array, false, false, false, false, anyInteger,
      0, "Array" },
};

constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < std::size(table); ++i) {
        if (std::size_t(table[i].type) != i)
            return false;
    }
    return std::size(table) == std::size_t(FieldType::UIntArray) + 1;
}
static_assert(inEnumOrder(), "one entry per FieldType, in its order");

struct Alias
{
    std::string_view name;
    FieldType type;
};

constexpr Alias aliases[] = {
    { "int", FieldType::Int32 },
    { "i", FieldType::Int32 },
    { "uint", FieldType::UInt32 },
};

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

} // namespace

const TypeInfo &info(FieldType t)
{
    const auto i = std::size_t(t);
    return i < std::size(table) ? table[i] : table[std::size_t(FieldType::Binary)];
}

std::optional<FieldType> fromName(std::string_view name)
{
    for (const TypeInfo &t : table) {
        if (equalsNoCase(name, t.name))
            return t.type;
    }
    for (const Alias &a : aliases) {
        if (equalsNoCase(name, a.name))
            return a.type;
    }
    return std::nullopt;
}

QString displayName(FieldType t, std::string_view subtype)
{
    switch (t) {
    case FieldType::Int32:
        if (equalsNoCase(subtype, "Autoinc"))
            return QStringLiteral("AutoInc");
        break;
    case FieldType::Float:
        if (equalsNoCase(subtype, "Money"))
            return QStringLiteral("Currency");
        break;
    case FieldType::String:
        if (equalsNoCase(subtype, "FixedChar"))
            return QStringLiteral("FixedChar");
        if (equalsNoCase(subtype, "Guid"))
            return QStringLiteral("Guid");
        break;
    case FieldType::Binary:
        if (equalsNoCase(subtype, "Text"))
            return QStringLiteral("Memo");
        if (equalsNoCase(subtype, "WideText"))
            return QStringLiteral("WideMemo");
        if (equalsNoCase(subtype, "Graphics"))
            return QStringLiteral("Graphic");
        break;
    default:
        break;
    }
    return QString::fromLatin1(info(t).displayName.data(), qsizetype(info(t).displayName.size()));
}

} // namespace fieldtypes

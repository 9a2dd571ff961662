#pragma once

#include "packet.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string_view>

// What every field type of the packet format is: its name in the files, the family within
// which a declared field may bind to a file column of another type, the attributes it
// carries, its integer range and its default width. One table, for the reader, the writer,
// the datasets and the fuzz target alike.
namespace fieldtypes {

enum class Family {
    Text,
    WideText,
    Integer,
    LargeInt,
    LongWord,
    Float,
    Single,
    Extended,
    Bcd,
    FmtBcd,
    DateTime,
    SqlTimeStamp,
    SqlTimeStampOffset,
    Boolean,
    Blob,
    Nested,
    Array,
};

struct IntegerRange
{
    qint64 low, high;
};

struct TypeInfo
{
    FieldType type;
    std::string_view name; // the canonical `fieldtype` ("i4")
    Family family;
    bool integer;                 // holds an Int value
    bool text;                    // "string" or "string.uni"
    bool hasWidth;                // WIDTH belongs to it
    bool hasDecimals;             // DECIMALS belongs to it
    IntegerRange range;           // integer types; the whole of qint64 for the others
    int defaultWidth;             // a declared field's width when none is given; 0: no limit
    std::string_view displayName; // the name messages give it ("Integer")
};

// Every type, in the order of FieldType.
const TypeInfo &info(FieldType t);

// The type a `fieldtype` names, without regard to case; the aliases "int", "i" and "uint"
// included. Empty for a name the format does not know.
std::optional<FieldType> fromName(std::string_view name);

inline std::string_view name(FieldType t)
{
    return info(t).name;
}
inline Family familyOf(FieldType t)
{
    return info(t).family;
}
inline bool isInteger(FieldType t)
{
    return info(t).integer;
}
inline bool isText(FieldType t)
{
    return info(t).text;
}
inline bool hasWidth(FieldType t)
{
    return info(t).hasWidth;
}
inline bool hasDecimals(FieldType t)
{
    return info(t).hasDecimals;
}
inline IntegerRange integerRange(FieldType t)
{
    return info(t).range;
}
inline int defaultWidth(FieldType t)
{
    return info(t).defaultWidth;
}

// The type's name as a type mismatch message gives it; the SUBTYPE refines a few ("i4" with
// "Autoinc" is "AutoInc", "r8" with "Money" is "Currency", "bin.hex" with "Text" is "Memo").
QString displayName(FieldType t, std::string_view subtype = {});

} // namespace fieldtypes

#pragma once

#include "value.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The in-memory form of a data packet file: field descriptors, dataset attributes with the
// change log, and every record with its state. The dataset layer keeps its rows in this
// form, so a load is a move, not a copy.

// Every type name the packet format knows. The program's own datasets use Int32, String,
// Float, Date, DateTime and Boolean; the others are read so that a foreign file still loads,
// and written back with the type they came with.
enum class FieldType : std::uint8_t {
    Int8,              // "i1"
    Int16,             // "i2"
    Int32,             // "i4" ("int", "i")
    Int64,             // "i8"
    UInt8,             // "ui1"
    UInt16,            // "ui2"
    UInt32,            // "ui4" ("uint")
    UInt64,            // "ui8"
    Float,             // "r8"
    Single,            // "r4"
    Extended,          // "r10"
    Bcd,               // "fixed"
    FmtBcd,            // "fixedFMT"
    String,            // "string"
    WideString,        // "string.uni"
    Date,              // "date"
    Time,              // "time"
    DateTime,          // "dateTime"
    SqlDateTime,       // "SQLdateTime"
    SqlDateTimeOffset, // "SQLdateTimeOffset"
    Boolean,           // "boolean"
    Binary,            // "bin.hex"
    Nested,            // "nested"
    IntArray,          // "IntArray"
    UIntArray,         // "UIntArray"
};

// The canonical type name written into `fieldtype`.
const char *fieldTypeName(FieldType t);

// An attribute kept from a loaded file, on a FIELD or on PARAMS, or a PARAM child.
// Written back as an attribute when its name is a known one, else as a PARAM element.
struct PacketParam
{
    std::string name;  // bytes, decoded
    std::string value; // bytes, decoded (the writer escapes them again)
    std::string type;  // PARAM's Type; empty means text
    bool roundtrip = false;
    // It came as a PARAM child, and is written back as one; an attribute is written back as an
    // attribute when its name is a known one that the element does not carry already.
    bool element = false;
    bool operator==(const PacketParam &) const = default;
};

struct PacketField
{
    std::string name;     // the field's name (`fieldname` when present, else `attrname`)
    std::string attrName; // the key that rows use; equals `name` unless the file said otherwise
    FieldType type = FieldType::String;
    int width = 0;    // WIDTH; 0 when absent
    int decimals = 0; // DECIMALS; meaningful for the decimal types
    bool hasDecimals = false;
    std::string subtype; // SUBTYPE; empty when absent
    bool readOnly = false, required = false, hidden = false, linkField = false;
    std::vector<PacketParam> params; // other attributes and PARAM children, in file order
    bool operator==(const PacketField &) const = default;
};

// Record state flags; they combine (12 = modified version of an inserted record).
namespace RowState {
constexpr std::uint8_t Unchanged = 0;
constexpr std::uint8_t Superseded = 1;
constexpr std::uint8_t Deleted = 2;
constexpr std::uint8_t Inserted = 4;
constexpr std::uint8_t Modified = 8;
constexpr std::uint8_t FreeSlot = 32;
inline bool isLive(std::uint8_t s)
{
    return (s & (Superseded | Deleted)) == 0;
}
} // namespace RowState

// Values by field type: integers of every width as Int (a "ui8" beyond 63 bits as UInt),
// "r8" as Float, "date" as Date, "dateTime" as DateTime, "time" as DateTime on 30 December
// 1899, "boolean" as Bool, "string" as Text in Windows-1252, "string.uni" as WideText (UTF-16
// code units; a program-made packet may also give it Text, written the same way). The types the
// program never produces ("r4", "r10", "fixed", "fixedFMT", "SQLdateTime", "SQLdateTimeOffset",
// "bin.hex", "nested", the arrays) hold their value text as Text, so that they are written back as
// they were read.
struct PacketRecord
{
    std::uint8_t state = RowState::Unchanged;
    std::vector<Value> values; // one per field, in field order
    bool operator==(const PacketRecord &) const = default;
};

struct ChangeLogEntry
{
    std::uint32_t record = 0;   // record number (from 1) the change produced or touched
    std::uint32_t replaces = 0; // record number of the version replaced, 0 when none
    std::uint32_t kind = 0;     // 4 inserted, 8 modified, 2 deleted
    bool operator==(const ChangeLogEntry &) const = default;
};

struct Packet
{
    std::vector<PacketField> fields;
    std::vector<PacketParam> params;       // dataset attributes other than the change log
    std::vector<ChangeLogEntry> changeLog; // CHANGE_LOG
    // DEFAULT_ORDER, as field numbers counted from 1; empty when none. PRIMARY_KEY and
    // UNIQUE_KEY stay in params.
    std::vector<std::uint32_t> defaultOrder;
    std::vector<PacketRecord> records; // record n is records[n - 1]
    bool operator==(const Packet &) const = default;
};

enum class DataFormat { dfBinary = 0, dfXML = 1, dfXMLUTF8 = 2 };

namespace packet {

// Parses a whole file's bytes. Throws DataError with the format's own messages:
// "Mismatch in datapacket.", "Invalid field type.", "Missing data provider or data packet"
// (the last without the dataset prefix; the dataset layer adds it). A truncated file, the
// binary form are "Mismatch in datapacket."; a file whose rows would need far more memory than
// its size (more than 16 values per byte beyond the first million), and one for which memory
// runs out, are refused with a message that names its size; whatever follows the packet's
// end is ignored. Field names are made unique (a repeated one gets "_1", "_2", ...).
Packet read(std::string_view bytes);

// Writes the packet in the given form (dfBinary is written as dfXML), as one line.
// With a change log, every record is written with its state; without one, only the live
// records, in default order (sorted by the DEFAULT_ORDER fields when there are any, nulls
// first, ties in record order), and with state 0 when `logging` is false. Large packets are
// written by a few threads, joined before the call returns. Throws DataError when memory runs
// out.
std::string write(const Packet &p, DataFormat format = DataFormat::dfXML, bool logging = true);

// The text form of a float in the files: 16 significant digits, as `_gcvt(v, 16, ...)`.
// NaN and infinities, which have no such form, give "NAN", "INF", "-INF": texts that read
// back as null.
std::string formatFloat(double v);

} // namespace packet

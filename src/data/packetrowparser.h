#pragma once

#include "fieldtypes.h"
#include "packet.h"
#include "packetinternal.h"
#include "packetlexer.h"
#include "packetvaluetext.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

// The rows of ROWDATA: one parser per part of the text, and the cut into parts.
namespace packet {

// Told, from the parsing threads and possibly several at once, of a stretch of the text that
// the rows have been read from and no value refers to.
using TextPassed = std::function<void(const char *from, const char *to)>;

// What the row parsers share, read-only once the field list is known.
struct RowTables
{
    RowTables(const std::vector<PacketField> &fields, bool utf8, std::size_t sourceSize);

    const std::vector<PacketField> &fields;
    bool utf8;
    std::size_t sourceSize; // the file's size in bytes
    // Every record holds a value per field: beyond the first million, at most 16 values per
    // byte of the file, so that what a file asks for stays in proportion to its size.
    std::size_t cellLimit;
    // Row attribute lookup: most files write a row's attributes in field order, so the field
    // after the last match is tried first.
    std::unordered_map<std::string_view, int> byAttr;
    std::vector<int> sameAttrNext;  // next field with the same attrname, -1 at the end
    std::vector<int> firstWithAttr; // first field with the field's attrname
    std::vector<NameKey> keys;
    // Each field's integer range from the type table, read once rather than per value.
    std::vector<fieldtypes::IntegerRange> ranges;
    bool rowStateField = false; // a field's attrname is "RowState"
    // False when the rows are only walked, as checkOnly() does: each row is lexed and counted
    // as when it is read, and no value is built.
    bool keepRows = true;
    TextPassed passed; // empty: nobody asks
};

// Refuses a file whose rows would hold more values than `tables.cellLimit`, naming its size.
[[noreturn]] void tooLarge(const RowTables &tables);

// The rules by which a row's attribute becomes a value, shared by the reader and the copy.

// Types whose value is held as text: every one but the numbers, dates and flags, whose text
// is ASCII wherever it matters.
bool keepsText(FieldType t);

// The attribute's text as its type reads it: every value's references are decoded before it is
// converted ("&#49;2" is 12), a UTF-8 file's text brought to the code page for the types held
// as text; wide text decodes its own, to code units. `converted` and `scratch` hold what the
// view may point into.
std::string_view convertedText(std::string_view raw, bool amp, bool utf8, FieldType type,
    std::string &converted, std::string &scratch);
inline std::string_view valueText(std::string_view raw, bool amp, bool utf8, FieldType type,
    std::string &converted, std::string &scratch)
{
    if ((amp || utf8) && type != FieldType::WideString)
        return convertedText(raw, amp, utf8, type, converted, scratch);
    return raw;
}

// A number, date, time or flag read from its value text into `slot`, which is null on entry
// and stays null for a text that reads as no value. False for the types held as text (and for
// wide text), which the caller reads.
inline bool scalarValue(
    FieldType type, std::string_view raw, fieldtypes::IntegerRange range, Value &slot)
{
    switch (type) {
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::UInt8:
    case FieldType::UInt16:
    case FieldType::UInt32:
        if (const auto v = integerInRange(raw, range.low, range.high))
            ::new (&slot) Value(Value::integer(*v));
        return true;
    case FieldType::UInt64:
        if (const auto v = parseUnsigned(raw))
            ::new (&slot) Value(Value::unsignedInteger(*v));
        return true;
    case FieldType::Float:
        if (const auto v = parseFloat(raw))
            ::new (&slot) Value(Value::real(*v));
        return true;
    case FieldType::Date: {
        std::size_t after = 0;
        if (const auto d = parseDate(raw, after))
            ::new (&slot) Value(Value::date(*d));
        return true;
    }
    case FieldType::DateTime:
        ::new (&slot) Value(parseDateTimeValue(raw));
        return true;
    case FieldType::Time: {
        // A time of day on the format's day zero.
        const int ms = parseTimeAt(raw, 0);
        if (!raw.empty() && ms >= 0)
            ::new (&slot) Value(Value::dateTime(QDate(1899, 12, 30), ms));
        return true;
    }
    case FieldType::Boolean:
        if (!raw.empty())
            ::new (&slot) Value(Value::boolean(raw[0] == 'T' || raw[0] == 't'));
        return true;
    default:
        return false;
    }
}

// Parses ROW elements from a position known to start one (or the end tag of ROWDATA).
class RowParser : public Lexer
{
public:
    RowParser(const RowTables &t, const char *p, const char *end)
        : Lexer(p, end, t.utf8)
        , m_t(t)
        , m_seen(t.fields.size(), 0)
        , m_previous(t.fields.size())
    { }
    // Rows until the next element starts at or after `bound`, or up to and including the end
    // tag of ROWDATA (then true).
    bool rowsUntil(const char *bound);
    std::vector<PacketRecord> records;
    std::size_t cells = 0;

private:
    void row();
    const char *m_passedTo = nullptr; // where the text passed on ends
    void decode(std::size_t field, std::string_view raw, bool amp, Value &slot);
    void textValue(std::size_t field, Value::Kind kind, std::string_view bytes, Value &slot);

    std::string m_converted; // a UTF-8 file's text in the code page
    std::u16string m_wide;

    const RowTables &m_t;
    std::vector<std::uint8_t> m_seen;
    // Each field's last long text, shared by the rows after it that repeat its bytes.
    std::vector<Value> m_previous;
};

// read() that tells `passed` of the row text as it is read, in stretches of a few hundred
// kilobytes, so that a caller reading a mapped file can let go of the pages behind the rows.
Packet readPassing(std::string_view bytes, TextPassed passed);

// Where the rows that start at `start` end and what they hold.
struct RowsRead
{
    std::vector<PacketRecord> records;
    const char *end = nullptr; // right after the end tag of ROWDATA
};

// Where a ROW element seems to start at or after `from`: "<ROW" after a '>' and blanks. A
// guess only: the same bytes may lie inside a value, which the parse of the part before it
// finds out.
const char *rowStartAfter(const char *from, const char *begin, const char *end);

// The rows from `start` (right after ROWDATA's start tag) to ROWDATA's end tag, cut into
// `parts` parts parsed side by side (0: as many as the size calls for). The result never
// depends on the cut.
RowsRead readRows(const RowTables &tables, const char *start, const char *end, unsigned parts);

} // namespace packet

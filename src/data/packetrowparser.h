#pragma once

#include "packet.h"
#include "packetlexer.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

// The rows of ROWDATA: one parser per part of the text, and the cut into parts.
namespace packet {

// What the row parsers share, read-only once the field list is known.
struct RowTables
{
    explicit RowTables(const std::vector<PacketField> &fields, bool utf8, std::size_t cellLimit);

    const std::vector<PacketField> &fields;
    bool utf8;
    std::size_t cellLimit;
    // Row attribute lookup: most files write a row's attributes in field order, so the field
    // after the last match is tried first.
    std::unordered_map<std::string_view, int> byAttr;
    std::vector<int> sameAttrNext; // next field with the same attrname, -1 at the end
    std::vector<int> firstWithAttr; // first field with the field's attrname
    std::vector<NameKey> keys;
};

// Parses ROW elements from a position known to start one (or the end tag of ROWDATA).
class RowParser : public Lexer
{
public:
    RowParser(const RowTables &t, const char *p, const char *end)
        : Lexer(p, end)
        , m_t(t)
        , m_seen(t.fields.size(), 0)
    {
    }
    // Rows until the next element starts at or after `bound`, or up to and including the end
    // tag of ROWDATA (then true).
    bool rowsUntil(const char *bound);
    std::vector<PacketRecord> records;
    std::size_t cells = 0;

private:
    void row();
    void decode(FieldType type, std::string_view raw, bool amp, Value &slot);

    const RowTables &m_t;
    std::vector<std::uint8_t> m_seen;
};

// Where the rows that start at `start` end and what they hold.
struct RowsRead
{
    std::vector<PacketRecord> records;
    const char *end = nullptr; // right after the end tag of ROWDATA
};

// The rows from `start` (right after ROWDATA's start tag) to ROWDATA's end tag, cut into
// `parts` parts parsed side by side (0: as many as the size calls for). The result never
// depends on the cut.
RowsRead readRows(const RowTables &tables, const char *start, const char *end, unsigned parts);

} // namespace packet

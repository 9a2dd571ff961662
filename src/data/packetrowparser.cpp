#include "packetrowparser.h"
#include "packetinternal.h"

#include "codepage.h"
#include "fieldtypes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace packet {

bool keepsText(FieldType t)
{
    if (fieldtypes::isInteger(t))
        return false;
    switch (t) {
    case FieldType::Float:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::Boolean:
        return false;
    default:
        return true;
    }
}

std::string_view convertedText(std::string_view raw, bool amp, bool utf8, FieldType type,
    std::string &converted, std::string &scratch)
{
    if (utf8 && !isAscii(raw) && keepsText(type)) {
        converted = codepage::fromUtf8(raw);
        raw = converted;
    }
    if (amp) {
        decodeText(raw, scratch);
        raw = scratch;
    }
    return raw;
}

RowTables::RowTables(const std::vector<PacketField> &f, bool u, std::size_t size)
    : fields(f)
    , utf8(u)
    , sourceSize(size)
    , cellLimit(16 * size + (1u << 20))
{
    const int n = int(fields.size());
    sameAttrNext.assign(std::size_t(n), -1);
    firstWithAttr.assign(std::size_t(n), 0);
    byAttr.reserve(std::size_t(n));
    for (int i = n - 1; i >= 0; --i) {
        const std::string_view key = fields[std::size_t(i)].attrName;
        auto [it, inserted] = byAttr.try_emplace(key, i);
        if (!inserted) {
            sameAttrNext[std::size_t(i)] = it->second;
            it->second = i;
        }
    }
    for (int i = 0; i < n; ++i)
        firstWithAttr[std::size_t(i)] = byAttr.find(fields[std::size_t(i)].attrName)->second;
    keys.reserve(std::size_t(n));
    for (const PacketField &fd : fields) {
        rowStateField = rowStateField || fd.attrName == "RowState";
        keys.emplace_back(fd.attrName, !utf8);
        ranges.push_back(fieldtypes::integerRange(fd.type));
    }
}

void tooLarge(const RowTables &tables)
{
    const std::size_t fields = std::max<std::size_t>(tables.fields.size(), 1);
    throw DataError(QStringLiteral("O arquivo de %1 não foi lido: com %2 campos por registro, "
                                   "seus registros ocupariam mais de %3 de memória.")
                        .arg(sizeText(tables.sourceSize))
                        .arg(fields)
                        .arg(sizeText(tables.cellLimit / fields * fields * sizeof(Value))));
}

bool RowParser::rowsUntil(const char *bound)
{
    constexpr std::ptrdiff_t PassedStretch = 256 * 1024;
    m_passedTo = m_p;
    for (;;) {
        if (m_t.passed && m_p - m_passedTo >= PassedStretch) {
            m_t.passed(m_passedTo, m_p);
            m_passedTo = m_p;
        }
        skipBlanks();
        // The last part runs to the end tag, which a truncated file lacks.
        if (m_p >= bound && bound != m_end)
            return false;
        std::string_view child;
        if (closeOrChild("ROWDATA", child))
            return true;
        if (child != "ROW")
            mismatch();
        row();
    }
}

void RowParser::row()
{
    const std::vector<PacketField> &fields = m_t.fields;
    const std::size_t nFields = fields.size();
    // Every record holds a value per field; a file of many short rows over many fields could
    // otherwise ask for far more memory than its size suggests.
    cells += nFields;
    if (cells > m_t.cellLimit)
        tooLarge(m_t);
    if (!m_t.keepRows) {
        // The same lexing; what a row's values hold never fails a load.
        if (skipAttributes() == TagEnd::Open)
            closeTag("ROW");
        return;
    }

    PacketRecord rec;
    rec.values.resize(nFields);
    if (nFields != 0)
        std::memset(m_seen.data(), 0, nFields);
    std::size_t expected = 0;
    bool haveState = false;
    bool guessed = false;
    // Most rows name their attributes in field order: the next field's name is tried first.
    auto guess = [&](const char *p) -> std::size_t {
        guessed = expected < nFields && m_t.keys[expected].matches(p, m_end);
        return guessed ? m_t.keys[expected].size : 0;
    };
    const TagEnd end = attributes(
        [&](std::string_view n, std::string_view v, bool amp) {
            int index = -1;
            if (guessed) {
                index = m_t.firstWithAttr[expected];
            } else {
                if (n == "RowState" && !haveState) {
                    std::string decoded;
                    if (amp)
                        decodeText(v, decoded);
                    const auto s = integerInRange(amp ? std::string_view(decoded) : v, 0, 255);
                    rec.state = s ? std::uint8_t(*s) : 0;
                    haveState = true;
                    if (!m_t.rowStateField)
                        return;
                }
                // Fields left null in this row are skipped: a few further ahead are looked at,
                // then the table, so that a row in any order costs the same per attribute.
                constexpr std::size_t LookAhead = 4;
                const std::size_t last = std::min(nFields, expected + 1 + LookAhead);
                for (std::size_t k = expected + 1; k < last; ++k) {
                    if (m_t.keys[k].guessable && m_t.keys[k].name == n) {
                        index = m_t.firstWithAttr[k];
                        break;
                    }
                }
            }
            if (index < 0) {
                std::string decodedName;
                std::string_view key = n;
                if (n.find('&') != std::string_view::npos || (m_t.utf8 && !isAscii(n))) {
                    decodedName = text(n);
                    key = decodedName;
                }
                const auto it = m_t.byAttr.find(key);
                if (it == m_t.byAttr.end())
                    return; // names no field
                index = it->second;
            }
            if (m_seen[std::size_t(index)])
                return; // a repeated attribute: the first one counts
            expected = std::size_t(index) + 1;
            const FieldType type = fields[std::size_t(index)].type;
            decode(std::size_t(index), v, amp, rec.values[std::size_t(index)]);
            m_seen[std::size_t(index)] = 1;
            // Fields that share the attrname all take the value.
            for (int j = m_t.sameAttrNext[std::size_t(index)]; j >= 0;
                 j = m_t.sameAttrNext[std::size_t(j)]) {
                m_seen[std::size_t(j)] = 1;
                if (fields[std::size_t(j)].type == type)
                    rec.values[std::size_t(j)] = rec.values[std::size_t(index)];
                else
                    decode(std::size_t(j), v, amp, rec.values[std::size_t(j)]);
            }
        },
        guess);
    if (end == TagEnd::Open)
        closeTag("ROW");
    records.push_back(std::move(rec));
}

// Builds the value in the row's slot, which is null on entry: one made elsewhere and moved in
// would be read back from memory before its parts have landed, which stalls the loop.
void RowParser::decode(std::size_t field, std::string_view raw, bool amp, Value &slot)
{
    const FieldType type = m_t.fields[field].type;
    raw = valueText(raw, amp, m_t.utf8, type, m_converted, m_scratch);
    if (scalarValue(type, raw, m_t.ranges[field], slot))
        return;
    if (type == FieldType::WideString) {
        decodeWideText(raw, m_t.utf8, m_wide);
        textValue(field, Value::Kind::WideText,
            std::string_view(reinterpret_cast<const char *>(m_wide.data()), m_wide.size() * 2),
            slot);
        return;
    }
    // Strings, and the types the program never produces, which keep their value text to be
    // written back as read.
    textValue(field, Value::Kind::Text, raw, slot);
}

// The files repeat the purchase's header (the entity, the terms, the supplier) on every row:
// a long text equal to the one the row before held in the same field shares its block.
void RowParser::textValue(std::size_t field, Value::Kind kind, std::string_view bytes, Value &slot)
{
    Value &previous = m_previous[field];
    if (previous.holdsBlock() && previous.kind() == kind && previous.bytes() == bytes) {
        ::new (&slot) Value(previous);
        return;
    }
    if (kind == Value::Kind::WideText)
        ::new (&slot) Value(Value::wideText(std::u16string_view(
            reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2)));
    else
        ::new (&slot) Value(Value::text(bytes));
    if (slot.holdsBlock())
        previous = slot;
}

} // namespace packet

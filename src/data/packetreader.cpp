#include "packet.h"
#include "packetinternal.h"

#include "fieldtypes.h"
#include "packetencoding.h"
#include "packetlexer.h"
#include "packetrowparser.h"
#include "packetvaluetext.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The packet's elements in their order: the prolog, METADATA with its FIELD list and PARAMS,
// then ROWDATA, whose rows packetrowparser.cpp reads.

namespace packet {

namespace {

// ASCII letters in lower case: names are matched without regard to their case.
std::string folded(std::string_view name)
{
    std::string out(name);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// A name that occurs a second time gets "_1" appended, the third time "_2", and so on, never
// taking the name of another field; each field is then written back under a name of its own.
// Each base name remembers the suffix it tried last, so the names cost time in proportion to
// their number whatever their shape ("A", "A_1" ... "A_20000", then many more "A").
void makeNamesUnique(std::vector<PacketField> &fields)
{
    std::unordered_set<std::string> taken;
    taken.reserve(fields.size() * 2);
    bool repeated = false;
    for (const PacketField &f : fields)
        repeated = !taken.insert(folded(f.name)).second || repeated;
    if (!repeated)
        return;
    struct Seen
    {
        std::size_t count = 0;
        std::size_t nextSuffix = 0;
    };
    std::unordered_map<std::string, Seen> seen;
    seen.reserve(fields.size());
    for (PacketField &f : fields) {
        Seen &s = seen[folded(f.name)];
        if (s.count++ == 0)
            continue;
        for (std::size_t k = std::max(s.count - 1, s.nextSuffix);; ++k) {
            std::string candidate = f.name + '_' + std::to_string(k);
            if (taken.insert(folded(candidate)).second) {
                f.name = std::move(candidate);
                s.nextSuffix = k + 1;
                break;
            }
        }
    }
}

class Reader : public Lexer
{
public:
    Reader(std::string_view text, bool utf8Source, std::size_t sourceSize, unsigned chunks,
        bool keepRows = true)
        : Lexer(text.data(), text.data() + text.size(), utf8Source)
        , m_sourceSize(sourceSize)
        , m_chunks(chunks)
        , m_keepRows(keepRows)
    { }

    Packet run();
    TextPassed passed; // told of the row text read, where the caller asks

private:
    void metadata();
    void field();
    PacketParam param();
    void params();
    void datasetParam(PacketParam &&p);
    void rowData();

    std::size_t m_sourceSize;
    unsigned m_chunks;
    bool m_keepRows;
    Packet m_packet;
    bool m_haveChangeLog = false;
    bool m_haveDefaultOrder = false;
    std::vector<std::uint32_t> m_rawChangeLog;
};

Packet Reader::run()
{
    skipBlanks();
    if (m_p >= m_end || *m_p != '<')
        mismatch();
    skipProcessingInstructions();

    std::string_view tag = startTag();
    bool packetElement = false;
    if (tag == "DATAPACKET") {
        packetElement = true;
        if (skipAttributes() == TagEnd::Empty)
            mismatch();
        tag = startTag();
    }
    if (tag == "METADATA") {
        metadata();
        tag = startTag();
    }
    if (tag != "ROWDATA")
        mismatch();
    rowData();
    if (packetElement)
        closeTag("DATAPACKET");
    // Whatever follows the packet's end is not looked at.

    // Change-log entries that name no record are dropped; the rest stay in order.
    const auto count = std::uint32_t(m_packet.records.size());
    for (std::size_t i = 0; i + 3 <= m_rawChangeLog.size(); i += 3) {
        const ChangeLogEntry e { m_rawChangeLog[i], m_rawChangeLog[i + 1], m_rawChangeLog[i + 2] };
        if (e.record >= 1 && e.record <= count && e.replaces <= count)
            m_packet.changeLog.push_back(e);
    }
    return std::move(m_packet);
}

void Reader::metadata()
{
    if (skipAttributes() == TagEnd::Empty)
        mismatch();
    if (startTag() != "FIELDS")
        mismatch();
    if (skipAttributes() == TagEnd::Open) {
        std::string_view child;
        while (!closeOrChild("FIELDS", child)) {
            if (child != "FIELD")
                mismatch();
            field();
        }
    }
    std::string_view child;
    makeNamesUnique(m_packet.fields);
    if (closeOrChild("METADATA", child))
        return;
    if (child != "PARAMS")
        mismatch();
    params();
    closeTag("METADATA");
}

void Reader::field()
{
    TagEnd end;
    const std::vector<RawAttr> &attrs = collect(end);
    const RawAttr *attrName = nullptr, *tagName = nullptr, *fieldName = nullptr,
                  *fieldType = nullptr, *width = nullptr, *decimals = nullptr, *subtype = nullptr;
    PacketField f;
    std::vector<const RawAttr *> kept;
    auto once = [](const RawAttr *&slot, const RawAttr &a) {
        if (!slot)
            slot = &a;
    };
    auto flag = [this](std::string_view v) { return equalsNoCase(text(v), "true"); };
    for (const RawAttr &a : attrs) {
        if (a.name == "attrname")
            once(attrName, a);
        else if (a.name == "tagname")
            once(tagName, a);
        else if (a.name == "fieldname")
            once(fieldName, a);
        else if (a.name == "fieldtype")
            once(fieldType, a);
        else if (a.name == "WIDTH")
            once(width, a);
        else if (a.name == "DECIMALS")
            once(decimals, a);
        else if (a.name == "SUBTYPE")
            once(subtype, a);
        else if (a.name == "readonly")
            f.readOnly = f.readOnly || flag(a.value);
        else if (a.name == "required")
            f.required = f.required || flag(a.value);
        else if (a.name == "hidden")
            f.hidden = f.hidden || flag(a.value);
        else if (a.name == "linkfield")
            f.linkField = f.linkField || flag(a.value);
        else
            kept.push_back(&a);
    }
    const RawAttr *key = attrName ? attrName : tagName;
    if (!key || key->value.empty())
        mismatch();
    if (!fieldType)
        invalidFieldType();
    const auto type = fieldtypes::fromName(text(fieldType->value));
    if (!type)
        invalidFieldType();
    f.type = *type;
    f.attrName = text(key->value);
    f.name = fieldName && !fieldName->value.empty() ? text(fieldName->value) : f.attrName;
    if (subtype)
        f.subtype = text(subtype->value);
    // WIDTH and DECIMALS belong to the types that have them; elsewhere, and where they are no
    // number of their range, they are kept as read, so that nothing read is lost.
    if (width) {
        const auto w = fieldtypes::hasWidth(f.type)
            ? integerInRange(text(width->value), 0, std::numeric_limits<int>::max())
            : std::nullopt;
        if (w)
            f.width = int(*w);
        else
            kept.push_back(width);
    }
    if (decimals) {
        const auto d = fieldtypes::hasDecimals(f.type) ? integerInRange(text(decimals->value),
                           std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                                                       : std::nullopt;
        if (d) {
            f.decimals = int(*d);
            f.hasDecimals = true;
        } else {
            kept.push_back(decimals);
        }
    }
    // The kept ones in file order.
    std::sort(kept.begin(), kept.end());
    for (const RawAttr *a : kept)
        f.params.push_back({ text(a->name), text(a->value), {}, false });

    if (end == TagEnd::Open) {
        std::string_view child;
        while (!closeOrChild("FIELD", child)) {
            if (child != "PARAM")
                mismatch();
            f.params.push_back(param());
        }
    }
    m_packet.fields.push_back(std::move(f));
}

PacketParam Reader::param()
{
    PacketParam p;
    bool haveName = false, haveValue = false, haveType = false, haveRoundtrip = false;
    const TagEnd end = attributes([&](std::string_view n, std::string_view v, bool) {
        if (n == "Name" && !haveName) {
            p.name = text(v);
            haveName = true;
        } else if (n == "Value" && !haveValue) {
            p.value = text(v);
            haveValue = true;
        } else if (n == "Type" && !haveType) {
            p.type = text(v);
            haveType = true;
        } else if (n == "Roundtrip" && !haveRoundtrip) {
            p.roundtrip = equalsNoCase(text(v), "true");
            haveRoundtrip = true;
        }
    });
    if (end == TagEnd::Open)
        closeTag("PARAM");
    if (p.type == "string")
        p.type.clear(); // the default, held as empty
    p.element = true;
    return p;
}

// The first CHANGE_LOG and DEFAULT_ORDER attributes are the change log and the default order;
// every other attribute, a repeated one included, and every PARAM child is kept.
void Reader::datasetParam(PacketParam &&p)
{
    if (!p.element && p.name == "CHANGE_LOG" && !m_haveChangeLog) {
        m_rawChangeLog = parseNumberList(p.value);
        m_haveChangeLog = true;
    } else if (!p.element && p.name == "DEFAULT_ORDER" && !m_haveDefaultOrder) {
        m_packet.defaultOrder = parseNumberList(p.value);
        m_haveDefaultOrder = true;
    } else {
        m_packet.params.push_back(std::move(p));
    }
}

void Reader::rowData()
{
    if (skipAttributes() == TagEnd::Empty)
        return;
    RowTables tables(m_packet.fields, m_utf8, m_sourceSize);
    tables.keepRows = m_keepRows;
    tables.passed = passed;
    RowsRead rows = readRows(tables, m_p, m_end, m_chunks);
    m_packet.records = std::move(rows.records);
    m_p = rows.end;
}

void Reader::params()
{
    TagEnd end;
    const std::vector<RawAttr> &attrs = collect(end);
    for (const RawAttr &a : attrs)
        datasetParam({ text(a.name), text(a.value), {}, false });
    if (end == TagEnd::Open) {
        std::string_view child;
        while (!closeOrChild("PARAMS", child)) {
            if (child != "PARAM")
                mismatch();
            datasetParam(param());
        }
    }
}

} // namespace

Packet read(std::string_view bytes)
{
    return readInParts(bytes, 0);
}

namespace {

[[noreturn]] void outOfMemory(std::size_t bytes)
{
    throw DataError(
        QStringLiteral("Memória insuficiente para ler o arquivo de %1.").arg(sizeText(bytes)));
}

} // namespace

Packet readInParts(std::string_view bytes, unsigned parts)
{
    const SourceText source = sourceText(bytes);
    try {
        return Reader(source.body, source.utf8, bytes.size(), parts).run();
    } catch (const std::bad_alloc &) {
        outOfMemory(bytes.size());
    }
}

Packet readPassing(std::string_view bytes, TextPassed passed)
{
    const SourceText source = sourceText(bytes);
    try {
        Reader reader(source.body, source.utf8, bytes.size(), 0);
        reader.passed = std::move(passed);
        return reader.run();
    } catch (const std::bad_alloc &) {
        outOfMemory(bytes.size());
    }
}

void checkOnly(std::string_view bytes)
{
    const SourceText source = sourceText(bytes);
    try {
        Reader(source.body, source.utf8, bytes.size(), 0, false).run();
    } catch (const std::bad_alloc &) {
        outOfMemory(bytes.size());
    }
}

QString sizeText(std::size_t bytes)
{
    static constexpr const char *units[] = { "KB", "MB", "GB", "TB" };
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    double v = double(bytes) / 1024;
    int unit = 0;
    while (v >= 1024 && unit < 3) {
        v /= 1024;
        ++unit;
    }
    // One decimal below ten, with the Brazilian decimal comma; whole numbers above.
    QString number = v < 10 ? QString::number(v, 'f', 1) : QString::number(qRound64(v));
    number.replace(QLatin1Char('.'), QLatin1Char(','));
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace packet

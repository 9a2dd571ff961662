#include "packet.h"
#include "packetinternal.h"

#include "codepage.h"

#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

const char *fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::Int8: return "i1";
    case FieldType::Int16: return "i2";
    case FieldType::Int32: return "i4";
    case FieldType::Int64: return "i8";
    case FieldType::UInt8: return "ui1";
    case FieldType::UInt16: return "ui2";
    case FieldType::UInt32: return "ui4";
    case FieldType::UInt64: return "ui8";
    case FieldType::Float: return "r8";
    case FieldType::Single: return "r4";
    case FieldType::Extended: return "r10";
    case FieldType::Bcd: return "fixed";
    case FieldType::FmtBcd: return "fixedFMT";
    case FieldType::String: return "string";
    case FieldType::WideString: return "string.uni";
    case FieldType::Date: return "date";
    case FieldType::Time: return "time";
    case FieldType::DateTime: return "dateTime";
    case FieldType::SqlDateTime: return "SQLdateTime";
    case FieldType::SqlDateTimeOffset: return "SQLdateTimeOffset";
    case FieldType::Boolean: return "boolean";
    case FieldType::Binary: return "bin.hex";
    case FieldType::Nested: return "nested";
    case FieldType::IntArray: return "IntArray";
    case FieldType::UIntArray: return "UIntArray";
    }
    return "string";
}

namespace packet {

namespace {

// What each byte is written as when it needs more than itself.
struct EscapeTable
{
    std::array<const char *, 256> text {};
    std::array<std::uint8_t, 256> len {};
    constexpr EscapeTable()
    {
        set('<', "&lt;");
        set('>', "&gt;");
        set('&', "&amp;");
        set('\'', "&apos;");
        set('"', "&quot;");
        set('\r', "&#013;");
        set('\n', "&#010;");
        set('\t', "&#009;");
        set('\\', "&#092;");
    }
    constexpr void set(unsigned char c, const char *s)
    {
        text[c] = s;
        std::uint8_t n = 0;
        while (s[n])
            ++n;
        len[c] = n;
    }
};
constexpr EscapeTable escapes;

class Writer
{
public:
    Writer(const Packet &p, bool utf8, bool logging) : m_p(p), m_utf8(utf8), m_logging(logging)
    {
    }
    std::string run();

private:
    void escaped(std::string_view s);
    void wide(std::string_view s);
    void number(qint64 v)
    {
        char buf[24];
        m_out.append(buf, std::size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    }
    void digits(int v, int width)
    {
        char buf[16];
        const char *e = std::to_chars(buf, buf + sizeof buf, v).ptr;
        for (auto n = e - buf; n < width; ++n)
            m_out += '0';
        m_out.append(buf, std::size_t(e - buf));
    }
    void date(QDate d)
    {
        int y, m, dd;
        d.getDate(&y, &m, &dd);
        digits(y, 4);
        digits(m, 2);
        digits(dd, 2);
    }
    void timeOfDay(int ms)
    {
        digits(ms / 3600000, 2);
        m_out += ':';
        digits(ms / 60000 % 60, 2);
        m_out += ':';
        digits(ms % 60000, 5);
    }
    void attribute(std::string_view name, std::string_view value)
    {
        m_out += ' ';
        escaped(name);
        m_out += "=\"";
        escaped(value);
        m_out += '"';
    }
    void numberList(std::string_view name, const std::vector<std::uint32_t> &list);
    void paramElement(const PacketParam &p);
    // Known names as attributes; returns whether any PARAM element is due.
    bool keptAttributes(const std::vector<PacketParam> &params,
                        std::initializer_list<std::string_view> skip = {});
    void paramElements(const std::vector<PacketParam> &params);
    void fields();
    void datasetParams();
    void rows();
    void value(const PacketField &f, const Value &v);
    std::size_t estimate() const;

    const Packet &m_p;
    bool m_utf8;
    bool m_logging;
    std::string m_out;
};

bool isKnownName(std::string_view n)
{
    static constexpr std::string_view known[] = {
        "UNIQUE_KEY", "DEFAULT_ORDER", "CHANGE_LOG", "PRIMARY_KEY", "MD_SEMANTICS",
        "SERVER_COL", "SUBTYPE", "TABLENAME", "TYPENAME", "DATASET_DELTA", "READONLY",
        "CALCULATED", "DELTA", "DECIMALS", "WIDTH", "LCID", "UPDATEMODE", "AUTOINCVALUE",
        "MINVALUE", "MAXVALUE", "DEFVALUE",
    };
    return std::find(std::begin(known), std::end(known), n) != std::end(known);
}

bool hasWidth(FieldType t)
{
    return t == FieldType::String || t == FieldType::WideString || t == FieldType::Binary
            || t == FieldType::Bcd || t == FieldType::FmtBcd;
}

void Writer::escaped(std::string_view s)
{
    const auto *b = reinterpret_cast<const unsigned char *>(s.data());
    const std::size_t n = s.size();
    std::size_t run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = b[i];
        if (escapes.len[c] == 0 && (c < 0x80 || !m_utf8))
            continue;
        m_out.append(s.data() + run, i - run);
        run = i + 1;
        if (escapes.len[c] != 0)
            m_out.append(escapes.text[c], escapes.len[c]);
        else
            m_out += codepage::toUtf8(s.substr(i, 1));
    }
    m_out.append(s.data() + run, n - run);
}

// Wide text goes out as ASCII: every code unit of 128 or more as a decimal reference.
void Writer::wide(std::string_view s)
{
    const QString units = codepage::toUnicode(s);
    for (qsizetype i = 0; i < units.size(); ++i) {
        const char16_t u = units[i].unicode();
        if (u < 128) {
            const char c = char(u);
            escaped(std::string_view(&c, 1));
        } else {
            m_out += "&#";
            digits(u, 3);
            m_out += ';';
        }
    }
}

void Writer::numberList(std::string_view name, const std::vector<std::uint32_t> &list)
{
    m_out += ' ';
    m_out += name;
    m_out += "=\"";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            m_out += ' ';
        number(list[i]);
    }
    m_out += '"';
}

void Writer::paramElement(const PacketParam &p)
{
    m_out += "<PARAM";
    attribute("Name", p.name);
    attribute("Value", p.value);
    attribute("Type", p.type.empty() ? std::string_view("string") : std::string_view(p.type));
    if (p.roundtrip)
        m_out += " Roundtrip=\"True\"";
    m_out += "/>";
}

bool Writer::keptAttributes(const std::vector<PacketParam> &params,
                            std::initializer_list<std::string_view> skip)
{
    bool elements = false;
    for (const PacketParam &p : params) {
        if (!isKnownName(p.name)) {
            elements = true;
            continue;
        }
        if (std::find(skip.begin(), skip.end(), p.name) == skip.end())
            attribute(p.name, p.value);
    }
    return elements;
}

void Writer::paramElements(const std::vector<PacketParam> &params)
{
    for (const PacketParam &p : params) {
        if (!isKnownName(p.name))
            paramElement(p);
    }
}

void Writer::fields()
{
    m_out += "<FIELDS>";
    for (const PacketField &f : m_p.fields) {
        m_out += "<FIELD";
        const std::string key = attrNameFor(f.name);
        if (key != f.name)
            attribute("fieldname", f.name);
        attribute("attrname", key);
        m_out += " fieldtype=\"";
        m_out += fieldTypeName(f.type);
        m_out += '"';
        if (f.readOnly)
            m_out += " readonly=\"true\"";
        if (f.required)
            m_out += " required=\"true\"";
        if (f.hidden)
            m_out += " hidden=\"true\"";
        if (f.linkField)
            m_out += " linkfield=\"true\"";
        if (!f.subtype.empty())
            attribute("SUBTYPE", f.subtype);
        if ((f.type == FieldType::Bcd || f.type == FieldType::FmtBcd)
            && (f.hasDecimals || f.decimals != 0)) {
            m_out += " DECIMALS=\"";
            number(f.decimals);
            m_out += '"';
        }
        if (hasWidth(f.type) && f.width != 0) {
            m_out += " WIDTH=\"";
            number(f.width);
            m_out += '"';
        }
        if (keptAttributes(f.params)) {
            m_out += '>';
            paramElements(f.params);
            m_out += "</FIELD>";
        } else {
            m_out += "/>";
        }
    }
    m_out += "</FIELDS>";
}

void Writer::datasetParams()
{
    m_out += "<PARAMS";
    auto named = [this](std::string_view name) {
        for (const PacketParam &p : m_p.params) {
            if (p.name == name)
                attribute(p.name, p.value);
        }
    };
    if (!m_p.defaultOrder.empty()) {
        numberList("DEFAULT_ORDER", m_p.defaultOrder);
        named("PRIMARY_KEY");
        named("UNIQUE_KEY");
    }
    if (!m_p.changeLog.empty()) {
        m_out += " CHANGE_LOG=\"";
        bool firstNumber = true;
        for (const ChangeLogEntry &e : m_p.changeLog) {
            for (const std::uint32_t n : { e.record, e.replaces, e.kind }) {
                if (!firstNumber)
                    m_out += ' ';
                firstNumber = false;
                number(n);
            }
        }
        m_out += '"';
    }
    named("AUTOINCVALUE");
    const bool elements = m_p.defaultOrder.empty()
            ? keptAttributes(m_p.params, { "AUTOINCVALUE" })
            : keptAttributes(m_p.params, { "PRIMARY_KEY", "UNIQUE_KEY", "AUTOINCVALUE" });
    if (elements) {
        m_out += '>';
        paramElements(m_p.params);
        m_out += "</PARAMS>";
    } else {
        m_out += "/>";
    }
}

// Nulls first; equal keys keep record order (the sort is stable).
int compareValues(const Value &a, const Value &b)
{
    if (a.kind() != b.kind())
        return a.kind() < b.kind() ? -1 : 1;
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (a.kind()) {
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Int:
        return cmp(a.intValue(), b.intValue());
    case Value::Kind::Float:
        return cmp(a.floatValue(), b.floatValue());
    case Value::Kind::Date:
    case Value::Kind::DateTime: {
        const int c = cmp(a.dateTimeValue().julianDay, b.dateTimeValue().julianDay);
        return c ? c : cmp(a.msecsOfDay(), b.msecsOfDay());
    }
    case Value::Kind::Bool:
        return cmp(a.boolValue(), b.boolValue());
    case Value::Kind::Text:
        return a.bytes().compare(b.bytes()) < 0 ? -1 : (a.bytes() == b.bytes() ? 0 : 1);
    }
    return 0;
}

void Writer::value(const PacketField &f, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return;
    case Value::Kind::Int:
        number(v.intValue());
        return;
    case Value::Kind::Float:
        appendFloat(m_out, v.floatValue());
        return;
    case Value::Kind::Date:
        date(v.dateValue());
        return;
    case Value::Kind::DateTime:
        if (f.type == FieldType::Time) {
            timeOfDay(v.msecsOfDay());
            return;
        }
        date(v.dateValue());
        if (v.msecsOfDay() != 0) {
            m_out += 'T';
            timeOfDay(v.msecsOfDay());
        }
        return;
    case Value::Kind::Bool:
        m_out += v.boolValue() ? "TRUE" : "FALSE";
        return;
    case Value::Kind::Text:
        if (f.type == FieldType::WideString)
            wide(v.bytes());
        else
            escaped(v.bytes());
        return;
    }
}

void Writer::rows()
{
    const std::vector<PacketRecord> &records = m_p.records;
    std::vector<const PacketRecord *> order;
    order.reserve(records.size());
    const bool everyRecord = !m_p.changeLog.empty();
    for (const PacketRecord &r : records) {
        if (everyRecord || RowState::isLive(r.state))
            order.push_back(&r);
    }
    if (!everyRecord && !m_p.defaultOrder.empty()) {
        std::vector<std::size_t> keys; // field numbers count from 1
        for (const std::uint32_t n : m_p.defaultOrder) {
            if (n >= 1 && n <= m_p.fields.size())
                keys.push_back(n - 1);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&keys](const PacketRecord *a, const PacketRecord *b) {
                             for (const std::size_t k : keys) {
                                 const int c = compareValues(a->values[k], b->values[k]);
                                 if (c)
                                     return c < 0;
                             }
                             return false;
                         });
    }

    // ' NAME="' for every field, escaped once.
    std::vector<std::string> prefixes;
    prefixes.reserve(m_p.fields.size());
    for (const PacketField &f : m_p.fields) {
        std::string saved;
        std::swap(saved, m_out);
        m_out += ' ';
        escaped(attrNameFor(f.name));
        m_out += "=\"";
        std::swap(saved, m_out);
        prefixes.push_back(std::move(saved));
    }

    m_out += "<ROWDATA>";
    const bool keepState = everyRecord || m_logging;
    for (const PacketRecord *r : order) {
        m_out += "<ROW";
        if (keepState && r->state != 0) {
            m_out += " RowState=\"";
            number(r->state);
            m_out += '"';
        }
        const std::size_t n = std::min(r->values.size(), m_p.fields.size());
        for (std::size_t i = 0; i < n; ++i) {
            const Value &v = r->values[i];
            if (v.isNull())
                continue;
            m_out += prefixes[i];
            value(m_p.fields[i], v);
            m_out += '"';
        }
        m_out += "/>";
    }
    m_out += "</ROWDATA>";
}

std::size_t Writer::estimate() const
{
    std::size_t n = 512 + m_p.fields.size() * 96;
    std::size_t perRow = 16;
    for (const PacketField &f : m_p.fields)
        perRow += f.name.size() + 4;
    for (const PacketRecord &r : m_p.records) {
        n += perRow;
        for (const Value &v : r.values)
            n += v.kind() == Value::Kind::Text ? v.bytes().size() + v.bytes().size() / 16 : 24;
    }
    return n;
}

std::string Writer::run()
{
    m_out.reserve(estimate());
    m_out += m_utf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
                    : "<?xml version=\"1.0\" standalone=\"yes\"?>  ";
    m_out += "<DATAPACKET Version=\"2.0\"><METADATA>";
    fields();
    datasetParams();
    m_out += "</METADATA>";
    rows();
    m_out += "</DATAPACKET>";
    return std::move(m_out);
}

} // namespace

std::string write(const Packet &p, DataFormat format, bool logging)
{
    return Writer(p, format == DataFormat::dfXMLUTF8, logging).run();
}

} // namespace packet

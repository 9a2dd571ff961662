/*
 * Turns a Packet into XML text, either gathered in memory (writeText, write) or handed piece by
 * piece to a sink (writeStream, writeFile). Both ways run Writer::whole, which emits the
 * declaration, the fields, the dataset parameters and then the rows. Within an element the
 * packet's own attributes come first and their names are noted; keptAttributes then picks which
 * kept parameters can still be attributes and flags the others in the shared m_asElement for
 * paramElements, so the two must run in that order on the same list. A ChangeLogText that outlives
 * one save spares formatting old log entries again.
 */
#include "packetwriter.h"
#include "packet.h"
#include "packetinternal.h"
#include "packetwriterparts.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"
#include "filewriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

const char *fieldTypeName(FieldType t)
{
    // The table's names are literals, so their data ends in a NUL.
    return fieldtypes::name(t).data();
}

namespace packet {

// A fresh page costs a fault; on a buffer of megabytes, large pages save most of them.
void adviseLargePages(char *p, std::size_t n)
{
#ifdef __linux__
    constexpr std::size_t Large = 2u << 20;
    // Below 4 MiB the buffer might hold no more than one aligned 2 MiB page, so the call is not
    // worth making.
    if (n < 2 * Large)
        return;
    // The start is rounded up and the end down, so the advice covers only large pages lying wholly
    // inside the buffer. With p at 0x300000 and n of 5 MiB, start is 0x400000 and end 0x800000:
    // two pages. The result of madvise is ignored because the advice changes speed, not contents.
    const auto start = (reinterpret_cast<std::uintptr_t>(p) + Large - 1) & ~(Large - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(Large - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

// Gives each field, in order, an attribute name that no other field has. Fields "A#", "A$" and
// "A_" all map to "A_" and come out as "A_", "A__1" and "A__2". The result runs parallel to the
// fields, so it must be rebuilt when they change.
std::vector<std::string> attrNames(const std::vector<PacketField> &fields)
{
    std::vector<std::string> keys;
    keys.reserve(fields.size());
    // Taken from the start, so a field called RowState becomes "RowState_1".
    std::unordered_set<std::string> taken { "RowState" };
    std::unordered_map<std::string, std::size_t> nextSuffix;
    for (const PacketField &f : fields) {
        std::string key = attrNameFor(f.name);
        if (!taken.insert(key).second) {
            // Remembers where the search for this name stopped, so many equal names don't each
            // retry all suffixes from 1. The candidate is still checked against the taken names,
            // since a field may really be called "A__1".
            std::size_t &k = nextSuffix[key];
            for (k = std::max<std::size_t>(k, 1);; ++k) {
                std::string candidate = key + '_' + std::to_string(k);
                if (taken.insert(candidate).second) {
                    key = std::move(candidate);
                    ++k;
                    break;
                }
            }
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

// Tells which kept parameters may be written as plain attributes; the comparison is exact and case
// counts. A name not listed here goes out as a PARAM element instead.
bool isKnownName(std::string_view n)
{
    static constexpr std::string_view known[] = {
        "UNIQUE_KEY",
        "DEFAULT_ORDER",
        "CHANGE_LOG",
        "PRIMARY_KEY",
        "MD_SEMANTICS",
        "SERVER_COL",
        "SUBTYPE",
        "TABLENAME",
        "TYPENAME",
        "DATASET_DELTA",
        "READONLY",
        "CALCULATED",
        "DELTA",
        "DECIMALS",
        "WIDTH",
        "LCID",
        "UPDATEMODE",
        "AUTOINCVALUE",
        "MINVALUE",
        "MAXVALUE",
        "DEFVALUE",
    };
    return std::find(std::begin(known), std::end(known), n) != std::end(known);
}

#ifdef __SSE2__
namespace {

// The bytes of x that may need a replacement, as a bit mask: 0..13 (the controls among them
// are told apart byte by byte), the markup characters, the backslash, and in UTF-8 every byte
// of 128 or more.
inline unsigned specialMask(__m128i x, bool utf8)
{
    const __m128i lowControl = _mm_set1_epi8(0x0D);
    // SSE2 has no unsigned "less or equal" for bytes, but min(x, 13) == x holds exactly when x is
    // at most 13.
    __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(x, lowControl), x); // bytes 0..13
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8('"')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8('&')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8('\'')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8('<')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8('>')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
    // Bit k stands for byte k, so the lowest set bit is the first byte to look at. Whatever
    // m_special marks must also be caught here, or escapedPiece would copy it unchanged.
    auto mask = unsigned(_mm_movemask_epi8(hit));
    if (utf8)
        mask |= unsigned(_mm_movemask_epi8(x));
    return mask;
}

} // namespace
#endif

// Alternates between copying runs that need no change and handling one byte by the tables, until
// the input ends. Room for the worst case is taken once up front, so the loops write through p
// without further checks.
void Writer::escapedPiece(std::string_view s)
{
    // The longest replacement is six bytes ("&quot;", "&#013;"); the sixteen bytes beyond let
    // a step store a whole register where fewer bytes are due.
    char *p = m_out.room(s.size() * 6 + 16);
    const char *in = s.data();
    const char *const end = in + s.size();
    while (in < end) {
#ifdef __SSE2__
        // Sixteen bytes at a time while none of them needs a replacement; the last few (most
        // values are shorter than sixteen) through a copy padded with a plain byte, since
        // reading past the value is not allowed.
        bool hit = false;
        while (in < end) {
            const auto left = std::size_t(end - in);
            __m128i x;
            if (left >= 16) {
                x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            } else {
                alignas(16) char tail[16];
                std::memset(tail, 'a', sizeof tail);
                std::memcpy(tail, in, left);
                x = _mm_load_si128(reinterpret_cast<const __m128i *>(tail));
            }
            unsigned mask = specialMask(x, m_utf8);
            if (left < 16)
                mask &= (1u << left) - 1;
            // Stores all sixteen bytes, but p moves only past the clean ones and the rest is
            // overwritten later. For "ab<cd" the mask has bit 2 set: p moves by 2, and "<" is then
            // replaced from the table before the scan resumes at "cd".
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x);
            if (mask == 0) {
                const std::size_t step = std::min<std::size_t>(left, 16);
                in += step;
                p += step;
                continue;
            }
            // Keep the clean head just stored; the byte after it is looked at below.
            const int clean = __builtin_ctz(mask);
            in += clean;
            p += clean;
            hit = true;
            break;
        }
        // No hit means the scan used up the input, so there is no byte left to handle.
        if (!hit)
            break;
#endif
        const char ch = *in++;
        const auto c = static_cast<unsigned char>(ch);
        // The mask is coarser than this table: a byte it stopped at may still go out as it is.
        if (!m_special[c]) {
            *p++ = ch;
        } else if (escapes.len[c] != 0) {
            std::memcpy(p, escapes.text[c], escapes.len[c]);
            p += escapes.len[c];
        } else {
            // UTF-8 form of a code page byte: two or three bytes.
            const std::string u = codepage::toUtf8(std::string_view(&ch, 1));
            std::memcpy(p, u.data(), u.size());
            p += u.size();
        }
    }
    m_out.advance(p);
}

// Wide text goes out as ASCII: every code unit of 128 or more as a decimal reference.
void Writer::wide(const QString &units)
{
    // Goes unit by unit, not character by character, so a character outside the basic plane gives
    // two references: U+1F600 becomes "&#55357;&#56832;". decodeWideText turns each reference back
    // into one unit, which restores the pair.
    for (qsizetype i = 0; i < units.size(); ++i) {
        const char16_t u = units[i].unicode();
        if (u < 128) {
            const char c = char(u);
            escaped(std::string_view(&c, 1));
        } else {
            m_out.put("&#");
            digits(u, 3);
            m_out.put(';');
        }
    }
}

// The leading blank separates this from the attribute before it. {3, 1} gives 3 and 1 with one
// blank between, as parseNumberList splits them. The name is written unescaped, so it must be a
// plain one.
void Writer::numberList(std::string_view name, const std::vector<std::uint32_t> &list)
{
    m_out.put(' ');
    m_out.put(name);
    m_out.put("=\"");
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            m_out.put(' ');
        number(list[i]);
    }
    m_out.put('"');
}

void Writer::paramElement(const PacketParam &p)
{
    m_out.put("<PARAM");
    attribute("Name", p.name);
    attribute("Value", p.value);
    // A parameter without a type is written as "string", so the Type attribute is present either
    // way.
    attribute("Type", p.type.empty() ? std::string_view("string") : std::string_view(p.type));
    if (p.roundtrip)
        m_out.put(" Roundtrip=\"True\"");
    m_out.put("/>");
}

// A kept attribute goes out as an attribute when its name is a known one that the element
// does not carry yet; the rest, and whatever came as a PARAM child, as PARAM elements. An
// element therefore never carries a name twice, and what is written reads back the same.
bool Writer::keptAttributes(const std::vector<PacketParam> &params,
    std::vector<std::string_view> &written, std::vector<bool> &asElement)
{
    // Each entry starts out as an element and is cleared once written as an attribute. The flags
    // are indexed like params, so paramElements must get the same list.
    asElement.assign(params.size(), true);
    bool elements = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const PacketParam &p = params[i];
        if (!p.element && isKnownName(p.name)
            && std::find(written.begin(), written.end(), p.name) == written.end()) {
            attribute(p.name, p.value);
            // Noting the name sends a second parameter of the same name to the elements. The view
            // points into params, which must stay unchanged while the list is in use.
            written.push_back(p.name);
            asElement[i] = false;
        } else {
            elements = true;
        }
    }
    return elements;
}

void Writer::paramElements(
    const std::vector<PacketParam> &params, const std::vector<bool> &asElement)
{
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (asElement[i])
            paramElement(params[i]);
    }
}

void Writer::fields()
{
    m_out.put("<FIELDS>");
    for (std::size_t i = 0; i < m_p.fields.size(); ++i) {
        const PacketField &f = m_p.fields[i];
        m_out.put("<FIELD");
        const std::string &key = m_keys[i];
        // The real name is added only where attrNames had to alter it: a field "A#" gets fieldname
        // "A#" and attrname "A_".
        if (key != f.name)
            attribute("fieldname", f.name);
        attribute("attrname", key);
        m_out.put(" fieldtype=\"");
        m_out.put(fieldTypeName(f.type));
        m_out.put('"');
        if (f.readOnly)
            m_out.put(" readonly=\"true\"");
        if (f.required)
            m_out.put(" required=\"true\"");
        if (f.hidden)
            m_out.put(" hidden=\"true\"");
        if (f.linkField)
            m_out.put(" linkfield=\"true\"");
        std::vector<std::string_view> written;
        if (!f.subtype.empty()) {
            attribute("SUBTYPE", f.subtype);
            written.push_back("SUBTYPE");
        }
        // The flag lets an explicit zero be written. When the attribute is left out its name is
        // not noted, so a kept DECIMALS can still take its place.
        if (fieldtypes::hasDecimals(f.type) && (f.hasDecimals || f.decimals != 0)) {
            m_out.put(" DECIMALS=\"");
            number(f.decimals);
            m_out.put('"');
            written.push_back("DECIMALS");
        }
        if (fieldtypes::hasWidth(f.type) && f.width != 0) {
            m_out.put(" WIDTH=\"");
            number(f.width);
            m_out.put('"');
            written.push_back("WIDTH");
        }
        // This call writes attributes, so it has to come before the tag is closed; its result
        // decides between a closing tag and "/>".
        if (keptAttributes(f.params, written, m_asElement)) {
            m_out.put('>');
            paramElements(f.params, m_asElement);
            m_out.put("</FIELD>");
        } else {
            m_out.put("/>");
        }
    }
    m_out.put("</FIELDS>");
}

void Writer::datasetParams()
{
    m_out.put("<PARAMS");
    // The change log and the default order are the packet's own; kept ones of those names go
    // out as PARAM elements.
    std::vector<std::string_view> written { "CHANGE_LOG", "DEFAULT_ORDER" };
    // Marks the parameters already written out of turn, so that they are not written again with
    // the rest.
    std::vector<bool> early(m_p.params.size(), false);
    // Writes the first kept attribute of that name ahead of the others, or nothing when there is
    // none. Later ones of the same name stay behind and become PARAM elements, as the name is then
    // noted.
    auto first = [&](std::string_view name) {
        for (std::size_t i = 0; i < m_p.params.size(); ++i) {
            const PacketParam &p = m_p.params[i];
            if (!p.element && p.name == name) {
                attribute(p.name, p.value);
                written.push_back(name);
                early[i] = true;
                return;
            }
        }
    };
    // The two keys move up only behind a default order; without one they keep their place among
    // the other parameters.
    if (!m_p.defaultOrder.empty()) {
        numberList("DEFAULT_ORDER", m_p.defaultOrder);
        first("PRIMARY_KEY");
        first("UNIQUE_KEY");
    }
    if (!m_p.changeLog.empty() && m_changeLog) {
        m_out.put(" CHANGE_LOG=\"");
        putLong(m_changeLog->of(m_p.changeLog));
        m_out.put('"');
    } else if (!m_p.changeLog.empty()) {
        m_out.put(" CHANGE_LOG=\"");
        bool firstNumber = true;
        // Each entry gives three numbers in one flat list: {5, 0, 4} and {6, 5, 8} become "5 0 4 6
        // 5 8", the same text ChangeLogText builds.
        for (const ChangeLogEntry &e : m_p.changeLog) {
            for (const std::uint32_t n : { e.record, e.replaces, e.kind }) {
                if (!firstNumber)
                    m_out.put(' ');
                firstNumber = false;
                number(n);
            }
        }
        m_out.put('"');
    }
    first("AUTOINCVALUE");
    // A copy without the early ones. From here m_asElement is indexed by this list, not by the
    // packet's own parameters.
    std::vector<PacketParam> rest;
    for (std::size_t i = 0; i < m_p.params.size(); ++i) {
        if (!early[i])
            rest.push_back(m_p.params[i]);
    }
    if (keptAttributes(rest, written, m_asElement)) {
        m_out.put('>');
        paramElements(rest, m_asElement);
        m_out.put("</PARAMS>");
    } else {
        m_out.put("/>");
    }
}

WrittenText Writer::run()
{
    whole();
    return m_out.finish();
}

// The flush passes on what is still buffered after the last element; without it the end of the
// text could be lost.
void Writer::stream()
{
    whole();
    m_out.flush();
}

void Writer::whole()
{
    m_out.put(m_utf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
                     : "<?xml version=\"1.0\" standalone=\"yes\"?>  ");
    m_out.put("<DATAPACKET Version=\"2.0\"><METADATA>");
    fields();
    datasetParams();
    m_out.put("</METADATA>");
    rows();
    m_out.put("</DATAPACKET>");
}

namespace {

// Reports the packet's approximate size, counting the bytes of text values and the size of a Value
// for others, without markup. It must not return, since its callers have no value to give back
// after it.
[[noreturn]] void refuseForMemory(const Packet &p)
{
    std::size_t bytes = 0;
    for (const PacketRecord &r : p.records) {
        for (const Value &v : r.values)
            bytes += v.kind() == Value::Kind::Text ? v.bytes().size() : sizeof(Value);
    }
    throw DataError(
        QStringLiteral("Memória insuficiente para gravar um pacote de %1.").arg(sizeText(bytes)));
}

} // namespace

WrittenText writeText(const Packet &p, DataFormat format, bool logging)
{
    try {
        return Writer(p, format == DataFormat::dfXMLUTF8, logging).run();
    } catch (const std::bad_alloc &) {
        refuseForMemory(p);
    }
}

// Returns the log as text, formatting only entries added since the last call: after a log of 3,
// one of 5 formats just the last two. The view is good until the next call changes the text.
std::string_view ChangeLogText::of(const std::vector<ChangeLogEntry> &log)
{
    // Starts over when the log has shrunk or the last entry seen has changed. Only that one entry
    // is compared, so the reuse relies on earlier entries staying as they were.
    if (m_entries > log.size() || (m_entries > 0 && !(log[m_entries - 1] == m_last)))
        forget();
    // Three numbers of up to ten digits (4294967295), each with a blank before it.
    char buf[3 * 11];
    for (std::size_t i = m_entries; i < log.size(); ++i) {
        char *p = buf;
        for (const std::uint32_t n : { log[i].record, log[i].replaces, log[i].kind }) {
            // Only the very first number of the whole text goes without a blank.
            if (p != buf || !m_text.empty())
                *p++ = ' ';
            p = std::to_chars(p, buf + sizeof buf, n).ptr;
        }
        m_text.append(buf, std::size_t(p - buf));
    }
    m_entries = log.size();
    if (m_entries > 0)
        m_last = log.back();
    return m_text;
}

// The sink gets the text in order as it is produced, so it may already have received part of it
// when an exception ends the writing. A chunk below 64 is raised to 64.
void writeStream(const Packet &p, const std::function<void(std::string_view)> &sink,
    DataFormat format, bool logging, ChangeLogText *changeLog, std::size_t chunk)
{
    try {
        Writer w(
            p, format == DataFormat::dfXMLUTF8, logging, std::max<std::size_t>(chunk, 64), sink);
        // Must be set before streaming, as datasetParams looks for it; without one the log is
        // formatted afresh.
        w.keepChangeLog(changeLog);
        w.stream();
    } catch (const std::bad_alloc &) {
        refuseForMemory(p);
    }
}

void writeFile(
    const QString &path, const Packet &p, DataFormat format, bool logging, ChangeLogText *changeLog)
{
    FileWriter file(path, static_cast<long long>(Writer::sizeHint(p)));
    writeStream(
        p, [&file](std::string_view text) { file.write(text); }, format, logging, changeLog);
    // Reached only when the whole text was written; an exception on the way leaves without a
    // commit.
    file.commit();
}

std::string write(const Packet &p, DataFormat format, bool logging)
{
    const WrittenText text = writeText(p, format, logging);
    // The copy needs memory of its own while the written text is still held, so it can fail even
    // after writeText succeeded.
    try {
        return std::string(text.view());
    } catch (const std::bad_alloc &) {
        refuseForMemory(p);
    }
}

} // namespace packet

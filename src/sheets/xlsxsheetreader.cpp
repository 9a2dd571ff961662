/*
 * Turns the first worksheet of an XLSX file, a zip archive of XML parts, into rows of typed cells,
 * and holds the text escaping that the format needs. readXlsx() makes one Reader, whose read()
 * collects the date system, the shared texts and the date styles before it walks the worksheet,
 * where cells refer to texts and styles by index. The workbook, relationships and styles go
 * through QXmlStreamReader; the shared texts and the worksheet go through SheetScanner, whose
 * Damaged exception becomes a DataError naming the part. All parts share one zip handle, so each
 * is unpacked whole before the next is opened.
 */
#include "xlsxsheet.h"

#include "data/errors.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <QFile>

#include <minizip/unzip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// ASCII only: QChar's own digit test also takes the digits of other scripts, which are no part of
// an escape.
bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" at `at`.
bool escapeAt(QStringView text, qsizetype at)
{
    // The length is tested first, so the indexing stays inside the text. An escape takes seven
    // characters, as in "_x000D_"; one cut short by the end of the text is plain text.
    if (at + 7 > text.size() || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i)
        if (!isHex(text[i]))
            return false;
    return true;
}

// The largest sheet spreadsheet programs make: rows beyond it are no sheet of theirs.
constexpr int MaxRows = 1048576;

// The sheet's id attribute is looked up by namespace because its prefix, usually "r", is the
// workbook's own choice.
const QString RelationshipsNs
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Serves one read() of one workbook: the lists it fills are appended to and not cleared. It owns
// the zip handle until it is destroyed.
class Reader
{
public:
    explicit Reader(const QString &path)
        : m_path(path)
        , m_zip(unzOpen64(QFile::encodeName(path).constData()))
    {
        // A constructor that throws gets no destructor call; the handle is null here, so there is
        // nothing to close.
        if (!m_zip)
            fail(QStringLiteral("não é uma planilha XLSX."));
    }
    ~Reader() { unzClose(m_zip); }
    // A copy would close the same handle a second time.
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The reason continues the sentence that starts with the file name, so callers pass it in
    // lower case with its full stop. Both go in by one arg() call, which keeps a "%2" inside a
    // file name from being taken for a placeholder.
    [[noreturn]] void fail(const QString &why) const
    {
        throw DataError(
            QStringLiteral("O arquivo \"%1\" %2").arg(QDir::toNativeSeparators(m_path), why));
    }

    // Unpacks one part into memory. A missing part gives nullopt, because only the caller knows
    // whether the workbook can do without it; a damaged or oversized one throws.
    std::optional<QByteArray> part(const QString &name)
    {
        // The zip library's code for a comparison that ignores case, so "xl/SharedStrings.xml" is
        // found too.
        constexpr int caseInsensitive = 2;
        if (unzLocateFile(m_zip, name.toUtf8().constData(), caseInsensitive) != UNZ_OK)
            return std::nullopt;
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(m_zip) != UNZ_OK)
            fail(QStringLiteral("está danificado (%1).").arg(name));
        // The size in the header is tested before the reserve below, so a huge claim does not
        // become a huge allocation.
        if (qint64(info.uncompressed_size) > MaxSheetBytes) {
            unzCloseCurrentFile(m_zip);
            tooLargePart(name, qint64(info.uncompressed_size));
        }
        QByteArray bytes;
        bytes.reserve(qsizetype(info.uncompressed_size));
        char buffer[65536];
        int n = 0;
        // The call gives the number of bytes read, 0 at the end and a negative number on an error.
        // As the limit is tested after each block, the array passes it by at most 65,536 bytes.
        while ((n = unzReadCurrentFile(m_zip, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, n);
            if (bytes.size() > MaxSheetBytes)
                break;
        }
        // A part larger than its header says is refused as the header would have been.
        if (bytes.size() > MaxSheetBytes) {
            unzCloseCurrentFile(m_zip);
            tooLargePart(name, bytes.size());
        }
        // The close checks the part's CRC.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK || n < 0)
            fail(QStringLiteral("está danificado (%1).").arg(name));
        return bytes;
    }

    [[noreturn]] void tooLargePart(const QString &name, qint64 bytes) const
    {
        // The shift turns bytes into whole megabytes, rounded down: 67,108,865 bytes, one over the
        // limit, show as 64, hence the "mais de" in the text.
        fail(QStringLiteral("tem uma parte grande demais para uma planilha de itens (%1: mais de "
                            "%2 MB descompactada; o limite é %3 MB).")
                 .arg(name)
                 .arg(bytes >> 20)
                 .arg(MaxSheetBytes >> 20));
    }

    // Must follow a read loop: atEnd() is also true once the XML is broken, so the loop just stops
    // there, and half a part would pass for a whole one.
    void checkXml(const QXmlStreamReader &xml, const QString &name) const
    {
        if (xml.hasError())
            fail(QStringLiteral("está danificado (%1, linha %2: %3).")
                     .arg(name)
                     .arg(xml.lineNumber())
                     .arg(xml.errorString()));
    }

    // readSheet() comes last because it needs what the other three leave in the members, the date
    // system from firstSheetPart() included. The bytes of the earlier parts are freed as their
    // methods return, so they are not held along with the worksheet's.
    Sheet read()
    {
        const QString sheetPart = firstSheetPart();
        readSharedStrings();
        readStyles();
        const std::optional<QByteArray> bytes = part(sheetPart);
        if (!bytes)
            fail(QStringLiteral("não tem planilha (%1).").arg(sheetPart));
        return readSheet(*bytes, sheetPart);
    }

private:
    // The workbook names its sheets in order; the first one's part comes from the
    // relationships. A workbook without them is read at the usual place.
    QString firstSheetPart()
    {
        QString relId;
        if (const auto wb = part(QStringLiteral("xl/workbook.xml"))) {
            QXmlStreamReader xml(*wb);
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == u"workbookPr") {
                    // Kept for serialDate(). Without the attribute the value is empty, which means
                    // the 1900 system.
                    const auto v = xml.attributes().value(QLatin1String("date1904"));
                    m_date1904 = v == u"1" || v == u"true";
                } else if (xml.name() == u"sheet" && relId.isEmpty()) {
                    // The first id found wins, but the loop goes on, so that checkXml() judges the
                    // whole part.
                    relId = xml.attributes().value(RelationshipsNs, QLatin1String("id")).toString();
                }
            }
            checkXml(xml, QStringLiteral("xl/workbook.xml"));
        } else {
            fail(QStringLiteral("não é uma planilha XLSX."));
        }
        if (!relId.isEmpty())
            if (const auto rels = part(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
                QXmlStreamReader xml(*rels);
                while (!xml.atEnd()) {
                    if (xml.readNext() == QXmlStreamReader::StartElement
                        && xml.name() == u"Relationship"
                        && xml.attributes().value(QLatin1String("Id")) == relId) {
                        // A target is relative to the "xl" folder unless it starts with a slash:
                        // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", while
                        // "/xl/worksheets/sheet1.xml" only loses its slash, as names in the
                        // archive have none in front.
                        const QString target
                            = xml.attributes().value(QLatin1String("Target")).toString();
                        return target.startsWith(u'/') ? target.mid(1)
                                                       : QStringLiteral("xl/") + target;
                    }
                }
                checkXml(xml, QStringLiteral("xl/_rels/workbook.xml.rels"));
            }
        return QStringLiteral("xl/worksheets/sheet1.xml");
    }

    // A workbook may have no shared texts. The list then stays empty, and cellOf() refuses a cell
    // that points into it.
    void readSharedStrings()
    {
        const auto bytes = part(QStringLiteral("xl/sharedStrings.xml"));
        if (!bytes)
            return;
        // Scanned as the worksheet is: a general parser keeps copies of the whole text, and
        // this part may be as large as the worksheet.
        const QString name = QStringLiteral("xl/sharedStrings.xml");
        SheetScanner scan(*bytes);
        SheetScanner::Tag tag;
        try {
            while (scan.next(tag)) {
                if (tag.closing || tag.name != "si")
                    continue;
                // Each text costs memory whether a cell uses it or not.
                if (m_shared.size() >= MaxSheetCells)
                    throw DataError(tooManyCells());
                // An empty text takes its place in the list too, because cells refer to texts by
                // position. Escapes are decoded here, once, after the runs are joined; a second
                // pass in cellOf() would turn "_x005F_x0041_" into "A" instead of "_x0041_".
                m_shared << (tag.selfClosing ? QString()
                                             : unescapeXlsxText(inlineText(scan, "si")));
            }
        } catch (const SheetScanner::Damaged &) {
            fail(QStringLiteral("está danificado (%1).").arg(name));
        }
    }

    // A format code shows a date when, outside quoted text, brackets and escapes, it
    // holds a day, month, year, hour or second code.
    static bool isDateCode(QStringView code)
    {
        // "[Red]0.00" is no date although it holds a "d", since brackets are passed over; "[h]:mm"
        // is one because of the "m" after its bracket.
        bool quoted = false;
        bool bracket = false;
        for (qsizetype i = 0; i < code.size(); ++i) {
            const QChar c = code[i];
            if (quoted) {
                quoted = c != u'"';
            } else if (bracket) {
                bracket = c != u']';
            } else if (c == u'"') {
                quoted = true;
            } else if (c == u'[') {
                bracket = true;
            } else if (c == u'\\' || c == u'_' || c == u'*') {
                // Each of the three takes the next character as its operand, so that one is no
                // code: 0\d is a number followed by the letter "d".
                ++i;
            } else {
                const QChar l = c.toLower();
                if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's')
                    return true;
            }
        }
        return false;
    }

    // Built-in formats are known by number alone and need no numFmt element, so a search of the
    // format codes would miss these.
    static bool isBuiltinDate(int id)
    {
        return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
            || (id >= 50 && id <= 58);
    }

    // Fills m_dateStyles with one entry for each xf of cellXfs in file order, because a cell's "s"
    // attribute is an index into that list. It relies on the custom formats standing before
    // cellXfs, the order the file format prescribes.
    void readStyles()
    {
        const auto bytes = part(QStringLiteral("xl/styles.xml"));
        if (!bytes)
            return;
        QSet<int> dateFormats;
        QXmlStreamReader xml(*bytes);
        // Another list, cellStyleXfs, holds xf elements as well; counting those would shift the
        // indexes.
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"numFmt") {
                    if (isDateCode(xml.attributes().value(QLatin1String("formatCode"))))
                        dateFormats.insert(
                            xml.attributes().value(QLatin1String("numFmtId")).toInt());
                } else if (xml.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == u"xf") {
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    m_dateStyles << (dateFormats.contains(id) || isBuiltinDate(id));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        checkXml(xml, QStringLiteral("xl/styles.xml"));
    }

    QDate serialDate(double serial) const
    {
        // An invalid date makes cellOf() keep the number. The upper bound is 31 December 9999 in
        // the 1900 system, and testing before the conversion keeps the value within qint64.
        if (!std::isfinite(serial) || serial < 0 || serial > 2958465)
            return {};
        const qint64 days = qint64(std::floor(serial));
        // The fraction, a time of day, is gone by now: 45292.75 gives 45292 days, 1 January 2024
        // in the 1900 system. Its base is 30 December 1899 because that system counts a 29
        // February 1900 that never was, so serial 61 falls on 1 March 1900. The 1904 system counts
        // its first day as 0.
        return m_date1904 ? QDate(1904, 1, 1).addDays(days) : QDate(1899, 12, 30).addDays(days);
    }

    // "C12" gives column 2; -1 when the reference has no letters.
    static int columnOf(QByteArrayView ref)
    {
        // The letters are base 26 digits from 1 to 26, hence the 1 taken off at the end: "AA7"
        // gives 1 * 26 + 1 = 27, so column 26. "XFD", the last column, reaches 16384.
        int col = 0;
        qsizetype i = 0;
        // The bound ends the loop before a long run of letters can overflow the sum. Past "XFD"
        // the result is -1, and readSheet() then uses the column after the previous cell.
        for (; i < ref.size() && col <= 16384; ++i) {
            const char c = ref[i];
            if (c >= 'A' && c <= 'Z')
                col = col * 26 + (c - 'A' + 1);
            else if (c >= 'a' && c <= 'z')
                col = col * 26 + (c - 'a' + 1);
            else
                break;
        }
        return i == 0 || col > 16384 ? -1 : col - 1;
    }

    // The worksheet is the one large part, made of many tiny elements, and a general XML
    // parser spends most of an import there: it is scanned by hand for the few elements a
    // sheet of values uses (row, c, v, is/t, f), namespace prefixes ignored. Anything it cannot
    // follow (an unterminated tag, an unknown entity) makes the file refused as damaged.
    class SheetScanner
    {
    public:
        // Keeps pointers and makes no copy: the array must outlive the scanner and the views it
        // hands out, and stay unchanged meanwhile.
        SheetScanner(const QByteArray &bytes)
            : m_p(bytes.constData())
            , m_end(bytes.constData() + bytes.size())
        { }

        // The views show the raw bytes, entities undecoded. An absent attribute is an empty view.
        struct Tag
        {
            QByteArrayView name; // without a namespace prefix
            bool closing = false;
            bool selfClosing = false;
            QByteArrayView r, s, t; // the attributes a sheet needs
        };

        // The next tag; false at the end of the bytes. Comments, processing instructions
        // and CDATA outside cells are passed over.
        bool next(Tag &tag)
        {
            // Text before the next tag is stepped over, so a caller who wants it must call text()
            // or rawText() first. The longer openings are tested before "<!", because a comment or
            // a CDATA section may hold a ">" that would end the skip too early.
            for (;;) {
                const char *lt = find('<');
                if (!lt)
                    return false;
                m_p = lt;
                if (starts("<!--")) {
                    skipPast("-->");
                    continue;
                }
                if (starts("<?")) {
                    skipPast("?>");
                    continue;
                }
                if (starts("<![CDATA[")) {
                    skipPast("]]>");
                    continue;
                }
                if (starts("<!")) {
                    skipPast(">");
                    continue;
                }
                readTag(tag);
                return true;
            }
        }

        // The text up to the next tag (entities decoded); the scanner stays at that tag.
        QString text()
        {
            // An empty element gives an empty text. If no tag follows at all, the element was
            // never closed, so the part is damaged.
            const char *from = m_p;
            const char *lt = find('<');
            if (!lt)
                throw Damaged {};
            m_p = lt;
            return decode(QByteArrayView(from, lt - from));
        }

        // The bytes up to the next tag, entities left as they are.
        QByteArrayView rawText()
        {
            // No copy is made: a number is parsed straight from the part, and cellOf() decodes
            // only the types that hold text.
            const char *from = m_p;
            const char *lt = find('<');
            if (!lt)
                throw Damaged {};
            m_p = lt;
            return QByteArrayView(from, lt - from);
        }

        // Text of a CDATA section when the scanner stands at one.
        bool cdata(QString &out)
        {
            if (!starts("<![CDATA["))
                return false;
            // Nine is the length of the opening, and skipPast() stops three bytes after the
            // content ends. The content is not decoded, since "&" has no special meaning in a
            // CDATA section.
            const char *from = m_p + 9;
            skipPast("]]>");
            out += QString::fromUtf8(from, m_p - 3 - from);
            return true;
        }

        // Carries no message because the scanner does not know which part it reads; the Reader
        // method that made the scanner catches it and names the part.
        struct Damaged
        { };

    private:
        const char *find(char c) const
        {
            return static_cast<const char *>(std::memchr(m_p, c, std::size_t(m_end - m_p)));
        }
        bool starts(const char *lit) const
        {
            const std::size_t n = std::strlen(lit);
            // The length is compared first, so memcmp() does not read past the end.
            return std::size_t(m_end - m_p) >= n && std::memcmp(m_p, lit, n) == 0;
        }
        void skipPast(const char *lit)
        {
            const QByteArrayView rest(m_p, m_end - m_p);
            const qsizetype at = rest.indexOf(QByteArrayView(lit));
            if (at < 0)
                throw Damaged {};
            m_p += at + qsizetype(std::strlen(lit));
        }
        static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        void readTag(Tag &tag)
        {
            // Callers reuse one Tag, so it is cleared first: a cell without a type would otherwise
            // keep the type of the cell before it.
            tag = Tag();
            ++m_p; // '<'
            if (m_p < m_end && *m_p == '/') {
                tag.closing = true;
                ++m_p;
            }
            const char *nameStart = m_p;
            while (m_p < m_end && !blank(*m_p) && *m_p != '>' && *m_p != '/')
                ++m_p;
            tag.name = QByteArrayView(nameStart, m_p - nameStart);
            // "x:row" becomes "row". Attribute names keep their prefix, so "r:id" is not taken for
            // "r".
            if (const qsizetype colon = tag.name.indexOf(':'); colon >= 0)
                tag.name = tag.name.sliced(colon + 1);
            for (;;) {
                while (m_p < m_end && blank(*m_p))
                    ++m_p;
                if (m_p >= m_end)
                    throw Damaged {};
                if (*m_p == '>') {
                    ++m_p;
                    return;
                }
                if (*m_p == '/') {
                    if (m_p + 1 >= m_end || m_p[1] != '>')
                        throw Damaged {};
                    tag.selfClosing = true;
                    m_p += 2;
                    return;
                }
                const char *attrStart = m_p;
                while (m_p < m_end && *m_p != '=' && !blank(*m_p) && *m_p != '>')
                    ++m_p;
                const QByteArrayView attr(attrStart, m_p - attrStart);
                while (m_p < m_end && blank(*m_p))
                    ++m_p;
                if (m_p >= m_end || *m_p != '=')
                    throw Damaged {};
                ++m_p;
                while (m_p < m_end && blank(*m_p))
                    ++m_p;
                if (m_p >= m_end || (*m_p != '"' && *m_p != '\''))
                    throw Damaged {};
                // The value ends at the same quote that opened it; a ">" or the other kind of
                // quote inside it does not end the tag.
                const char quote = *m_p++;
                const char *valueStart = m_p;
                const char *close
                    = static_cast<const char *>(std::memchr(m_p, quote, std::size_t(m_end - m_p)));
                if (!close)
                    throw Damaged {};
                m_p = close + 1;
                const QByteArrayView value(valueStart, close - valueStart);
                if (attr == "r")
                    tag.r = value;
                else if (attr == "s")
                    tag.s = value;
                else if (attr == "t")
                    tag.t = value;
            }
        }

    public:
        static QString decode(QByteArrayView raw)
        {
            // With no entity and no carriage return there is nothing to replace, so the bytes
            // convert in one go.
            if (!raw.contains('&') && !raw.contains('\r'))
                return QString::fromUtf8(raw);
            // Collected as UTF-8 and converted at the end, so the bytes of a multi-byte character
            // are copied one by one and stay together.
            QByteArray out;
            out.reserve(raw.size());
            for (qsizetype i = 0; i < raw.size(); ++i) {
                const char c = raw[i];
                if (c == '\r') {
                    // Line ends read as a parser reports them: CR LF and CR alone give LF.
                    out += '\n';
                    if (i + 1 < raw.size() && raw[i + 1] == '\n')
                        ++i;
                    continue;
                }
                if (c != '&') {
                    out += c;
                    continue;
                }
                const qsizetype semi = raw.indexOf(';', i);
                if (semi < 0)
                    throw Damaged {};
                const QByteArrayView name = raw.sliced(i + 1, semi - i - 1);
                if (name == "amp")
                    out += '&';
                else if (name == "lt")
                    out += '<';
                else if (name == "gt")
                    out += '>';
                else if (name == "quot")
                    out += '"';
                else if (name == "apos")
                    out += '\'';
                else if (name.startsWith('#')) {
                    bool ok = false;
                    // "&#65;" and "&#x41;" both give "A". A carriage return written as "&#13;"
                    // stays one, as it does not pass through the line end branch above.
                    const uint code = name.startsWith("#x")
                        ? name.sliced(2).toByteArray().toUInt(&ok, 16)
                        : name.sliced(1).toByteArray().toUInt(&ok, 10);
                    if (!ok || code == 0 || code > 0x10FFFF)
                        throw Damaged {};
                    const char32_t u = code;
                    out += QString::fromUcs4(&u, 1).toUtf8();
                } else {
                    throw Damaged {};
                }
                // Goes on after the semicolon, so decoded text is not decoded again: "&amp;lt;"
                // gives "&lt;" and not "<".
                i = semi;
            }
            return QString::fromUtf8(out);
        }

    private:
        const char *m_p;
        const char *m_end;
    };

    // Text of <t> elements up to the end of the element `end` (is, or a run), phonetic
    // hints left out.
    static QString inlineText(SheetScanner &scan, QByteArrayView end)
    {
        // Rich text comes in runs, each with its own t element; they are joined with nothing in
        // between.
        QString text;
        SheetScanner::Tag tag;
        // The depth inside a phonetic hint: rPh raises it to 1, a t within it to 2, and their
        // closing tags bring it back to 0. Self-closing tags are left out of the count, as no
        // closing tag would lower it again.
        int skip = 0;
        while (scan.next(tag)) {
            if (tag.closing) {
                if (skip)
                    --skip;
                else if (tag.name == end)
                    return text;
                continue;
            }
            if (tag.selfClosing)
                continue;
            if (skip || tag.name == "rPh") {
                ++skip;
                continue;
            }
            if (tag.name == "t") {
                // text() stops at the "<" of a CDATA section too, so the two take turns: "a", a
                // section holding "b", then "c" gives "abc".
                for (;;) {
                    text += scan.text();
                    if (!scan.cdata(text))
                        break;
                }
            }
        }
        throw SheetScanner::Damaged {};
    }

    // A cell from its raw value: numbers and string indexes are read from the bytes as they
    // are (they hold no entities), texts decoded.
    SheetCell cellOf(QByteArrayView type, int style, QByteArrayView raw, bool hasInline,
        const QString &inlineValue, const QString &partName)
    {
        // An inline text wins whatever the type says. Its escapes are still in place here, unlike
        // those of the shared texts.
        if (type == "inlineStr" || hasInline)
            return SheetCell::fromText(unescapeXlsxText(inlineValue));
        if (type == "s") {
            bool ok = false;
            const int i = raw.trimmed().toInt(&ok);
            // An index outside the list means that the parts do not belong together, so the file
            // is refused rather than the cell left empty.
            if (!ok || i < 0 || i >= m_shared.size())
                fail(QStringLiteral("está danificado (%1: texto %2 inexistente).")
                         .arg(partName, QString::fromUtf8(raw)));
            return SheetCell::fromText(m_shared[i]);
        }
        if (type == "str")
            return SheetCell::fromText(unescapeXlsxText(SheetScanner::decode(raw)));
        if (type == "e")
            return SheetCell::fromText(SheetScanner::decode(raw));
        if (type == "b")
            return SheetCell::fromText(
                raw.trimmed() == "1" ? QStringLiteral("VERDADEIRO") : QStringLiteral("FALSO"));
        if (type == "d") {
            const QString value = SheetScanner::decode(raw);
            // The value may carry a time, as in "2024-03-05T10:30:00", and its first ten
            // characters are the date. What does not read as a date stays as text, so nothing
            // typed is lost.
            const QDate d = QDate::fromString(value.left(10), Qt::ISODate);
            return d.isValid() ? SheetCell::fromDate(d) : SheetCell::fromText(value);
        }
        const QByteArrayView digits = raw.trimmed();
        // A cell that has a style but no value; readSheet() drops it.
        if (digits.isEmpty())
            return {};
        double number = 0;
        // from_chars() expects a decimal point whatever the locale. The whole text must be used
        // up: "12abc" stops after 12 and stays text, as does "1e999", which is out of range.
        const auto [end, ec]
            = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (ec != std::errc() || end != digits.data() + digits.size())
            return SheetCell::fromText(SheetScanner::decode(raw));
        // Without a styles part the list is empty, and numbers stay numbers. A number beyond the
        // date range keeps its value even under a date style.
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles[style]) {
            const QDate d = serialDate(number);
            return d.isValid() ? SheetCell::fromDate(d) : SheetCell::fromNumber(number);
        }
        return SheetCell::fromNumber(number);
    }

    Sheet readSheet(const QByteArray &bytes, const QString &partName)
    {
        Sheet sheet;
        SheetScanner scan(bytes);
        SheetScanner::Tag tag;
        // A row is kept once a value arrives in it, and grows only up to its last value:
        // cells and rows without one (a "<c r=\"XFD1\"/>" in every row) cost nothing.
        SheetRow *row = nullptr;
        bool inRow = false;
        // Rows and cells may leave out their position; this and nextColumn supply it from what
        // came before.
        int lastLine = 0;
        int nextColumn = 0;
        qsizetype stored = 0;
        try {
            while (scan.next(tag)) {
                if (tag.closing)
                    continue;
                if (tag.name == "row") {
                    bool ok = false;
                    qint64 line = tag.r.toLongLong(&ok);
                    if (!ok || line <= lastLine)
                        line = qint64(lastLine) + 1;
                    if (line > MaxRows)
                        fail(QStringLiteral("está danificado (%1: a linha %2 passa da última "
                                            "linha de uma planilha, 1.048.576).")
                                 .arg(partName)
                                 .arg(line));
                    lastLine = int(line);
                    // Cleared before the list of rows can grow again, because an append may move
                    // the rows and leave the pointer dangling.
                    row = nullptr;
                    inRow = true;
                    nextColumn = 0;
                    continue;
                }
                if (tag.name != "c" || !inRow)
                    continue;
                int col = columnOf(tag.r);
                if (col < 0)
                    col = nextColumn;
                const QByteArrayView type = tag.t; // views into the part, which outlives them
                const int style = tag.s.toInt();
                QByteArrayView value;
                QString inlineValue;
                bool hasInline = false;
                bool hasValue = false;
                std::optional<QString> formula;
                if (!tag.selfClosing) {
                    SheetScanner::Tag inner;
                    for (;;) {
                        if (!scan.next(inner))
                            throw SheetScanner::Damaged {};
                        if (inner.closing) {
                            if (inner.name == "c")
                                break;
                            continue;
                        }
                        // An empty "<v/>" leaves hasValue false, so a formula followed by one
                        // counts as having no result.
                        if (inner.selfClosing)
                            continue;
                        if (inner.name == "v") {
                            value = scan.rawText();
                            hasValue = true;
                        } else if (inner.name == "is") {
                            inlineValue = inlineText(scan, "is");
                            hasInline = true;
                        } else if (inner.name == "f") {
                            formula = scan.text(); // its result, when calculated, is in <v>
                        }
                    }
                }
                // A formula with no result held is no empty cell: the import must say so.
                const SheetCell c = formula && !hasValue && !hasInline
                    ? SheetCell::fromFormula(QLatin1Char('=') + *formula)
                    : cellOf(type, style, value, hasInline, inlineValue, partName);
                // Set before the test for an empty cell, since an empty cell takes up its column
                // too.
                nextColumn = col + 1;
                if (c.isEmpty())
                    continue;
                if (!row) {
                    sheet.rows.append(SheetRow { lastLine, {} });
                    row = &sheet.rows.last();
                }
                if (col >= row->cells.size()) {
                    // Counts what the row grows by, gaps included: with only A filled, a value in
                    // D adds 3. The limit is tested before the resize, so the memory is not
                    // claimed first.
                    stored += col + 1 - row->cells.size();
                    if (stored > MaxSheetCells)
                        throw DataError(tooManyCells());
                    row->cells.resize(col + 1);
                }
                row->cells[col] = c;
            }
        } catch (const SheetScanner::Damaged &) {
            // Damage found by decode() inside cellOf() and by inlineText() arrives here as well. A
            // DataError from the loop is another type and passes through with its own message.
            fail(QStringLiteral("está danificado (%1).").arg(partName));
        }
        return sheet;
    }

    QString m_path;
    unzFile m_zip;
    // By the index that cells of type "s" hold, escapes already decoded.
    QStringList m_shared;
    // By the index in a cell's "s" attribute: whether that style shows a date.
    QList<bool> m_dateStyles;
    bool m_date1904 = false;
};

} // namespace

QString escapeXlsxText(const QString &text)
{
    if (!text.contains(QLatin1String("_x")) && !text.contains(QChar(0)))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The writer takes C strings: a NUL would end the text there, so it goes as its escape.
        if (text[i] == QChar(0)) {
            out += QLatin1String("_x0000_");
            continue;
        }
        // Only the underscore is escaped: "_x0041_" becomes "_x005F_x0041_". A "_x" that does not
        // begin a full escape, as in "_xyz", is left as it is.
        if (escapeAt(text, i))
            out += QLatin1String("_x005F");
        out += text[i];
    }
    return out;
}

QString unescapeXlsxText(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!escapeAt(text, i)) {
            out += text[i];
            continue;
        }
        // escapeAt() has checked the four hex digits, so the conversion cannot fail, and the
        // value, at most FFFF, fits one UTF-16 unit.
        const char16_t code = char16_t(QStringView(text).sliced(i + 2, 4).toUInt(nullptr, 16));
        out += QChar(code);
        // With the loop's own step this passes all seven characters. The decoded underscore is not
        // looked at again, so "_x005F_x0041_" gives "_x0041_" and stops there.
        i += 6;
    }
    return out;
}

Sheet readXlsx(const QString &path)
{
    // A local object, so the archive is closed on return and when an exception leaves read().
    Reader reader(path);
    return reader.read();
}

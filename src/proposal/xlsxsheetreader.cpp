/*
 * Reads the first sheet of an XLSX file, a zip archive of XML parts, into rows of text, number and
 * date cells. readXlsx() opens a Reader on the path and calls read(), which finds the sheet's
 * part, loads the shared strings and the styles, and only then parses the cells, because cells
 * refer to both by index. Each part is unpacked whole into memory before it is parsed. Errors
 * found on the way go through fail(), which throws a DataError naming the file; the Reader's
 * destructor closes the archive when read() returns or throws.
 */
#include "xlsxsheet.h"

#include "data/errors.h"

#include <QDir>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QXmlStreamReader>

#include <QFile>

#include <minizip/unzip.h>

#include <cmath>
#include <optional>

namespace {

constexpr qint64 MaxPartSize = 256ll * 1024 * 1024; // a part larger than this is refused

// The sheet's id attribute is looked up by this namespace, so the prefix a file uses for it does
// not matter.
const QString RelationshipsNs
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

class Reader
{
public:
    explicit Reader(const QString &path)
        : m_path(path)
        , m_zip(unzOpen64(QFile::encodeName(path).constData()))
    {
        // When the constructor throws, the destructor does not run; nothing leaks, since no
        // archive was opened.
        if (!m_zip)
            fail(QStringLiteral("não é uma planilha XLSX."));
    }
    ~Reader() { unzClose(m_zip); }
    // A copy would share the archive handle and close it a second time.
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    [[noreturn]] void fail(const QString &why) const
    {
        // Both texts go in through one arg() call, so a file name that holds "%2" is not itself
        // filled in with the reason.
        throw DataError(QStringLiteral("O arquivo \"%1\" %2")
                            .arg(QDir::toNativeSeparators(m_path), why));
    }

    // An absent part gives nullopt and the caller decides whether it matters; a damaged or
    // oversized one throws. The archive has one current file at a time, so a part is read and
    // closed here before the next is located.
    std::optional<QByteArray> part(const QString &name)
    {
        constexpr int caseInsensitive = 2;
        if (unzLocateFile(m_zip, name.toUtf8().constData(), caseInsensitive) != UNZ_OK)
            return std::nullopt;
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(m_zip) != UNZ_OK)
            fail(QStringLiteral("está danificado (%1).").arg(name));
        // Tested before reserve(), so that a huge declared size is refused without asking for the
        // memory.
        if (qint64(info.uncompressed_size) > MaxPartSize) {
            unzCloseCurrentFile(m_zip);
            fail(QStringLiteral("tem uma parte grande demais (%1).").arg(name));
        }
        QByteArray bytes;
        bytes.reserve(qsizetype(info.uncompressed_size));
        char buffer[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(m_zip, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, n);
            // The declared size is only what the archive says of itself, so the bytes really
            // unpacked are counted too. The loop stops at most one buffer past the limit, and the
            // test after it refuses the part.
            if (bytes.size() > MaxPartSize)
                break;
        }
        // The close checks the part's CRC.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK || n < 0 || bytes.size() > MaxPartSize)
            fail(QStringLiteral("está danificado (%1).").arg(name));
        return bytes;
    }

    // To be called after a parsing loop: atEnd() is also true after an XML error, so without this
    // a part cut short would pass for a complete, shorter one.
    void checkXml(const QXmlStreamReader &xml, const QString &name) const
    {
        if (xml.hasError())
            fail(QStringLiteral("está danificado (%1, linha %2: %3).")
                     .arg(name)
                     .arg(xml.lineNumber())
                     .arg(xml.errorString()));
    }

    Sheet read()
    {
        // Besides finding the part, this sets m_date1904, which serialDate() needs once cells are
        // read.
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
                    const auto v = xml.attributes().value(QLatin1String("date1904"));
                    m_date1904 = v == u"1" || v == u"true";
                } else if (xml.name() == u"sheet" && relId.isEmpty()) {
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
                        const QString target = xml.attributes().value(QLatin1String("Target")).toString();
                        // A leading slash means the archive's root, which entry names leave out:
                        // "/xl/worksheets/sheet2.xml" loses its slash. Other targets are relative
                        // to the workbook's folder: "worksheets/sheet2.xml" gets "xl/" in front.
                        return target.startsWith(u'/') ? target.mid(1)
                                                       : QStringLiteral("xl/") + target;
                    }
                }
                checkXml(xml, QStringLiteral("xl/_rels/workbook.xml.rels"));
            }
        // Reached without a sheet id, a relationships part or a matching entry. If this part is
        // absent as well, read() fails.
        return QStringLiteral("xl/worksheets/sheet1.xml");
    }

    // The text of an <si> or <is>: its <t>, or the <t> of its runs; phonetic hints left out.
    QString richText(QXmlStreamReader &xml)
    {
        QString text;
        // Copied, because name() changes with each token. The reader stands on the opening tag at
        // the call and on the matching end tag at return, so the caller's loop goes on right
        // behind it.
        const QString endName = xml.name().toString();
        int skipDepth = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                // skipDepth counts the open elements from rPh inwards: rPh makes it 1, a t inside
                // it 2, and their end tags bring it back to 0. Text is taken only at 0.
                if (xml.name() == u"rPh" || skipDepth)
                    ++skipDepth;
                else if (xml.name() == u"t")
                    text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (token == QXmlStreamReader::EndElement) {
                if (skipDepth)
                    --skipDepth;
                else if (xml.name() == endName)
                    break;
            }
        }
        return text;
    }

    void readSharedStrings()
    {
        const auto bytes = part(QStringLiteral("xl/sharedStrings.xml"));
        if (!bytes)
            return;
        QXmlStreamReader xml(*bytes);
        // An entry is added even when its text is empty, since cells refer to entries by position.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                m_shared << richText(xml);
        checkXml(xml, QStringLiteral("xl/sharedStrings.xml"));
    }

    // A format code shows a date when, outside quoted text, brackets and escapes, it
    // holds a day, month, year, hour or second code.
    static bool isDateCode(QStringView code)
    {
        // "[Red]0.00" has its d in brackets only and is no date; "[h]:mm" skips the h but is still
        // found by its m.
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
                // The character after a backslash, underscore or asterisk is a literal, a width or
                // a filler, not a code, so it is skipped too.
                ++i;
            } else {
                const QChar l = c.toLower();
                if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's')
                    return true;
            }
        }
        return false;
    }

    static bool isBuiltinDate(int id)
    {
        // Built-in formats need no numFmt entry in the styles part, so a date among them can only
        // be told by its id.
        return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
            || (id >= 50 && id <= 58);
    }

    void readStyles()
    {
        const auto bytes = part(QStringLiteral("xl/styles.xml"));
        if (!bytes)
            return;
        // The format codes stand before cellXfs in the part, so this set is complete when the
        // first xf there is looked up.
        QSet<int> dateFormats;
        QXmlStreamReader xml(*bytes);
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"numFmt") {
                    if (isDateCode(xml.attributes().value(QLatin1String("formatCode"))))
                        dateFormats.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt());
                } else if (xml.name() == u"cellXfs") {
                    // Other lists in the part, such as cellStyleXfs, hold xf elements too; a
                    // cell's style index counts only those in cellXfs.
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == u"xf") {
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    // Every xf adds an entry, date or not, so that the position in m_dateStyles is
                    // the style index.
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
        // Keeps the conversion to an integer in range: NaN, infinities and negatives give an
        // invalid date. 2958465 days from the 1899 base is 31 December 9999.
        if (!std::isfinite(serial) || serial < 0 || serial > 2958465)
            return {};
        // The fraction is the time of day and is dropped: 45292.75 gives 45292, which is 1 January
        // 2024, or 2 January 2028 in a 1904 workbook.
        const qint64 days = qint64(std::floor(serial));
        return m_date1904 ? QDate(1904, 1, 1).addDays(days) : QDate(1899, 12, 30).addDays(days);
    }

    // "C12" gives column 2; -1 when the reference has no letters.
    static int columnOf(QStringView ref)
    {
        // Letters count in base 26 with A as 1: "AB7" gives 1, then 1 * 26 + 2 = 28, and so column
        // 27 from zero. Columns past 16384 also return -1.
        int col = 0;
        qsizetype i = 0;
        for (; i < ref.size() && ref[i].isLetter(); ++i)
            col = col * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        return i == 0 || col > 16384 ? -1 : col - 1;
    }

    SheetCell cell(QXmlStreamReader &xml, const QString &partName)
    {
        // The attributes belong to the opening tag the reader stands on, so they are taken before
        // the loop moves on.
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        const int style = xml.attributes().value(QLatin1String("s")).toInt();
        QString value;
        QString inlineText;
        bool hasInline = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                // Only the stored value is read; a formula element is skipped whole, so a formula
                // cell yields its saved result.
                if (xml.name() == u"v")
                    value = xml.readElementText();
                else if (xml.name() == u"is") {
                    inlineText = richText(xml);
                    hasInline = true;
                } else
                    xml.skipCurrentElement();
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"c") {
                break;
            }
        }
        if (type == u"inlineStr" || hasInline)
            return SheetCell::fromText(inlineText);
        if (type == u"s") {
            bool ok = false;
            const int i = value.toInt(&ok);
            // An index outside the shared strings refuses the whole file, rather than letting a
            // cell pass with a missing text.
            if (!ok || i < 0 || i >= m_shared.size())
                fail(QStringLiteral("está danificado (%1: texto %2 inexistente).")
                         .arg(partName, value));
            return SheetCell::fromText(m_shared[i]);
        }
        if (type == u"str" || type == u"e")
            return SheetCell::fromText(value);
        if (type == u"b")
            return SheetCell::fromText(value == u"1" ? QStringLiteral("VERDADEIRO")
                                                     : QStringLiteral("FALSO"));
        if (type == u"d") {
            // The first ten characters are the date: "2024-03-05T10:30:00" gives 5 March 2024,
            // without its time.
            const QDate d = QDate::fromString(value.left(10), Qt::ISODate);
            return d.isValid() ? SheetCell::fromDate(d) : SheetCell::fromText(value);
        }
        if (value.isEmpty())
            return {};
        bool ok = false;
        // The file writes a decimal point whatever the user's locale, hence the C locale.
        const double number = QLocale::c().toDouble(value, &ok);
        if (!ok)
            return SheetCell::fromText(value);
        // A cell without a style attribute has style 0. The upper bound also covers a workbook
        // without a styles part, where the list is empty and numbers stay numbers.
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles[style]) {
            const QDate d = serialDate(number);
            return d.isValid() ? SheetCell::fromDate(d) : SheetCell::fromNumber(number);
        }
        return SheetCell::fromNumber(number);
    }

    Sheet readSheet(const QByteArray &bytes, const QString &partName)
    {
        Sheet sheet;
        QXmlStreamReader xml(bytes);
        SheetRow *row = nullptr;
        int lastLine = 0;
        int nextColumn = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"row") {
                bool ok = false;
                int line = xml.attributes().value(QLatin1String("r")).toInt(&ok);
                if (!ok || line <= lastLine)
                    line = lastLine + 1;
                lastLine = line;
                sheet.rows.append(SheetRow { line, {} });
                // Appending may move the rows in memory, so the pointer is taken anew after each
                // append.
                row = &sheet.rows.last();
                nextColumn = 0;
            } else if (xml.name() == u"c" && row) {
                int col = columnOf(xml.attributes().value(QLatin1String("r")));
                if (col < 0)
                    col = nextColumn;
                // columnOf() stays below this limit, but a cell without a reference that follows
                // one in the last column reaches it.
                if (col >= 16384)
                    fail(QStringLiteral("está danificado (%1).").arg(partName));
                const SheetCell c = cell(xml, partName);
                // Columns the file leaves out become empty cells: after A5, a cell D5 adds B, C
                // and D, then fills D. A repeated reference overwrites the earlier cell.
                while (row->cells.size() <= col)
                    row->cells.append(SheetCell());
                row->cells[col] = c;
                nextColumn = col + 1;
            }
        }
        checkXml(xml, partName);
        return sheet;
    }

    QString m_path;
    unzFile m_zip;
    QStringList m_shared;
    QList<bool> m_dateStyles;
    bool m_date1904 = false;
};

} // namespace

Sheet readXlsx(const QString &path)
{
    Reader reader(path);
    return reader.read();
}

/*
 * Composes a small xlsx workbook as a list of named XML parts and packs such a list into a zip
 * file. A test writes its own rows as XML, passes them with a styles part, often brazilianStyles,
 * to workbookParts, may change or add parts in the returned list, and hands it to writeZip. The
 * XML is joined as plain text and neither parsed nor escaped, so the caller's fragments must
 * already be well-formed and fit the place where they are inserted.
 */
#pragma once

// Workbooks composed by hand from their XML parts, the way spreadsheet programs write them,
// so that the reader is tested against files that no writer of ours produced.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QFile>

#include <minizip/zip.h>
#include <zlib.h>

#include <utility>

namespace fixture {

struct XlsxPart
{
    // The path inside the archive, with forward slashes and no leading one, as in xl/workbook.xml.
    QString name;
    // Written byte for byte, so a test can also store a damaged part.
    QByteArray xml;
};

// Creates the archive, replacing a file already at the path, and adds the parts in list order.
// Names are not compared, so a list with the same name twice gives two entries of that name;
// replace a part in the list instead of appending another.
inline bool writeZip(const QString &path, const QList<XlsxPart> &parts)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const XlsxPart &p : parts) {
        zip_fileinfo info {};
        // Once ok is false the && chain skips every later part, so nothing more is opened after a
        // failure.
        ok = ok
            && zipOpenNewFileInZip64(zip, p.name.toUtf8().constData(), &info, nullptr, 0, nullptr,
                   0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0)
                == ZIP_OK
            && zipWriteInFileInZip(zip, p.xml.constData(), unsigned(p.xml.size())) == ZIP_OK
            && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands first so that it runs even when a part failed: it writes the archive's
    // directory and releases the handle. A false result can therefore leave an incomplete file at
    // the path.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The parts every workbook carries; `sheet` is the body of <sheetData>, `shared` the <si>
// elements (none: no shared-strings part), `styles` the whole styles part.
inline QList<XlsxPart> workbookParts(const QByteArray &sheetData, const QByteArray &shared,
    const QByteArray &styles, const QByteArray &workbookPr = QByteArray())
{
    // The caller's rows land in plan1.xml: the first sheet, Itens, has r:id rId3, whose target
    // worksheets/plan1.xml is relative to xl/. A reader that takes sheet1.xml by its name, or the
    // first worksheet relationship, rId2, gets the single cell "errada" instead, which shows the
    // mistake in the test. workbookPr goes in ahead of the sheets element, where the schema wants
    // it, and adds nothing when empty. The dimension stays A1:I4 whatever rows are passed, so it
    // does not describe them.
    QList<XlsxPart> parts {
        { QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/plan1.xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "</Types>" },
        { QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>" },
        // Two sheets, the second named first in the relationships, and the sheet part not
        // at the usual name: the reader must follow the workbook's own order.
        { QStringLiteral("xl/workbook.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                + workbookPr
                + "<sheets><sheet name=\"Itens\" sheetId=\"1\" r:id=\"rId3\"/>"
                  "<sheet name=\"Outra\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>" },
        { QStringLiteral("xl/_rels/workbook.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>"
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet\" Target=\"worksheets/plan1.xml\"/>"
            "</Relationships>" },
        { QStringLiteral("xl/styles.xml"), styles },
        { QStringLiteral("xl/worksheets/sheet1.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>errada</t></is></c></row>"
            "</sheetData></worksheet>" },
        { QStringLiteral("xl/worksheets/plan1.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<dimension ref=\"A1:I4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
            "<sheetData>"
                + sheetData + "</sheetData></worksheet>" },
    };
    // The test is for null, not for empty: a default-constructed QByteArray leaves the part out,
    // while one made from "" adds a table with no strings. Cells of type s refer to the si
    // elements by position, counted from 0.
    if (!shared.isNull())
        parts.append({ QStringLiteral("xl/sharedStrings.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                + shared + "</sst>" });
    return parts;
}

// Styles as a spreadsheet program in Brazil writes them: style 0 general, 1 a custom
// "DD/MM/YYYY" date, 2 a money format with a quoted "R$" and a locale bracket (not a date),
// 3 the built-in date format 14, 4 a percentage.
inline QByteArray brazilianStyles()
{
    // A cell's s attribute is an index into cellXfs, counted from 0, so the order of those entries
    // must stay. The lone cellStyleXfs entry is a trap: a reader that counted it too would shift
    // by one and give s=2 the date format 164 instead of the money format 165. The D in [RED] is
    // another, for a reader that looks for date letters inside brackets. Formats 14 and 10 are
    // built in and have no numFmt element, so the reader must know them by number. Keep the count
    // attributes in step when adding entries.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"DD/MM/YYYY\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"[$R$-416]\\ #,##0.00;[RED]\\-[$R$-416]\\ "
           "#,##0.00\"/>"
           "</numFmts>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
           "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"165\" fontId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"14\" fontId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"10\" fontId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
           "</styleSheet>";
}

} // namespace fixture

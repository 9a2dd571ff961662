/*
 * Checks how spreadsheet files become cells and back: first the rules that turn a cell's text into
 * a number or a date, then CSV, then XLSX workbooks, and last the files that must be refused.
 * Bytes or a workbook built from XML parts go to the reader, and the rows it returns are compared
 * as lists of short strings made by describe(). CSV cells come back as text even where a number
 * was written, while workbook cells carry their kind. The message of a refusal is fetched through
 * errorOf().
 */
#include "data/errors.h"
#include "errorof.h"
#include "sheets/csvsheet.h"
#include "sheets/spreadsheet.h"
#include "sheets/xlsxsheet.h"
#include "xlsxfixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

// Lets the enum be a column of a test table and be fetched by QFETCH. The macro has to stand at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(NumberReading)

namespace {

// A cell as text for comparisons: "t:abc", "n:1.5", "d:2024-03-05" or "" for an empty one.
QString describe(const SheetCell &c)
{
    switch (c.kind) {
    case SheetCell::Kind::Empty:
        return {};
    case SheetCell::Kind::Text:
        return QStringLiteral("t:") + c.text;
    case SheetCell::Kind::Number:
        return QStringLiteral("n:") + QString::number(c.number, 'g', 17);
    case SheetCell::Kind::Date:
        return QStringLiteral("d:") + c.date.toString(Qt::ISODate);
    // A formula has this kind when the file holds no result for it; with a result the cell reads
    // as that value, so B1*2 with 4 stored gives "n:4".
    case SheetCell::Kind::Formula:
        return QStringLiteral("f:") + c.text;
    }
    return {};
}

// Text as "Unicode text" files hold it: UTF-16 after its byte-order mark.
QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        // Each QChar is one 16-bit unit, split into its two bytes: € is U+20AC, so it goes out as
        // AC 20 in little-endian order and as 20 AC in big-endian.
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

QStringList describe(const SheetRow &r)
{
    QStringList out;
    for (const SheetCell &c : r.cells)
        out << describe(c);
    // Empty cells at the end are dropped, so a row compares equal with or without them; those
    // further left stay as "" and keep the columns in place. A test that cares about the stored
    // length must look at cells.size().
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

class TstSpreadsheet : public QObject
{
    Q_OBJECT
private slots:
    void numberRule_data();
    void numberRule();
    void dates_data();
    void dates();
    void columnLetters();

    void csvReading_data();
    void csvReading();
    void csvWrittenAsBrazilianProgramsExpect();
    void csvRoundTrip();
    void csvFormulasStayText_data();
    void csvFormulasStayText();
    void csvOpenQuote_data();
    void csvOpenQuote();

    void handWrittenWorkbook();
    void workbookIn1904DateSystem();
    void worksheetText_data();
    void worksheetText();
    void projectWorkbookRoundTrip();
    void workbookTextEscapes_data();
    void workbookTextEscapes();
    void badFiles_data();
    void badFiles();
    void emptyCellsCostNothing();
    void limits_data();
    void limits();
};

void TstSpreadsheet::numberRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<NumberReading>("reading");
    // Value and decimals are compared for Ok rows alone; the zeros in the others are fillers.
    QTest::addColumn<double>("value");
    // Digits written after the decimal separator, final zeros included: "12.50" is 12.5 with 2
    // decimals.
    QTest::addColumn<int>("decimals");
    using R = NumberReading;
    // A comma is the decimal separator and dots before it must part groups of three: "1.234,56" is
    // 1234.56 with 2 decimals.
    QTest::newRow("brazilian grouped") << "1.234,56" << R::Ok << 1234.56 << 2;
    QTest::newRow("brazilian two groups") << "1.234.567,5" << R::Ok << 1234567.5 << 1;
    QTest::newRow("brazilian comma only") << "12,5" << R::Ok << 12.5 << 1;
    QTest::newRow("brazilian groups, no decimals") << "1.234.567" << R::Ok << 1234567.0 << 0;
    QTest::newRow("plain") << "1234.56" << R::Ok << 1234.56 << 2;
    QTest::newRow("plain short decimals") << "12.50" << R::Ok << 12.5 << 2;
    // Also a dot before three digits, but a number grouped in thousands does not begin with a lone
    // 0, so the dot can be decimal and nothing else.
    QTest::newRow("plain leading zero group") << "0.500" << R::Ok << 0.5 << 3;
    QTest::newRow("both readings agree") << "1234" << R::Ok << 1234.0 << 0;
    QTest::newRow("blanks and sign") << "  -10,25 " << R::Ok << -10.25 << 2;
    QTest::newRow("no-break space") << QStringLiteral("\u00A07,5") << R::Ok << 7.5 << 1;
    QTest::newRow("leading comma") << ",5" << R::Ok << 0.5 << 1;
    // 1234 to a Brazilian reader, 1.234 to a program that writes plain numbers. Both are valid, so
    // the text is reported as ambiguous instead of being given either value.
    QTest::newRow("dot then three digits") << "1.234" << R::Ambiguous << 0.0 << 0;
    QTest::newRow("dot then three digits, negative") << "-12.500" << R::Ambiguous << 0.0 << 0;
    // With dot and comma both present the comma has to come last; here it comes first, so the text
    // is refused and not read as 1234.56.
    QTest::newRow("american grouping") << "1,234.56" << R::Unreadable << 0.0 << 0;
    QTest::newRow("two commas") << "1,234,5" << R::Unreadable << 0.0 << 0;
    QTest::newRow("bad grouping") << "12.34,5" << R::Unreadable << 0.0 << 0;
    QTest::newRow("misplaced comma among groups") << "1.23,456" << R::Unreadable << 0.0 << 0;
    QTest::newRow("trailing separator") << "12," << R::Unreadable << 0.0 << 0;
    QTest::newRow("currency") << "R$ 10,00" << R::Unreadable << 0.0 << 0;
    QTest::newRow("letters") << "dez" << R::Unreadable << 0.0 << 0;
    QTest::newRow("exponent") << "1e3" << R::Unreadable << 0.0 << 0;
    QTest::newRow("empty") << "   " << R::Empty << 0.0 << 0;
}

void TstSpreadsheet::numberRule()
{
    QFETCH(QString, text);
    QFETCH(NumberReading, reading);
    QFETCH(double, value);
    QFETCH(int, decimals);
    const ParsedNumber n = parseSheetNumber(text);
    QCOMPARE(n.reading, reading);
    if (reading == NumberReading::Ok) {
        QCOMPARE(n.value, value);
        QCOMPARE(n.decimals, decimals);
    }
}

void TstSpreadsheet::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    // The day comes first, so 05/03 is 5 March and not 3 May.
    QTest::newRow("brazilian") << "05/03/2025" << QDate(2025, 3, 5);
    QTest::newRow("one-digit day and month") << " 5/3/2025 " << QDate(2025, 3, 5);
    QTest::newRow("iso") << "2025-03-05" << QDate(2025, 3, 5);
    // Refusal is an invalid QDate, which equals another invalid one in dates(). A two-digit year
    // is refused and not placed in a century.
    QTest::newRow("two-digit year") << "05/03/25" << QDate();
    QTest::newRow("no such day") << "30/02/2025" << QDate();
    QTest::newRow("month first is not guessed") << "13/13/2025" << QDate();
    QTest::newRow("words") << "amanhã" << QDate();
}

void TstSpreadsheet::dates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(parseSheetDate(text), date);
}

void TstSpreadsheet::columnLetters()
{
    // Indexes start at 0 and there is no letter for zero, so this is not plain base 26: A to Z
    // take 0 to 25, AA to ZZ the next 676, 26 to 701, and 702 starts three letters. The :: is
    // needed because the test slot of the same name hides the function.
    QCOMPARE(::columnLetters(0), QStringLiteral("A"));
    QCOMPARE(::columnLetters(25), QStringLiteral("Z"));
    QCOMPARE(::columnLetters(26), QStringLiteral("AA"));
    QCOMPARE(::columnLetters(701), QStringLiteral("ZZ"));
    QCOMPARE(::columnLetters(702), QStringLiteral("AAA"));
}

void TstSpreadsheet::csvReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::newRow("semicolons, UTF-8 with BOM, CRLF")
        << QByteArray("\xEF\xBB\xBFLote;Marca\r\n1;Ma\xC3\xA7\xC3\xA3\r\n")
        << QList<QStringList> { { "t:Lote", "t:Marca" }, { "t:1", QStringLiteral("t:Maçã") } };
    // E7 E3 is not valid UTF-8, so the same word must come out through Windows-1252.
    QTest::newRow("commas, Windows-1252, LF")
        << QByteArray("Lote,Marca\n1,Ma\xE7\xE3\n")
        << QList<QStringList> { { "t:Lote", "t:Marca" }, { "t:1", QStringLiteral("t:Maçã") } };
    QTest::newRow("decimal commas stay in their field with semicolons") << QByteArray(
        "A;B\n1,5;2,25\n") << QList<QStringList> { { "t:A", "t:B" }, { "t:1,5", "t:2,25" } };
    QTest::newRow("quoted separators, quotes and line breaks")
        << QByteArray("A;B\n\"x;y\";\"diz \"\"oi\"\"\nlinha 2\"\n")
        << QList<QStringList> { { "t:A", "t:B" }, { "t:x;y", "t:diz \"oi\"\nlinha 2" } };
    // The separator is picked from the first line without its quoted parts: the semicolon lies
    // inside quotes, so the comma outside wins.
    QTest::newRow("a semicolon inside quotes does not choose the separator") << QByteArray(
        "\"a;b\",c\n1,2\n") << QList<QStringList> { { "t:a;b", "t:c" }, { "t:1", "t:2" } };
    QTest::newRow("sep= line names the separator and is skipped") << QByteArray(
        "sep=,\nA;x,B\n1,2\n") << QList<QStringList> { { "t:A;x", "t:B" }, { "t:1", "t:2" } };
    QTest::newRow("UTF-16, little-endian, with BOM") << utf16(QStringLiteral("Lote;M\n1;çã\r\n"),
        true) << QList<QStringList> { { "t:Lote", "t:M" }, { "t:1", QStringLiteral("t:çã") } };
    QTest::newRow("UTF-16, big-endian, with BOM") << utf16(QStringLiteral("A;B\n1;€"),
        false) << QList<QStringList> { { "t:A", "t:B" }, { "t:1", QStringLiteral("t:€") } };
    // A quote opens a quoted value just at the start of a field: 21" and 3" keep theirs, while "X"
    // loses its pair.
    QTest::newRow("a quote inside a value is the value's own (an inch mark)")
        << QByteArray("Item;Marca\nMonitor 21\" LED;Acme\nCabo 3\";\"X\"\n")
        << QList<QStringList> { { "t:Item", "t:Marca" }, { "t:Monitor 21\" LED", "t:Acme" },
               { "t:Cabo 3\"", "t:X" } };
    // Were the mark taken as an opening quote, the semicolon behind it would seem quoted and no
    // separator would be found.
    QTest::newRow("an inch mark in the first line does not hide the separator")
        << QByteArray("Tela 21\" LED;Marca\n1;2\n")
        << QList<QStringList> { { "t:Tela 21\" LED", "t:Marca" }, { "t:1", "t:2" } };
    QTest::newRow("empty fields and no final line end") << QByteArray(
        "A;B;C\n;2;") << QList<QStringList> { { "t:A", "t:B", "t:C" }, { "", "t:2" } };
}

void TstSpreadsheet::csvReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, rows);
    const Sheet sheet = parseCsv(bytes);
    QCOMPARE(sheet.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(describe(sheet.rows[i]), rows[i]);
        QCOMPARE(sheet.rows[i].line, int(i + 1));
    }
}

void TstSpreadsheet::csvWrittenAsBrazilianProgramsExpect()
{
    SheetOut out;
    out.columns = { { "Lote" }, { "Valor" }, { "Data" }, { "Texto" } };
    out.rows = { { SheetCell::fromNumber(1), SheetCell::fromNumber(1234.5),
                     SheetCell::fromDate(QDate(2025, 3, 5)), SheetCell::fromText("a;b") },
        { SheetCell::fromNumber(2), SheetCell(), SheetCell(), SheetCell::fromText(" x") } };
    // A byte-order mark, semicolons, CRLF, a decimal comma without group marks and day-first
    // dates. Quotes are put around "a;b" for its separator and around " x" for its leading blank;
    // empty cells leave their separators standing, so the columns do not shift.
    QCOMPARE(csvBytes(out),
        QByteArray(
            "\xEF\xBB\xBFLote;Valor;Data;Texto\r\n1;1234,5;05/03/2025;\"a;b\"\r\n2;;;\" x\"\r\n"));
}

void TstSpreadsheet::csvRoundTrip()
{
    SheetOut out;
    out.columns = { { "A" }, { "B" } };
    out.rows = { { SheetCell::fromText(QStringLiteral("Çedilha \"aspas\"\r\nquebra")),
        SheetCell::fromNumber(0.1) } };
    const Sheet back = parseCsv(csvBytes(out));
    QCOMPARE(back.rows.size(), 2);
    // The break in the quoted text must return as CRLF, not cut down to LF. The number comes back
    // as the text "0,1", since a CSV file has no cell kinds.
    QCOMPARE(describe(back.rows[1]),
        (QStringList { QStringLiteral("t:Çedilha \"aspas\"\r\nquebra"), "t:0,1" }));
}

void TstSpreadsheet::csvFormulasStayText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field"); // as written
    // First the apostrophe, then the CSV quoting: the text holds quotes, so it is wrapped and each
    // inner quote is doubled.
    QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"http://x\")")
                            << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
    QTest::newRow("plus") << QStringLiteral("+1+1") << QByteArray("'+1+1");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QByteArray("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << QStringLiteral("\t=1") << QByteArray("'\t=1");
    // Unlike the tab above, a carriage return can be a line end to a CSV reader, so this field
    // needs quotes as well.
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << QByteArray("\"'\r=1\"");
    // Reading takes one apostrophe off a formula. A text that already has one is therefore given a
    // second, so "'=1" goes out as "''=1" and returns unchanged.
    QTest::newRow("an apostrophe before a formula") << QStringLiteral("'=1") << QByteArray("''=1");
    QTest::newRow("an apostrophe alone stays") << QStringLiteral("'a") << QByteArray("'a");
    QTest::newRow("inside, no formula") << QStringLiteral("a=b-c") << QByteArray("a=b-c");
}

// A text that a spreadsheet program would run goes out as text, and comes back as it was.
void TstSpreadsheet::csvFormulasStayText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    SheetOut out;
    out.columns = { { "A" }, { "B" } };
    // The -5 next to the text begins with a minus too, but it is a number cell and must go out
    // without an apostrophe.
    out.rows = { { SheetCell::fromText(text), SheetCell::fromNumber(-5) } };
    const QByteArray bytes = csvBytes(out);
    QCOMPARE(bytes,
        "\xEF\xBB\xBF"
        "A;B\r\n"
            + field + ";-5\r\n");
    const Sheet back = parseCsv(bytes);
    QCOMPARE(back.rows.size(), 2);
    QCOMPARE(back.rows[1].cells.value(0).text, text);
    QCOMPARE(back.rows[1].cells.value(1).text, QStringLiteral("-5"));
}

void TstSpreadsheet::csvOpenQuote_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::newRow("in a data row") << QByteArray("A;B\n1;\"x\n2;y\n3;z\n") << 2;
    QTest::newRow("after a quoted line break")
        << QByteArray("A;B\r\n1;\"a\r\nb\"\r\n2;\"c;d\r\n") << 4;
}

// A quote that is never closed would make the rest of the file one value: refused, with the
// line where it opened.
void TstSpreadsheet::csvOpenQuote()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QCOMPARE(errorOf([&] { parseCsv(bytes); }),
        QStringLiteral("A planilha tem uma aspa (\") aberta na linha %1 que não é fechada: o "
                       "resto do arquivo seria lido como um só valor. Corrija a linha e importe "
                       "de novo.")
            .arg(line));
}

void TstSpreadsheet::handWrittenWorkbook()
{
    // Shared strings as an office suite writes them: plain, rich text in runs, and a
    // phonetic hint that is not part of the text. Row 2 is priced with a date cell (custom
    // format), row 3 has an empty styled cell, an inline string and a formula result, row 5
    // skips row 4 and column C, and uses the built-in date format.
    const QByteArray shared
        = "<si><t>Lote</t></si><si><t>Ordem</t></si>"
          "<si><r><rPr><b/></rPr><t>Marca/</t></r><r><t>Especificação</t></r></si>"
          "<si><t xml:space=\"preserve\"> Acme </t><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>";
    // A cell's s picks its style, and the style decides whether a number is a date. 45721 is 5
    // March 2025 as a count of days; 45722.75 is 18:00 on the next day, and its fraction is
    // dropped. B3 has a style and no value, and D3 stores the result of its formula.
    const QByteArray data
        = "<row r=\"1\" spans=\"1:4\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
          "t=\"s\"><v>1</v></c>"
          "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"inlineStr\"><is><t>Dt. "
          "Validade</t></is></c></row>"
          "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c><c r=\"C2\" "
          "t=\"s\"><v>3</v></c>"
          "<c r=\"D2\" s=\"1\"><v>45721</v></c></row>"
          "<row r=\"3\"><c r=\"A3\" s=\"2\"><v>1234.5</v></c><c r=\"B3\" s=\"1\"/>"
          "<c r=\"C3\" t=\"inlineStr\"><is><t>em linha</t></is></c>"
          "<c r=\"D3\" t=\"str\"><f>A3&amp;\"x\"</f><v>1234.5x</v></c></row>"
          "<row r=\"5\"><c r=\"A5\"><v>3</v></c><c r=\"D5\" s=\"3\"><v>45722.75</v></c></row>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feito à mão.xlsx"));
    QVERIFY(writeZip(path, workbookParts(data, shared, brazilianStyles())));

    const Sheet sheet = readXlsx(path);
    QCOMPARE(sheet.rows.size(), 4);
    QCOMPARE(sheet.rows[0].line, 1);
    QCOMPARE(describe(sheet.rows[0]),
        (QStringList {
            "t:Lote", "t:Ordem", QStringLiteral("t:Marca/Especificação"), "t:Dt. Validade" }));
    QCOMPARE(describe(sheet.rows[1]), (QStringList { "n:1", "n:2", "t: Acme ", "d:2025-03-05" }));
    QCOMPARE(describe(sheet.rows[2]), (QStringList { "n:1234.5", "", "t:em linha", "t:1234.5x" }));
    QCOMPARE(sheet.rows[3].line, 5);
    QCOMPARE(describe(sheet.rows[3]), (QStringList { "n:3", "", "", "d:2025-03-06" }));
}

void TstSpreadsheet::workbookIn1904DateSystem()
{
    // In this date system day 0 is 1 January 1904. The other cell's style gives a number, so 0.5
    // stays 0.5 even here.
    const QByteArray data
        = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"4\"><v>0.5</v></c></row>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mac.xlsx"));
    QVERIFY(writeZip(path,
        workbookParts(data, QByteArray(), brazilianStyles(), "<workbookPr date1904=\"1\"/>")));
    const Sheet sheet = readXlsx(path);
    QCOMPARE(describe(sheet.rows[0]), (QStringList { "d:1904-01-01", "n:0.5" }));
}

void TstSpreadsheet::worksheetText_data()
{
    QTest::addColumn<QByteArray>("row");
    // A result that begins with "t:", "f:" or "n:" is a cell to be read; anything else is the end
    // of an expected error message.
    QTest::addColumn<QString>("result"); // the first cell, or the error's end
    QTest::newRow("entities and character references") << QByteArray(
        "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a &amp; b &lt;&#231;&#xE3;&gt;</v></c></row>")
                                                       << QStringLiteral("t:a & b <çã>");
    QTest::newRow("prefixed elements, single quotes") << QByteArray(
        "<x:row r='1'><x:c r='A1' t='inlineStr'><x:is><x:t>ok</x:t></x:is></x:c></x:row>")
                                                      << QStringLiteral("t:ok");
    QTest::newRow("comment and CDATA")
        << QByteArray("<row r=\"1\"><!-- <c r=\"A1\"><v>9</v></c> --><c r=\"A1\" t=\"inlineStr\">"
                      "<is><t><![CDATA[a<b]]></t></is></c></row>")
        << QStringLiteral("t:a<b");
    QTest::newRow("line ends as a parser gives them") << QByteArray(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c></row>")
                                                      << QStringLiteral("t:a\nb\nc");
    QTest::newRow("unterminated cell")
        << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v>")
        << QStringLiteral("está danificado (xl/worksheets/plan1.xml).");
    // XML itself defines five named entities, and nbsp, known from HTML, is not among them.
    QTest::newRow("unknown entity")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&nbsp;</v></c></row>")
        << QStringLiteral("está danificado (xl/worksheets/plan1.xml).");
    // _xHHHH_ stands for the character with that code. _x005F_ is an underscore, so with the
    // "x0041_" after it the result is a literal "_x0041_", which is not decoded again; _x41_ has
    // two digits in place of four and stays as it is.
    QTest::newRow("escaped characters")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a_x0041_b_x0009_c"
                      "_x005F_x0041_ _x41_</t></is></c></row>")
        << QStringLiteral("t:aAb\tc_x0041_ _x41_");
    // Index 1 is the second string of the table that worksheetText() supplies, "Marca_x0001_X".
    QTest::newRow("escapes in a shared string")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>")
        << QStringLiteral("t:Marca\u0001X");
    QTest::newRow("a formula without its result")
        << QByteArray("<row r=\"1\"><c r=\"A1\"><f>B1*2</f></c></row>")
        << QStringLiteral("f:=B1*2");
    QTest::newRow("a formula with its result")
        << QByteArray("<row r=\"1\"><c r=\"A1\"><f>B1*2</f><v>4</v></c></row>")
        << QStringLiteral("n:4");
    QTest::newRow("a row past the last one")
        << QByteArray("<row r=\"1048577\"><c r=\"A1\"><v>1</v></c></row>")
        << QStringLiteral("está danificado (xl/worksheets/plan1.xml: a linha 1048577 passa da "
                          "última linha de uma planilha, 1.048.576).");
    // The number is the largest a 32-bit int holds, and the next row, having none of its own,
    // would count one past it. The first row is refused, before that sum is made.
    QTest::newRow("a row after the largest number")
        << QByteArray("<row r=\"2147483647\"/><row/>")
        << QStringLiteral("está danificado (xl/worksheets/plan1.xml: a linha 2147483647 passa da "
                          "última linha de uma planilha, 1.048.576).");
    // A row without r follows the one before it: 1048576 is still allowed, and the next becomes
    // 1048577.
    QTest::newRow("the last row, then one more")
        << QByteArray("<row r=\"1048576\"/><row><c><v>1</v></c></row>")
        << QStringLiteral("está danificado (xl/worksheets/plan1.xml: a linha 1048577 passa da "
                          "última linha de uma planilha, 1.048.576).");
    QTest::newRow("shared string out of range")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>")
        << QStringLiteral("está danificado (xl/worksheets/plan1.xml: texto 3 inexistente).");
}

void TstSpreadsheet::worksheetText()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, result);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    QVERIFY(writeZip(path,
        workbookParts(row, "<si><t>x</t></si><si><t>Marca_x0001_X</t></si>", brazilianStyles())));
    if (result.startsWith(QLatin1String("t:")) || result.startsWith(QLatin1String("f:"))
        || result.startsWith(QLatin1String("n:"))) {
        const Sheet sheet = readXlsx(path);
        QCOMPARE(sheet.rows.size(), 1);
        QCOMPARE(describe(sheet.rows[0].cells.value(0)), result);
    } else {
        const QString error = errorOf([&] { readXlsx(path); });
        QVERIFY2(error.endsWith(result), qPrintable(error));
    }
}

void TstSpreadsheet::projectWorkbookRoundTrip()
{
    SheetOut out;
    out.columns = { { "Lote", SheetFormat::Integer }, { "Valor", SheetFormat::Decimals4 },
        { "Data", SheetFormat::Date }, { "Texto" } };
    out.rows = { { SheetCell::fromNumber(1), SheetCell::fromNumber(10.1234),
                     SheetCell::fromDate(QDate(2025, 12, 31)),
                     SheetCell::fromText(QStringLiteral("Café <forte> & \"doce\"")) },
        { SheetCell::fromNumber(2), SheetCell(), SheetCell(), SheetCell::fromText("b") } };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("itens.XLSX"));
    writeSheet(path, out);
    QVERIFY(QFile::exists(path));
    // Hidden files are listed too, so a working file left behind by writing would be found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "itens.XLSX" });

    const Sheet back = readSheet(path);
    QCOMPARE(back.rows.size(), 3);
    QCOMPARE(describe(back.rows[0]), (QStringList { "t:Lote", "t:Valor", "t:Data", "t:Texto" }));
    QCOMPARE(describe(back.rows[1]),
        (QStringList {
            "n:1", "n:10.1234", "d:2025-12-31", QStringLiteral("t:Café <forte> & \"doce\"") }));
    QCOMPARE(describe(back.rows[2]), (QStringList { "n:2", "", "", "t:b" }));
}

void TstSpreadsheet::workbookTextEscapes_data()
{
    QTest::addColumn<QString>("text");
    // XML 1.0 has no way to hold these characters, so they travel as _xHHHH_ escapes.
    QTest::newRow("control characters") << QStringLiteral("a\u0001b\u001Bc\u0007d\u000Ce");
    // One NUL inside and one at the end, so neither a copy up to the first NUL nor one that trims
    // the last passes.
    QTest::newRow("a NUL does not cut the text") << QString(QStringLiteral("a\u0000b") + QChar(0));
    // Text that already looks like an escape must have its underscore escaped, or it would come
    // back as "MarcaA e _".
    QTest::newRow("a literal escape") << QStringLiteral("Marca_x0041_ e _x005F_");
    QTest::newRow("almost an escape") << QStringLiteral("_x004_ _xZZZZ_ _x");
}

// What the program writes into a workbook it reads back as it was.
void TstSpreadsheet::workbookTextEscapes()
{
    QFETCH(QString, text);
    SheetOut out;
    out.columns = { { text } };
    out.rows = { { SheetCell::fromText(text) } };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.xlsx"));
    writeSheet(path, out);
    const Sheet back = readSheet(path);
    QCOMPARE(back.rows.size(), 2);
    QCOMPARE(describe(back.rows[0]), QStringList { "t:" + text });
    QCOMPARE(describe(back.rows[1]), QStringList { "t:" + text });
    QCOMPARE(unescapeXlsxText(escapeXlsxText(text)), text);
}

void TstSpreadsheet::badFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a zip") << "itens.xlsx" << QByteArray("Lote;Ordem\n")
                               << QStringLiteral("\"%1\" não é uma planilha XLSX.");
    QTest::newRow("other extension") << "itens.ods" << QByteArray("x")
                                     << QStringLiteral("O arquivo \"itens.ods\" não é uma "
                                                       "planilha: use a extensão .xlsx ou .csv.");
}

void TstSpreadsheet::badFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        // The block closes the file, so its bytes are on disk before readSheet() opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString error = errorOf([&] { readSheet(path); });
    // arg() warns when a text has no place mark, so it is called just for the message with %1.
    const QString expected
        = message.contains(u'%') ? message.arg(QDir::toNativeSeparators(path)) : message;
    QVERIFY2(error.endsWith(expected), qPrintable(error));
}

// Memory follows the cells that hold values: empty cells far to the right, rows of separators
// and rows without a value are not kept.
void TstSpreadsheet::emptyCellsCostNothing()
{
    // XFD is the last column, the 16384th. Kept as cells, these nearly 5000 rows would come to
    // some 80 million.
    QByteArray data = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>3</v></c>"
                      "<c r=\"XFD1\"/></row>";
    for (int r = 2; r < 5000; ++r)
        data += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r)
            + "\"/></row>";
    data += "<row r=\"5000\"><c r=\"B5000\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vazias.xlsx"));
    QVERIFY(writeZip(path, workbookParts(data, QByteArray(), brazilianStyles())));
    const Sheet sheet = readXlsx(path);
    QCOMPARE(sheet.rows.size(), 2);
    QCOMPARE(describe(sheet.rows[0]), (QStringList { "n:1", "", "n:3" }));
    QCOMPARE(sheet.rows[0].cells.size(), 3);
    QCOMPARE(sheet.rows[1].line, 5000);
    QCOMPARE(sheet.rows[1].cells.size(), 2);

    const Sheet csv = parseCsv("Lote;Ordem\r\n" + QByteArray(4 << 20, ';') + "\r\n"
        + QByteArray(1 << 20, '\n') + ";;x;;;\r\n");
    QCOMPARE(csv.rows.size(), 2);
    QCOMPARE(csv.rows[1].line, 3 + (1 << 20));
    QCOMPARE(describe(csv.rows[1]), (QStringList { "", "", "t:x" }));
}

void TstSpreadsheet::limits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // the end of the error
    // 62 rows with a value in A and in XFD count 62 × 16384 = 1,015,808 cells; with 61 it would be
    // 999,424, within the limit.
    QTest::newRow("values far apart")
        << "largas.xlsx"
        << QStringLiteral("A planilha tem células demais: mais de 1.000.000, "
                          "contando as vazias entre a coluna A e o último "
                          "valor de cada linha. Apague as linhas e colunas que "
                          "não fazem parte dos itens e importe de novo.");
    // A million separators put the x in cell 1,000,001 of its row. The row of separators in
    // emptyCellsCostNothing() is longer, but has no value.
    QTest::newRow("a separator row with a value at its end")
        << "larga.csv"
        << QStringLiteral("A planilha tem células demais: mais de 1.000.000, "
                          "contando as vazias entre a coluna A e o último valor de "
                          "cada linha. Apague as linhas e colunas que não fazem "
                          "parte dos itens e importe de novo.");
    QTest::newRow("a shared-text table past the limit")
        << "textos.xlsx"
        << QStringLiteral("tem uma parte grande demais para uma planilha de itens "
                          "(xl/sharedStrings.xml: mais de 65 MB descompactada; o limite é 64 MB).");
    // 1,000,001 empty entries of five bytes each stay far below the size limit, so that one does
    // not stop them; they are held to the limit for cells although the sheet has a single cell.
    QTest::newRow("more shared texts than cells")
        << "muitos.xlsx"
        << QStringLiteral("A planilha tem células demais: mais de 1.000.000, contando as vazias "
                          "entre a coluna A e o último valor de cada linha. Apague as linhas e "
                          "colunas que não fazem parte dos itens e importe de novo.");
    QTest::newRow("a CSV file past the limit")
        << "grande.csv"
        << QStringLiteral("é grande demais para uma planilha de itens (65 MB; o "
                          "limite é 64 MB).");
}

// Past the stated limits a sheet is refused, saying which limit, before its memory is spent.
void TstSpreadsheet::limits()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (name == u"largas.xlsx") {
        QByteArray data;
        for (int r = 1; r <= 62; ++r)
            data += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                + "\"><v>1</v></c><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
        QVERIFY(writeZip(path, workbookParts(data, QByteArray(), brazilianStyles())));
    } else if (name == u"textos.xlsx") {
        QVERIFY(writeZip(path,
            workbookParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>",
                "<si><t>" + QByteArray(65 << 20, 'a') + "</t></si>", brazilianStyles())));
    } else if (name == u"muitos.xlsx") {
        QByteArray shared;
        for (int i = 0; i <= 1'000'000; ++i)
            shared += "<si/>";
        QVERIFY(writeZip(path,
            workbookParts(
                "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", shared, brazilianStyles())));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (name == u"larga.csv") {
            const QByteArray bytes = "Lote;Ordem\r\n" + QByteArray(1'000'000, ';') + "x\r\n";
            QCOMPARE(f.write(bytes), bytes.size());
        } else {
            QVERIFY(f.resize(65 << 20)); // refused by its size, before it is read
        }
    }
    const QString error = errorOf([&] { readSheet(path); });
    QVERIFY2(error.endsWith(message), qPrintable(error));
}

// No window is opened here, so the main function sets up a QCoreApplication and the tests run
// without a display.
QTEST_GUILESS_MAIN(TstSpreadsheet)
#include "tst_spreadsheet.moc"

/*
 * Tests the trip of a proposal's items out to an xlsx or csv sheet and of prices, brands and
 * validity dates back in. A test puts a Comercial.xml in its own DataFolder and opens a store on
 * it through openPurchase, except the last, which opens the sample purchase itself. exportItems
 * writes the sheet; planImport reads one and returns an ImportPlan with changes, refused values,
 * unmatched rows and notes, writing nothing. Only applyImport then touches the items. The result
 * is judged on the saved file, by comparing a snapshot taken before with one taken after.
 */
#include "data/proposalstore.h"
#include "errorof.h"
#include "packetfixture.h"
#include "proposal/priceimport.h"
#include "proposal/pricesheet.h"
#include "proposal/proposalrules.h"
#include "sheets/spreadsheet.h"
#include "storestartup.h"
#include "xlsxfixture.h"

#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

const QString comercial = QStringLiteral("Comercial.xml");

// Lot 1 with three items, lot 2 with two; maximum 25.5 each; lot 1.2 already priced.
QList<Row> fiveItems()
{
    // The order matters: tests address these rows by position, so rows[0] is 1.1, rows[1] is 1.2,
    // rows[2] is 1.3, rows[3] is 2.1 and rows[4] is 2.2. "20." with its bare point is how the file
    // writes a whole number.
    return { itemRow(1, 1), itemRow(1, 2).set("VALORPROPOSTA", "20.").set("OBSPROPOSTA", "Acme"),
        itemRow(1, 3), itemRow(2, 1), itemRow(2, 2) };
}

// Gives back null when the file cannot be written or the start-up reports a commercial error, so
// callers must check the pointer with QVERIFY before using it. QVERIFY itself cannot stand in
// here, because on failure it returns without a value.
std::unique_ptr<ProposalStore> openPurchase(const DataFolder &dir, const QList<Row> &rows)
{
    // The file has to be in the folder before the store starts up on it, since the start-up
    // reports through commercialError whether the purchase was read.
    if (!dir.write(comercial, comercialPacket(rows)))
        return nullptr;
    auto store = std::make_unique<ProposalStore>(dir.path());
    installProposalRules(*store);
    if (!startUp(*store).commercialError.isEmpty())
        return nullptr;
    return store;
}

// Every live item of the saved file: "LOTE.ORDEM" -> field -> text.
using Snapshot = QMap<QString, QMap<QString, QString>>;
// Reads the file on disk and not the store's dataset, so a change that reached memory but was not
// saved does not show. Two items with the same lot and order would share a key, the later one
// replacing the earlier.
Snapshot snapshot(const DataFolder &dir)
{
    const Packet p = readPacket(dir.read(comercial));
    Snapshot out;
    for (int i = 0; i < liveCount(p); ++i) {
        QMap<QString, QString> fields;
        for (const PacketField &f : p.fields)
            fields[QString::fromStdString(f.name)] = liveText(p, i, f.name);
        out[liveText(p, i, "LOTE") + '.' + liveText(p, i, "ORDEM")] = fields;
    }
    return out;
}

// "1.3 VALORPROPOSTA=12.5" for every field that differs between two snapshots.
QStringList differences(const Snapshot &before, const Snapshot &after)
{
    // Only the after side is walked: an item or field that has disappeared is not reported, and
    // one that is new counts as different only if its text is not empty. QMap keeps its keys
    // sorted, so the result runs by item and then by field name, OBSPROPOSTA before VALORPROPOSTA,
    // and the expected lists must be written in that order.
    QStringList out;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        for (auto f = it.value().cbegin(); f != it.value().cend(); ++f)
            if (before.value(it.key()).value(f.key()) != f.value())
                out << it.key() + ' ' + f.key() + '=' + f.value();
    return out;
}

// A sheet read back as a sheet to write: row 0 gives the captions.
SheetOut editable(const Sheet &sheet)
{
    SheetOut out;
    // value(0) yields an empty row for an empty sheet, which leaves no columns instead of reading
    // out of range.
    for (const SheetCell &c : sheet.rows.value(0).cells)
        out.columns.append({ c.text, SheetFormat::Text, 10 });
    for (qsizetype i = 1; i < sheet.rows.size(); ++i) {
        QList<SheetCell> cells = sheet.rows[i].cells;
        cells.resize(out.columns.size()); // a workbook leaves trailing empty cells out
        out.rows.append(cells);
    }
    return out;
}

// The caption must match exactly. Callers test for a result above 0, which rules out both the -1
// of a missing caption and the first column, where the lot stands.
int columnOf(const SheetOut &s, const QString &caption)
{
    for (qsizetype i = 0; i < s.columns.size(); ++i)
        if (s.columns[i].caption == caption)
            return int(i);
    return -1;
}

// The bytes are UTF-8 without a byte-order mark, so accented captions such as "Valor Unitário"
// must be recognised without that hint.
QByteArray csv(const QString &text)
{
    return text.toUtf8();
}

QString refusedText(const ImportPlan &plan)
{
    QStringList out;
    for (const RefusedValue &r : plan.refused)
        out << QStringLiteral("%1%2 %3: %4")
                   .arg(columnLetters(r.column))
                   .arg(r.line)
                   .arg(r.text, r.reason);
    return out.join('\n');
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the slot of the same name. Folder and store are local to each test, so the tests share
// no state but the default locale set in initTestCase.
class TstPriceImport : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests and sets the locale for the whole process, so the result does not
    // depend on the machine. samplePurchaseAsANewUser relies on it to write numbers with a decimal
    // comma through QLocale().
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void exportedColumns_data();
    void exportedColumns();
    void everyItemWhateverTheFilter();
    void roundTrip_data();
    void roundTrip();
    void handWrittenWorkbook();
    void refusedValuesWithTheirPlace();
    void perLotPercentage();
    void offersOutOfRange_data();
    void offersOutOfRange();
    void appliedAsOneOperation();
    void refusedRowChangesNothing();
    void perLotRefusedRow();
    void controlCharactersInBrands_data();
    void controlCharactersInBrands();
    void formulaWithoutResult();
    void unicodeTextCsv();
    void unreadColumnsAreSaid();
    void openQuoteRefused();
    void ownExportChangesNothing_data();
    void ownExportChangesNothing();
    void formulasInTheCsvExport();
    void infiniteOfferExportedEmpty_data();
    void infiniteOfferExportedEmpty();
    void summaryHoldsOldValues();
    void refusedFiles_data();
    void refusedFiles();
    void samplePurchaseAsANewUser();
};

// PERCENTUAL decides whether the price column is captioned as a unit price or a percentage, and
// TIPO "1" drops the maximum column. The columns before and after those two stay the same, hence
// head and tail.
void TstPriceImport::exportedColumns_data()
{
    QTest::addColumn<QString>("percentual");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QStringList>("captions");
    const QStringList head { "Lote", "Ordem", "Item", "Unidade", "Quantidade" };
    const QStringList tail { QStringLiteral("Marca/Especificação"), "Dt. Validade" };
    QTest::newRow("unit price") << "N"
                                << "0"
                                << head
            + QStringList { QStringLiteral("Valor Máximo"), QStringLiteral("Valor Unitário") }
            + tail;
    QTest::newRow("percentage") << "S"
                                << "0"
                                << head
            + QStringList { QStringLiteral("Valor Máximo"), QStringLiteral("Valor Percentual") }
            + tail;
    QTest::newRow("quotation hides the maximum")
        << "N"
        << "1" << head + QStringList { QStringLiteral("Valor Unitário") } + tail;
}

void TstPriceImport::exportedColumns()
{
    QFETCH(QString, percentual);
    QFETCH(QString, tipo);
    QFETCH(QStringList, captions);
    DataFolder dir;
    auto store = openPurchase(dir,
        { itemRow(1, 1)
                .set("PERCENTUAL", percentual)
                .set("TIPO", tipo)
                .set("DATAVALIDADE", "20251231") });
    QVERIFY(store);
    const QString path = dir.filePath("itens.xlsx");
    exportItems(*store, path);
    const Sheet sheet = readSheet(path);
    // One line of captions and one for the single item.
    QCOMPARE(sheet.rows.size(), 2);
    QStringList got;
    for (const SheetCell &c : sheet.rows[0].cells)
        got << c.text;
    QCOMPARE(got, captions);
    // Numbers as numbers, dates as dates.
    const QList<SheetCell> &row = sheet.rows[1].cells;
    // Index 0 is the lot and index 4 the quantity, both ahead of the columns that vary, so these
    // positions hold for the three data rows. The date is reached with last() because the missing
    // maximum shifts it by one in the quotation.
    QCOMPARE(row[0].kind, SheetCell::Kind::Number);
    QCOMPARE(row[4].number, 10.0);
    QCOMPARE(row.last().kind, SheetCell::Kind::Date);
    QCOMPARE(row.last().date, QDate(2025, 12, 31));
}

void TstPriceImport::everyItemWhateverTheFilter()
{
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    Dataset &items = store->QComercial;
    // Only item 1.2 has a price, so the filter leaves one record of five visible.
    items.setFilter(QStringLiteral("VALORPROPOSTA > 0"));
    items.setFiltered(true);
    QCOMPARE(items.recordCount(), 1);
    const QString path = dir.filePath("itens.csv");
    exportItems(*store, path);
    // Six lines are the captions and all five items, although the dataset shows one. The checks
    // after it make sure that the export left the filter on and its view as it was.
    QCOMPARE(readSheet(path).rows.size(), 6);
    QVERIFY(items.filtered());
    QCOMPARE(items.recordCount(), 1);

    // The import reaches the items the filter hides.
    QVERIFY(dir.write("p.csv", csv(QStringLiteral("Lote;Ordem;Valor Unitário\r\n2;2;4\r\n"))));
    QCOMPARE(applyImport(*store, planImport(*store, dir.filePath("p.csv"))), 1);
    QCOMPARE(snapshot(dir)["2.2"]["VALORPROPOSTA"], QStringLiteral("4."));
    QVERIFY(items.filtered());
    // Item 2.2 now costs 4 and passes the filter, so it joins 1.2 in the visible records.
    QCOMPARE(items.recordCount(), 2);
}

void TstPriceImport::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xlsx") << "itens.xlsx";
    QTest::newRow("csv") << "itens.csv";
}

// Goes through the whole user path in both formats: export, edit in place, plan, apply. The
// unchanged import comes first, because an export that does not compare equal to its own items
// would otherwise mix false changes with the edited ones.
void TstPriceImport::roundTrip()
{
    QFETCH(QString, name);
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    const Snapshot before = snapshot(dir);
    const QString path = dir.filePath(name);
    exportItems(*store, path);

    // Unchanged, the sheet changes nothing.
    QCOMPARE(planImport(*store, path).changes.size(), 0);

    // Three prices, a brand and a date filled in the spreadsheet.
    SheetOut edited = editable(readSheet(path));
    const int offer = columnOf(edited, QStringLiteral("Valor Unitário"));
    const int brand = columnOf(edited, QStringLiteral("Marca/Especificação"));
    const int date = columnOf(edited, QStringLiteral("Dt. Validade"));
    QVERIFY(offer > 0 && brand > 0 && date > 0);
    edited.rows[0][offer] = SheetCell::fromNumber(10.1234);
    // Typed as text in the Brazilian form: the point groups thousands and the comma starts the
    // decimals, giving 1234.5.
    edited.rows[2][offer] = SheetCell::fromText("1.234,5");
    edited.rows[3][offer] = SheetCell::fromNumber(7);
    edited.rows[3][brand] = SheetCell::fromText(QStringLiteral("Marca Ação"));
    edited.rows[4][date] = SheetCell::fromDate(QDate(2026, 1, 31));
    writeSheet(path, edited);

    const ImportPlan plan = planImport(*store, path);
    QCOMPARE(plan.dataRows, 5);
    QVERIFY2(plan.refused.isEmpty(), qPrintable(refusedText(plan)));
    QVERIFY(plan.unmatched.isEmpty());
    // Five cells were edited but four items are touched: the price and the brand of 2.1 belong to
    // one change.
    QCOMPARE(plan.changes.size(), 4);
    // A price above the maximum of 25.5 is listed as a warning only. It is not refused, and the
    // comparison at the end finds 1234.5 in the file.
    QCOMPARE(plan.overMaximum.size(), 1);
    QCOMPARE(plan.overMaximum[0].lote, 1);
    QCOMPARE(plan.overMaximum[0].ordem, 3);
    QCOMPARE(plan.overMaximum[0].offer, 1234.5);

    QCOMPARE(applyImport(*store, plan), 4);
    QCOMPARE(differences(before, snapshot(dir)),
        (QStringList { "1.1 VALORPROPOSTA=10.1234", "1.3 VALORPROPOSTA=1234.5",
            "2.1 OBSPROPOSTA=Marca Ação", "2.1 VALORPROPOSTA=7.", "2.2 DATAVALIDADE=20260131" }));
}

void TstPriceImport::handWrittenWorkbook()
{
    // As an office suite saves a sheet typed by hand: captions in shared strings, the
    // offer of 1.1 as a number, of 1.3 as text with a decimal comma, a date cell for 2.1,
    // and an empty styled cell for 1.2, whose price stays.
    const QByteArray shared
        = "<si><t>Lote</t></si><si><t>Ordem</t></si><si><t>Valor Unitário</t></si>"
          "<si><t>Dt. Validade</t></si><si><t>15,5</t></si>";
    // A cell with t="s" holds an index into the shared strings, so the captions are 0 to 3 and C4
    // points at 4, the text "15,5". Row 5 is absent and row 6 leaves out C6, so cells must be
    // placed by their reference and not by counting elements.
    const QByteArray data
        = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
          "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"
          "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>1</v></c><c r=\"C2\" "
          "s=\"2\"><v>9.99</v></c></row>"
          "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\"><v>2</v></c><c r=\"C3\" s=\"2\"/></row>"
          "<row r=\"4\"><c r=\"A4\"><v>1</v></c><c r=\"B4\"><v>3</v></c><c r=\"C4\" "
          "t=\"s\"><v>4</v></c></row>"
          "<row r=\"6\"><c r=\"A6\"><v>2</v></c><c r=\"B6\"><v>1</v></c><c r=\"D6\" "
          "s=\"1\"><v>46000</v></c></row>";
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    const Snapshot before = snapshot(dir);
    const QString path = dir.filePath("planilha.xlsx");
    QVERIFY(writeZip(path, workbookParts(data, shared, brazilianStyles())));

    const ImportPlan plan = planImport(*store, path);
    QVERIFY2(plan.refused.isEmpty(), qPrintable(refusedText(plan)));
    // Rows 2, 3, 4 and 6 hold data. Row 3 counts as read but yields no change, as its price cell
    // is empty, which leaves three changes.
    QCOMPARE(plan.dataRows, 4);
    QCOMPARE(plan.changes.size(), 3);
    applyImport(*store, plan);
    // The date is worked out as a spreadsheet does, in days from 30 December 1899: serial 46000 is
    // 9 December 2025, saved as 20251209.
    QCOMPARE(differences(before, snapshot(dir)),
        (QStringList { "1.1 VALORPROPOSTA=9.99", "1.3 VALORPROPOSTA=15.5",
            "2.1 DATAVALIDADE=" + QDate(1899, 12, 30).addDays(46000).toString("yyyyMMdd") }));
}

void TstPriceImport::refusedValuesWithTheirPlace()
{
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    const QString path = dir.filePath("precos.csv");
    QVERIFY(dir.write("precos.csv",
        csv(QStringLiteral(
            "Lote;Ordem;Valor Unitário;Marca/Especificação;Dt. Validade\r\n"
            "1;1;1.234;;\r\n"                  // line 2: misplaced point, ambiguous
            "1;2;12,34567;;31/02/2026\r\n"     // line 3: decimals, no such day
            "1;3;30,00;;\r\n"                  // line 4: above the maximum, taken
            "x;1;5;;\r\n"                      // line 5: no lot
            "9;9;5;;\r\n"                      // line 6: no such item
            "2;1;1,234.5;;\r\n"                // line 7: neither form
            "1;3;31;;\r\n"                     // line 8: the item again
            ";;;;\r\n"                         // line 9: empty, skipped
            "2;2;25,5;Caneta \u2603;\r\n")))); // line 10: a brand the file cannot hold

    const ImportPlan plan = planImport(*store, path);
    QCOMPARE(plan.dataRows, 8);
    QCOMPARE(refusedText(plan),
        QStringLiteral("C2 1.234: é ambíguo: o ponto separa milhares ou decimais? Escreva "
                       "\"1.234,00\" ou \"1,234\"\n"
                       "C3 12,34567: tem mais de 4 casas decimais\n"
                       "E3 31/02/2026: não é uma data (use dd/mm/aaaa)\n"
                       "A5 x: não é um número inteiro; a linha não foi lida\n"
                       "C7 1,234.5: não é um número legível\n"
                       "B8 3: o item do lote 1, ordem 3 já veio na linha 4\n"
                       "D10 Caneta \u2603: tem caracteres que o arquivo da proposta não guarda"));
    QCOMPARE(plan.unmatched.size(), 1);
    QCOMPARE(plan.unmatched[0].line, 6);
    // An unmatched row keeps its lot as text, while the entries in overMaximum carry numbers.
    QCOMPARE(plan.unmatched[0].lote, QStringLiteral("9"));
    QCOMPARE(plan.refused[0].caption, QStringLiteral("Valor Unitário"));
    // 1.3 at 30; 2.2 stays, its row having a refused brand.
    QCOMPARE(plan.changes.size(), 1);
    QCOMPARE(plan.overMaximum.size(), 1);
    QCOMPARE(plan.overMaximum[0].line, 4);
    QCOMPARE(plan.overMaximum[0].maximum, 25.5);
}

void TstPriceImport::perLotPercentage()
{
    QList<Row> rows;
    // Row is copied because set() and unset() alter it. The existing price of 1.2 is removed so
    // that the item starts empty and its change can only come from the lot's percentage.
    for (Row r : fiveItems())
        rows << r.set("PERCENTUAL", "S").set("FORMAAPURACAO", "G").unset("VALORPROPOSTA");
    DataFolder dir;
    auto store = openPurchase(dir, rows);
    QVERIFY(store);
    QCOMPARE(pricingModeOf(store->QComercial), PricingMode::PercentPerLot);
    const Snapshot before = snapshot(dir);
    // Item 1.2 has no row of its own and must still receive the lot's value. "12,5" and "12.50"
    // have to be compared as numbers, since their texts differ. Two digits after a point read as
    // decimals, unlike "1.234", which is refused as ambiguous.
    QVERIFY(dir.write("lotes.csv",
        csv(QStringLiteral("Lote;Ordem;Valor Percentual\r\n"
                           "1;1;12,5\r\n"
                           "1;3;12.50\r\n" // the same percentage, plain form
                           "2;1;10\r\n"
                           "2;2;11\r\n"))));
    const ImportPlan plan = planImport(*store, dir.filePath("lotes.csv"));
    // Lot 1 takes 12.5 in all three items, 1.2 included; lot 2 disagrees and changes nothing.
    QCOMPARE(refusedText(plan),
        QStringLiteral(
            "C4 10: o lote 2 recebe um só percentual, e as linhas dele trazem valores diferentes\n"
            "C5 11: o lote 2 recebe um só percentual, e as linhas dele trazem valores diferentes"));
    QCOMPARE(plan.changes.size(), 3);
    QVERIFY(plan.overMaximum.isEmpty());
    applyImport(*store, plan);
    QCOMPARE(differences(before, snapshot(dir)),
        (QStringList {
            "1.1 VALORPROPOSTA=12.5", "1.2 VALORPROPOSTA=12.5", "1.3 VALORPROPOSTA=12.5" }));

    // Percentages carry two decimals.
    QVERIFY(dir.write(
        "lotes.csv", csv(QStringLiteral("Lote;Ordem;Valor Percentual\r\n2;1;1,125\r\n"))));
    // The limit depends on the pricing mode: three decimals are too many for a percentage, while
    // roundTrip takes a unit price of 10.1234 with four.
    QCOMPARE(refusedText(planImport(*store, dir.filePath("lotes.csv"))),
        QStringLiteral("C2 1,125: tem mais de 2 casas decimais"));
}

void TstPriceImport::offersOutOfRange_data()
{
    QTest::addColumn<QByteArray>("cell"); // the offer cell of item 1.1, C2
    QTest::addColumn<QString>("reason");  // empty: taken
    QTest::addColumn<double>("taken");
    const QString negative = QStringLiteral("é negativo: uma oferta não pode ser menor que zero");
    const QString tooLarge
        = QStringLiteral("tem mais de 13 dígitos inteiros, o máximo de uma oferta");
    const QString notFinite
        = QStringLiteral("não é um número finito: uma oferta tem no máximo 13 dígitos inteiros");
    // The same offer can arrive as inline text or as a stored number. The two helpers build both
    // forms, because each must meet the same limits.
    const auto text = [](const QByteArray &t) {
        return "<c r=\"C2\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
    };
    const auto number = [](const QByteArray &v) { return "<c r=\"C2\"><v>" + v + "</v></c>"; };
    QTest::newRow("negative number") << number("-3.5") << negative << 0.0;
    QTest::newRow("negative text") << text("-3,50") << negative << 0.0;
    // Only a stored number can be infinite or not a number here. The 400 digits further down,
    // although beyond the range of a double, must be refused for their length and not as a value
    // that is not finite.
    QTest::newRow("infinity") << number("inf") << notFinite << 0.0;
    QTest::newRow("not a number") << number("nan") << notFinite << 0.0;
    QTest::newRow("near the largest double") << number("1.7e308") << tooLarge << 0.0;
    QTest::newRow("1e300") << number("1e300") << tooLarge << 0.0;
    QTest::newRow("2 and 305 zeros") << text("2" + QByteArray(305, '0')) << tooLarge << 0.0;
    QTest::newRow("400 digits") << text(QByteArray(400, '9')) << tooLarge << 0.0;
    QTest::newRow("23 digits") << text("12345678901234567890123") << tooLarge << 0.0;
    // 10000000000000 is the smallest number with 14 integer digits, so it and the 13-digit row
    // below mark the two sides of the limit.
    QTest::newRow("14 digits") << number("10000000000000") << tooLarge << 0.0;
    QTest::newRow("13 digits") << text("9.999.999.999.999,99") << QString() << 9999999999999.99;
    QTest::newRow("zero") << number("0") << QString() << 0.0;
}

// An offer is finite, not below zero and of at most the grid's 13 integer digits, however the
// sheet holds it; what is not stays out of the items, with its reason.
void TstPriceImport::offersOutOfRange()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, reason);
    QFETCH(double, taken);
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    const QString path = dir.filePath("p.xlsx");
    // The cell under test is spliced into the end of row 2 as C2, beside the keys of item 1.1, so
    // the row is otherwise valid and a refusal can only come from the offer.
    QVERIFY(writeZip(path,
        workbookParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v>"
                      "</c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>1</v></c>"
                + cell + "</row>",
            QStringLiteral(
                "<si><t>Lote</t></si><si><t>Ordem</t></si><si><t>Valor Unitário</t></si>")
                .toUtf8(),
            brazilianStyles())));
    const ImportPlan plan = planImport(*store, path);
    if (reason.isEmpty()) {
        QVERIFY2(plan.refused.isEmpty(), qPrintable(refusedText(plan)));
        QCOMPARE(plan.changes.size(), 1);
        QCOMPARE(*plan.changes[0].offer, taken);
        // Negative zero compares equal to 0, so the comparison above would let it pass. The sign
        // bit is checked apart.
        QVERIFY(!std::signbit(*plan.changes[0].offer));
        return;
    }
    QCOMPARE(plan.refused.size(), 1);
    QCOMPARE(plan.refused[0].line, 2);
    // Columns count from 0, so 2 is column C.
    QCOMPARE(plan.refused[0].column, 2);
    QCOMPARE(plan.refused[0].reason, reason);
    QVERIFY(plan.changes.isEmpty());
}

void TstPriceImport::appliedAsOneOperation()
{
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    Dataset &items = store->QComercial;
    // Puts the cursor on 2.1, an item the import does not touch, so that any move during planning
    // or applying shows in the bookmark.
    QVERIFY(items.locate("LOTE;ORDEM", { 2, 1 }));
    const Bookmark current = items.bookmark();
    int posts = 0;
    int resets = 0;
    // What the file held at each item post of the walk, after that post's save ran.
    QList<Snapshot> filesAtPosts;
    // Keeps the hook already installed and wraps it: the wrapper counts the post, runs the
    // original save and then reads the file. Reading before save() would miss a write made by that
    // very post.
    auto save = items.afterPost;
    items.afterPost = [&] {
        ++posts;
        save();
        filesAtPosts.append(snapshot(dir));
    };
    connect(&items, &Dataset::dataReset, this, [&] { ++resets; });
    QSignalSpy rowSignals(&items, &Dataset::fieldChanged);

    QVERIFY(dir.write(
        "p.csv", csv(QStringLiteral("Lote;Ordem;Valor Unitário\r\n1;1;1\r\n1;3;3\r\n2;2;4\r\n"))));
    const ImportPlan plan = planImport(*store, dir.filePath("p.csv"));
    QCOMPARE(snapshot(dir)["1.1"]["VALORPROPOSTA"], QString()); // planning writes nothing
    QCOMPARE(items.bookmark(), current);
    // The counters start again after planning, so that what they hold at the end was caused by
    // applyImport alone.
    resets = 0;
    rowSignals.clear();
    const Snapshot before = snapshot(dir);
    QCOMPARE(applyImport(*store, plan), 3);
    // No save per row: every post's save was held, the file unchanged through the walk;
    // it was written once, at the end.
    QCOMPARE(posts, 3);
    // Three copies of the untouched file, one for each post: no half-applied import was ever on
    // disk during the walk.
    QCOMPARE(filesAtPosts, QList<Snapshot>(3, before));
    QCOMPARE(snapshot(dir)["2.2"]["VALORPROPOSTA"], QStringLiteral("4."));
    // Listeners get a single reset instead of a signal for each field, so a view attached to the
    // dataset refreshes once and not for every row.
    QCOMPARE(rowSignals.count(), 0);
    QCOMPARE(resets, 1);
    QCOMPARE(items.bookmark(), current);
    // The hook is back: the next post of the grid saves again.
    items.edit();
    items.fieldByName("VALORPROPOSTA").setAsFloat(2);
    items.post();
    // Three posts from the import and this one. The edit lands on 2.1 because the cursor was
    // restored, which the next check confirms from the file.
    QCOMPARE(posts, 4);
    QCOMPARE(filesAtPosts.last()["2.1"]["VALORPROPOSTA"], QStringLiteral("2."));
}

void TstPriceImport::summaryHoldsOldValues()
{
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    QVERIFY(dir.write("p.csv",
        csv(QStringLiteral("Lote;Ordem;Valor Unitário;Marca/Especificação\r\n"
                           "1;1;1;\r\n1;2;3;Outra\r\n2;2;4;\r\n"))));
    ImportPlan plan = planImport(*store, dir.filePath("p.csv"));
    QCOMPARE(plan.changes.size(), 3);
    // The second line of the sheet, item 1.2, is the only one with a price and a brand already, so
    // it can show old and new values side by side.
    const ItemChange &priced = plan.changes[1];
    QCOMPARE(priced.ordem, 2);
    QCOMPARE(priced.oldOffer, std::optional<double>(20));
    QCOMPARE(priced.offer, std::optional<double>(3));
    QCOMPARE(priced.oldBrand, QStringLiteral("Acme"));
    QCOMPARE(priced.brand, std::optional<QString>(QStringLiteral("Outra")));
    // An item without a price has an empty optional and not 0, because 0 is a valid offer.
    QVERIFY(!plan.changes[0].oldOffer);
    QCOMPARE(plan.changes[0].item, QStringLiteral("Item 1.1"));

    // A line the user unticked in the summary is left as it is.
    const Snapshot before = snapshot(dir);
    // The tick is changed in the plan itself, after planning. applyImport skips the entry and
    // counts only what it applied, here 2 of 3.
    plan.changes[1].ticked = false;
    QCOMPARE(applyImport(*store, plan), 2);
    QCOMPARE(differences(before, snapshot(dir)),
        (QStringList { "1.1 VALORPROPOSTA=1.", "2.2 VALORPROPOSTA=4." }));
}

// A row with a refused value changes nothing at all: not its brand beside a refused price,
// not its price beside a refused brand.
void TstPriceImport::refusedRowChangesNothing()
{
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    const Snapshot before = snapshot(dir);
    QVERIFY(dir.write("p.csv",
        csv(QStringLiteral("Lote;Ordem;Valor Unitário;Marca/Especificação\r\n"
                           "1;1;-5;Marca A\r\n"
                           "1;3;7;Marca\u0007B\r\n"
                           "2;1;8;Marca C\r\n"))));
    const ImportPlan plan = planImport(*store, dir.filePath("p.csv"));
    // One refusal is the price of 1.1 and the other the brand of 1.3, whose bell character is not
    // allowed. The good halves of those rows, "Marca A" and 7, must not reach the file. Item 2.1
    // shows that the rows around them still go through.
    QCOMPARE(plan.refused.size(), 2);
    QCOMPARE(plan.changes.size(), 1);
    applyImport(*store, plan);
    QCOMPARE(differences(before, snapshot(dir)),
        (QStringList { "2.1 OBSPROPOSTA=Marca C", "2.1 VALORPROPOSTA=8." }));
}

// In the per-lot mode the items of a lot share one percentage: a refused row of the lot keeps
// the percentage out of every item of it, its own included, and the lot's other rows, refused
// with it, change nothing either.
void TstPriceImport::perLotRefusedRow()
{
    QList<Row> rows;
    for (Row r : fiveItems())
        rows << r.set("PERCENTUAL", "S").set("FORMAAPURACAO", "G").unset("VALORPROPOSTA");
    DataFolder dir;
    auto store = openPurchase(dir, rows);
    QVERIFY(store);
    const Snapshot before = snapshot(dir);
    QVERIFY(dir.write("lotes.csv",
        csv(QStringLiteral("Lote;Ordem;Valor Percentual;Marca/Especificação\r\n"
                           "1;1;10;Marca Y\r\n"
                           "1;2;10;Marca\u001BX\r\n"
                           "2;1;5;\r\n"))));
    const ImportPlan plan = planImport(*store, dir.filePath("lotes.csv"));
    QCOMPARE(refusedText(plan),
        QStringLiteral("C2 10: o lote 1 tem uma linha recusada (linha 3); o percentual dele não "
                       "foi aplicado\n"
                       "D3 Marca\u001BX: tem caracteres de controle (quebra de linha, tabulação "
                       "ou outros invisíveis), que a marca não leva"));
    applyImport(*store, plan);
    QCOMPARE(differences(before, snapshot(dir)),
        (QStringList { "2.1 VALORPROPOSTA=5.", "2.2 VALORPROPOSTA=5." }));
}

void TstPriceImport::controlCharactersInBrands_data()
{
    QTest::addColumn<QString>("brand");
    QTest::newRow("U+0001") << QStringLiteral("A\u0001B");
    QTest::newRow("escape") << QStringLiteral("A\u001B[31mB");
    QTest::newRow("bell") << QStringLiteral("A\u0007B");
    QTest::newRow("form feed") << QStringLiteral("A\u000CB");
    QTest::newRow("delete") << QStringLiteral("A\u007FB");
    QTest::newRow("tab") << QStringLiteral("A\tB");
}

// A brand is one line of visible text; what the sheet brings otherwise stays out of the file.
void TstPriceImport::controlCharactersInBrands()
{
    QFETCH(QString, brand);
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    const QString path = dir.filePath("p.xlsx");
    SheetOut out;
    out.columns = { { "Lote" }, { "Ordem" }, { QStringLiteral("Marca/Especificação") } };
    out.rows
        = { { SheetCell::fromNumber(1), SheetCell::fromNumber(1), SheetCell::fromText(brand) } };
    // XML 1.0 cannot hold most of these characters directly, so the workbook must carry them
    // escaped. The reader has to turn them back for the import to find and refuse them.
    writeSheet(path, out);
    const ImportPlan plan = planImport(*store, path);
    QCOMPARE(plan.refused.size(), 1);
    // Only the start of the reason is checked; perLotRefusedRow compares the full sentence.
    QVERIFY(plan.refused[0].reason.startsWith(QStringLiteral("tem caracteres de controle")));
    QVERIFY(plan.changes.isEmpty());
}

void TstPriceImport::formulaWithoutResult()
{
    // As a program that does not calculate saves a sheet: the formula, no result.
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    const QString path = dir.filePath("p.xlsx");
    // C2 has a formula and no value, while C3 has a formula with 11 stored beside it. The stored
    // result is what counts, as the import does not calculate. The brand in D2 is good but sits in
    // a refused row, so only item 1.3 changes.
    QVERIFY(writeZip(path,
        workbookParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v>"
                      "</c><c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>1</v></c>"
                      "<c r=\"C2\"><f>E2*1.1</f></c><c r=\"D2\" t=\"s\"><v>4</v></c></row>"
                      "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\"><v>3</v></c>"
                      "<c r=\"C3\"><f>E3*1.1</f><v>11</v></c></row>",
            QStringLiteral("<si><t>Lote</t></si><si><t>Ordem</t></si><si><t>Valor Unitário</t></si>"
                           "<si><t>Marca/Especificação</t></si><si><t>Acme</t></si>")
                .toUtf8(),
            brazilianStyles())));
    const ImportPlan plan = planImport(*store, path);
    QCOMPARE(refusedText(plan),
        QStringLiteral("C2 =E2*1.1: é uma fórmula sem resultado gravado: abra a planilha no "
                       "programa de planilhas e grave-a de novo"));
    QCOMPARE(plan.changes.size(), 1);
    QCOMPARE(plan.changes[0].ordem, 3);
    QCOMPARE(*plan.changes[0].offer, 11.0);
}

void TstPriceImport::unicodeTextCsv()
{
    // "Unicode text" as spreadsheet programs save it: UTF-16 with a byte-order mark, tabs.
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    const QString text = QStringLiteral("Lote\tOrdem\tValor Unitário\r\n1\t1\t3,5\r\n");
    // FF FE is the mark for little-endian UTF-16, so the loop writes the low byte of each unit
    // first: "L" becomes 4C 00 and "á" becomes E1 00. The file is still named .csv, so encoding
    // and separator must be found from the content.
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text)
        bytes += QByteArray(1, char(c.unicode() & 0xFF)) + QByteArray(1, char(c.unicode() >> 8));
    QVERIFY(dir.write("p.csv", bytes));
    const ImportPlan plan = planImport(*store, dir.filePath("p.csv"));
    QVERIFY2(plan.refused.isEmpty(), qPrintable(refusedText(plan)));
    QCOMPARE(plan.changes.size(), 1);
    QCOMPARE(*plan.changes[0].offer, 3.5);
}

void TstPriceImport::unreadColumnsAreSaid()
{
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    QVERIFY(dir.write("p.csv",
        csv(QStringLiteral("Lote;Ordem;Item;Preço;Marca/Especificação\r\n1;1;x;5;Acme\r\n"))));
    const ImportPlan plan = planImport(*store, dir.filePath("p.csv"));
    // "Item" is not read either but gets no note, as it is a column of the export itself. The
    // price column is missing here, so the note also says where prices belong. In the next sheet
    // that column is present and the unread captions are only listed.
    QCOMPARE(plan.notes,
        QStringList { QStringLiteral("A coluna \"Preço\" (D) não foi lida. Os preços desta "
                                     "proposta vão na coluna \"Valor Unitário\".") });
    QVERIFY(dir.write(
        "p.csv", csv(QStringLiteral("Lote;Ordem;Valor Unitário;Total;Obs\r\n1;1;5;50;x\r\n"))));
    QCOMPARE(planImport(*store, dir.filePath("p.csv")).notes,
        QStringList { QStringLiteral("As colunas \"Total\" (D), \"Obs\" (E) não foram lidas.") });
    // The other pricing mode's column beside this one's is no price of this proposal.
    QVERIFY(dir.write("p.csv",
        csv(QStringLiteral("Lote;Ordem;Valor Unitário;Valor Percentual\r\n1;1;5;10\r\n"))));
    QCOMPARE(planImport(*store, dir.filePath("p.csv")).notes,
        QStringList { QStringLiteral("A coluna \"Valor Percentual\" (D) não foi lida.") });
}

void TstPriceImport::openQuoteRefused()
{
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    QVERIFY(dir.write(
        "p.csv", csv(QStringLiteral("Lote;Ordem;Marca/Especificação\r\n1;1;\"Acme\r\n1;2;B\r\n"))));
    QCOMPARE(errorOf([&] { planImport(*store, dir.filePath("p.csv")); }),
        QStringLiteral("A planilha tem uma aspa (\") aberta na linha 2 que não é fechada: o resto "
                       "do arquivo seria lido como um só valor. Corrija a linha e importe de "
                       "novo."));
}

void TstPriceImport::ownExportChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("brand");
    // In a workbook _x0041_ is the escape for "A". A brand that holds those characters literally
    // must be escaped on the way out, or it would come back as "MarcaA" and count as a change.
    QTest::newRow("xlsx, literal escape") << "i.xlsx" << QStringLiteral("Marca_x0041_");
    QTest::newRow("xlsx, control character") << "i.xlsx" << QStringLiteral("Marca\u0001X");
    QTest::newRow("csv, control character") << "i.csv" << QStringLiteral("Marca\u0001X");
}

// An item file written elsewhere may hold what no editor takes now; its own export, imported
// unchanged, still changes nothing.
void TstPriceImport::ownExportChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, brand);
    QList<Row> rows = fiveItems();
    rows[0].set("OBSPROPOSTA", brand);
    DataFolder dir;
    auto store = openPurchase(dir, rows);
    QVERIFY(store);
    // Makes sure the odd brand really reached the file, since the rest would prove nothing if the
    // fixture had dropped it.
    QCOMPARE(snapshot(dir)["1.1"]["OBSPROPOSTA"], brand);
    const QString path = dir.filePath(name);
    exportItems(*store, path);
    const ImportPlan plan = planImport(*store, path);
    // controlCharactersInBrands sees U+0001 refused in a new brand. Here the sheet's value equals
    // what the item already holds, so it must be neither refused nor counted as a change.
    QVERIFY2(plan.refused.isEmpty(), qPrintable(refusedText(plan)));
    QCOMPARE(plan.changes.size(), 0);
}

// Brands and descriptions that a spreadsheet program would run leave as text, and the
// import reads them back unchanged.
void TstPriceImport::formulasInTheCsvExport()
{
    QList<Row> rows = fiveItems();
    rows[0].set("OBSPROPOSTA", "=HYPERLINK(\"http://x\";\"y\")");
    rows[1].set("DESCITEM", "+cmd|' /C calc'!A0");
    rows[2].set("OBSPROPOSTA", "@SUM(1)");
    rows[3].set("OBSPROPOSTA", "-1+2");
    DataFolder dir;
    auto store = openPurchase(dir, rows);
    QVERIFY(store);
    const QString path = dir.filePath("itens.csv");
    exportItems(*store, path);
    const QByteArray bytes = dir.read("itens.csv");
    // This brand contains a semicolon and quotes, so the field is quoted and the apostrophe stands
    // inside the quotes, directly before the equals sign. The other three need no quoting and
    // start with the apostrophe itself.
    QVERIFY(bytes.contains(";\"'=HYPERLINK("));
    QVERIFY(bytes.contains(";'+cmd|"));
    QVERIFY(bytes.contains(";'@SUM(1);"));
    QVERIFY(bytes.contains(";'-1+2;"));
    QVERIFY(!bytes.contains(";=") && !bytes.contains(";+") && !bytes.contains(";@"));
    const ImportPlan plan = planImport(*store, path);
    QVERIFY2(plan.refused.isEmpty(), qPrintable(refusedText(plan)));
    // The apostrophe added on export must not count as part of the value when the sheet returns,
    // or the three brands would show as changed.
    QCOMPARE(plan.changes.size(), 0);
}

void TstPriceImport::infiniteOfferExportedEmpty_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xlsx") << "i.xlsx";
    QTest::newRow("csv") << "i.csv";
}

// An offer no editor takes, held in memory, never leaves as "INF".
void TstPriceImport::infiniteOfferExportedEmpty()
{
    QFETCH(QString, name);
    DataFolder dir;
    auto store = openPurchase(dir, fiveItems());
    QVERIFY(store);
    Dataset &items = store->QComercial;
    QVERIFY(items.locate("LOTE;ORDEM", { 1, 2 }));
    items.edit();
    // Sets the field directly in the dataset, past the checks of the import, because planImport
    // would refuse an infinite offer.
    items.fieldByName("VALORPROPOSTA").setAsFloat(qInf());
    items.post();
    const QString path = dir.filePath(name);
    exportItems(*store, path);
    QVERIFY(!dir.read(name).contains("INF") && !dir.read(name).contains("inf"));
    const Sheet sheet = readSheet(path);
    // Five leading columns and the maximum come first, so the offer is at index 6. The caption
    // check below guards that position.
    const int offer = 6;
    QCOMPARE(sheet.rows[0].cells.value(offer).text, QStringLiteral("Valor Unitário"));
    QVERIFY(sheet.rows[2].cells.value(offer).isEmpty());
}

void TstPriceImport::refusedFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cnpj");
    QTest::addColumn<QString>("message");
    // These messages stop the import of the whole file, unlike refused values, which are listed in
    // the plan. The cnpj column only steers the fixture: empty removes the number from the first
    // item, and anything else leaves the items as they are.
    QTest::newRow("no lot and order")
        << "Item;Valor Unitário\r\nx;1\r\n"
        << "11444777000161"
        << QStringLiteral("A planilha não tem as colunas \"Lote\" e \"Ordem\".");
    QTest::newRow("nothing to take")
        << "Lote;Ordem;Item\r\n1;1;x\r\n"
        << "11444777000161"
        << QStringLiteral("A planilha não tem nenhuma das colunas \"Valor Unitário\", "
                          "\"Marca/Especificação\" e \"Dt. Validade\".");
    QTest::newRow("the other pricing mode")
        << "Lote;Ordem;Valor Percentual\r\n1;1;5\r\n"
        << "11444777000161"
        << QStringLiteral("A planilha traz a coluna \"Valor Percentual\", mas os preços desta "
                          "proposta vão na coluna \"Valor Unitário\".");
    QTest::newRow("no supplier number yet")
        << "Lote;Ordem;Valor Unitário\r\n1;1;5\r\n"
        << "" << QStringLiteral("Informe o CNPJ ou CPF antes de importar os preços.");
}

void TstPriceImport::refusedFiles()
{
    QFETCH(QString, text);
    QFETCH(QString, cnpj);
    QFETCH(QString, message);
    QList<Row> rows = fiveItems();
    if (cnpj.isEmpty())
        rows[0].unset("CNPJ_CPF");
    DataFolder dir;
    auto store = openPurchase(dir, rows);
    QVERIFY(store);
    QVERIFY(dir.write("p.csv", csv(text)));
    // The rows are otherwise valid or irrelevant, so the exact message shows which condition
    // stopped planImport.
    QCOMPARE(errorOf([&] { planImport(*store, dir.filePath("p.csv")); }), message);
}

void TstPriceImport::samplePurchaseAsANewUser()
{
    // Export the sample purchase, type three prices (one above its maximum) and one with a
    // misplaced thousands point into the CSV as a spreadsheet program would save it, import.
    DataFolder dir;
    QVERIFY(dir.copyFixture(PROPOSTAS_SOURCE_DIR "/examples/Comercial.xml", comercial));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    const Snapshot before = snapshot(dir);
    const QString path = dir.filePath("proposta.csv");
    exportItems(store, path);

    SheetOut sheet = editable(readSheet(path));
    const int offer = columnOf(sheet, QStringLiteral("Valor Unitário"));
    const int maximum = columnOf(sheet, QStringLiteral("Valor Máximo"));
    QVERIFY(offer > 0 && maximum > 0);
    // Takes the maximum from the exported text, so the prices typed below fit whatever the sample
    // purchase holds.
    const auto maxOf
        = [&](int row) { return parseSheetNumber(sheet.rows[row][maximum].text).value; };
    const auto brazilian = [](double v) { return QLocale().toString(v, 'f', 2); };
    // Ninety percent of the maximum, cut down to cents so that rounding cannot lift it: 25.5 gives
    // floor(2295) / 100 = 22.95.
    sheet.rows[0][offer] = SheetCell::fromText(brazilian(std::floor(maxOf(0) * 90) / 100));
    // Above the maximum whatever its decimals, because floor() takes off less than 1 and 5 is
    // added: 25.5 gives 30.
    sheet.rows[1][offer] = SheetCell::fromText(brazilian(std::floor(maxOf(1)) + 5));
    sheet.rows[2][offer] = SheetCell::fromText(brazilian(std::floor(maxOf(2) * 50) / 100));
    sheet.rows[5][offer] = SheetCell::fromText(QStringLiteral("1.234"));
    writeSheet(path, sheet);

    const ImportPlan plan = planImport(store, path);
    QCOMPARE(plan.changes.size(), 3);
    QCOMPARE(plan.refused.size(), 1);
    QCOMPARE(plan.refused[0].line, 7);
    QCOMPARE(plan.overMaximum.size(), 1);
    QCOMPARE(plan.overMaximum[0].line, 3);
    // The plan alone must leave the saved file as it was; the write comes with applyImport.
    QCOMPARE(snapshot(dir), before);
    QCOMPARE(applyImport(store, plan), 3);
    // Each of the three changed items differs in one field, its price.
    QCOMPARE(differences(before, snapshot(dir)).size(), 3);
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstPriceImport)
#include "tst_priceimport.moc"

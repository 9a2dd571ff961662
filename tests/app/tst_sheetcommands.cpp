/*
 * Drives the spreadsheet export, the spreadsheet import and the proposal check through a real main
 * window, and compares the data folder before and after each command. Each test builds a Started,
 * whose open() writes the data files, loads the store and shows the window; the test then clicks a
 * button or calls SheetCommands directly. Modal dialogs block the click that opens them, so the
 * helpers register their answer first and the click comes after. Results are read from three
 * places: the recorded messages, the bytes in the folder, and the store's current record. The last
 * two tests check window placement as plain geometry, without opening a window.
 */
#include "app/sheetcommands.h"
#include "app/tfrm_principal.h"
#include "data/filewriter.h"
#include "modalprobe.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "proposal/ui/headerpanel.h"
#include "proposal/ui/importsummarydialog.h"
#include "proposal/ui/itemgridpage.h"
#include "proposal/ui/proposalcheckdialog.h"
#include "recordingmessenger.h"
#include "sheets/spreadsheet.h"
#include "storestartup.h"
#include "technical/technicalpage.h"
#include "technical/technicalproposal.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <optional>

using namespace fixture;

namespace {

const QString kComercial = QStringLiteral("Comercial.xml");
const QString kTecnica = QStringLiteral("Tecnica.xml");
// Both filter texts have to match entries of the export dialog exactly, because chooseFile() hands
// them to selectNameFilter(), which picks a filter by its text.
const QString kXlsxFilter = QStringLiteral("Planilha Excel (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

// An item with both an offer and a brand filled in. A plain itemRow() stands for an item that the
// supplier has not priced, and the tests rely on that difference.
Row priced(int lote, int ordem, const QString &offer)
{
    return itemRow(lote, ordem).set("VALORPROPOSTA", offer).set("OBSPROPOSTA", "Acme");
}

// The supplier's name missing, two items without a price in different lots, one offer above
// its maximum of 25,5; the other offers in range.
QList<Row> flawedPurchase()
{
    return { priced(1, 1, "10").set("NOME_FORNECEDOR", "  "), itemRow(1, 2), priced(2, 1, "30"),
        itemRow(2, 2), priced(2, 3, "20") };
}

// Four items in two lots, the second of each lot unpriced. Import tests fill exactly those two, so
// a null offer before and a number after show what was applied.
QList<Row> sheetPurchase()
{
    return { priced(1, 1, "10"), itemRow(1, 2), priced(2, 1, "20"), itemRow(2, 2) };
}

using Files = QMap<QString, QByteArray>;
using FileList = QList<std::pair<QString, QByteArray>>;

// A window over a folder, with the messages it showed recorded.
struct Started
{
    // Members are destroyed in reverse order: the window goes first, then the store, the messenger
    // and the folder it was built over. Moving the window above the others would leave it alive
    // while they are already gone.
    DataFolder folder;
    RecordingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<TFrm_Principal> window;

    // Returns false when a file cannot be written or the window does not become active, so callers
    // wrap it in QVERIFY. Waiting for activation matters because many tests compare
    // QApplication::focusWidget(), which stays null while no window of the application is active.
    bool open(const FileList &files)
    {
        for (const auto &[name, bytes] : files)
            if (!folder.write(name, bytes))
                return false;
        // The files must be in the folder before this point, and the rules are installed before
        // the window is built over the store, so the window starts with both in place.
        store = std::make_unique<ProposalStore>(folder.path());
        installProposalRules(*store);
        window = std::make_unique<TFrm_Principal>(messenger, *store);
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }
    bool open(const QList<Row> &items)
    {
        return open({ { kComercial, comercialPacket(items).bytes() } });
    }

    // Dereferences the search result directly, so it may be called only after open() has created
    // the window.
    SheetCommands &commands() const { return *window->findChild<SheetCommands *>(); }
    template <class T>
    T *child(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    QTabWidget *tabs() const { return child<QTabWidget>(QStringLiteral("PageControl1")); }
    // Takes a snapshot of names and contents together. Comparing two snapshots therefore reveals a
    // changed file as well as one added or removed, such as a temporary file left behind by a
    // failed write.
    Files files() const
    {
        Files all;
        for (const QString &name : folder.entries())
            all.insert(name, folder.read(name));
        return all;
    }
    // The current item's lot and order.
    std::pair<int, int> currentItem() const
    {
        return { store->QComercial.fieldByName("LOTE").asInteger(),
            store->QComercial.fieldByName("ORDEM").asInteger() };
    }
};

// Picks `path` in the next file dialog, under `filter` when one is given; `then` runs just
// before the choice is accepted (to wait for the dialog that follows).
void chooseFile(QObject *owner, const QString &path, const QString &filter = {},
    std::function<void()> then = {})
{
    // The lambda captures by value because it runs after chooseFile() has returned, when the
    // arguments no longer exist. Call this before the click that opens the dialog: the click does
    // not return until the dialog is closed.
    whenModalOpens(owner, [=](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog) {
            // The unexpected dialog is closed before failing, since QFAIL only returns from this
            // lambda and an open modal would keep the test waiting.
            modal->close();
            QFAIL("no file dialog");
        }
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        dialog->selectFile(path);
        // It runs while the file dialog is still open, because the next dialog may appear as soon
        // as accept() lets the command go on, before control returns to the test.
        if (then)
            then();
        // QFileDialog's own accept(), which takes the typed name, through the public one.
        static_cast<QDialog *>(dialog)->accept();
    });
}

// Answers the next import summary with "Importar" or "Cancelar", keeping its text.
void answerSummary(QObject *owner, bool import, QString *text)
{
    // Only the pointer `text` is copied, so the caller's string must live until the summary has
    // been answered. The callers guarantee this by keeping it in the test function that makes the
    // blocking click.
    whenModalOpens(owner, [=](QWidget *modal) {
        auto *summary = qobject_cast<ImportSummaryDialog *>(modal);
        if (!summary) {
            modal->close();
            QFAIL("no import summary");
        }
        *text = summary->findChild<QLabel *>()->text();
        const QString caption = import ? QStringLiteral("Importar") : QStringLiteral("Cancelar");
        for (QPushButton *b : summary->findChildren<QPushButton *>())
            if (b->text() == caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        // Reached when no button carries the wanted caption. Rejecting first ends the modal
        // dialog, so the test fails instead of hanging.
        summary->reject();
        QFAIL("no such button");
    });
}

// Gives number cells and text cells a common form: the number 1 and the text "1" both become "1".
// editSheet() can then match lot and order whichever way the file reader typed the cell.
QString cellText(const SheetCell &c)
{
    return c.kind == SheetCell::Kind::Number ? QString::number(c.number) : c.text;
}

// The sheet written back with an offer (and a brand) changed in the rows of those items.
struct SheetEdit
{
    // Lot and order together select the row. An empty brand means that the brand cell is left as
    // it was exported, not that it is cleared.
    int lote;
    int ordem;
    double offer;
    QString brand;
};

// Reads `from`, changes the chosen rows and writes the whole sheet to `to`. It returns void
// because QVERIFY needs that; after a failed check nothing is written, and the caller goes on to
// fail at its own checks.
void editSheet(const QString &from, const QString &to, const QList<SheetEdit> &edits)
{
    const Sheet sheet = readSheet(from);
    QVERIFY(!sheet.rows.isEmpty());
    SheetOut out;
    // The first row holds the captions. They are carried over as the output's columns, which is
    // why the row loop below starts at 1.
    const QList<SheetCell> &captions = sheet.rows.first().cells;
    for (const SheetCell &c : captions)
        out.columns.append({ c.text, SheetFormat::Text, 12 });
    auto columnOf = [&](const QString &caption) {
        for (int i = 0; i < captions.size(); ++i)
            if (captions[i].text == caption)
                return i;
        // No such caption. The check below rejects this value along with columns 0 and 1, which
        // hold the lot and order used as the row's key and must not be overwritten.
        return -1;
    };
    const int offer = columnOf(QStringLiteral("Valor Unitário"));
    const int brand = columnOf(QStringLiteral("Marca/Especificação"));
    QVERIFY(offer > 1 && brand > 1);
    for (qsizetype r = 1; r < sheet.rows.size(); ++r) {
        QList<SheetCell> cells = sheet.rows[r].cells;
        // A row may come back shorter than the caption row, for instance when its last cells are
        // empty. Padding it keeps cells[offer] and cells[brand] within range.
        while (cells.size() < captions.size())
            cells.append(SheetCell());
        for (const SheetEdit &e : edits) {
            if (cellText(cells[0]) != QString::number(e.lote)
                || cellText(cells[1]) != QString::number(e.ordem))
                continue;
            cells[offer] = SheetCell::fromNumber(e.offer);
            if (!e.brand.isEmpty())
                cells[brand] = SheetCell::fromText(e.brand);
        }
        // Rows that no edit names are copied too, so the import sees a full sheet and has to work
        // out by itself which items changed.
        out.rows.append(cells);
    }
    writeSheet(to, out);
}

// The live records of an item file, by "lot.order", field by field as text.
QMap<QString, QMap<QString, QString>> itemsOf(const QByteArray &bytes)
{
    const Packet p = readPacket(bytes);
    QMap<QString, QMap<QString, QString>> items;
    // The positions are looked up by field name, so the result does not depend on the order of the
    // fields in the packet.
    const int lote = fieldIndex(p, "LOTE");
    const int ordem = fieldIndex(p, "ORDEM");
    for (const PacketRecord &r : p.records) {
        // A packet can also carry records that are not live rows. Counting them could put stale
        // values under the same "lot.order" key, where the later insert replaces the earlier one.
        if (!RowState::isLive(r.state))
            continue;
        QMap<QString, QString> fields;
        for (std::size_t f = 0; f < p.fields.size(); ++f)
            fields.insert(QString::fromStdString(p.fields[f].name), r.values[f].toString());
        items.insert(
            r.values[std::size_t(lote)].toString() + u'.' + r.values[std::size_t(ordem)].toString(),
            fields);
    }
    return items;
}

// "item field" for every value that differs.
QStringList differences(const QByteArray &before, const QByteArray &after)
{
    const auto a = itemsOf(before);
    const auto b = itemsOf(after);
    QStringList out;
    // Reports added or vanished items as an entry of its own, because the loops below walk only
    // the items of `before` and would not notice a new one.
    if (a.keys() != b.keys())
        out << QStringLiteral("items %1 / %2").arg(a.keys().join(u','), b.keys().join(u','));
    // QMap iterates in key order, so the output is sorted by item and then by field. Changing
    // 1.2's price and brand gives "1.2 OBSPROPOSTA" before "1.2 VALORPROPOSTA", whatever order the
    // packet uses, and tests can compare with a fixed list.
    for (auto item = a.cbegin(); item != a.cend(); ++item)
        for (auto field = item->cbegin(); field != item->cend(); ++field)
            if (b.value(item.key()).value(field.key()) != field.value())
                out << item.key() + u' ' + field.key();
    return out;
}

// Renders each problem as "severity | place | message" from the model's first three columns, so a
// test can compare the whole list, order included, in one step.
QStringList lines(QTreeView *list)
{
    QStringList out;
    const QAbstractItemModel *model = list->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        auto text = [&](int column) { return model->index(i, column).data().toString(); };
        out << QStringLiteral("%1 | %2 | %3").arg(text(0), text(1), text(2));
    }
    return out;
}

int lineCount(QTreeView *list)
{
    return list->model()->rowCount();
}

// A failed check here returns from this helper only; the calling test goes on and then fails at
// what it expected the double click to do.
void doubleClick(QTreeView *list, int line)
{
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex item = list->model()->index(line, 0);
    QVERIFY(item.isValid());
    // visualRect() gives a usable point only for a row inside the viewport, so the row is scrolled
    // into view before its centre is taken.
    list->scrollTo(item);
    // As a user's double click arrives: the first click, then the second one.
    const QPoint at = list->visualRect(item).center();
    // The events go to the viewport, since that is the widget of an item view that receives the
    // mouse; `at` is in its coordinates as well.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TstSheetCommands : public QObject
{
    Q_OBJECT
private slots:
    void checkListBesideTheWindow_data();
    void checkListBesideTheWindow();
    void checkListClearOfTheTarget_data();
    void checkListClearOfTheTarget();
    // Qt Test runs this once before the first test, wherever it is declared. With this default
    // locale, code that uses QLocale() reads and writes decimals with a comma, as in 12,5.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void buttons_data();
    void buttons();
    void buttonStates_data();
    void buttonStates();
    void exportDialog_data();
    void exportDialog();
    void exportFailureKeepsTheOldSheet_data();
    void exportFailureKeepsTheOldSheet();
    void importRoundTrip_data();
    void importRoundTrip();
    void importLeavesUntickedLines();
    void importRefusesUnreadableFile();
    void checkListsEveryProblemAndLeadsThere();
    void checkPlacesSurviveReload();
    void checkListFollowsTheMends();
    void checkLeadsToTechnicalCriterion();
    void commandsCommitFocusedEditor_data();
    void commandsCommitFocusedEditor();
};

void TstSheetCommands::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::newRow("export") << "spbExportarPlanilha" << QStringLiteral("Exportar planilha");
    QTest::newRow("import") << "spbImportarPlanilha" << QStringLiteral("Importar planilha");
    QTest::newRow("check") << "spbConferirProposta" << QStringLiteral("Conferir proposta");
}

void TstSheetCommands::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, hint);
    Started s;
    QVERIFY(s.open(sheetPurchase()));
    // The rows give object names, so renaming a button breaks this lookup before any property is
    // compared.
    auto *button = s.child<QToolButton>(name);
    QVERIFY(button);
    QVERIFY(s.child<QWidget>(QStringLiteral("Panel2"))->isAncestorOf(button));
    QVERIFY(button->isVisible());
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(button->accessibleName(), hint);
    // Without focus on click, an editor in the grid or header keeps the focus while a command
    // starts. commandsCommitFocusedEditor() covers what the command must do about that.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(button->autoRaise());
    QVERIFY(!button->icon().isNull());
    QVERIFY(button->isEnabled());
}

void TstSheetCommands::buttonStates_data()
{
    QTest::addColumn<FileList>("files");
    QTest::addColumn<bool>("breakAndReload");
    QTest::addColumn<bool>("itemCommands");
    const QByteArray items = comercialPacket(sheetPurchase()).bytes();
    // Technical options alone make a valid folder with no items, which separates "nothing to
    // export" from "a file failed to load".
    const QByteArray options = tecnicaPacket({ tecnicaRow(1, 1), tecnicaRow(1, 2) }).bytes();
    QTest::newRow("item file") << FileList { { kComercial, items } } << false << true;
    QTest::newRow("quotation file")
        << FileList { { QStringLiteral("Cotação.xml"), items } } << false << true;
    QTest::newRow("no item file") << FileList { { kTecnica, options } } << false << false;
    // The packet is cut off inside its opening tag, so the file exists but cannot be parsed.
    // Export and import must be off here just as when there is no item file.
    QTest::newRow("item file that fails to load")
        << FileList { { kComercial, "<DATAPACKET Version" } } << false << false;
    QTest::newRow("reload that fails") << FileList { { kComercial, items } } << true << false;
}

void TstSheetCommands::buttonStates()
{
    QFETCH(FileList, files);
    QFETCH(bool, breakAndReload);
    QFETCH(bool, itemCommands);
    Started s;
    QVERIFY(s.open(files));
    if (breakAndReload) {
        // Proves that the button was on before the reload; otherwise a button that had never been
        // enabled would pass the check below.
        QVERIFY(s.commands().exportButton()->isEnabled());
        QVERIFY(s.folder.write(kComercial, "<DATAPACKET Version"));
        s.child<QAction>(QStringLiteral("actCancelar"))->trigger();
        QVERIFY(!s.messenger.texts(RecordingMessenger::Kind::Error).isEmpty());
    }
    QCOMPARE(s.commands().exportButton()->isEnabled(), itemCommands);
    QCOMPARE(s.commands().importButton()->isEnabled(), itemCommands);
    // Checking does not depend on the item file, so this button is expected to be enabled in every
    // row, even after a failed load.
    QVERIFY(s.commands().checkButton()->isEnabled());
}

void TstSheetCommands::exportDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    // The filter supplies an extension only when the typed name does not already end in a known
    // one. "precos.CSV" stays as typed despite the Excel filter, while ".v2" counts as part of the
    // name and becomes "precos.v2.csv".
    QTest::newRow("no extension, Excel") << "precos" << kXlsxFilter << "precos.xlsx";
    QTest::newRow("no extension, CSV") << "precos" << kCsvFilter << "precos.csv";
    QTest::newRow("the extension chooses") << "precos.CSV" << kXlsxFilter << "precos.CSV";
    QTest::newRow("another extension") << "precos.v2" << kCsvFilter << "precos.v2.csv";
}

void TstSheetCommands::exportDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    Started s;
    QVERIFY(s.open(sheetPurchase()));
    // Taken before the export so that the comparison at the end, with the new sheet removed,
    // covers every other file in the folder.
    const Files before = s.files();
    chooseFile(s.window.get(), s.folder.filePath(typed), filter);
    QTest::mouseClick(s.commands().exportButton(), Qt::LeftButton);

    const QString path = s.folder.filePath(written);
    QVERIFY(QFile::exists(path));
    // Read back by its extension: the format followed the name.
    const Sheet sheet = readSheet(path);
    // One caption row plus the four items of sheetPurchase().
    QCOMPARE(sheet.rows.size(), 5);
    QCOMPARE(sheet.rows[0].cells.value(0).text, QStringLiteral("Lote"));
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Information),
        QStringList { QStringLiteral("Planilha gravada em:\r") + path });
    // The data files are left alone.
    Files after = s.files();
    after.remove(written);
    QCOMPARE(after, before);
}

void TstSheetCommands::exportFailureKeepsTheOldSheet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("linkToItems"); // else the disk is full
    QTest::addColumn<QString>("reason");
    // Both formats are tried with the write failing for lack of space. The sheet already in place
    // must survive, so the new one may not be written straight over it.
    QTest::newRow("CSV, full disk") << "precos.csv" << false << "Não há espaço no disco";
    QTest::newRow("workbook, full disk") << "precos.xlsx" << false << "Não há espaço no disco";
    // The name looks like an ordinary CSV but leads to the item file, so the export has to look at
    // where the path points and not just at its name.
    QTest::newRow("a link to the item file")
        << "precos.csv" << true << "é um arquivo de dados da compra";
}

void TstSheetCommands::exportFailureKeepsTheOldSheet()
{
    QFETCH(QString, name);
    QFETCH(bool, linkToItems);
    QFETCH(QString, reason);
    Started s;
    QVERIFY(s.open(sheetPurchase()));
    const QString path = s.folder.filePath(name);
    if (linkToItems)
        QVERIFY(QFile::link(s.folder.filePath(kComercial), path));
    else
        QVERIFY(s.folder.write(name, "the previous export"));
    const Files before = s.files();
    // The optional is filled only in the full-disk rows and lives to the end of the function, so
    // the fault object exists throughout the export. It is set after the old sheet has been
    // written, which must succeed.
    std::optional<filewriter::InjectedFault> full;
    if (!linkToItems)
        full.emplace(filewriter::Fault { filewriter::Fault::At::Write, ENOSPC, 0, name });
    s.commands().exportSheetTo(path);

    const QStringList errors = s.messenger.texts(RecordingMessenger::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(reason), qPrintable(errors.first()));
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Information), QStringList());
    // Equal snapshots mean that the old sheet kept its bytes, the item file was not touched
    // through the link, and no partial file stayed in the folder.
    QCOMPARE(s.files(), before);
}

void TstSheetCommands::importRoundTrip_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("import");
    QTest::newRow("xlsx, Importar") << "xlsx" << true;
    QTest::newRow("csv, Importar") << "csv" << true;
    QTest::newRow("xlsx, Cancelar") << "xlsx" << false;
}

// Export, change two prices and a brand in the file, import: exactly those values change
// in the item file, or nothing when the summary is cancelled.
void TstSheetCommands::importRoundTrip()
{
    QFETCH(QString, extension);
    QFETCH(bool, import);
    Started s;
    QVERIFY(s.open(sheetPurchase()));
    const QString exported = s.folder.filePath(QStringLiteral("itens.") + extension);
    const QString edited = s.folder.filePath(QStringLiteral("editado.") + extension);
    s.commands().exportSheetTo(exported);
    QVERIFY(QFile::exists(exported));
    // Item 1.2 gets an offer and a brand, item 2.2 an offer only. That makes two items but three
    // changed fields, which is why the summary says 2 while differences() returns three entries.
    editSheet(exported, edited, { { 1, 2, 12.5, QStringLiteral("Marca X") }, { 2, 2, 7, {} } });
    const QByteArray before = s.folder.read(kComercial);

    QString summary;
    // The click below runs both dialogs to their end before it returns. This is what makes it
    // valid for the lambda to refer to `s`, `import` and `summary`, and for `summary` to be
    // checked on the line after the click.
    chooseFile(
        s.window.get(), edited, {}, [&] { answerSummary(s.window.get(), import, &summary); });
    QTest::mouseClick(s.commands().importButton(), Qt::LeftButton);
    QVERIFY2(summary.startsWith(QStringLiteral("2 itens serão alterados.")), qPrintable(summary));
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Error), QStringList());

    const QByteArray after = s.folder.read(kComercial);
    if (!import) {
        QCOMPARE(after, before);
        // fieldByName() reads the current record, so the item has to be located first. The check
        // shows that a cancelled import left the store alone as well as the file.
        QVERIFY(s.store->QComercial.locate("LOTE;ORDEM", { 1, 2 }));
        QVERIFY(s.store->QComercial.fieldByName("VALORPROPOSTA").isNull());
        return;
    }
    QCOMPARE(differences(before, after),
        (QStringList { "1.2 OBSPROPOSTA", "1.2 VALORPROPOSTA", "2.2 VALORPROPOSTA" }));
    const auto items = itemsOf(after);
    QCOMPARE(items["1.2"]["VALORPROPOSTA"].toDouble(), 12.5);
    QCOMPARE(items["1.2"]["OBSPROPOSTA"], QStringLiteral("Marca X"));
    QCOMPARE(items["2.2"]["VALORPROPOSTA"].toDouble(), 7.0);

    // "Desfazer" takes the import back: the item file as it was, and the grid with it.
    s.messenger.scriptAnswers({ true });
    s.child<QToolButton>(QStringLiteral("Desfazer"))->click();
    QCOMPARE(s.folder.read(kComercial), before);
    QVERIFY(s.store->QComercial.locate("LOTE;ORDEM", { 1, 2 }));
    QVERIFY(s.store->QComercial.fieldByName("VALORPROPOSTA").isNull());
}

// A line the user unticks in the summary is not applied; the others are.
void TstSheetCommands::importLeavesUntickedLines()
{
    Started s;
    QVERIFY(s.open(sheetPurchase()));
    const QString exported = s.folder.filePath(QStringLiteral("itens.xlsx"));
    const QString edited = s.folder.filePath(QStringLiteral("editado.xlsx"));
    s.commands().exportSheetTo(exported);
    editSheet(exported, edited, { { 1, 2, 12.5, QStringLiteral("Marca X") }, { 2, 2, 7, {} } });
    const QByteArray before = s.folder.read(kComercial);

    // Tells a summary that never opened apart from one that opened and applied the wrong lines.
    bool shown = false;
    chooseFile(s.window.get(), edited, {}, [&] {
        whenModalOpens(s.window.get(), [&](QWidget *modal) {
            auto *summary = qobject_cast<ImportSummaryDialog *>(modal);
            if (!summary) {
                modal->close();
                QFAIL("no import summary");
            }
            shown = true;
            QAbstractItemModel *lines = summary->changesView()->model();
            // Columns 0 and 1 of the summary hold lot and order. Only the line of item 2.2 is
            // unticked, through the model's check state as a view would do it, so 1.2 alone
            // remains to be applied.
            for (int r = 0; r < lines->rowCount(); ++r)
                if (lines->index(r, 0).data().toInt() == 2
                    && lines->index(r, 1).data().toInt() == 2)
                    lines->setData(lines->index(r, 0), Qt::Unchecked, Qt::CheckStateRole);
            QTest::mouseClick(summary->importButton(), Qt::LeftButton);
        });
    });
    QTest::mouseClick(s.commands().importButton(), Qt::LeftButton);
    QVERIFY(shown);
    QCOMPARE(differences(before, s.folder.read(kComercial)),
        (QStringList { "1.2 OBSPROPOSTA", "1.2 VALORPROPOSTA" }));
}

void TstSheetCommands::importRefusesUnreadableFile()
{
    Started s;
    QVERIFY(s.open(sheetPurchase()));
    QVERIFY(s.folder.write(QStringLiteral("lixo.xlsx"), "not a workbook"));
    const QByteArray before = s.folder.read(kComercial);
    // A file that cannot be read must stop before any summary. The handler closes whatever modal
    // appears, so a wrong dialog makes the test fail and does not block it.
    bool summaryShown = false;
    whenModalOpens(s.window.get(), [&](QWidget *modal) {
        summaryShown = true;
        modal->close();
    });
    // Calling the command with a path skips the file dialog, so any modal that the handler sees
    // would come from the import itself.
    s.commands().importSheetFrom(s.folder.filePath(QStringLiteral("lixo.xlsx")));
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Error).size(), 1);
    QVERIFY(!summaryShown);
    QCOMPARE(s.folder.read(kComercial), before);
}

void TstSheetCommands::checkListsEveryProblemAndLeadsThere()
{
    Started s;
    QVERIFY(s.open(flawedPurchase()));
    HeaderPanel *header = s.window->headerPanel();
    const Files before = s.files();
    QTest::mouseClick(s.commands().checkButton(), Qt::LeftButton);
    ProposalCheckDialog *dialog = s.commands().checkDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The list must leave the main window usable, since the user mends problems with the list
    // still open.
    QVERIFY(!dialog->isModal());
    QTreeView *list = dialog->problemList();
    // The expected order is part of the check: the header's error first, then the items by lot and
    // order. The loop below relies on it when it pairs line numbers with items.
    QCOMPARE(lines(list),
        (QStringList { QStringLiteral("Erro | Cabeçalho | Informe o Nome ou Razão Social !"),
            "Aviso | Lote 1, item 2 | Item sem valor.",
            QStringLiteral("Aviso | Lote 2, item 1 | O valor 30,0000 está acima do valor máximo "
                           "25,5000."),
            "Aviso | Lote 2, item 2 | Item sem valor." }));

    QWidget *elsewhere = s.child<QWidget>(QStringLiteral("edtValidadeProposta"));
    QTableView *grid = s.window->itemGridPage()->grid();
    const QList<std::pair<int, int>> items { { 1, 2 }, { 2, 1 }, { 2, 2 } };
    for (int line = 0; line < 4; ++line) {
        // Start from somewhere else each time.
        QVERIFY(s.store->QComercial.locate("LOTE;ORDEM", { 2, 3 }));
        s.tabs()->setCurrentWidget(s.window->technicalPage());
        elsewhere->setFocus();
        doubleClick(list, line);
        if (line == 0) {
            QTRY_COMPARE(QApplication::focusWidget(),
                header->findChild<QWidget *>(QStringLiteral("DBEdit3")));
            continue;
        }
        QCOMPARE(s.tabs()->currentWidget(), s.window->itemGridPage());
        QCOMPARE(s.currentItem(), items[line - 1]);
        // The focus may arrive through later events, hence the waiting compare, whereas the page
        // and the current item must already be right when the double click returns.
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        // The grid's current cell is the item's offer.
        QCOMPARE(grid->currentIndex().row(), s.store->QComercial.recNo());
        QCOMPARE(grid->model()->headerData(grid->currentIndex().column(), Qt::Horizontal),
            QVariant(QStringLiteral("Valor Unitário")));
    }
    QVERIFY(dialog->isVisible());
    QCOMPARE(s.files(), before);

    // Running the check again replaces the list; closing the window closes it.
    const QPointer<ProposalCheckDialog> first = dialog;
    QTest::mouseClick(s.commands().checkButton(), Qt::LeftButton);
    QTRY_VERIFY(first.isNull());
    const QPointer<ProposalCheckDialog> second = s.commands().checkDialog();
    QVERIFY(second && second->isVisible());
    s.window->close();
    QTRY_VERIFY(second.isNull());
}

// A mended problem leaves the list by itself: the list says it is out of date as soon as the
// proposal changes and is made again once the changes pause; "Conferir novamente" runs it at
// once.
void TstSheetCommands::checkListFollowsTheMends()
{
    Started s;
    QVERIFY(s.open(flawedPurchase()));
    QTest::mouseClick(s.commands().checkButton(), Qt::LeftButton);
    ProposalCheckDialog *dialog = s.commands().checkDialog();
    QVERIFY(dialog);
    QTreeView *list = dialog->problemList();
    QCOMPARE(lineCount(list), 4);
    QVERIFY(!dialog->isOutOfDate());

    // The name typed into the header and the editor left.
    auto *name = s.window->headerPanel()->findChild<QLineEdit *>(QStringLiteral("DBEdit3"));
    name->setFocus();
    QTRY_VERIFY(name->hasFocus());
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Acme Ltda"));
    // Moving the focus away is what commits the typed name; until then the proposal has not
    // changed and the list has no reason to be remade.
    s.child<QWidget>(QStringLiteral("DBEdit4"))->setFocus();
    // Either state is accepted because the mark is short-lived: the list may already have been
    // made again, and the mark cleared, by the time this condition is first evaluated.
    QTRY_VERIFY(dialog->isOutOfDate() || lineCount(list) == 3);
    QTRY_COMPARE(lineCount(list), 3);
    QVERIFY(!dialog->isOutOfDate());
    QVERIFY(!lines(list).join(u'\n').contains(QStringLiteral("Razão Social")));

    // A price typed in the grid: the out-of-date mark, and "Conferir novamente" at once.
    QVERIFY(s.store->QComercial.locate("LOTE;ORDEM", { 1, 2 }));
    // The record located above is edited and posted. The mark is checked right after post() with
    // no wait, so it has to be set during the post. A price of 5 is below the maximum and adds no
    // new problem.
    s.store->QComercial.edit();
    s.store->QComercial.fieldByName("VALORPROPOSTA").setAsFloat(5);
    s.store->QComercial.post();
    QVERIFY(dialog->isOutOfDate());
    auto *again = dialog->findChild<QPushButton *>(QStringLiteral("btnConferirNovamente"));
    QVERIFY(again);
    QCOMPARE(again->text(), QStringLiteral("Conferir novamente"));
    QTest::mouseClick(again, Qt::LeftButton);
    QVERIFY(!dialog->isOutOfDate());
    // Compared without waiting, because the button must run the check within the click. Of the
    // four problems, the name and item 1.2 are now gone.
    QCOMPARE(lineCount(list), 2);
}

// The rows are numbered anew when the files are read again; the list still leads to its
// items.
void TstSheetCommands::checkPlacesSurviveReload()
{
    Started s;
    QVERIFY(s.open(flawedPurchase()));
    QTest::mouseClick(s.commands().checkButton(), Qt::LeftButton);
    QTreeView *list = s.commands().checkDialog()->problemList();
    QList<Row> reversed = flawedPurchase();
    // Reversing five rows swaps the two items tested: 1.2 moves from index 1 to 3, and 2.2 from 3
    // to 1. A list that remembered row numbers would lead each line to the other item, so the
    // check only passes if places are kept by lot and order.
    std::reverse(reversed.begin(), reversed.end());
    QVERIFY(s.folder.write(kComercial, comercialPacket(reversed)));
    s.child<QAction>(QStringLiteral("actCancelar"))->trigger();
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Error), QStringList());

    doubleClick(list, 1);
    QCOMPARE(s.currentItem(), std::make_pair(1, 2));
    doubleClick(list, 3);
    QCOMPARE(s.currentItem(), std::make_pair(2, 2));
}

void TstSheetCommands::checkLeadsToTechnicalCriterion()
{
    Started s;
    // Criterion 1 has its options answered with "S" and "N", while criterion 2 has no answer at
    // all. With one priced item beside it, the list should hold a single line.
    const QByteArray options = tecnicaPacket(
        { tecnicaRow(1, 1, "S"), tecnicaRow(1, 2, "N"), tecnicaRow(2, 1), tecnicaRow(2, 2) })
                                   .bytes();
    QVERIFY(s.open({ { kComercial, comercialPacket({ priced(1, 1, "20") }).bytes() },
        { kTecnica, options } }));
    auto *criterion = s.child<QComboBox>(QStringLiteral("ComboBox4"));
    // The page opens on criterion 1, so the later comparison with "2" proves that the double click
    // switched the criterion and not just the page.
    QCOMPARE(technical::codeOf(technical::Level::ItemTecnica, criterion->currentText()), "1");
    const Files before = s.files();
    QTest::mouseClick(s.commands().checkButton(), Qt::LeftButton);
    QTreeView *list = s.commands().checkDialog()->problemList();
    QCOMPARE(lines(list),
        QStringList { QStringLiteral(
            "Aviso | Proposta Técnica: lote 1, item 1 | Critério sem opção marcada: Critério 2") });
    s.tabs()->setCurrentWidget(s.window->itemGridPage());
    doubleClick(list, 0);

    // The page shows the criterion, its options unanswered, the focus on the first.
    QCOMPARE(s.tabs()->currentWidget(), s.window->technicalPage());
    QCOMPARE(technical::codeOf(technical::Level::ItemTecnica, criterion->currentText()), "2");
    auto *holder = s.child<QWidget>(QStringLiteral("GroupBox1Options"));
    const QList<QRadioButton *> shown = holder->findChildren<QRadioButton *>();
    QCOMPARE(shown.size(), 2);
    // Leading the user to the criterion must not answer it: giving a radio button the focus should
    // leave it unchecked, and the unchanged files below confirm it.
    QVERIFY(!shown[0]->isChecked() && !shown[1]->isChecked());
    QTRY_COMPARE(QApplication::focusWidget(), shown[0]);
    QCOMPARE(s.files(), before);
}

void TstSheetCommands::commandsCommitFocusedEditor_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("typed");
    // Text expected to disappear from the problem list once the typed value is committed. An empty
    // string marks the rows whose value is refused, and the test takes its other branch for them.
    QTest::addColumn<QString>("gone");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("a name being typed")
        << "DBEdit3"
        << "Acme Ltda" << QStringLiteral("Informe o Nome") << QStringList();
    QTest::newRow("a price being typed")
        << "Grid"
        << "12,5" << QStringLiteral("Lote 1, item 2") << QStringList();
    // Refused values stop the command, with the editor's own message.
    QTest::newRow("a price that is no number")
        << "Grid"
        << "10.5" << QString()
        << QStringList { QStringLiteral(
               "Valor inválido: 10.5. Use vírgula para os decimais: 10,5.") };
    // The digits read as 31/02/2024, a complete date by its form but not a day that exists.
    QTest::newRow("a date that names no day")
        << "edtData"
        << "31022024" << QString()
        << QStringList { QStringLiteral("Data inválida. Informe a data como dd/mm/aaaa.") };
}

// The buttons take no focus: what is being typed in the grid or the header is written before
// the check reads the proposal, or the check does not run.
void TstSheetCommands::commandsCommitFocusedEditor()
{
    QFETCH(QString, editor);
    QFETCH(QString, typed);
    QFETCH(QString, gone);
    QFETCH(QStringList, messages);
    Started s;
    QVERIFY(s.open(flawedPurchase()));
    auto *target = s.child<QWidget>(editor);
    QVERIFY(target);
    if (auto *grid = qobject_cast<QTableView *>(target)) {
        // The offer cell of item 1.2; typing opens its editor.
        int offer = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal) == QStringLiteral("Valor Unitário"))
                offer = c;
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        // Row 1 is item 1.2, the second row of flawedPurchase(), and it has no offer yet.
        grid->setCurrentIndex(grid->model()->index(1, offer));
        // Each key goes to whichever widget has the focus at that moment: the first reaches the
        // grid and opens the editor, the following ones reach that editor. Sending them all to the
        // grid would not type the whole value.
        for (QChar c : typed)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QVERIFY(QApplication::focusWidget() != grid);
    } else {
        // The named widget may be a line edit itself or a container around one, so the inner
        // editor is used when the cast fails.
        auto *edit = qobject_cast<QLineEdit *>(target);
        if (!edit)
            edit = target->findChild<QLineEdit *>();
        edit->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, typed);
    }
    // Taken after typing and before the click, so in the refused rows it shows that the command
    // itself wrote nothing.
    const Files before = s.files();
    QTest::mouseClick(s.commands().checkButton(), Qt::LeftButton);

    QStringList shownMessages;
    for (const auto &m : s.messenger.log())
        shownMessages << m.text;
    // Compares the complete log, so an accepted value must produce no message of any kind, and a
    // refused one exactly its own.
    QCOMPARE(shownMessages, messages);
    ProposalCheckDialog *dialog = s.commands().checkDialog();
    if (gone.isEmpty()) {
        // There is no dialog at all: the check stopped before making a list that would not have
        // reflected what is on the screen.
        QVERIFY(!dialog);
        // The value stays where it was typed, the focus with it; nothing was written.
        QVERIFY(target->isAncestorOf(QApplication::focusWidget())
            || QApplication::focusWidget() == target);
        QCOMPARE(s.files(), before);
        return;
    }
    QVERIFY(dialog);
    const QStringList shown = lines(dialog->problemList());
    // flawedPurchase() starts with four problems and the committed value removes one. The count
    // also shows that the value raised no new problem; 12,5 lies below the maximum.
    QCOMPARE(shown.size(), 3);
    QVERIFY2(!shown.join(u'\n').contains(gone), qPrintable(shown.join(u'\n')));
}

// The check's list goes where it hides neither the editor nor the row a double click reaches.
void TstSheetCommands::checkListBesideTheWindow_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QPoint>("expected");
    // The list is 400 x 300 on a 1920 x 1040 screen, with a gap of 8. The window ends at 100 + 884
    // = 984, so the list starts at 992 and keeps the window's top.
    QTest::newRow("room to the right") << QRect(100, 50, 884, 600) << QPoint(992, 50);
    // On the right it would need 1784 + 8 + 400 = 2192, more than 1920, so it goes to 900 - 8 -
    // 400 = 492.
    QTest::newRow("room only to the left") << QRect(900, 50, 884, 600) << QPoint(492, 50);
    // Neither side has 408 free, so it goes to 10 + 600 + 8 = 618, aligned with the window's left
    // edge.
    QTest::newRow("room only under it") << QRect(200, 10, 1600, 600) << QPoint(200, 618);
    // Below would need 1000 + 8 + 300 = 1308 of 1040. The point (-1, -1) is the answer for "no
    // place found", not a position to move to.
    QTest::newRow("no room: where the system put it") << QRect(0, 0, 1900, 1000) << QPoint(-1, -1);
}

void TstSheetCommands::checkListBesideTheWindow()
{
    QFETCH(QRect, window);
    QFETCH(QPoint, expected);
    QCOMPARE(
        SheetCommands::besidePosition(window, QSize(400, 300), QRect(0, 0, 1920, 1040)), expected);
}

void TstSheetCommands::checkListClearOfTheTarget_data()
{
    QTest::addColumn<QRect>("dialog");
    QTest::addColumn<QRect>("target");
    QTest::addColumn<QRect>("expected");
    // A 1280 x 1024 screen; the list 720 x 420 over the window, as it opens there; 8 pixels
    // between the list and the place.
    QTest::newRow("covers nothing: stays")
        << QRect(280, 100, 720, 420) << QRect(300, 700, 88, 30) << QRect(280, 100, 720, 420);
    // Above fits: 700 - 8 - 420 = 272. Below would end at 730 + 8 + 420 = 1158, past the screen's
    // 1024.
    QTest::newRow("over a cell low on the screen: above it")
        << QRect(280, 400, 720, 420) << QRect(700, 700, 88, 30) << QRect(280, 272, 720, 420);
    // Above would start at 300 - 8 - 420, which is negative, so the list goes to 300 + 21 + 8 =
    // 329 and keeps its size.
    QTest::newRow("over an editor high on the screen: below it")
        << QRect(280, 150, 720, 420) << QRect(400, 300, 300, 21) << QRect(280, 329, 720, 420);
    // Above the target 392 pixels are free and below it 1024 - 429 = 595. The list takes the
    // larger side and shrinks from 700 to 595, since covering the target is worse than a shorter
    // list.
    QTest::newRow("no side has room for all of it: lower, on the roomier side")
        << QRect(280, 100, 720, 700) << QRect(400, 400, 300, 21) << QRect(280, 429, 720, 595);
    // Height is solved as before, 700 - 8 - 420 = 272. The left edge also moves to 1280 - 720 =
    // 560, so that the full width is on the screen.
    QTest::newRow("past the screen's right edge: brought in")
        << QRect(900, 600, 720, 420) << QRect(950, 700, 88, 30) << QRect(560, 272, 720, 420);
}

// "Conferir proposta" moves its list off the place it sends the user to.
void TstSheetCommands::checkListClearOfTheTarget()
{
    QFETCH(QRect, dialog);
    QFETCH(QRect, target);
    QFETCH(QRect, expected);
    const QRect placed = SheetCommands::clearOf(dialog, target, QRect(0, 0, 1280, 1024));
    QCOMPARE(placed, expected);
    // The rule that all rows share, stated apart from the exact rectangles: wherever the list ends
    // up, it does not overlap the target.
    QVERIFY(!placed.intersects(target));
}

// Supplies main() with the application object that the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstSheetCommands)
#include "tst_sheetcommands.moc"

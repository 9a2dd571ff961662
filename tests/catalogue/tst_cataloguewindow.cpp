/*
 * The tests drive the main window over a purchase in a temporary folder and a supplier catalogue
 * in a second one, then judge the outcome by what reached the disk. Each test builds its own
 * Started and calls open() before it touches the store, the catalogue or the window. From there,
 * data goes both ways: catalogue entries fill the purchase's items, and saved items are recorded
 * in the catalogue. Messages and confirmations go through the RecordingMessenger, so an answer has
 * to be scripted before the action that asks for it. The purchase is checked by reading
 * Comercial.xml again, the catalogue through its store.
 */
#include "../app/modalprobe.h"
#include "app/tfrm_principal.h"
#include "catalogue/cataloguecommands.h"
#include "catalogue/cataloguewindow.h"
#include "catalogue/suppliercatalogue.h"
#include "data/datasettablemodel.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "proposal/proposedchanges.h"
#include "proposal/ui/importsummarydialog.h"
#include "proposal/ui/itemgridpage.h"
#include "recordingmessenger.h"
#include "storestartup.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

// open() writes only this file into the purchase's folder. Tests compare the folder's listing with
// this single name, so a catalogue or temporary file left there makes them fail.
const QString kComercial = QStringLiteral("Comercial.xml");

// Sets only the description and the unit. The other fields, including the maximum price that the
// fill test relies on, come from the packet fixture.
Row item(int lote, int ordem, const QString &description, const QString &unit)
{
    return itemRow(lote, ordem).set("DESCITEM", description).set("UNIDADE", unit);
}

// Entity, purchase, year and date are fixed, so entries differ only by the four parameters. The
// entity differs from the one savesAreRecorded() expects, which lets an entry recorded from the
// purchase be told from one made here.
CatalogueEntry entry(
    const QString &description, const QString &unit, double price, const QString &brand)
{
    CatalogueEntry e;
    e.description = description;
    e.unit = unit;
    e.price = price;
    e.brand = brand;
    e.entity = QStringLiteral("Câmara Municipal");
    e.purchase = QStringLiteral("3");
    e.year = 2025;
    e.offered = QDate(2025, 5, 2);
    return e;
}

// The main window over a purchase, with a catalogue of its own in a folder of the test's.
struct Started
{
    // The order of the members matters, because they are destroyed in reverse: the window goes
    // before the store, catalogue and messenger it was given, and this folder goes last, after the
    // catalogue whose file lies in it.
    QTemporaryDir home;
    DataFolder folder;
    RecordingMessenger messenger;
    // The three pointers are null until open() has run.
    std::unique_ptr<SupplierCatalogue> catalogue;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<TFrm_Principal> window;

    // Returns false when the packet cannot be written or the window does not become active in
    // time, so callers wrap it in QVERIFY. The rows land in the file in the order given, and tests
    // address them by that position.
    bool open(const QList<Row> &items)
    {
        if (!folder.write(kComercial, comercialPacket(items)))
            return false;
        catalogue
            = std::make_unique<SupplierCatalogue>(home.filePath(QStringLiteral("catalogo.sqlite")));
        // The packet is already on disk at this point, so the store is built over a folder that
        // holds the purchase.
        store = std::make_unique<ProposalStore>(folder.path());
        installProposalRules(*store);
        window = std::make_unique<TFrm_Principal>(messenger, *store);
        // The catalogue is handed over before the window is shown, so the window has it from the
        // first event it handles.
        window->setCatalogue(*catalogue);
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }
    // Reads the file again on each call, so a value shows up here only once it has been saved, not
    // while it is merely in the dataset. Rows count from 0: row 1 is the item with order 2.
    QString field(int row, std::string_view name) const
    {
        return liveText(readPacket(folder.read(kComercial)), row, name);
    }
};

} // namespace

// Qt Test runs a slot ending in _data first and then calls its namesake once per row. The class
// has no members, so no state passes from one test or row to the next.
class TstCatalogueWindow : public QObject
{
    Q_OBJECT
private slots:
    void buttonsAndMenu();
    void fillFromCatalogueThroughTheSummary_data();
    void fillFromCatalogueThroughTheSummary();
    void nothingAlikeSaysSo();
    void savesAreRecorded();
    void recordingLeavesTheGridAlone();
    void catalogueWindowSearchesEditsAndDeletes();
    void exportNeverReplacesADataFile_data();
    void exportNeverReplacesADataFile();
};

void TstCatalogueWindow::buttonsAndMenu()
{
    Started s;
    QVERIFY(s.open({ item(1, 1, QStringLiteral("Papel A4"), QStringLiteral("RS")) }));
    // The widgets are found by object name, so renaming one in the window breaks the test even if
    // the button still works.
    for (const char *name : { "spbPreencherCatalogo", "spbImportarProposta", "spbCatalogo" }) {
        auto *b = s.window->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(b, name);
        QVERIFY(b->isVisible());
        // Without a focus policy, a click leaves the keyboard focus where it was, for instance in
        // a grid cell being edited.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QVERIFY(!b->toolTip().isEmpty());
        QCOMPARE(b->accessibleName(), b->toolTip());
        QVERIFY(!b->icon().isNull());
    }
    // In the menu bar's corner, so that the tool bar keeps its width; and in the menu.
    QWidget *corner = s.window->menuBar()->cornerWidget(Qt::TopRightCorner);
    QVERIFY(corner);
    // The search goes through all descendants of the corner widget, so the count also catches an
    // extra button nested deeper.
    QCOMPARE(corner->findChildren<QToolButton *>().size(), 3);
    auto *menu = s.window->menuBar()->findChild<QMenu *>(QStringLiteral("mnuCatalogo"));
    QVERIFY(menu);
    // A separator is an action too and would count here.
    QCOMPARE(menu->actions().size(), 3);
}

void TstCatalogueWindow::fillFromCatalogueThroughTheSummary_data()
{
    // A catalogue there when the purchase opens is indexed and searched ahead in the
    // background; one filled afterwards is indexed when proposing.
    QTest::addColumn<bool>("atOpening");
    QTest::newRow("catalogue there at the opening") << true;
    QTest::newRow("catalogue filled afterwards") << false;
}

// Three items meet three entries, each to a different end: the paper is priced below its maximum,
// the pen is unticked in the summary, and the toner costs more than its maximum. The summary is
// answered from a handler, the file is checked, and the fill is then undone.
void TstCatalogueWindow::fillFromCatalogueThroughTheSummary()
{
    QFETCH(bool, atOpening);
    Started s;
    const QList<CatalogueEntry> entries
        = { entry(QStringLiteral("Papel A4 75g resma 500 folhas"), QStringLiteral("RS"), 24.9,
                QStringLiteral("Chamex")),
              entry(QStringLiteral("Caneta esferográfica azul"), QStringLiteral("UN"), 1.35,
                  QStringLiteral("BIC")),
              entry(QStringLiteral("Cartucho de toner HP CF283A preto"), QStringLiteral("UN"), 189,
                  QStringLiteral("HP")) };
    // A short-lived store writes the entries and is gone at the end of the statement, before the
    // window opens. The path must stay the same as the one in open(), or the window would start
    // with an empty catalogue.
    if (atOpening)
        CatalogueStore(s.home.filePath(QStringLiteral("catalogo.sqlite"))).record(entries);
    // The items are worded differently from the entries on purpose: FLS for folhas, a missing
    // accent, a missing "cartucho". A plain text comparison would match none of them.
    QVERIFY(s.open({ item(1, 1, QStringLiteral("PAPEL SULFITE A4 75 G/M2 RESMA C/ 500 FLS"),
                         QStringLiteral("RS")),
        item(1, 2, QStringLiteral("Caneta esferografica cor azul"), QStringLiteral("UN")),
        item(1, 3, QStringLiteral("Toner HP CF283A preto"), QStringLiteral("UN")) }));
    if (!atOpening)
        s.catalogue->store().record(entries);
    const QByteArray before = s.folder.read(kComercial);

    // The starting values cannot be mistaken for results: lines reaches 3 only if the handler has
    // seen the summary.
    int lines = -1, overMaximum = -1;
    bool likenessShown = false;
    // The handler is set before the click that leads to the dialog. It captures locals by
    // reference, which live until the test ends. A QVERIFY that fails inside it leaves only the
    // handler; the test function itself carries on.
    whenModalOpens(s.window.get(), [&](QWidget *modal) {
        auto *summary = qobject_cast<ImportSummaryDialog *>(modal);
        QVERIFY(summary);
        QCOMPARE(summary->objectName(), QStringLiteral("dlgResumoCatalogo"));
        ProposedChangesModel *model = summary->changesModel();
        lines = model->rowCount();
        likenessShown = model->columnOf(ProposedChangesModel::Column::Likeness) >= 0
            && model->columnOf(ProposedChangesModel::Column::SourceDescription) >= 0
            && model->columnOf(ProposedChangesModel::Column::SourceName) >= 0;
        // Read before the pen is unticked, so the figure covers the full proposal.
        overMaximum = summary->overMaximumList()->topLevelItemCount();
        model->setTicked(1, false); // the pen stays unpriced
        QCOMPARE(summary->importButton()->text(), QStringLiteral("Aplicar"));
        QTest::mouseClick(summary->importButton(), Qt::LeftButton);
    });
    QTest::mouseClick(
        s.window->findChild<QToolButton *>(QStringLiteral("spbPreencherCatalogo")), Qt::LeftButton);
    // Polls instead of comparing once, because the summary may open after the click has returned.
    QTRY_COMPARE(lines, 3);
    QVERIFY(likenessShown);
    QCOMPARE(overMaximum, 1); // 189 above the maximum of 25.5
    // The price is stored with a decimal point whatever the locale shows, and the entry's brand
    // goes to OBSPROPOSTA.
    QCOMPARE(s.field(0, "VALORPROPOSTA"), QStringLiteral("24.9"));
    QCOMPARE(s.field(0, "OBSPROPOSTA"), QStringLiteral("Chamex"));
    QCOMPARE(s.field(1, "VALORPROPOSTA"), QString());
    // Being above the maximum does not keep a line out: the toner stayed ticked and its brand was
    // written.
    QCOMPARE(s.field(2, "OBSPROPOSTA"), QStringLiteral("HP"));
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Error), QStringList());
    QCOMPARE(s.folder.entries(), QStringList { kComercial });

    // Desfazer takes the fill back like an import.
    QVERIFY(s.window->bulkUndo().canUndo());
    // The undo asks for confirmation, so the answer is queued before the action is triggered.
    s.messenger.scriptAnswers({ true });
    s.window->findChild<QAction *>(QStringLiteral("actDesfazer"))->trigger();
    // Compared byte by byte, so the undo must restore the whole file and not just the filled
    // fields.
    QCOMPARE(s.folder.read(kComercial), before);
}

// Gardening and paper share no word, so the result is one information message and an untouched
// file. The message is compared without waiting: it must be there when trigger() returns.
void TstCatalogueWindow::nothingAlikeSaysSo()
{
    Started s;
    QVERIFY(s.open({ item(1, 1, QStringLiteral("Serviço de jardinagem"), QStringLiteral("UN")) }));
    s.catalogue->store().record(
        { entry(QStringLiteral("Papel A4"), QStringLiteral("RS"), 20, {}) });
    const QByteArray before = s.folder.read(kComercial);
    s.window->findChild<QAction *>(QStringLiteral("actPreencherCatalogo"))->trigger();
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Information).size(), 1);
    QCOMPARE(s.folder.read(kComercial), before);
}

// Each save of the items reaches the catalogue; the purchase's folder gets nothing of it.
void TstCatalogueWindow::savesAreRecorded()
{
    Started s;
    QVERIFY(s.open({ item(1, 1, QStringLiteral("Papel A4"), QStringLiteral("RS")) }));
    // The edit goes through the dataset and not the grid, which shows that recording follows the
    // post itself rather than a user action.
    Dataset &items = s.store->QComercial;
    items.first();
    items.edit();
    items.fieldByName("VALORPROPOSTA").setAsFloat(21.5);
    items.fieldByName("OBSPROPOSTA").setAsString(QStringLiteral("Report"));
    items.post();
    // Reading the catalogue without this call could miss a recording that is still pending.
    QCOMPARE(s.catalogue->flush(), QString());
    const QList<CatalogueEntry> all = s.catalogue->store().search(QString());
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0].price, 21.5);
    QCOMPARE(all[0].brand, QStringLiteral("Report"));
    // The entity comes from the purchase's own packet.
    QCOMPARE(all[0].entity, QStringLiteral("Prefeitura Municipal de São João"));
    QCOMPARE(s.folder.entries(), QStringList { kComercial });
}

// The recording after each posted cell reads the rows without resetting the grid under the
// user's cell.
void TstCatalogueWindow::recordingLeavesTheGridAlone()
{
    Started s;
    QVERIFY(s.open({ item(1, 1, QStringLiteral("Papel A4"), QStringLiteral("RS")),
        item(1, 2, QStringLiteral("Papel A3"), QStringLiteral("RS")) }));
    QTableView *grid = s.window->itemGridPage()->grid();
    auto *model = qobject_cast<DatasetTableModel *>(grid->model());
    QVERIFY(model);
    const QModelIndex cell = model->index(1, model->columnOf(QStringLiteral("VALORPROPOSTA")));
    grid->setCurrentIndex(cell);
    // Created after the current cell is set, so only resets caused by the edit are counted.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QVERIFY(model->setData(cell, 30.5));
    QCOMPARE(s.field(1, "VALORPROPOSTA"), QStringLiteral("30.5"));
    QCOMPARE(s.catalogue->flush(), QString());
    // Of the two items only the one with a price is recorded.
    QCOMPARE(s.catalogue->store().count(), 1);
    QCOMPARE(resets.count(), 0);
    // A model reset would clear the current index, and the user would lose their place after each
    // cell typed.
    QCOMPARE(grid->currentIndex(), cell);
}

void TstCatalogueWindow::catalogueWindowSearchesEditsAndDeletes()
{
    Started s;
    QVERIFY(s.open({ item(1, 1, QStringLiteral("Papel A4"), QStringLiteral("RS")) }));
    s.catalogue->store().record({ entry(QStringLiteral("Papel sulfite A4 75g"),
                                      QStringLiteral("RS"), 24.9, QStringLiteral("Chamex")),
        entry(QStringLiteral("Caneta esferográfica azul"), QStringLiteral("UN"), 1.35,
            QStringLiteral("BIC")) });
    // The window is not modal: trigger() returns and the test goes on working with it.
    s.window->findChild<QAction *>(QStringLiteral("actCatalogo"))->trigger();
    auto *window = s.window->findChild<CatalogueWindow *>(QStringLiteral("frmCatalogo"));
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->table()->rowCount(), 2);

    // Capitals and an unclosed quote check that the text is taken as words to find; read as query
    // syntax, the lone quote would be an error.
    QTest::keyClicks(window->searchBox(), QStringLiteral("CANETA \"azul"));
    QTRY_COMPARE(window->table()->rowCount(), 1);
    QCOMPARE(window->table()->item(0, CatalogueWindow::Description)->text(),
        QStringLiteral("Caneta esferográfica azul"));

    // A price typed in place reaches the catalogue; one that does not read is refused.
    window->table()->item(0, CatalogueWindow::Price)->setText(QStringLiteral("1,42"));
    // The comma was read as the decimal mark, so 1,42 is stored as 1.42.
    QCOMPARE(s.catalogue->store().search(QStringLiteral("caneta")).constFirst().price, 1.42);
    window->table()->item(0, CatalogueWindow::Price)->setText(QStringLiteral("barato"));
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Notice).size(), 1);
    QCOMPARE(s.catalogue->store().search(QStringLiteral("caneta")).constFirst().price, 1.42);
    // After the refusal the cell shows the stored price again with four decimals, 1,4200 where the
    // decimal mark is a comma.
    QCOMPARE(
        window->table()->item(0, CatalogueWindow::Price)->text(), QLocale().toString(1.42, 'f', 4));

    // Enter in the search box presses no button: the selected entry stays.
    window->table()->selectRow(0);
    // In a dialog, Enter can press a default button. Had it pressed the delete button, the count
    // would not stay at 2.
    QTest::keyClick(window->searchBox(), Qt::Key_Return);
    QCOMPARE(s.catalogue->store().count(), 2);
    QVERIFY(window->isVisible());

    s.messenger.scriptAnswers({ true });
    QTest::mouseClick(window->deleteButton(), Qt::LeftButton);
    // The search for the pen still applies, so the table becomes empty while the catalogue keeps
    // the paper.
    QTRY_COMPARE(window->table()->rowCount(), 0);
    QCOMPARE(s.catalogue->store().count(), 1);
    window->close();
}

void TstCatalogueWindow::exportNeverReplacesADataFile_data()
{
    // The output, from the purchase's folder ("compra/") or another ("outra/"); whether the
    // export must be refused.
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the item file") << "compra/Comercial.xml" << true;
    QTest::newRow("its backup") << "compra/bkpComercial.xml" << true;
    QTest::newRow("partners' file") << "compra/QuadroSocio.xml" << true;
    // The name looks like a harmless CSV, so looking at the name alone would not be enough: the
    // link has to be followed to the item file.
    QTest::newRow("a link to the item file") << "outra/itens.csv" << true;
    // Outside the open purchase's folder, so comparing folders would not be enough either.
    QTest::newRow("another purchase's file") << "outra/Representante.xml" << true;
    QTest::newRow("a CSV beside the files") << "compra/catalogo.csv" << false;
}

void TstCatalogueWindow::exportNeverReplacesADataFile()
{
    QFETCH(QString, output);
    QFETCH(bool, refused);
    Started s;
    QVERIFY(s.open({ item(1, 1, QStringLiteral("Papel A4"), QStringLiteral("RS")) }));
    s.catalogue->store().record({ entry(QStringLiteral("Papel sulfite A4 75g"),
        QStringLiteral("RS"), 24.9, QStringLiteral("Chamex")) });
    const QByteArray items = s.folder.read(kComercial);
    QVERIFY(s.folder.write(QStringLiteral("bkpComercial.xml"), items));
    QVERIFY(s.folder.write(QStringLiteral("QuadroSocio.xml"), QByteArray("<socios/>")));
    QDir root(s.home.path());
    QVERIFY(root.mkdir(QStringLiteral("outra")));
    QVERIFY(QFile::link(
        s.folder.filePath(kComercial), root.filePath(QStringLiteral("outra/itens.csv"))));
    {
        // The block closes the file, so its content is on disk before it is read below.
        QFile other(root.filePath(QStringLiteral("outra/Representante.xml")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("<representante/>");
    }
    // The prefix "compra/" has 7 characters, so "compra/catalogo.csv" becomes catalogo.csv in the
    // purchase's folder, while "outra/itens.csv" stays relative to the other one.
    const QString path = output.startsWith(QLatin1String("compra/"))
        ? s.folder.filePath(output.mid(7))
        : root.filePath(output);
    QFile before(path);
    // The CSV does not exist yet, so its old content is empty; only the refused rows compare it.
    const QByteArray old = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
    before.close();

    s.window->findChild<QAction *>(QStringLiteral("actCatalogo"))->trigger();
    auto *window = s.window->findChild<CatalogueWindow *>(QStringLiteral("frmCatalogo"));
    QVERIFY(window);
    // Called with the path directly, so no file dialog has to be answered.
    window->exportTo(path);
    window->close();

    QFile after(path);
    // For the accepted row this also proves that the export created the file.
    QVERIFY(after.open(QIODevice::ReadOnly));
    const QByteArray now = after.readAll();
    if (refused) {
        QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Error).size(), 1);
        QVERIFY(s.messenger.texts(RecordingMessenger::Kind::Error)
                    .constFirst()
                    .contains(QStringLiteral(
                        "é um arquivo de dados da compra e não pode ser substituído")));
        QCOMPARE(now, old);
    } else {
        QVERIFY(s.messenger.texts(RecordingMessenger::Kind::Error).isEmpty());
        QVERIFY(now.contains("Chamex"));
    }
    // Holds for each row, including the link, through which a write would have reached this file.
    QCOMPARE(s.folder.read(kComercial), items);
}

QTEST_MAIN(TstCatalogueWindow)
#include "tst_cataloguewindow.moc"

/*
 * Checks the item search dialog from its parts up to its use in the main window: which dataset a
 * page searches, how a text is matched to a row, then the dialog shown by itself, and last the
 * dialog opened by the window's own button. The tests with a window write data files to a folder
 * and build a store and a main window over it; the dialog then works on one of the store's
 * datasets. Dialog and dataset share the current row, so a search is judged by the row the dataset
 * stands on afterwards.
 */
#include "../app/modalprobe.h"
#include "app/tfrm_principal.h"
#include "company/partnerpage.h"
#include "data/datasettablemodel.h"
#include "proposal/proposalrules.h"
#include "questionnaire.h"
#include "recordingmessenger.h"
#include "search/itemsearch.h"
#include "search/tfrm_pesquisa.h"
#include "technical/technicalpage.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

const QString kComercial = QStringLiteral("Comercial.xml");
const QString kTecnica = QStringLiteral("Tecnica.xml");
const QString kQuadro = QStringLiteral("QuadroSocio.xml");

// Written out of order; in lot and item order the first description beginning with "pa" is
// "Pasta suspensa", and "Envelope pardo para papel" holds "pa" only further on.
QByteArray itemFile()
{
    // Lot, item and description. Sorted by the first two numbers, the rows get the record numbers
    // the tests use, counted from 0: Caneta 0, Pasta 1, Envelope 2, Papel sulfite 3, PAPELÃO 4,
    // Lápis 5 and DIGITE 6.
    const QList<std::tuple<int, int, QString>> items {
        { 2, 1, QStringLiteral("Papel sulfite A4") },
        { 1, 1, QStringLiteral("Caneta esferográfica azul") },
        { 1, 3, QStringLiteral("Envelope pardo para papel") },
        { 1, 2, QStringLiteral("Pasta suspensa") },
        { 2, 2, QStringLiteral("PAPELÃO ondulado") },
        { 3, 1, QStringLiteral("Lápis preto") },
        { 3, 2, QStringLiteral("DIGITE O TEXTO E TECLE ENTER: item de teste") },
    };
    QList<Row> rows;
    for (const auto &[lote, ordem, description] : items)
        rows << itemRow(lote, ordem).set("DESCITEM", description);
    return comercialPacket(rows).bytes();
}

// In lot and item order.
const QStringList kDescriptions { "Caneta esferográfica azul", "Pasta suspensa",
    "Envelope pardo para papel", "Papel sulfite A4", "PAPELÃO ondulado", "Lápis preto",
    "DIGITE O TEXTO E TECLE ENTER: item de teste" };

// Bid item 1.1 with two criteria (options 1 and 2; options 1 to 3) and bid item 1.2 with one.
QByteArray technicalFile()
{
    // In each row the first two numbers are lot and bid item, the fourth is the criterion and the
    // fifth the option. Criterion 2 of item 1.1 therefore has three rows, the count
    // fromTheTechnicalPage() expects in the list.
    return questionnaire({ optionRow({ 1, 1, 1, 1, 1 }), optionRow({ 1, 1, 1, 1, 2 }),
        optionRow({ 1, 1, 1, 2, 1 }), optionRow({ 1, 1, 1, 2, 2 }), optionRow({ 1, 1, 1, 2, 3 }),
        optionRow({ 1, 2, 1, 1, 1 }) });
}

QByteArray partnerFile()
{
    PacketBuilder b;
    b.columns(quadroColumns()).row(socioRow(1, QStringLiteral("Maria da Silva"), "52998224725"));
    return b.bytes();
}

// A shown main window over files of the test's choice. The order of the members matters: they are
// destroyed from the last to the first, so the window goes before the store and the messenger it
// was built with.
struct Opened
{
    DataFolder folder;
    RecordingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<TFrm_Principal> window;

    bool open(const QList<std::pair<QString, QByteArray>> &files)
    {
        // The files are in place before the store and the window are built over the folder. A
        // failed write returns early with store and window still null, so callers wrap open() in
        // QVERIFY, which ends the test before it uses them.
        for (const auto &[name, bytes] : files)
            if (!folder.write(name, bytes))
                return false;
        store = std::make_unique<ProposalStore>(folder.path());
        installProposalRules(*store);
        window = std::make_unique<TFrm_Principal>(messenger, *store);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    QString current(Dataset &ds) const { return ds.fieldByName("DESCITEM").asString(); }
};

// A dialog over the items, shown beside the main window as its child.
struct Dialog
{
    // Owned here although the main window is its Qt parent, so a Dialog must be declared after its
    // Opened: destroyed first, it leaves the parent's list of children. A window destroyed first
    // would delete the dialog, and this pointer would delete it again.
    std::unique_ptr<TFrm_Pesquisa> dialog;
    // Watches the grid's model while the test runs and reports a broken model rule, such as a row
    // count changed without its signals, as a failure of that test.
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    bool open(Opened &o, Dataset &ds)
    {
        dialog = std::make_unique<TFrm_Pesquisa>(ds, o.messenger, o.window.get());
        modelTester = std::make_unique<QAbstractItemModelTester>(
            grid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        dialog->show();
        // Active, with the text focused as at every opening.
        return QTest::qWaitFor([this] { return QApplication::focusWidget() == edit(); });
    }
    QLineEdit *edit() const { return dialog->findChild<QLineEdit *>(QStringLiteral("Edit1")); }
    QTableView *grid() const { return dialog->findChild<QTableView *>(QStringLiteral("DBGrid1")); }
    QToolButton *button(const char *name) const
    {
        return dialog->findChild<QToolButton *>(QLatin1String(name));
    }
};

QLineEdit *editOf(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("Edit1"));
}

QTableView *gridOf(QWidget *dialog)
{
    return dialog->findChild<QTableView *>(QStringLiteral("DBGrid1"));
}

} // namespace

// The tests share no state: each builds its own store, or its own window and dialog, so a row
// moved in one cannot decide another.
class TstPesquisa : public QObject
{
    Q_OBJECT
private slots:
    void sourceForPage_data();
    void sourceForPage();
    void locate_data();
    void locate();
    void locateOnAClosedDataset();
    void controls();
    void typedSearch_data();
    void typedSearch();
    void enterWithoutText();
    void doubleClickCloses();
    void closeCommands_data();
    void closeCommands();
    void gridOffersNoDeletion();
    void fromTheItemsPage();
    void fromTheTechnicalPage();
    void withoutTechnicalFile();
};

void TstPesquisa::sourceForPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("commercial");
    QTest::newRow("the items page") << 0 << true;
    QTest::newRow("the technical page") << 1 << false;
    QTest::newRow("the partner page") << 2 << false;
    QTest::newRow("the representative page") << 3 << false;
}

void TstPesquisa::sourceForPage()
{
    QFETCH(int, page);
    QFETCH(bool, commercial);
    // Nothing is loaded: the test compares addresses, so what counts is which member of the store
    // comes back, not its rows. searchDataset() has to return a reference to that member, since a
    // copy would have another address.
    ProposalStore store(QStringLiteral("."));
    Dataset &ds = searchDataset(store, searchSourceFor(page));
    QCOMPARE(&ds, commercial ? &store.QComercial : &store.QTecnica);
}

void TstPesquisa::locate_data()
{
    // Start row, counted from 0. The first two cases start at 5, "Lápis preto", behind the match
    // at 1, so a search that looked just from the current row onward would miss it.
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("current");
    QTest::newRow("p and a: the first in lot and item order")
        << 5 << "pa" << true << "Pasta suspensa";
    QTest::newRow("letter case ignored") << 5 << "PA" << true << "Pasta suspensa";
    // "papelã" has to match "PAPELÃO", so ignoring case must cover Ã as well as A to Z. The
    // shorter "papel" would stop one row earlier, at "Papel sulfite A4".
    QTest::newRow("accented letters in any case") << 0 << "papelã" << true << "PAPELÃO ondulado";
    QTest::newRow("a whole description") << 0 << "lápis preto" << true << "Lápis preto";
    QTest::newRow("contained further on is not found: the row stays")
        << 5 << "pardo" << false << "Lápis preto";
    // Matching goes one way: the description must begin with the text. Here the text begins with
    // the description of row 1, which is no match, and the row stays.
    QTest::newRow("longer than any description")
        << 1 << "Pasta suspensa azul" << false << "Pasta suspensa";
    // Every description begins with an empty text, so this needs its own rule: without it the
    // search would jump to row 0.
    QTest::newRow("an empty text matches nothing")
        << 2 << "" << false << "Envelope pardo para papel";
}

void TstPesquisa::locate()
{
    QFETCH(int, from);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QString, current);
    DataFolder folder;
    QVERIFY(folder.write(kComercial, itemFile()));
    ProposalStore store(folder.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    Dataset &items = store.QComercial;
    items.setRecNo(from);
    QCOMPARE(locateItem(items, text), found);
    QCOMPARE(items.fieldByName("DESCITEM").asString(), current);
}

// No technical file: the technical rows are not open; the search finds nothing, quietly.
void TstPesquisa::locateOnAClosedDataset()
{
    ProposalStore store(QStringLiteral("."));
    QVERIFY(!store.QTecnica.isActive());
    QVERIFY(!locateItem(store.QTecnica, QStringLiteral("pa")));
}

void TstPesquisa::controls()
{
    Opened o;
    QVERIFY(o.open({ { kComercial, itemFile() } }));
    Dialog d;
    QVERIFY(d.open(o, o.store->QComercial));
    QCOMPARE(d.dialog->windowTitle(), QStringLiteral("Frm_Pesquisa"));
    QCOMPARE(d.dialog->size(), QSize(619, 298));
    // Real text, not a placeholder; it has the focus.
    QCOMPARE(d.edit()->text(), QStringLiteral("Digite o texto e tecle ENTER"));
    QTRY_COMPARE(QApplication::focusWidget(), d.edit());

    QTableView *grid = d.grid();
    QCOMPARE(grid->model()->columnCount(), 1);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Item"));
    QCOMPARE(grid->model()->rowCount(), kDescriptions.size());
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QCOMPARE(grid->model()->index(r, 0).data().toString(), kDescriptions[r]);
        QVERIFY(!(grid->model()->flags(grid->model()->index(r, 0)) & Qt::ItemIsEditable));
    }
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(grid->verticalHeader()->isVisible());
    QVERIFY(grid->horizontalHeader()->font().bold());

    for (const auto &[name, hint] :
        { std::pair { "SpeedButton1", "Procurar" }, std::pair { "Fechar", "Fechar (F4)" } }) {
        QToolButton *b = d.button(name);
        QVERIFY2(b, name);
        QCOMPARE(b->toolTip(), QString::fromUtf8(hint));
        QCOMPARE(b->accessibleName(), QString::fromUtf8(hint));
        // Leaving the text starts a search, so a button that took the focus on a click could set
        // one off by itself. Without focus, Fechar can close with the row untouched, which
        // closeCommands() checks.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    QVERIFY(!d.edit()->accessibleName().isEmpty());
}

void TstPesquisa::typedSearch_data()
{
    // Typed as keys, so ASCII only; accented letters are the search's own cases above.
    QTest::addColumn<QString>("typed"); // empty: the initial text left as it is
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("current");
    QTest::newRow("Enter") << "pa"
                           << "enter"
                           << "Pasta suspensa";
    QTest::newRow("the search button") << "PAPEL"
                                       << "button"
                                       << "Papel sulfite A4";
    QTest::newRow("leaving the text") << "env"
                                      << "tab"
                                      << "Envelope pardo para papel";
    // Nothing is typed, so the text is still "Digite o texto e tecle ENTER". Ignoring case, the
    // description in row 6 begins with it, and the search moves there from row 0.
    QTest::newRow("leaving the initial text searches it")
        << ""
        << "tab"
        << "DIGITE O TEXTO E TECLE ENTER: item de teste";
    QTest::newRow("no match: the row stays") << "pardo"
                                             << "enter"
                                             << "Caneta esferográfica azul";
}

void TstPesquisa::typedSearch()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, current);
    Opened o;
    QVERIFY(o.open({ { kComercial, itemFile() } }));
    Dataset &items = o.store->QComercial;
    items.first();
    Dialog d;
    QVERIFY(d.open(o, items));
    QTRY_COMPARE(QApplication::focusWidget(), d.edit());
    // The initial text is selected: typing replaces it.
    if (!typed.isEmpty())
        QTest::keyClicks(d.edit(), typed);
    // Enter, Tab and the button must end alike: the search done, the focus in the grid, the dialog
    // open and no message, even when nothing matched.
    if (how == QLatin1String("enter"))
        QTest::keyClick(d.edit(), Qt::Key_Return);
    else if (how == QLatin1String("tab"))
        QTest::keyClick(d.edit(), Qt::Key_Tab);
    else
        QTest::mouseClick(d.button("SpeedButton1"), Qt::LeftButton);

    QCOMPARE(o.current(items), current);
    QCOMPARE(QApplication::focusWidget(), d.grid());
    QCOMPARE(d.grid()->currentIndex().row(), items.recNo());
    QVERIFY(d.dialog->isVisible());
    QVERIFY(o.messenger.log().isEmpty());
}

// Enter with no text neither searches nor moves on: the main window's Enter-as-Tab does not
// act in the dialog.
void TstPesquisa::enterWithoutText()
{
    Opened o;
    QVERIFY(o.open({ { kComercial, itemFile() } }));
    Dataset &items = o.store->QComercial;
    items.setRecNo(2);
    Dialog d;
    QVERIFY(d.open(o, items));
    QTRY_COMPARE(QApplication::focusWidget(), d.edit());
    d.edit()->clear();
    // Qt gives the main key and the one on the keypad different codes, Key_Return and Key_Enter,
    // so both are tried.
    QTest::keyClick(d.edit(), Qt::Key_Return);
    QTest::keyClick(d.edit(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), d.edit());
    QVERIFY(d.dialog->isVisible());
    QCOMPARE(items.recNo(), 2);
}

void TstPesquisa::doubleClickCloses()
{
    Opened o;
    QVERIFY(o.open({ { kComercial, itemFile() } }));
    Dataset &items = o.store->QComercial;
    items.first();
    Dialog d;
    QVERIFY(d.open(o, items));
    QTableView *grid = d.grid();
    // Row 3 is "Papel sulfite A4". visualRect() answers in viewport coordinates, so the clicks go
    // to the viewport and not to the grid itself.
    const QRect cell = grid->visualRect(grid->model()->index(3, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_VERIFY(!d.dialog->isVisible());
    QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
    // The dialog is gone before the row is read: the choice has to live in the dataset, not in the
    // dialog.
    d.dialog.reset();
    QCOMPARE(o.current(items), QStringLiteral("Papel sulfite A4"));
}

void TstPesquisa::closeCommands_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Fechar") << false;
    QTest::newRow("F4") << true;
}

void TstPesquisa::closeCommands()
{
    QFETCH(bool, byKey);
    Opened o;
    QVERIFY(o.open({ { kComercial, itemFile() } }));
    Dataset &items = o.store->QComercial;
    // The text still holds its initial words, which would match row 6. Standing on row 4 after
    // closing thus proves that no search ran.
    items.setRecNo(4);
    Dialog d;
    QVERIFY(d.open(o, items));
    if (byKey)
        QTest::keyClick(d.edit(), Qt::Key_F4);
    else
        QTest::mouseClick(d.button("Fechar"), Qt::LeftButton);
    QTRY_VERIFY(!d.dialog->isVisible());
    // Closing neither searches nor moves; the main window stays open.
    QCOMPARE(items.recNo(), 4);
    QVERIFY(o.window->isVisible());
}

void TstPesquisa::gridOffersNoDeletion()
{
    Opened o;
    QVERIFY(o.open({ { kComercial, itemFile() }, { kTecnica, technicalFile() } }));
    Dataset &options = o.store->QTecnica;
    Dialog d;
    QVERIFY(d.open(o, options));
    const int rows = options.recordCount();
    d.grid()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d.grid());
    // Both Ctrl+Delete and plain Delete are tried. The count is taken from the dataset and from
    // the model, and the empty log shows that no question was asked either.
    QTest::keyClick(d.grid(), Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(d.grid(), Qt::Key_Delete);
    QCOMPARE(options.recordCount(), rows);
    QCOMPARE(d.grid()->model()->rowCount(), rows);
    QVERIFY(o.messenger.log().isEmpty());
}

// From the items page: the dialog searches the items, and the row found stays current after
// it closes.
void TstPesquisa::fromTheItemsPage()
{
    Opened o;
    QVERIFY(o.open({ { kComercial, itemFile() } }));
    Dataset &items = o.store->QComercial;
    QCOMPARE(o.window->findChild<QTabWidget *>()->currentIndex(), 0);
    int rows = -1;
    // Set up before the click because click() does not return until the modal dialog closes. The
    // function given here runs while the dialog is open and must close it, or the click would wait
    // on.
    whenModalOpens(this, [&](QWidget *dialog) {
        rows = gridOf(dialog)->model()->rowCount();
        QTest::keyClicks(editOf(dialog), QStringLiteral("pa"));
        QTest::keyClick(editOf(dialog), Qt::Key_Return);
        QTest::mouseClick(
            dialog->findChild<QToolButton *>(QStringLiteral("Fechar")), Qt::LeftButton);
    });
    o.window->findChild<QToolButton *>(QStringLiteral("Pesquisar"))->click();
    QCOMPARE(rows, kDescriptions.size());
    QCOMPARE(o.current(items), QStringLiteral("Pasta suspensa"));
    QVERIFY(o.messenger.log().isEmpty());
}

// From the technical page: only the options of the selected technical item, and the search
// looks only among them.
void TstPesquisa::fromTheTechnicalPage()
{
    Opened o;
    QVERIFY(o.open({ { kComercial, itemFile() }, { kTecnica, technicalFile() } }));
    QCOMPARE(o.window->findChild<QTabWidget *>()->currentWidget(), o.window->technicalPage());
    auto *technicalItem = o.window->findChild<QComboBox *>(QStringLiteral("ComboBox4"));
    technicalItem->setFocus();
    // Down moves from criterion 1 to criterion 2, leaving options 1, 2 and 3 of bid item 1.1 in
    // the dataset.
    QTest::keyClick(technicalItem, Qt::Key_Down);
    QCOMPARE(technicalItem->currentText(), QStringLiteral("2 - Critério 2"));
    Dataset &options = o.store->QTecnica;

    QStringList listed;
    QString afterOtherItem;
    whenModalOpens(this, [&](QWidget *dialog) {
        QTableView *grid = gridOf(dialog);
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            listed << grid->model()->index(r, 0).data().toString();
        // Another bid item's description is not among them.
        options.last();
        // The three rows listed all read "Item 1.1", so "item 1.2" finds nothing and the dataset
        // stays on the last option, PONTUACAO 3.
        QTest::keyClicks(editOf(dialog), QStringLiteral("item 1.2"));
        QTest::keyClick(editOf(dialog), Qt::Key_Return);
        afterOtherItem = options.fieldByName("PONTUACAO").asString();
        // Enter has moved the focus to the grid. Focus and selection are put back so that the next
        // text replaces "item 1.2" and is not added to it.
        editOf(dialog)->setFocus();
        editOf(dialog)->selectAll();
        QTest::keyClicks(editOf(dialog), QStringLiteral("ITEM 1.1"));
        QTest::mouseClick(
            dialog->findChild<QToolButton *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
        // Closed by its command: the F4 key itself is tested on its own, and it needs the
        // dialog to be the active window, which a slow run may not have made it yet.
        dialog->findChild<QAction *>(QStringLiteral("actFechar"))->trigger();
    });
    o.window->findChild<QToolButton *>(QStringLiteral("Pesquisar"))->click();

    QCOMPARE(listed, QStringList(3, QStringLiteral("Item 1.1")));
    QCOMPARE(afterOtherItem, QStringLiteral("3"));
    // The first option of the technical item was found and stays current.
    QCOMPARE(options.fieldByName("ITEMTECNICA").asString(), QStringLiteral("2"));
    // From PONTUACAO 3 back to 1: the second search took the first of three equal descriptions,
    // although the row it started from was a match itself.
    QCOMPARE(options.fieldByName("PONTUACAO").asString(), QStringLiteral("1"));
    QCOMPARE(options.recordCount(), 3);
    QVERIFY(o.messenger.log().isEmpty());
}

// Opened from a page other than the items when no technical file was loaded: an empty list,
// and a search reports nothing.
void TstPesquisa::withoutTechnicalFile()
{
    Opened o;
    QVERIFY(o.open({ { kComercial, itemFile() }, { kQuadro, partnerFile() } }));
    auto *tabs = o.window->findChild<QTabWidget *>();
    tabs->setCurrentWidget(o.window->partnerPage());
    // Page 0 would search the items and find "pa", so the test makes sure that it is elsewhere
    // first.
    QVERIFY(tabs->currentIndex() > 0);
    int rows = -1;
    bool closed = false;
    whenModalOpens(this, [&](QWidget *dialog) {
        rows = gridOf(dialog)->model()->rowCount();
        QTest::keyClicks(editOf(dialog), QStringLiteral("pa"));
        QTest::keyClick(editOf(dialog), Qt::Key_Return);
        QTest::mouseClick(
            dialog->findChild<QToolButton *>(QStringLiteral("Fechar")), Qt::LeftButton);
        closed = true;
    });
    o.window->findChild<QToolButton *>(QStringLiteral("Pesquisar"))->click();
    QVERIFY(closed);
    QCOMPARE(rows, 0);
    QVERIFY(o.messenger.log().isEmpty());
}

QTEST_MAIN(TstPesquisa)
#include "tst_pesquisa.moc"

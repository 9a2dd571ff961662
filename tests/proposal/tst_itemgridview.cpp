/*
 * Shows the proposal's item page in a real window and checks column widths, the current cell's
 * mark, typing after a click, Tab at the grid's ends and the message on an early click. Each test
 * builds its own Grid, whose start() writes a packet to a folder, loads it through a ProposalStore
 * and shows the page. The tests then send mouse and key events and read the outcome from the view,
 * the store's dataset or the recording messenger. Keys go to whatever widget has the focus, so a
 * test must start the grid and place the focus or click a cell before it types.
 */
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "proposal/ui/itemgridpage.h"
#include "recordingmessenger.h"
#include "storestartup.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

const QString comercial = QStringLiteral("Comercial.xml");

// The item page between two line edits, as the window has editors before and after the tabs,
// in a window of the given width.
struct Grid
{
    // Members are destroyed in reverse order: the window, with the page in it, goes before the
    // store and messenger that the page was given, and the folder goes last.
    DataFolder dir;
    RecordingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its layout, not by this struct. They stay null until start() has
    // got past loading the store.
    QLineEdit *before = nullptr;
    QLineEdit *after = nullptr;
    ItemGridPage *page = nullptr;
    QTableView *view = nullptr;

    // Returns false when the packet cannot be written, when loading reports an error, or when the
    // window is not exposed in time. After an early failure the view is still null, so callers
    // must stop there.
    bool start(const QList<Row> &rows, int width, bool quotation = false)
    {
        if (!dir.write(comercial, comercialPacket(rows)))
            return false;
        store = std::make_unique<ProposalStore>(dir.path());
        // The rules are installed before startUp(), so they are already in place while the data is
        // loaded.
        installProposalRules(*store);
        if (!startUp(*store).commercialError.isEmpty())
            return false;
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        before = new QLineEdit;
        before->setObjectName(QStringLiteral("before"));
        layout->addWidget(before);
        page = new ItemGridPage(*store, messenger);
        layout->addWidget(page, 1);
        after = new QLineEdit;
        after->setObjectName(QStringLiteral("after"));
        layout->addWidget(after);
        if (quotation)
            page->hideMaximumPrice();
        page->setUpPricing();
        view = page->grid();
        window->resize(width, 420);
        window->show();
        // type() and key() ask the application for its focus widget, which is null unless one of
        // its windows is active.
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowExposed(window.get());
    }

    // Looks a column up by its exact displayed caption, so the tests do not depend on column
    // positions. Gives -1 when no header matches.
    int col(const QString &caption) const
    {
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (view->model()->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        return -1;
    }
    QModelIndex cell(int row, const QString &caption) const
    {
        return view->model()->index(row, col(caption));
    }
    // Reads the dataset rather than the view, so it shows what was written and not what an open
    // editor displays. Null comes back as an empty string. The row counts dataset records, and the
    // tests use the same number for the grid's row.
    QString stored(int row, const char *field)
    {
        Dataset &items = store->QComercial;
        const Value &v = items.valueAt(row, items.fieldByName(field).index());
        return v.isNull() ? QString() : v.toString();
    }
    // visualRect() is in viewport coordinates, so the event goes to the viewport and not to the
    // view. The cell has to be scrolled into sight.
    void click(const QModelIndex &index)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    QImage picture() const { return view->viewport()->grab().toImage(); }
};

// The focus widget is looked up again for each character: the first key may open an editor that
// takes the focus, and the rest must follow it there. Only Latin-1 text can be typed this way.
void type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
}

Row item(int lote, int ordem)
{
    return itemRow(lote, ordem);
}

const QString offer = QStringLiteral("Valor Unitário");
const QString brand = QStringLiteral("Marca/Especificação");
const QString date = QStringLiteral("Dt. Validade");

} // namespace

// QtTest calls the private slots itself, running a test once per row of its _data slot where it
// has one. Nothing carries over between runs except the default locale.
class TstItemGridView : public QObject
{
    Q_OBJECT
private slots:
    // Set before any widget exists, because widgets take the default locale when they are built.
    // This locale makes the comma in "12,5" a decimal separator.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void captionsWholeAndLastColumnInView_data();
    void captionsWholeAndLastColumnInView();
    void lotAndOrderAsWideAsTheirNumbers();
    void currentCellMarked();
    void clickThenTypeEditsTheClickedCell_data();
    void clickThenTypeEditsTheClickedCell();
    void tabLeavesTheGridAtItsEnds_data();
    void tabLeavesTheGridAtItsEnds();
    void clickBeforeTheSupplierSaysWhy();
};

void TstItemGridView::captionsWholeAndLastColumnInView_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("quotation");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<int>("rows");
    // The window's described client width, and a maximised window; enough rows for a
    // vertical scroll bar to take its room from the columns.
    QTest::newRow("described size") << 884 << false << false << 2;
    QTest::newRow("described size, scroll bar") << 884 << false << false << 60;
    QTest::newRow("described size, quotation") << 884 << true << false << 2;
    QTest::newRow("described size, percentage") << 884 << false << true << 2;
    QTest::newRow("maximised") << 1280 << false << false << 60;
    QTest::newRow("wide screen") << 1920 << false << false << 2;
}

void TstItemGridView::captionsWholeAndLastColumnInView()
{
    QFETCH(int, width);
    QFETCH(bool, quotation);
    QFETCH(bool, percent);
    QFETCH(int, rows);
    Grid g;
    QList<Row> items;
    for (int i = 1; i <= rows; ++i) {
        Row r = item(1, i);
        if (percent)
            r.set("PERCENTUAL", "S");
        items << r;
    }
    QVERIFY(g.start(items, width, quotation));
    // With two rows this waits until the vertical scroll bar is gone, so that widths are read
    // after the layout has settled. With 60 rows it passes at once and says nothing about the bar.
    QTRY_VERIFY(!g.view->verticalScrollBar()->isVisible() || rows > 2);
    QHeaderView *header = g.view->horizontalHeader();
    int right = 0;
    for (int c = 0; c < g.view->model()->columnCount(); ++c) {
        // A hidden section has no width, so its caption could never fit.
        if (g.view->isColumnHidden(c))
            continue;
        const QString caption = g.view->model()->headerData(c, Qt::Horizontal).toString();
        // The caption's text with the header's own margins fits its section.
        QVERIFY2(header->sectionSizeHint(c) <= g.view->columnWidth(c),
            qPrintable(QStringLiteral("%1: %2 > %3")
                           .arg(caption)
                           .arg(header->sectionSizeHint(c))
                           .arg(g.view->columnWidth(c))));
        // Measures the bare text apart from the header's own size hint, so a hint that is too
        // small cannot hide a cut caption.
        QVERIFY2(header->fontMetrics().horizontalAdvance(caption) < g.view->columnWidth(c),
            qPrintable(caption));
        right = std::max(right, header->sectionViewportPosition(c) + header->sectionSize(c));
    }
    // The last column ends inside the view: no horizontal scrolling is needed to reach it.
    QVERIFY2(right <= g.view->viewport()->width(),
        qPrintable(QStringLiteral("%1 > %2").arg(right).arg(g.view->viewport()->width())));
    // The description is the column that gives and takes room, so it needs a floor of its own in
    // the narrow cases.
    QVERIFY(g.view->columnWidth(g.col(QStringLiteral("Item"))) >= 100);
    // The description takes what a wider window gives.
    const int itemWidth = g.view->columnWidth(g.col(QStringLiteral("Item")));
    // All 200 extra pixels must go to the description, which also means the other columns keep
    // their widths. The comparison retries because the resize takes effect through events.
    g.window->resize(width + 200, 420);
    QTRY_COMPARE(g.view->columnWidth(g.col(QStringLiteral("Item"))), itemWidth + 200);
}

void TstItemGridView::lotAndOrderAsWideAsTheirNumbers()
{
    Grid g;
    QVERIFY(g.start({ item(1, 1), item(2, 9) }, 884));
    const int narrow = g.view->columnWidth(g.col(QStringLiteral("Lote")));
    // Short numbers must leave the column narrow; the second grid below checks that long ones
    // still fit.
    QVERIFY2(narrow < 64, qPrintable(QString::number(narrow)));

    Grid wide;
    QVERIFY(wide.start({ item(1, 1), item(123456, 1234567) }, 884));
    const QFontMetrics metrics(wide.view->font());
    for (const char *field : { "LOTE", "ORDEM" }) {
        const int c
            = wide.col(QLatin1String(field) == QLatin1String("LOTE") ? QStringLiteral("Lote")
                                                                     : QStringLiteral("Ordem"));
        // Row 1 holds the long numbers, 123456 and 1234567. The text comes from the model, so it
        // is measured as displayed.
        const QString widest
            = wide.cell(1, wide.view->model()->headerData(c, Qt::Horizontal).toString())
                  .data()
                  .toString();
        QVERIFY2(metrics.horizontalAdvance(widest) < wide.view->columnWidth(c), field);
    }
}

void TstItemGridView::currentCellMarked()
{
    Grid g;
    QVERIFY(g.start({ item(1, 1), item(1, 2), item(1, 3) }, 884));
    g.view->setFocus();
    g.view->setCurrentIndex(g.cell(1, brand));
    const QRect cell = g.view->visualRect(g.cell(1, brand));
    const QRect neighbour = g.view->visualRect(g.cell(1, QStringLiteral("Unidade")));
    // The active colours serve both checks: moving the focus to another control leaves the window
    // active, so the row must look the same.
    const QColor highlight = g.view->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = g.view->palette().color(QPalette::Active, QPalette::Base);

    auto check = [&](const char *when) {
        const QImage image = g.picture();
        // Inside the selected row, the current cell stands apart: its inside is the plain
        // cell colour, its edge a strong frame, while the rest of the row keeps the highlight.
        QCOMPARE(image.pixelColor(cell.center()), base);
        // One pixel in from the left at mid height lands on the frame. It must differ from both
        // background colours and, by its lower grey value, be darker than the highlight.
        const QColor edge = image.pixelColor(cell.left() + 1, cell.center().y());
        QVERIFY2(edge != base && edge != highlight, when);
        QVERIFY2(qGray(edge.rgb()) < qGray(highlight.rgb()), when);
        // Sampled near the bottom of the cell, above the grid line, to stay clear of the text.
        QCOMPARE(image.pixelColor(neighbour.left() + neighbour.width() / 2, neighbour.bottom() - 2),
            highlight);
    };
    check("focused");
    // The mark stays when another control has the focus.
    g.after->setFocus();
    QTRY_VERIFY(g.after->hasFocus());
    check("unfocused");
}

void TstItemGridView::clickThenTypeEditsTheClickedCell_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("offer") << offer << QStringLiteral("12,5") << QByteArray("VALORPROPOSTA")
                           << QStringLiteral("12.5");
    QTest::newRow("brand") << brand << QStringLiteral("Acme") << QByteArray("OBSPROPOSTA")
                           << QStringLiteral("Acme");
    // Typed day first without separators, stored year first: 31122030 becomes 20301231.
    QTest::newRow("date") << date << QStringLiteral("31122030") << QByteArray("DATAVALIDADE")
                          << QStringLiteral("20301231");
}

// A single click on a cell that is not the current one, then typing at once: the keys land
// in the clicked cell's editor, as in a spreadsheet.
void TstItemGridView::clickThenTypeEditsTheClickedCell()
{
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QByteArray, field);
    QFETCH(QString, stored);
    Grid g;
    QVERIFY(g.start({ item(1, 1), item(1, 2), item(1, 3) }, 884));
    g.view->setFocus();
    // Starts on another row, so that keys going to the old current cell would show up in row 0.
    g.view->setCurrentIndex(g.cell(0, offer));
    g.click(g.cell(2, caption));
    QCOMPARE(g.view->currentIndex(), g.cell(2, caption));
    // Nothing opens the editor beforehand, so the first character has to do it and still count:
    // losing it would turn "12,5" into "2,5".
    type(typed);
    key(Qt::Key_Return);
    QCOMPARE(g.stored(2, field.constData()), stored);
    QVERIFY(g.stored(0, field.constData()).isEmpty());
}

void TstItemGridView::tabLeavesTheGridAtItsEnds_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("editing");
    QTest::newRow("Tab from the last cell") << true << false;
    QTest::newRow("Tab from the last cell's editor") << true << true;
    QTest::newRow("Shift+Tab from the first cell") << false << false;
    QTest::newRow("Shift+Tab from the first cell's editor") << false << true;
}

void TstItemGridView::tabLeavesTheGridAtItsEnds()
{
    QFETCH(bool, forward);
    QFETCH(bool, editing);
    Grid g;
    QVERIFY(g.start({ item(1, 1), item(1, 2) }, 884));
    // The ends of the Tab order: the offer in the first row and the expiry date in the last.
    const QModelIndex edge = forward ? g.cell(1, date) : g.cell(0, offer);
    g.view->setFocus();
    g.view->setCurrentIndex(edge);
    if (editing) {
        // Typing opens the cell's editor; leaving it writes what was typed.
        type(forward ? QStringLiteral("01012031") : QStringLiteral("7"));
        // Makes sure an editor really has the focus; otherwise the Tab below would only repeat the
        // case without editing.
        QVERIFY(QApplication::focusWidget() != g.view);
    }
    // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier still set.
    if (forward)
        key(Qt::Key_Tab);
    else
        key(Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), forward ? g.after : g.before);
    // Leaving by Tab must also save: 01012031 is stored as 20310101. The price is compared as a
    // number, so its stored text format does not matter.
    if (editing) {
        if (forward)
            QCOMPARE(g.stored(1, "DATAVALIDADE"), QStringLiteral("20310101"));
        else
            QCOMPARE(g.stored(0, "VALORPROPOSTA").toDouble(), 7.0);
    }
    // Inside the grid Tab still goes from cell to cell.
    g.view->setFocus();
    g.view->setCurrentIndex(g.cell(0, offer));
    key(Qt::Key_Tab);
    QCOMPARE(g.view->currentIndex(), g.cell(0, brand));
    QCOMPARE(QApplication::focusWidget(), g.view);
}

// A click on a price before the supplier is named jumps away, and says why.
void TstItemGridView::clickBeforeTheSupplierSaysWhy()
{
    Grid g;
    // Both items lose the supplier's number, which the items of the other tests keep.
    QVERIFY(g.start({ item(1, 1).unset("CNPJ_CPF"), item(1, 2).unset("CNPJ_CPF") }, 884));
    g.click(g.cell(1, offer));
    // Comparing the whole list also proves that one click reports the reason exactly once.
    QCOMPARE(g.messenger.statuses(),
        QStringList { QStringLiteral(
            "Informe o CNPJ ou CPF do fornecedor antes de preencher os itens da proposta.") });
    QVERIFY(g.messenger.log().isEmpty());
}

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstItemGridView)
#include "tst_itemgridview.moc"

/*
 * Drives the technical page with real mouse and key events, alone or inside the main window, and
 * compares what it shows with the marks in the questionnaire file. A test builds rows, writes them
 * with an item file into a data folder, and opens the page or the window over a store on that
 * folder. Answers are checked by reading the file back, so a mark kept only in memory would fail.
 * Messages go to a recording messenger, whose log stays empty unless a test provokes a failed
 * write. Both files have to be written before opening.
 */
#include "app/tfrm_principal.h"
#include "data/proposalstore.h"
#include "proposal/proposalrules.h"
#include "questionnaire.h"
#include "recordingmessenger.h"
#include "technical/technicalpage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

const QString kTecnica = QStringLiteral("Tecnica.xml");
const QString kComercial = QStringLiteral("Comercial.xml");

// Lot 1, bid item 1, group 1: criterion 1 with options 1 and 10, criterion 2 with a single
// option; lot 2 with a criterion of three options, the second marked.
QList<Row> pageRows()
{
    // The five numbers are lot, bid item, group, technical item and option; the text after them is
    // the stored mark. reloadRebuilds changes rows 4 and 5 by index, so their places matter.
    return { optionRow({ 1, 1, 1, 1, 1 }), optionRow({ 1, 1, 1, 1, 10 }),
        optionRow({ 1, 1, 1, 2, 1 }), optionRow({ 2, 1, 1, 1, 1 }),
        optionRow({ 2, 1, 1, 1, 2 }, QStringLiteral("S")), optionRow({ 2, 1, 1, 1, 3 }) };
}

// The store outlives its page or window, as in the program.
struct Opened
{
    // Members are destroyed from the last to the first: window and page go before the store and
    // messenger they were built with, and the folder goes last.
    DataFolder folder;
    RecordingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<TechnicalPage> page;
    std::unique_ptr<TFrm_Principal> window;

    // Has to run before openPage or openWindow, so that the store finds both files. The result is
    // a bool for the caller's QVERIFY, a macro meant for functions that return nothing.
    bool write(const QByteArray &tecnica) const
    {
        return folder.write(kComercial, comercialPacket({ itemRow(1, 1) }))
            && folder.write(kTecnica, tecnica);
    }
    // The page alone, built as the start-up builds it.
    bool openPage()
    {
        store = std::make_unique<ProposalStore>(folder.path());
        installProposalRules(*store);
        if (!startUp(*store).blockErrors.isEmpty())
            return false;
        page = std::make_unique<TechnicalPage>(*store, messenger);
        page->resize(884, 400);
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            return false;
        page->Lote();
        page->ComboBox1Change();
        return true;
    }
    bool openWindow()
    {
        // A new store at each opening, so that a second one after closeWindow starts from the file
        // and not from rows still in memory. Unlike openPage, this makes no startUp call: the
        // window is only handed the store.
        store = std::make_unique<ProposalStore>(folder.path());
        installProposalRules(*store);
        window = std::make_unique<TFrm_Principal>(messenger, *store);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    void closeWindow()
    {
        // The window refers to the store and has to be gone before it. Both pointers end null, and
        // openWindow can be called again on the same folder.
        window->close();
        window.reset();
        store.reset();
    }
    QWidget *root() const { return page ? static_cast<QWidget *>(page.get()) : window.get(); }
    QComboBox *selector(int n) const
    {
        return root()->findChild<QComboBox *>(QStringLiteral("ComboBox%1").arg(n));
    }
    QStringList selected() const
    {
        QStringList texts;
        for (int n = 1; n <= 4; ++n)
            texts << selector(n)->currentText();
        return texts;
    }
    QList<QRadioButton *> options() const
    {
        auto *box = root()->findChild<QGroupBox *>(QStringLiteral("GroupBox1"));
        QList<QRadioButton *> buttons = box->findChildren<QRadioButton *>();
        // findChildren promises no particular order, so the buttons are sorted from top to bottom.
        // y() is relative to the parent, which keeps the order the same however far the options
        // are scrolled.
        std::sort(buttons.begin(), buttons.end(),
            [](QRadioButton *a, QRadioButton *b) { return a->y() < b->y(); });
        return buttons;
    }
    QStringList optionNames() const
    {
        QStringList names;
        for (QRadioButton *b : options())
            names << b->objectName();
        return names;
    }
    QString checkedOption() const
    {
        for (QRadioButton *b : options())
            if (b->isChecked())
                return b->objectName();
        return QString();
    }
    // Compares whole names, so x1 does not find x10; null when no such option is shown. Ask again
    // after moving a selector, as other options are shown then.
    QRadioButton *option(const QString &name) const
    {
        for (QRadioButton *b : options())
            if (b->objectName() == name)
                return b;
        return nullptr;
    }
    QMap<QString, QString> marksOnDisk() const { return marksOf(folder.read(kTecnica)); }
};

// A radio button reacts to a click on its indicator or its text, not on its empty right part.
void click(QRadioButton *b)
{
    // Without a position the click would land in the middle, 200 pixels into a button 400 wide and
    // past a short text. Six pixels from the left at half height hits the indicator.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Picks the entry `steps` places further down in a selector, as the user does with the keys.
void pick(QComboBox *combo, int steps)
{
    // Each key press moves the selector by one entry, so two steps choose the entry between in
    // passing. With 0 steps only the focus moves.
    combo->setFocus();
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// it is named after. Each test makes its own Opened, so it depends on no mark that another test
// stored.
class TstTechnicalPage : public QObject
{
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void tabOrder();
    void optionButtons();
    void selectorsCascade_data();
    void selectorsCascade();
    void checkingStores_data();
    void checkingStores();
    void checkedOptionClickedAgain();
    void manyOptionsScroll();
    void optionBoxFitsTheWindow();
    void withoutRows();
    void notEditable();
    void reloadRebuilds();
    void closeAndRestart_data();
    void closeAndRestart();
};

void TstTechnicalPage::controls_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("selector");
    QTest::newRow("lot") << "Label12"
                         << "Lote:"
                         << "ComboBox1";
    QTest::newRow("bid item") << "Label13"
                              << "Item da Licitação:"
                              << "ComboBox2";
    QTest::newRow("group") << "Label10"
                           << "Grupo:"
                           << "ComboBox3";
    QTest::newRow("technical item") << "Label11"
                                    << "Item Técnica:"
                                    << "ComboBox4";
}

void TstTechnicalPage::controls()
{
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QString, selector);
    Opened t;
    QVERIFY(t.write(questionnaire(pageRows())));
    QVERIFY(t.openPage());
    auto *l = t.page->findChild<QLabel *>(label);
    auto *combo = t.page->findChild<QComboBox *>(selector);
    QVERIFY(l && combo);
    QCOMPARE(l->text(), caption);
    QCOMPARE(l->buddy(), combo);
    QCOMPARE(combo->accessibleName(), caption);
    // A drop-down list: no typing.
    QVERIFY(!combo->isEditable());
    auto *box = t.page->findChild<QGroupBox *>(QStringLiteral("GroupBox1"));
    QCOMPARE(box->title(), QStringLiteral("Opções"));
    // Left 10, top 73, 663 wide and 296 high: the last pixel row is 73 + 296 - 1 = 368, inside the
    // 400 that openPage gives the page.
    QCOMPARE(box->geometry(), QRect(10, 73, 663, 296));
    QVERIFY(t.messenger.log().isEmpty());
}

// The options first, one stop for the group as radio buttons are, then the four selectors.
void TstTechnicalPage::tabOrder()
{
    Opened t;
    QVERIFY(t.write(questionnaire(pageRows())));
    QVERIFY(t.openPage());
    QRadioButton *first = t.option(QStringLiteral("x1"));
    first->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QStringList order;
    // The first Tab from x1 has to skip x10 and reach ComboBox1; the other three walk the
    // remaining selectors. Each key goes to the widget that has the focus at that moment.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList { "ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4" }));
    t.selector(1)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), t.selector(1));
    QTest::keyClick(t.selector(1), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->parentWidget()->objectName(),
        QStringLiteral("GroupBox1Options"));
}

void TstTechnicalPage::optionButtons()
{
    Opened t;
    QVERIFY(t.write(questionnaire(pageRows())));
    QVERIFY(t.openPage());
    QCOMPARE(t.selected(), (QStringList { "1", "1 - Item 1.1", "1 - Grupo 1", "1 - Critério 1" }));
    const QList<QRadioButton *> options = t.options();
    QCOMPARE(t.optionNames(), (QStringList { "x1", "x10" }));
    auto *box = t.page->findChild<QGroupBox *>(QStringLiteral("GroupBox1"));
    // Measured in the box's coordinates, as the buttons sit in a widget inside it: the first at
    // (15, 20), the second at (15, 45). The place follows the position in the list, not the code,
    // which is 10 for the second.
    for (qsizetype i = 0; i < options.size(); ++i) {
        // From 20 pixels below the box's top, 25 apart, at left 15.
        QCOMPARE(options[i]->mapTo(box, QPoint(0, 0)), QPoint(15, 20 + 25 * int(i)));
        QCOMPARE(options[i]->width(), 400);
        QVERIFY(options[i]->isVisible());
        QVERIFY(!options[i]->isChecked());
    }
    QCOMPARE(options[0]->text(), QStringLiteral("Opção 1 (10)"));
    QCOMPARE(options[1]->text(), QStringLiteral("Opção 10 (100)"));
    // Building from the stored marks writes nothing.
    QCOMPARE(t.marksOnDisk(), marksOf(questionnaire(pageRows())));
}

void TstTechnicalPage::selectorsCascade_data()
{
    QTest::addColumn<int>("selector");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("checked");
    // Both cases start from the first entries of lot 1. A technical item's only option stays
    // unchecked until it is answered, hence the empty name here; lot 2 has S stored for its option
    // 2, hence x2 in the other case.
    QTest::newRow("technical item 2: one option")
        << 4 << 1 << QStringList { "1", "1 - Item 1.1", "1 - Grupo 1", "2 - Critério 2" }
        << QStringList { "x1" } << QString();
    QTest::newRow("lot 2: every level beneath from its first entry, the stored mark shown")
        << 1 << 1 << QStringList { "2", "1 - Item 2.1", "1 - Grupo 1", "1 - Critério 1" }
        << QStringList { "x1", "x2", "x3" } << "x2";
}

void TstTechnicalPage::selectorsCascade()
{
    QFETCH(int, selector);
    QFETCH(int, steps);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, options);
    QFETCH(QString, checked);
    Opened t;
    QVERIFY(t.write(questionnaire(pageRows())));
    QVERIFY(t.openPage());
    QCOMPARE(t.selector(1)->count(), 2);
    pick(t.selector(selector), steps);
    QCOMPARE(t.selected(), selected);
    QCOMPARE(t.optionNames(), options);
    QCOMPARE(t.checkedOption(), checked);
    QVERIFY(t.messenger.log().isEmpty());
    // Moving through the selectors shows other options and stored marks, but it is not an answer:
    // the file must hold the same marks as before.
    QCOMPARE(t.marksOnDisk(), marksOf(questionnaire(pageRows())));
}

void TstTechnicalPage::checkingStores_data()
{
    QTest::addColumn<int>("technicalItem"); // steps down in ComboBox4
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<QStringList>("marks"); // of 1.1.1.1.1, 1.1.1.1.10 and 1.1.1.2.1
    QTest::newRow("a click on the second of two")
        << 0 << "x10" << false << QStringList { "N", "S", "N" };
    QTest::newRow("a single option: one click stores it")
        << 1 << "x1" << false << QStringList { "N", "N", "S" };
    QTest::newRow("the arrow key checks the next option")
        << 0 << "x10" << true << QStringList { "N", "S", "N" };
}

// Checking an option is the answer, in the file at once.
void TstTechnicalPage::checkingStores()
{
    QFETCH(int, technicalItem);
    QFETCH(QString, option);
    QFETCH(bool, byKeyboard);
    QFETCH(QStringList, marks);
    Opened t;
    QVERIFY(t.write(questionnaire(pageRows())));
    QVERIFY(t.openPage());
    pick(t.selector(4), technicalItem);
    // The click stores S for x1, then the Down key moves on to x10 and has to set x1 back to N.
    // The expected N, S, N is thus the result of two answers in a row.
    if (byKeyboard) {
        click(t.options().first());
        QTest::keyClick(t.options().first(), Qt::Key_Down);
    } else {
        click(t.option(option));
    }
    QCOMPARE(t.checkedOption(), option);
    const QMap<QString, QString> disk = t.marksOnDisk();
    QCOMPARE((QStringList {
                 disk.value("1.1.1.1.1"), disk.value("1.1.1.1.10"), disk.value("1.1.1.2.1") }),
        marks);
    // Lot 2's stored mark belongs to another technical item, so an answer in lot 1 must leave it
    // alone.
    QCOMPARE(disk.value("2.1.1.1.2"), QStringLiteral("S"));
    QVERIFY(t.messenger.log().isEmpty());
}

// Clicking the option that is already checked writes nothing: with the file gone, a write
// would report it.
void TstTechnicalPage::checkedOptionClickedAgain()
{
    Opened t;
    QVERIFY(t.write(questionnaire(pageRows())));
    QVERIFY(t.openPage());
    pick(t.selector(1), 1);
    QCOMPARE(t.checkedOption(), QStringLiteral("x2"));
    QVERIFY(t.folder.remove(kTecnica));
    click(t.option(QStringLiteral("x2")));
    QVERIFY(t.messenger.log().isEmpty());
    // The counterpart: another option does write, and fails with exactly one error. Without this,
    // the empty log above could also mean that failures go unreported.
    click(t.option(QStringLiteral("x3")));
    QCOMPARE(t.messenger.texts(RecordingMessenger::Kind::Error).size(), 1);
    QVERIFY(!t.folder.exists(kTecnica));
}

// Fifteen options do not fit in the box: it scrolls, and the last one can be reached and
// answered.
void TstTechnicalPage::manyOptionsScroll()
{
    QList<Row> rows;
    // Buttons start 20 pixels down and lie 25 apart, so option 15 begins at 20 + 25 * 14 = 370,
    // beyond the box's height of 296.
    for (int p = 1; p <= 15; ++p)
        rows << optionRow({ 1, 1, 1, 1, p });
    Opened t;
    QVERIFY(t.write(questionnaire(rows)));
    QVERIFY(t.openPage());
    QCOMPARE(t.options().size(), 15);
    auto *area = t.page->findChild<QScrollArea *>();
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    QRadioButton *last = t.options().last();
    // This rectangle is in the viewport's own coordinates and stays the same while scrolling; what
    // moves is the button's mapped position. The button counts as visible only when it lies wholly
    // inside.
    const QRect viewport = area->viewport()->rect();
    QVERIFY(!viewport.contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())));

    // By keyboard: down the options to the last, which scrolls into view.
    click(t.options().first());
    // Fourteen presses lead from option 1 to option 15. Each moves the focus, so the next key has
    // to go to the new focus widget, and each is an answer too, so the mark travels down and ends
    // on 15.
    for (int i = 1; i < 15; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), last);
    QVERIFY(viewport.contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())));
    QCOMPARE(t.marksOnDisk().value("1.1.1.1.15"), QStringLiteral("S"));

    // By mouse, after scrolling.
    area->verticalScrollBar()->setValue(0);
    // Answering option 1 takes the mark off option 15, so that the click on the last button is a
    // real change and has to be written.
    click(t.options().first());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QVERIFY(viewport.contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())));
    click(last);
    QCOMPARE(t.marksOnDisk().value("1.1.1.1.15"), QStringLiteral("S"));
    QCOMPARE(t.marksOnDisk().value("1.1.1.1.1"), QStringLiteral("N"));
}

// The window's first size leaves the page less than the box's 296 pixels: the box ends
// within the page, and its options scroll.
void TstTechnicalPage::optionBoxFitsTheWindow()
{
    // With twelve options the last begins at 20 + 25 * 11 = 295, so the list would not fit even in
    // the full 296 pixels.
    QList<Row> rows;
    for (int p = 1; p <= 12; ++p)
        rows << optionRow({ 1, 1, 1, 1, p });
    Opened t;
    QVERIFY(t.write(questionnaire(rows)));
    QVERIFY(t.openWindow());
    TechnicalPage *page = t.window->technicalPage();
    auto *box = page->findChild<QGroupBox *>(QStringLiteral("GroupBox1"));
    QCOMPARE(box->pos(), QPoint(10, 73));
    // bottom() is the last pixel row inside the box, top + height - 1, so a value equal to the
    // page's height would already lie outside. Both numbers are printed on failure.
    QVERIFY2(box->geometry().bottom() < page->height(),
        qPrintable(QStringLiteral("%1 in %2").arg(box->geometry().bottom()).arg(page->height())));
    auto *area = page->findChild<QScrollArea *>();
    QVERIFY(area->geometry().bottom() < box->height());
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    click(t.options().last());
    QCOMPARE(t.marksOnDisk().value("1.1.1.1.12"), QStringLiteral("S"));
}

// A questionnaire without rows: empty selectors, no option, no message.
void TstTechnicalPage::withoutRows()
{
    Opened t;
    QVERIFY(t.write(questionnaire({})));
    QVERIFY(t.openWindow());
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(t.selector(n)->count(), 0);
    QVERIFY(t.options().isEmpty());
    QVERIFY(t.messenger.log().isEmpty());
}

void TstTechnicalPage::notEditable()
{
    Opened t;
    QVERIFY(t.write(questionnaire(pageRows())));
    QVERIFY(t.openPage());
    t.page->setEditable(false);
    for (QRadioButton *b : t.options())
        QVERIFY(!b->isEnabled());
    click(t.option(QStringLiteral("x10")));
    QCOMPARE(t.marksOnDisk(), marksOf(questionnaire(pageRows())));
    // Pages built afterwards keep it.
    pick(t.selector(1), 1);
    // The selectors still work while answers are locked. Lot 2's options are shown after the call
    // to setEditable, and they must come up disabled as well.
    for (QRadioButton *b : t.options())
        QVERIFY(!b->isEnabled());
}

// The reload command reads the file again: the page shows the file's marks under the same
// selection, and a click then writes from that state, not from the screen before.
void TstTechnicalPage::reloadRebuilds()
{
    Opened t;
    QVERIFY(t.write(questionnaire(pageRows())));
    QVERIFY(t.openWindow());
    pick(t.selector(1), 1);
    // Lot 2 is not the first entry, so a reload that fell back to the start of the lists would
    // differ from this selection.
    const QStringList before = t.selected();
    QCOMPARE(t.checkedOption(), QStringLiteral("x2"));

    // Rows 4 and 5 are lot 2's options 2 and 3: the mark moves from x2 to x3 in the file, while
    // the open window still shows x2.
    QList<Row> changed = pageRows();
    changed[4].set("MARCADA", QStringLiteral("N"));
    changed[5].set("MARCADA", QStringLiteral("S"));
    QVERIFY(t.folder.write(kTecnica, questionnaire(changed)));
    t.window->findChild<QToolButton *>(QStringLiteral("Cancelar"))->click();

    QVERIFY(t.messenger.log().isEmpty());
    QCOMPARE(t.selected(), before);
    QCOMPARE(t.checkedOption(), QStringLiteral("x3"));
    // x3 has its S only from the new file. The answer x1 has to turn that mark into N, which gives
    // S, N, N.
    click(t.option(QStringLiteral("x1")));
    const QMap<QString, QString> disk = t.marksOnDisk();
    QCOMPARE(
        (QStringList { disk.value("2.1.1.1.1"), disk.value("2.1.1.1.2"), disk.value("2.1.1.1.3") }),
        (QStringList { "S", "N", "N" }));
}

void TstTechnicalPage::closeAndRestart_data()
{
    QTest::addColumn<QByteArray>("tecnica");
    QTest::addColumn<QByteArray>("comercial");
    QTest::addColumn<QStringList>("marked"); // the keys of the rows expected "S"

    QFile sampleTecnica(QStringLiteral(PROPOSTAS_SOURCE_DIR "/examples/Tecnica.xml"));
    QFile sampleComercial(QStringLiteral(PROPOSTAS_SOURCE_DIR "/examples/Comercial.xml"));
    QVERIFY(sampleTecnica.open(QIODevice::ReadOnly) && sampleComercial.open(QIODevice::ReadOnly));
    QTest::newRow("the sample questionnaire")
        << sampleTecnica.readAll() << sampleComercial.readAll()
        << QStringList { "1.1.1.1.2", "1.1.2.1.3" };

    // A column the program does not know, and rows without a mark at all.
    PacketBuilder b;
    // The remarks hold accents, characters that XML has to escape and a line break: values that
    // rewriting the file could easily alter.
    b.columns(tecnicaColumns()).column("OBSERVACAO", "string", 40);
    b.row(optionRow({ 1, 1, 1, 1, 1 }, QString()).set("OBSERVACAO", QStringLiteral("Não é lida")));
    b.row(optionRow({ 1, 1, 1, 1, 2 }, QString()).set("OBSERVACAO", QStringLiteral("& < \"")));
    b.row(optionRow({ 1, 1, 2, 1, 1 }));
    b.row(optionRow({ 1, 1, 2, 1, 2 }).set("OBSERVACAO", QStringLiteral("Linha\r\nNova")));
    b.row(optionRow({ 1, 1, 2, 1, 3 }));
    QTest::newRow("a column the program does not declare")
        << b.bytes() << comercialPacket({ itemRow(1, 1) }).bytes()
        << QStringList { "1.1.1.1.2", "1.1.2.1.3" };
}

// Marks made, the program closed at once and started again: the marks are there, and the
// file keeps every column and every other value as it came.
void TstTechnicalPage::closeAndRestart()
{
    QFETCH(QByteArray, tecnica);
    QFETCH(QByteArray, comercial);
    QFETCH(QStringList, marked);
    Opened t;
    QVERIFY(t.folder.write(kComercial, comercial) && t.folder.write(kTecnica, tecnica));
    QVERIFY(t.openWindow());
    QCOMPARE(t.window->findChild<QTabWidget *>()->currentWidget(), t.window->technicalPage());
    // The second option of the first criterion, then the third of the second group's.
    click(t.option(QStringLiteral("x2")));
    pick(t.selector(3), 1);
    click(t.option(QStringLiteral("x3")));
    QVERIFY(t.messenger.log().isEmpty());
    t.closeWindow();

    const QByteArray saved = t.folder.read(kTecnica);
    const PacketText original = splitPacket(tecnica);
    const PacketText now = splitPacket(saved);
    // The marks are left out on both sides and compared on their own below, so a difference here
    // is a change to something no answer should touch.
    QCOMPARE(now.outside, original.outside);
    QCOMPARE(withoutMarks(now), withoutMarks(original));
    QMap<QString, QString> expected = marksOf(tecnica);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QString group = it.key().section(u'.', 0, 3);
        if (marked.contains(it.key()))
            it.value() = QStringLiteral("S");
        else if (std::any_of(marked.cbegin(), marked.cend(),
                     [&](const QString &m) { return m.section(u'.', 0, 3) == group; }))
            it.value() = QStringLiteral("N");
    }
    QCOMPARE(marksOf(saved), expected);

    // A second store and window on the same folder. Nothing is clicked from here on, so the
    // checked buttons come from the stored answers.
    QVERIFY(t.openWindow());
    QCOMPARE(t.checkedOption(), QStringLiteral("x2"));
    pick(t.selector(3), 1);
    QCOMPARE(t.checkedOption(), QStringLiteral("x3"));
    QVERIFY(t.messenger.log().isEmpty());
}

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstTechnicalPage)
#include "tst_technicalpage.moc"

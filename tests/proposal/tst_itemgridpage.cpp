#include "data/filewriter.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/priceimport.h"
#include "proposal/proposalrules.h"
#include "proposal/ui/itemdelegates.h"
#include "proposal/ui/itemgridpage.h"
#include "recordingmessenger.h"
#include "storestartup.h"
#include "widgets/currencyedit.h"
#include "widgets/dateedit.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <optional>

using namespace fixture;

namespace {

const QString comercial = QStringLiteral("Comercial.xml");
const QString tecnica = QStringLiteral("Tecnica.xml");

// A folder with the item file (and perhaps the technical one), its store started as the
// program starts it, and the page in a window of its own with a number editor (where the page
// sends the focus for the supplier number) and the window's Ctrl+Del command, shown and
// active. Posts of item rows are counted: each one saves the files.
struct Fixture
{
    DataFolder dir;
    RecordingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<QWidget> window;
    QLineEdit *number = nullptr;
    ItemGridPage *page = nullptr;
    QTableView *grid = nullptr;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    int posts = 0;
    int apagar = 0;
    // The item file as it stood after each post's save.
    QList<QByteArray> filesAtPosts;

    bool start(const QList<Row> &rows, const QList<Row> &technical = {}, bool quotation = false)
    {
        if (!dir.write(comercial, comercialPacket(rows)))
            return false;
        if (!technical.isEmpty() && !dir.write(tecnica, tecnicaPacket(technical)))
            return false;
        store = std::make_unique<ProposalStore>(dir.path());
        installProposalRules(*store);
        if (!startUp(*store).commercialError.isEmpty())
            return false;
        auto save = store->QComercial.afterPost;
        store->QComercial.afterPost = [this, save] {
            ++posts;
            save();
            filesAtPosts.append(dir.read(comercial));
        };
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        number = new QLineEdit;
        number->setObjectName(QStringLiteral("DBEdit1"));
        layout->addWidget(number);
        page = new ItemGridPage(*store, messenger);
        page->setNumberEditorFocus([this] { number->setFocus(Qt::OtherFocusReason); });
        layout->addWidget(page->lotPanel());
        layout->addWidget(page, 1);
        auto *command = new QAction(window.get());
        command->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
        window->addAction(command);
        QObject::connect(command, &QAction::triggered, [this] { ++apagar; });
        if (quotation)
            page->hideMaximumPrice();
        page->setUpPricing();
        grid = page->grid();
        modelTester = std::make_unique<QAbstractItemModelTester>(
            grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window->resize(1000, 500);
        window->show();
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowExposed(window.get());
    }

    Dataset &items() { return store->QComercial; }
    int col(const char *field) const
    {
        const auto *model = grid->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal) == QString::fromUtf8(field))
                return c;
        return -1;
    }
    QModelIndex cell(int row, const char *caption) const
    {
        return grid->model()->index(row, col(caption));
    }
    QString shown(int row, const char *caption) const
    {
        return cell(row, caption).data(Qt::DisplayRole).toString();
    }
    QVariant rowValue(int row, const char *field)
    {
        const Field &f = items().fieldByName(field);
        const Value &v = items().valueAt(row, f.index());
        if (v.isNull())
            return {};
        return QVariant(v.toString());
    }
    void focusCell(int row, const char *caption)
    {
        grid->setFocus();
        grid->setCurrentIndex(cell(row, caption));
    }
    void click(const QModelIndex &index)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    }
    Packet file() { return readPacket(dir.read(comercial)); }
    QString label(const char *name) const
    {
        return page->findChild<QLabel *>(QLatin1String(name))->text();
    }
};

// Typing as the keyboard does: each key to the widget that has the focus.
void type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
}

Row item(int lote, int ordem, const QString &desc = QString())
{
    Row r = itemRow(lote, ordem);
    if (!desc.isEmpty())
        r.set("DESCITEM", desc);
    return r;
}

// The item views' complaints about an editor handled after it was closed.
class EditorWarnings
{
public:
    EditorWarnings()
    {
        s_seen.clear();
        s_previous = qInstallMessageHandler(&EditorWarnings::handle);
    }
    ~EditorWarnings() { qInstallMessageHandler(s_previous); }
    const QStringList &seen() const { return s_seen; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (text.contains(QLatin1String("QAbstractItemView")))
            s_seen << text;
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_seen;
};

int redPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                ++n;
        }
    return n;
}

} // namespace

class TstItemGridPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void columns();
    void totals();
    void dateFromCalendar();
    void dateEditorClosedOnce_data();
    void dateEditorClosedOnce();
    void keyboardRound();
    void clickOnCurrentCellEditsAtOnce();
    void priceTypedOnAFullDiskKeepsTheFile();
    void offerInput_data();
    void offerInput();
    void badOfferKeptAndRefused();
    void negativeOfferRefused_data();
    void negativeOfferRefused();
    void emptiedBrandStoresNull();
    void brandTakesNoControlCharacters();
    void pricingModes_data();
    void pricingModes();
    void perLotPercentages();
    void zeroAll_data();
    void zeroAll();
    void zeroAllTechnical();
    void zeroAllFailingSave();
    void walksMoveTheCurrentRowOnce_data();
    void walksMoveTheCurrentRowOnce();
    void clickGuard();
    void noRowAddedOrRemoved();
    void windowCommandsThroughEditor();
    void commandsCommitEditor();
    void priceSlip();
    void priceSlipNotInQuotation();
    void largePurchaseLaysOutVisibleRowsOnly();
};

void TstItemGridPage::columns()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1) }));
    QStringList visible;
    for (int c = 0; c < f.grid->model()->columnCount(); ++c)
        if (!f.grid->isColumnHidden(c))
            visible << f.grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(visible,
        QStringList({ "Lote", "Ordem", "Item", "Unidade", "Quantidade",
            QStringLiteral("Valor Máximo"), QStringLiteral("Valor Unitário"), "Valor Total",
            QStringLiteral("Marca/Especificação"), "Dt. Validade" }));
    // The described widths are the least a column gets: a caption that needs more takes it,
    // and the description fills what the others leave (tst_itemgridview).
    QVERIFY(f.grid->columnWidth(f.col("Item")) >= 100);
    QVERIFY(f.grid->columnWidth(f.col("Unidade")) >= 60);
    QVERIFY(f.grid->columnWidth(f.col(QStringLiteral("Valor Máximo").toUtf8())) >= 80);
    QVERIFY(f.grid->columnWidth(f.col(QStringLiteral("Valor Unitário").toUtf8())) >= 88);
    QVERIFY(f.grid->columnWidth(f.col("Valor Total")) >= 81);
    QVERIFY(f.grid->columnWidth(f.col(QStringLiteral("Marca/Especificação").toUtf8())) >= 152);
    QVERIFY(f.grid->columnWidth(f.col("Dt. Validade")) >= 80);
    QCOMPARE(f.shown(0, "Quantidade"), QStringLiteral("10,00"));
    QCOMPARE(f.shown(0, QStringLiteral("Valor Máximo").toUtf8()), QStringLiteral("25,5000"));
    QVERIFY(f.page->lotPanel()->isHidden());

    // A page whose file cannot be written offers no change.
    f.page->setEditable(false);
    f.focusCell(0, "Dt. Validade");
    type(QStringLiteral("5"));
    key(Qt::Key_Return);
    QCOMPARE(f.posts, 0);
    QVERIFY(!qobject_cast<QLineEdit *>(QApplication::focusWidget()));
}

// The validity date from the drop-down calendar is posted as it is picked.
void TstItemGridPage::dateFromCalendar()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1), item(1, 2) }));
    f.focusCell(0, "Dt. Validade");
    key(Qt::Key_F2);
    auto *editor = f.grid->findChild<DateEdit *>("dateEditor");
    QVERIFY(editor);
    QTest::mouseClick(editor->dropDownButton(), Qt::LeftButton);
    QTRY_VERIFY(editor->isCalendarOpen());
    auto *days = editor->calendar()->findChild<QTableView *>();
    QVERIFY(days);
    const QModelIndex day = days->model()->index(3, 3);
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(day).center());
    QTRY_COMPARE(f.posts, 1);
    const QDate picked = editor->date();
    QVERIFY(picked.isValid());
    QCOMPARE(liveText(f.file(), 0, "DATAVALIDADE"), picked.toString(QStringLiteral("yyyyMMdd")));
    key(Qt::Key_Tab);
    QCOMPARE(f.posts, 1);
    QCOMPARE(f.grid->currentIndex(), f.cell(1, QStringLiteral("Valor Unitário").toUtf8()));
}

void TstItemGridPage::dateEditorClosedOnce_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("row"); // the row of the current cell afterwards
    QTest::addColumn<QString>("column");
    const QString offer = QStringLiteral("Valor Unitário");
    const QString date = QStringLiteral("Dt. Validade");
    QTest::newRow("Tab") << "tab" << 1 << offer;
    QTest::newRow("Shift+Tab") << "backtab" << 0 << QStringLiteral("Marca/Especificação");
    QTest::newRow("Enter") << "enter" << 0 << date;
    QTest::newRow("another cell clicked") << "click" << 1 << date;
    QTest::newRow("focus to another editor") << "away" << 0 << date;
}

// However the date's editing ends, the editor is written and closed once: the view never
// hears of an editor it has already let go, and the row is posted once.
void TstItemGridPage::dateEditorClosedOnce()
{
    QFETCH(QString, ending);
    QFETCH(int, row);
    QFETCH(QString, column);
    Fixture f;
    QVERIFY(f.start({ item(1, 1), item(1, 2) }));
    const EditorWarnings warnings;
    f.focusCell(0, "Dt. Validade");
    type(QStringLiteral("31122025"));
    QVERIFY(f.grid->findChild<DateEdit *>("dateEditor"));
    if (ending == u"tab")
        key(Qt::Key_Tab);
    else if (ending == u"backtab")
        key(Qt::Key_Backtab, Qt::ShiftModifier);
    else if (ending == u"enter")
        key(Qt::Key_Return);
    else if (ending == u"click")
        f.click(f.cell(1, "Dt. Validade"));
    else
        f.number->setFocus();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(warnings.seen().isEmpty(), qPrintable(warnings.seen().join(u'\n')));
    QCOMPARE(f.posts, 1);
    QCOMPARE(liveText(f.file(), 0, "DATAVALIDADE"), QStringLiteral("20251231"));
    QCOMPARE(f.grid->currentIndex(), f.cell(row, column.toUtf8()));
    QTRY_VERIFY(!f.grid->findChild<DateEdit *>("dateEditor"));
}

// 2.5 x 10.1234 = 25.3085, stored unrounded, shown with two decimals; the footer sums follow.
void TstItemGridPage::totals()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1).set("QUANTIDADE", "2.5"),
        item(1, 2).set("QUANTIDADE", "3").set("VALORPROPOSTA", "1.5") }));
    const QByteArray offer = QStringLiteral("Valor Unitário").toUtf8();
    QTRY_COMPARE(f.label("footerVALORITEM"), QStringLiteral("4,50"));
    QCOMPARE(f.label("footerVALORPROPOSTA"), QStringLiteral("1,5000"));

    f.focusCell(0, offer);
    type(QStringLiteral("10,1234"));
    key(Qt::Key_Tab);
    QCOMPARE(
        f.items().valueAt(0, f.items().fieldByName("VALORPROPOSTA").index()).floatValue(), 10.1234);
    QCOMPARE(f.items().valueAt(0, f.items().fieldByName("VALORITEM").index()).floatValue(),
        2.5 * 10.1234);
    QCOMPARE(f.shown(0, "Valor Total"), QStringLiteral("25,31"));
    QCOMPARE(f.shown(0, offer), QStringLiteral("10,1234"));
    QTRY_COMPARE(f.label("footerVALORITEM"), QStringLiteral("29,81"));
    QCOMPARE(f.label("footerVALORPROPOSTA"), QStringLiteral("11,6234"));
    QCOMPARE(f.posts, 1);
    QCOMPARE(liveText(f.file(), 0, "VALORPROPOSTA"), QStringLiteral("10.1234"));
    QCOMPARE(f.label("lblSituacao"), QStringLiteral("Itens cotados: 2 de 2   Total geral: 29,81"));
    // Each sum lies under its column.
    for (const char *caption : { "Valor Total", offer.constData() }) {
        const QLabel *sum = f.page->findChild<QLabel *>(
            caption == offer ? "footerVALORPROPOSTA" : "footerVALORITEM");
        const QPoint columnAt = f.grid->viewport()->mapTo(
            f.window.get(), QPoint(f.grid->columnViewportPosition(f.col(caption)), 0));
        QCOMPARE(sum->mapTo(f.window.get(), QPoint(0, 0)).x(), columnAt.x());
        QCOMPARE(sum->width(), f.grid->columnWidth(f.col(caption)));
    }
}

// Keyboard only: a price, Tab to the brand, Tab to the date, Tab on to the next row's offer;
// Enter ends the editing and keeps the cell. Each cell's end posts and saves.
void TstItemGridPage::keyboardRound()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1), item(1, 2) }));
    const QByteArray offer = QStringLiteral("Valor Unitário").toUtf8();
    const QByteArray brand = QStringLiteral("Marca/Especificação").toUtf8();
    f.focusCell(0, offer);
    type(QStringLiteral("12,5"));
    key(Qt::Key_Tab);
    QCOMPARE(f.grid->currentIndex(), f.cell(0, brand));
    type(QStringLiteral("Acme"));
    key(Qt::Key_Tab);
    QCOMPARE(f.grid->currentIndex(), f.cell(0, "Dt. Validade"));
    type(QStringLiteral("31122025"));
    key(Qt::Key_Tab);
    QCOMPARE(f.grid->currentIndex(), f.cell(1, offer));
    QCOMPARE(f.posts, 3);
    type(QStringLiteral("7"));
    key(Qt::Key_Return);
    QCOMPARE(f.grid->currentIndex(), f.cell(1, offer));
    QVERIFY(f.grid->hasFocus());
    QCOMPARE(f.posts, 4);
    // Shift+Tab goes back over the editable cells only, to the previous row's date.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(f.grid->currentIndex(), f.cell(0, "Dt. Validade"));
    // Escape gives a change up.
    f.focusCell(1, offer);
    type(QStringLiteral("99"));
    key(Qt::Key_Escape);
    QCOMPARE(f.posts, 4);
    // Entering and leaving a cell without a change saves nothing.
    key(Qt::Key_F2);
    key(Qt::Key_Tab);
    QCOMPARE(f.posts, 4);

    const Packet file = f.file();
    QCOMPARE(liveText(file, 0, "VALORPROPOSTA"), QStringLiteral("12.5"));
    QCOMPARE(liveText(file, 0, "OBSPROPOSTA"), QStringLiteral("Acme"));
    QCOMPARE(liveText(file, 0, "DATAVALIDADE"), QStringLiteral("20251231"));
    QCOMPARE(liveText(file, 1, "VALORPROPOSTA"), QStringLiteral("7."));
}

// A click on the current cell opens its editor at once: what is typed right after the click
// lands in the cell, with no wait for a double-click interval to pass.
void TstItemGridPage::clickOnCurrentCellEditsAtOnce()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1), item(1, 2) }));
    const QByteArray offer = QStringLiteral("Valor Unitário").toUtf8();
    f.focusCell(0, offer);
    f.click(f.cell(0, offer));
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("offerEditor"));
    type(QStringLiteral("12,5"));
    key(Qt::Key_Tab);
    QCOMPARE(f.posts, 1);
    QCOMPARE(liveText(f.file(), 0, "VALORPROPOSTA"), QStringLiteral("12.5"));
}

// A price typed while the disk is full: the error is shown, the item file keeps what it had
// (and so does its backup), and the next start finds every item.
void TstItemGridPage::priceTypedOnAFullDiskKeepsTheFile()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1), item(1, 2) }));
    const QByteArray before = f.dir.read(comercial);
    const QByteArray offer = QStringLiteral("Valor Unitário").toUtf8();
    std::optional<filewriter::InjectedFault> full(
        filewriter::Fault { filewriter::Fault::At::Write, ENOSPC, 0, comercial });
    f.focusCell(0, offer);
    f.click(f.cell(0, offer));
    type(QStringLiteral("27,9"));
    key(Qt::Key_Tab);
    QCOMPARE(f.posts, 1);
    const QStringList errors = f.messenger.texts(RecordingMessenger::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("Não há espaço no disco")),
        qPrintable(errors.first()));
    QCOMPARE(f.dir.read(comercial), before);
    QCOMPARE(f.dir.read(QStringLiteral("bkpComercial.xml")), before);

    full.reset();
    ProposalStore again(f.dir.path());
    installProposalRules(again);
    QCOMPARE(startUp(again).commercialError, QString());
    QCOMPARE(again.QComercial.recordCount(), 2);
}

void TstItemGridPage::offerInput_data()
{
    QTest::addColumn<bool>("percent");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("four decimals") << false << "1,23456"
                                   << "1.2345";
    QTest::newRow("grouped") << false << "1.234,5"
                             << "1234.5";
    QTest::newRow("keypad-free comma only") << false << ",5"
                                            << "0.5";
    QTest::newRow("letters refused") << false << "1a2"
                                     << "12.";
    QTest::newRow("two decimals in percent") << true << "12,345"
                                             << "12.34";
}

// Offers take at most the decimals shown, in the user's locale.
void TstItemGridPage::offerInput()
{
    QFETCH(bool, percent);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Fixture f;
    QVERIFY(f.start({ item(1, 1).set("PERCENTUAL", percent ? "S" : "N") }));
    f.focusCell(0, percent ? "Valor Percentual" : QStringLiteral("Valor Unitário").toUtf8());
    type(typed);
    key(Qt::Key_Return);
    QCOMPARE(liveText(f.file(), 0, "VALORPROPOSTA"), stored);
}

// "10.5" is no number in Brazilian form: it is never read as 105, the editor keeps it, the
// keys that would end the editing say why, and a command that needs it stops.
void TstItemGridPage::badOfferKeptAndRefused()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1), item(1, 2) }));
    f.focusCell(0, QStringLiteral("Valor Unitário").toUtf8());
    type(QStringLiteral("10.5"));
    key(Qt::Key_Tab);
    QCOMPARE(f.messenger.texts(RecordingMessenger::Kind::Notice),
        QStringList {
            QStringLiteral("Valor inválido: 10.5. Use vírgula para os decimais: 10,5.") });
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("10.5"));
    QCOMPARE(f.posts, 0);
    bool aborted = false;
    try {
        f.page->commitEditor();
    } catch (const SilentAbort &) {
        aborted = true;
    }
    QVERIFY(aborted);
    QCOMPARE(f.posts, 0);
    // Mended, it goes in.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    type(QStringLiteral(",5"));
    f.page->commitEditor();
    QCOMPARE(liveText(f.file(), 0, "VALORPROPOSTA"), QStringLiteral("10.5"));
}

void TstItemGridPage::negativeOfferRefused_data()
{
    QTest::addColumn<bool>("perLot");
    QTest::newRow("grid cell") << false;
    QTest::newRow("lot percentage") << true;
}

// A minus sign can be typed, and then the offer is refused with a message that says why; the
// item keeps its value.
void TstItemGridPage::negativeOfferRefused()
{
    QFETCH(bool, perLot);
    Fixture f;
    Row first = item(1, 1).set("VALORPROPOSTA", "7.");
    if (perLot)
        first.set("PERCENTUAL", "S").set("FORMAAPURACAO", "G");
    QVERIFY(f.start({ first }));
    if (perLot) {
        auto *percent = f.page->lotPanel()->findChild<CurrencyEdit *>("edtPercentual");
        auto *button = f.page->lotPanel()->findChild<QToolButton *>("SpeedButton1");
        QVERIFY(percent && button);
        percent->setFocus();
        type(QStringLiteral("-3,5"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(percent->typedText(), QStringLiteral("-3,5"));
    } else {
        f.focusCell(0, QStringLiteral("Valor Unitário").toUtf8());
        type(QStringLiteral("-3,5"));
        key(Qt::Key_Return);
    }
    QCOMPARE(f.messenger.texts(RecordingMessenger::Kind::Notice),
        QStringList { QStringLiteral("O valor não pode ser negativo: -3,5") });
    QCOMPARE(f.posts, 0);
    QCOMPARE(liveText(f.file(), 0, "VALORPROPOSTA"), QStringLiteral("7."));
}

// Typed or pasted, control characters never reach the brand: the file would carry them raw.
void TstItemGridPage::brandTakesNoControlCharacters()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1), item(1, 2) }));
    f.focusCell(0, QStringLiteral("Marca/Especificação").toUtf8());
    type(QStringLiteral("Acme"));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    for (const QString &control : { QStringLiteral("\u0001"), QStringLiteral("\u001B"),
             QStringLiteral("\u0007"), QStringLiteral("\u000C"), QStringLiteral("\u007F") }) {
        editor->insert(QStringLiteral(" x") + control + QStringLiteral("y"));
        QCOMPARE(editor->text(), QStringLiteral("Acme"));
    }
    type(QStringLiteral(" Z"));
    key(Qt::Key_Return);
    QCOMPARE(liveText(f.file(), 0, "OBSPROPOSTA"), QStringLiteral("Acme Z"));
}

void TstItemGridPage::emptiedBrandStoresNull()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1).set("OBSPROPOSTA", "Marca X"), item(1, 2) }));
    f.focusCell(0, QStringLiteral("Marca/Especificação").toUtf8());
    key(Qt::Key_F2);
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);
    key(Qt::Key_Return);
    QVERIFY(!f.rowValue(0, "OBSPROPOSTA").isValid());
    const QByteArray bytes = f.dir.read(comercial);
    QVERIFY(!bytes.contains("OBSPROPOSTA=\""));
    QCOMPARE(f.posts, 1);
}

void TstItemGridPage::pricingModes_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shownOffer");
    const auto unit = int(PricingMode::UnitPrice);
    const auto perItem = int(PricingMode::PercentPerItem);
    const auto perLot = int(PricingMode::PercentPerLot);
    const QString unitCaption = QStringLiteral("Valor Unitário");
    const QString percentCaption = QStringLiteral("Valor Percentual");
    QTest::newRow("no PERCENTUAL column")
        << QList<Row> { item(1, 1).unset("PERCENTUAL").set("VALORPROPOSTA", "12.5") } << unit
        << unitCaption << "12,5000";
    QTest::newRow("N first, S later")
        << QList<Row> { item(1, 1).set("VALORPROPOSTA", "12.5"), item(1, 2).set("PERCENTUAL", "S") }
        << unit << unitCaption << "12,5000";
    QTest::newRow("S, judged per item")
        << QList<Row> { item(1, 1).set("PERCENTUAL", "S").set("VALORPROPOSTA", "12.5"),
               item(1, 2).set("PERCENTUAL", "N") }
        << perItem << percentCaption << "12,50";
    QTest::newRow("S, judged per lot") << QList<Row> {
        item(1, 1).set("PERCENTUAL", "S").set("FORMAAPURACAO", "G").set("VALORPROPOSTA", "12.5")
    } << perLot << percentCaption << "12,50";
}

// The mode is the first row's; it sets the caption, decimals, total column, lot panel and
// whether the offer can be typed.
void TstItemGridPage::pricingModes()
{
    QFETCH(QList<Row>, rows);
    QFETCH(int, mode);
    QFETCH(QString, caption);
    QFETCH(QString, shownOffer);
    Fixture f;
    QVERIFY(f.start(rows));
    const auto m = PricingMode(mode);
    QCOMPARE(f.page->pricingMode(), m);
    QCOMPARE(f.page->percentual(), m != PricingMode::UnitPrice);
    const int offer = f.col(caption.toUtf8());
    QVERIFY(offer >= 0);
    QCOMPARE(f.grid->model()->index(0, offer).data().toString(), shownOffer);
    QCOMPARE(f.grid->isColumnHidden(f.col("Valor Total")), f.page->percentual());
    QCOMPARE(f.page->findChild<QLabel *>("footerVALORITEM")->isVisible(), !f.page->percentual());
    QCOMPARE(f.page->lotPanel()->isVisible(), m == PricingMode::PercentPerLot);
    QCOMPARE(f.items().fieldByName("VALORPROPOSTA").displayFormat(),
        f.page->percentual() ? QStringLiteral("###,##0.00") : QStringLiteral("#,####0.0000"));

    // Typing into the offer works except per lot, where Tab skips it for the brand.
    f.focusCell(0, QStringLiteral("Marca/Especificação").toUtf8());
    f.grid->setCurrentIndex(f.grid->model()->index(0, offer));
    const bool typable = m != PricingMode::PercentPerLot;
    QCOMPARE(f.grid->currentIndex().column() == offer, typable);
    type(QStringLiteral("3"));
    key(Qt::Key_Return);
    QCOMPARE(liveText(f.file(), 0, "VALORPROPOSTA"), typable ? QStringLiteral("3.") : "12.5");
}

// Lots 1, 3 and 4: the entry "3" (position 1) updates lot 3, not lot 2 (none) or lot 4.
void TstItemGridPage::perLotPercentages()
{
    Fixture f;
    auto lotRow = [](int lote, int ordem) {
        return item(lote, ordem).set("PERCENTUAL", "S").set("FORMAAPURACAO", "G");
    };
    QVERIFY(f.start(
        { lotRow(1, 1), lotRow(1, 2), lotRow(3, 1), lotRow(3, 2), lotRow(3, 3), lotRow(4, 1) }));
    auto *lots = f.page->lotPanel()->findChild<QComboBox *>("cbLote");
    auto *percent = f.page->lotPanel()->findChild<CurrencyEdit *>("edtPercentual");
    auto *button = f.page->lotPanel()->findChild<QToolButton *>("SpeedButton1");
    QVERIFY(lots && percent && button);
    QCOMPARE(lots->count(), 3);
    QCOMPARE(lots->itemText(0), "1");
    QCOMPARE(lots->itemText(1), "3");
    QCOMPARE(lots->itemText(2), "4");
    QCOMPARE(lots->currentIndex(), 0);
    QCOMPARE(button->toolTip(), QStringLiteral("Gravar Percentual Para o Lote"));
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);

    // The percentage typed is kept when another lot is picked.
    percent->setFocus();
    type(QStringLiteral("15"));
    lots->setFocus();
    QCOMPARE(percent->text(), QStringLiteral(" 15,00 %"));
    key(Qt::Key_Down);
    QCOMPARE(lots->currentText(), "3");
    QCOMPARE(percent->value(), std::optional<double>(15));

    f.items().setRecNo(5);
    const QByteArray before = f.dir.read(comercial);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.posts, 3);
    // One write, after the lot's last item.
    QCOMPARE(f.filesAtPosts, QList<QByteArray>(3, before));
    const Packet file = f.file();
    const QStringList expected { "", "", "15.", "15.", "15.", "" };
    for (int r = 0; r < 6; ++r)
        QCOMPARE(liveText(file, r, "VALORPROPOSTA"), expected[r]);
    QCOMPARE(f.items().recNo(), 5);
    QTRY_COMPARE(f.label("footerVALORPROPOSTA"), QStringLiteral("45,00"));
    QCOMPARE(f.label("lblSituacao"), QStringLiteral("Itens cotados: 3 de 6"));

    // A percentage that is no number is refused, and kept.
    percent->setFocus();
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("1.2"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.messenger.texts(RecordingMessenger::Kind::Notice),
        QStringList { QStringLiteral("Valor inválido: 1.2. Use vírgula para os decimais: 1,2.") });
    QCOMPARE(f.posts, 3);
    QCOMPARE(percent->typedText(), QStringLiteral("1.2"));

    // An empty percentage writes 0.
    percent->clear();
    lots->setCurrentIndex(2);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(liveText(f.file(), 5, "VALORPROPOSTA"), QStringLiteral("0."));
}

void TstItemGridPage::zeroAll_data()
{
    QTest::addColumn<bool>("commercialShown");
    QTest::addColumn<bool>("technicalShown");
    QTest::addColumn<QString>("question");
    QTest::newRow("commercial only")
        << true << false << QStringLiteral("Você deseja zerar todos os valores dos itens?");
    QTest::newRow("technical only") << false << true
                                    << QStringLiteral("Você deseja realmente zerar a proposta "
                                                      "técnica de todos os itens?");
    QTest::newRow("both") << true << true
                          << QStringLiteral("Você deseja realmente zerar a proposta comercial e "
                                            "a proposta técnica de todos os itens?");
}

// The question by the tabs shown; No changes nothing; Yes zeroes every offer, empties every
// brand, keeps the dates and returns to the first item whose description begins with the
// current one's.
void TstItemGridPage::zeroAll()
{
    QFETCH(bool, commercialShown);
    QFETCH(bool, technicalShown);
    QFETCH(QString, question);
    const QList<Row> rows {
        item(1, 1, "Papel A4").set("VALORPROPOSTA", "3").set("OBSPROPOSTA", "Chamex"),
        item(1, 2, "Caneta azul").set("VALORPROPOSTA", "2").set("DATAVALIDADE", "20251231"),
        item(2, 1, "Caneta").set("VALORPROPOSTA", "1").set("OBSPROPOSTA", "Bic"),
        item(2, 2, QStringLiteral("Lápis")).set("VALORPROPOSTA", "4")
    };
    Fixture f;
    QVERIFY(f.start(rows));
    f.items().setRecNo(2);
    const QByteArray before = f.dir.read(comercial);

    f.messenger.scriptAnswers({ false });
    f.page->ApagarClick(commercialShown, technicalShown);
    QCOMPARE(f.messenger.texts(RecordingMessenger::Kind::Confirm), QStringList { question });
    QCOMPARE(f.dir.read(comercial), before);
    QCOMPARE(f.posts, 0);

    f.messenger.scriptAnswers({ true });
    f.page->ApagarClick(commercialShown, technicalShown);
    QCOMPARE(f.posts, 4);
    // The posts' saves were held: the file stood unchanged through the walk, and was written
    // once after it with what a save after each post would have left.
    QCOMPARE(f.filesAtPosts, QList<QByteArray>(4, before));
    Fixture perRow;
    QVERIFY(perRow.start(rows));
    for (int r = 0; r < 4; ++r) {
        perRow.items().setRecNo(r);
        perRow.items().edit();
        perRow.items().fieldByName("VALORPROPOSTA").setAsFloat(0);
        perRow.items().fieldByName("OBSPROPOSTA").clear();
        perRow.items().post();
    }
    QCOMPARE(f.dir.read(comercial), perRow.dir.read(comercial));
    const Packet file = f.file();
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(liveText(file, r, "VALORPROPOSTA"), QStringLiteral("0."));
        QCOMPARE(liveText(file, r, "OBSPROPOSTA"), QString());
    }
    QCOMPARE(liveText(file, 1, "DATAVALIDADE"), QStringLiteral("20251231"));
    QCOMPARE(f.items().recNo(), 1);
    QCOMPARE(f.grid->currentIndex().row(), 1);
    QTRY_COMPARE(f.label("footerVALORPROPOSTA"), QStringLiteral("0,0000"));
    QCOMPARE(f.label("footerVALORITEM"), QStringLiteral("0,00"));
}

namespace {

// What the page shows: every shown cell's text, where the view stands, the sums.
struct Screen
{
    QStringList cells; // row by row, the shown columns
    int currentRow = -1;
    int currentColumn = -1;
    QList<int> selectedRows;
    int scroll = -1;
    QString offerSum;
    QString itemSum;
    QString status;
    bool operator==(const Screen &) const = default;
};

Screen screenOf(Fixture &f)
{
    Screen s;
    const QAbstractItemModel *model = f.grid->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model->columnCount(); ++c)
            if (!f.grid->isColumnHidden(c))
                row << model->index(r, c).data().toString();
        s.cells << row.join(u'|');
    }
    s.currentRow = f.grid->currentIndex().row();
    s.currentColumn = f.grid->currentIndex().column();
    for (const QModelIndex &i : f.grid->selectionModel()->selectedRows())
        s.selectedRows << i.row();
    s.scroll = f.grid->verticalScrollBar()->value();
    s.offerSum = f.label("footerVALORPROPOSTA");
    s.itemSum = f.label("footerVALORITEM");
    s.status = f.label("lblSituacao");
    return s;
}

} // namespace

namespace {

enum class Walk { ZeroAll, LotPercentage, Import };

// The offer a sheet of every item gives the n-th of them: under the maximum, above a tenth of it.
int importedOffer(int n)
{
    return n % 20 + 3;
}

// A sheet of every item, as a spreadsheet program gives it back: the offer and the brand.
Sheet everyItemSheet(int items)
{
    Sheet sheet;
    sheet.rows << SheetRow { 1,
        { SheetCell::fromText(QStringLiteral("Lote")), SheetCell::fromText(QStringLiteral("Ordem")),
            SheetCell::fromText(QStringLiteral("Valor Unitário")),
            SheetCell::fromText(QStringLiteral("Marca/Especificação")) } };
    for (int n = 0; n < items; ++n)
        sheet.rows << SheetRow { n + 2,
            { SheetCell::fromNumber(n / 10 + 1), SheetCell::fromNumber(n % 10 + 1),
                SheetCell::fromNumber(importedOffer(n)),
                SheetCell::fromText(QStringLiteral("Marca %1").arg(n)) } };
    return sheet;
}

} // namespace

Q_DECLARE_METATYPE(Walk)

void TstItemGridPage::walksMoveTheCurrentRowOnce_data()
{
    QTest::addColumn<Walk>("walk");
    QTest::newRow("zero-all") << Walk::ZeroAll;
    QTest::newRow("percentage of a lot") << Walk::LotPercentage;
    QTest::newRow("import of every item") << Walk::Import;
}

// A walk over every row moves the view's current row once, to where the walk ends, and
// leaves the screen and the file as the walk that the view followed row by row left them.
void TstItemGridPage::walksMoveTheCurrentRowOnce()
{
    QFETCH(Walk, walk);
    const bool perLot = walk == Walk::LotPercentage;
    // Four lots of ten, more than the grid shows at once; a description that begins another
    // one further up, so that zero-all ends on another row than it started from.
    QList<Row> rows;
    for (int lote = 1; lote <= 4; ++lote) {
        for (int ordem = 1; ordem <= 10; ++ordem) {
            const int n = (lote - 1) * 10 + ordem - 1;
            Row r = item(lote, ordem,
                n == 5        ? QStringLiteral("Caneta azul")
                    : n == 25 ? QStringLiteral("Caneta")
                              : QStringLiteral("Item %1").arg(n));
            if (perLot)
                r.set("PERCENTUAL", "S").set("FORMAAPURACAO", "G");
            else if (n % 3 == 0)
                r.set("VALORPROPOSTA", QString::number(n + 1)).set("OBSPROPOSTA", "Marca");
            rows << r;
        }
    }
    Fixture f;
    QVERIFY(f.start(rows));
    f.items().setRecNo(25);
    const QModelIndex brandCell = f.cell(25, "Marca/Especificação");
    QVERIFY(brandCell.isValid());
    f.grid->setCurrentIndex(brandCell);
    QTRY_COMPARE(f.grid->currentIndex(), brandCell);
    const Screen before = screenOf(f);
    QVERIFY(before.scroll > 0);

    std::optional<QSignalSpy> moves;
    if (perLot) {
        f.page->lotPanel()->findChild<QComboBox *>("cbLote")->setCurrentIndex(1);
        auto *percent = f.page->lotPanel()->findChild<CurrencyEdit *>("edtPercentual");
        percent->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), percent);
        type(QStringLiteral("12,5"));
        moves.emplace(f.grid->selectionModel(), &QItemSelectionModel::currentChanged);
        QTest::mouseClick(
            f.page->lotPanel()->findChild<QToolButton *>("SpeedButton1"), Qt::LeftButton);
        QCOMPARE(f.posts, 10);
    } else if (walk == Walk::Import) {
        const ImportPlan plan = planImport(*f.store, everyItemSheet(40));
        QCOMPARE(plan.changes.size(), 40);
        QVERIFY(plan.refused.isEmpty());
        moves.emplace(f.grid->selectionModel(), &QItemSelectionModel::currentChanged);
        QCOMPARE(applyImport(*f.store, plan), 40);
        QCOMPARE(f.posts, 40);
    } else {
        f.messenger.scriptAnswers({ true });
        moves.emplace(f.grid->selectionModel(), &QItemSelectionModel::currentChanged);
        f.page->ApagarClick(true, false);
        QCOMPARE(f.posts, 40);
    }
    // What counts is each row the view is made to go to (and scroll to); a reset lets go of
    // the current row on its own, and the view picks an editable column of a row by itself.
    int rowsGoneTo = 0;
    for (const QList<QVariant> &move : *moves) {
        const QModelIndex to = move.at(0).toModelIndex(), from = move.at(1).toModelIndex();
        rowsGoneTo += to.isValid() && (!from.isValid() || from.row() != to.row()) ? 1 : 0;
    }
    QVERIFY2(rowsGoneTo <= 1, qPrintable(QString::number(rowsGoneTo)));
    QCoreApplication::processEvents();

    Screen expected = before;
    const int offer = 6, itemTotal = 7, brand = 8; // among the shown columns
    for (int r = 0; r < 40; ++r) {
        QStringList row = expected.cells[r].split(u'|');
        if (walk == Walk::Import) {
            row[offer] = QStringLiteral("%1,0000").arg(importedOffer(r));
            row[itemTotal] = QStringLiteral("%1,00").arg(importedOffer(r) * 10);
            row[brand] = QStringLiteral("Marca %1").arg(r);
        } else if (!perLot) {
            row[offer] = QStringLiteral("0,0000");
            row[itemTotal] = QStringLiteral("0,00");
            row[brand] = QString();
        } else if (r >= 10 && r < 20) {
            row[offer] = QStringLiteral("12,50");
        }
        expected.cells[r] = row.join(u'|');
    }
    if (walk == Walk::Import) {
        // The current row stays where the user left it; the items read again after the walk
        // put the view on the row's first editable cell, the offer.
        expected.currentColumn = f.col("Valor Unitário");
        expected.offerSum = QStringLiteral("500,0000");
        expected.itemSum = QStringLiteral("5.000,00");
        expected.status = QStringLiteral("Itens cotados: 40 de 40   Total geral: 5.000,00");
    } else if (perLot) {
        expected.offerSum = QStringLiteral("125,00");
        // Ten items of quantity 10 (the column is hidden, its sum kept).
        expected.itemSum = QStringLiteral("1.250,00");
        expected.status = QStringLiteral("Itens cotados: 10 de 40");
    } else {
        // Back to the first row whose description begins with the current one's.
        expected.currentRow = 5;
        expected.selectedRows = { 5 };
        expected.scroll = f.grid->verticalHeader()->sectionPosition(5); // at the top
        expected.offerSum = QStringLiteral("0,0000");
        expected.itemSum = QStringLiteral("0,00");
        expected.status = QStringLiteral("Itens cotados: 0 de 40   Total geral: 0,00");
    }
    QTRY_COMPARE(screenOf(f).offerSum, expected.offerSum);
    const Screen after = screenOf(f);
    QCOMPARE(after.cells, expected.cells);
    QCOMPARE(after.currentRow, expected.currentRow);
    QCOMPARE(after.currentColumn, expected.currentColumn);
    QCOMPARE(after.selectedRows, expected.selectedRows);
    QCOMPARE(after.scroll, expected.scroll);
    QCOMPARE(after.itemSum, expected.itemSum);
    QCOMPARE(after.status, expected.status);
    QCOMPARE(f.items().recNo(), expected.currentRow);

    // The file: what a save after each post of the walk would have left.
    Fixture perRow;
    QVERIFY(perRow.start(rows));
    for (int r = perLot ? 10 : 0; r < (perLot ? 20 : 40); ++r) {
        Dataset &items = perRow.items();
        items.setRecNo(r);
        items.edit();
        if (walk == Walk::Import) {
            items.fieldByName("VALORPROPOSTA").setAsFloat(importedOffer(r));
            items.fieldByName("OBSPROPOSTA").setAsString(QStringLiteral("Marca %1").arg(r));
        } else {
            items.fieldByName("VALORPROPOSTA").setAsFloat(perLot ? 12.5 : 0);
            if (!perLot)
                items.fieldByName("OBSPROPOSTA").clear();
        }
        items.post();
    }
    QCOMPARE(f.dir.read(comercial), perRow.dir.read(comercial));
}

// The technical half: every answer "N", under a filter too, which is put back; the file is
// written at once and the technical page is told.
void TstItemGridPage::zeroAllTechnical()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1) },
        { tecnicaRow(1, 1, "S"), tecnicaRow(1, 2, "N"), tecnicaRow(2, 1), tecnicaRow(2, 2, "S") }));
    Dataset &t = f.store->QTecnica;
    QVERIFY(t.isActive());
    t.setFilter(QStringLiteral("ITEMTECNICA = 2"));
    t.setFiltered(true);
    QCOMPARE(t.recordCount(), 2);
    QSignalSpy reset(f.page, &ItemGridPage::technicalProposalReset);
    f.messenger.scriptAnswers({ true });
    f.page->ApagarClick(true, true);
    QCOMPARE(reset.count(), 1);
    QVERIFY(t.filtered());
    QCOMPARE(t.recordCount(), 2);
    const Packet file = readPacket(f.dir.read(tecnica));
    QCOMPARE(liveCount(file), 4);
    for (int r = 0; r < 4; ++r)
        QCOMPARE(liveText(file, r, "MARCADA"), QStringLiteral("N"));
    // With the technical tab hidden the answers stay.
    Fixture g;
    QVERIFY(g.start({ item(1, 1) }, { tecnicaRow(1, 1, "S") }));
    g.messenger.scriptAnswers({ true });
    g.page->ApagarClick(true, false);
    QCOMPARE(liveText(readPacket(g.dir.read(tecnica)), 0, "MARCADA"), QStringLiteral("S"));
}

// The one write at the end of zero-all fails: its error comes out, the file is left as it
// was, and the rows stay posted with zero, as after a failing save per row.
void TstItemGridPage::zeroAllFailingSave()
{
    Fixture f;
    QVERIFY(
        f.start({ item(1, 1).set("VALORPROPOSTA", "3"), item(1, 2).set("VALORPROPOSTA", "2") }));
    const QByteArray before = f.dir.read(comercial);
    QVERIFY(f.dir.setReadOnly(comercial));
    f.messenger.scriptAnswers({ true });
    try {
        f.page->ApagarClick(true, false);
        QFAIL("the failing save was not reported");
    } catch (const DataError &e) {
        QVERIFY2(e.message().contains(f.dir.filePath(comercial)), qPrintable(e.message()));
    }
    QCOMPARE(f.dir.read(comercial), before);
    QCOMPARE(f.items().state(), DatasetState::Browse);
    const int offer = f.items().fieldByName("VALORPROPOSTA").index();
    for (int r = 0; r < 2; ++r)
        QCOMPARE(f.items().valueAt(r, offer).toString(), QStringLiteral("0."));
    // The hold is over: the next post saves again, and reports again.
    f.items().edit();
    f.items().fieldByName("VALORPROPOSTA").setAsFloat(1);
    QVERIFY_THROWS_EXCEPTION(DataError, f.items().post());
}

// Without a supplier number a click lands in the number editor, drops a pending item edit
// and goes to the first row; with one, clicks edit.
void TstItemGridPage::clickGuard()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1).set("CNPJ_CPF", ""), item(1, 2).set("CNPJ_CPF", ""),
        item(1, 3).set("CNPJ_CPF", "") }));
    const QByteArray brand = QStringLiteral("Marca/Especificação").toUtf8();
    f.items().setRecNo(1);
    f.items().edit();
    f.items().fieldByName("OBSPROPOSTA").setAsString(QStringLiteral("pendente"));
    f.click(f.cell(2, brand));
    QTRY_COMPARE(QApplication::focusWidget(), f.number);
    QCOMPARE(f.items().state(), DatasetState::Browse);
    QCOMPARE(f.items().recNo(), 0);
    QVERIFY(!f.rowValue(1, "OBSPROPOSTA").isValid());
    QCOMPARE(f.posts, 0);
    QVERIFY(f.messenger.log().isEmpty());
    // Keys are no clicks: the guard lets them through.
    f.focusCell(2, brand);
    type(QStringLiteral("x"));
    key(Qt::Key_Return);
    QCOMPARE(f.rowValue(2, "OBSPROPOSTA").toString(), QStringLiteral("x"));

    f.store->QCabecalho.edit();
    f.store->QCabecalho.fieldByName("CNPJ_CPF").setAsString(QStringLiteral("11444777000161"));
    f.store->QCabecalho.post();
    const QModelIndex target = f.cell(1, brand);
    // A click picks the cell, a click on the picked cell edits it. (QTest's clicks carry times
    // a double-click interval apart: the second is no double click.)
    f.click(target);
    QCOMPARE(f.grid->currentIndex(), target);
    f.click(target);
    QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    QCOMPARE(f.grid->currentIndex(), target);
}

// No key adds or removes a row, and none reaches the window's zero-all by accident.
void TstItemGridPage::noRowAddedOrRemoved()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1), item(1, 2) }));
    f.focusCell(1, QStringLiteral("Valor Unitário").toUtf8());
    for (const Qt::Key k : { Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Down, Qt::Key_PageDown })
        key(k);
    key(Qt::Key_Down, Qt::ControlModifier);
    key(Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(f.grid->model()->rowCount(), 2);
    QCOMPARE(f.items().recordCount(), 2);
    QCOMPARE(f.items().state(), DatasetState::Browse);
    QCOMPARE(f.grid->currentIndex().row(), 1);
    QCOMPARE(f.posts, 0);
    QCOMPARE(liveCount(f.file()), 2);
}

// Ctrl+Del and the other window commands work while a cell editor is open.
void TstItemGridPage::windowCommandsThroughEditor()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1) }));
    f.focusCell(0, QStringLiteral("Marca/Especificação").toUtf8());
    type(QStringLiteral("abc def"));
    QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.apagar, 1);
    QCOMPARE(
        qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), QStringLiteral("abc def"));
    f.focusCell(0, "Dt. Validade");
    type(QStringLiteral("01"));
    key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.apagar, 2);
}

// The panel and tool commands see what is being typed; closing posts it.
void TstItemGridPage::commandsCommitEditor()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1, "Caneta"), item(1, 2) }));
    f.focusCell(0, QStringLiteral("Valor Unitário").toUtf8());
    type(QStringLiteral("8"));
    // Zero-all commits the 8 first (one post), then zeroes both rows.
    f.messenger.scriptAnswers({ true });
    f.page->ApagarClick(true, false);
    QCOMPARE(f.posts, 3);
    QVERIFY(!f.grid->indexWidget(f.grid->currentIndex()));

    f.focusCell(1, QStringLiteral("Marca/Especificação").toUtf8());
    type(QStringLiteral("Acme"));
    f.page->postPendingEdit();
    QCOMPARE(liveText(f.file(), 1, "OBSPROPOSTA"), QStringLiteral("Acme"));

    // The reload's way: the editor closes and writes nothing.
    f.focusCell(1, QStringLiteral("Valor Unitário").toUtf8());
    type(QStringLiteral("9"));
    const int posts = f.posts;
    f.page->discardEditor();
    QCOMPARE(f.posts, posts);
    QVERIFY(!f.grid->indexWidget(f.grid->currentIndex()));
}

// Unit price above the maximum: red, with a tooltip naming the maximum.
void TstItemGridPage::priceSlip()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1).set("VALORPROPOSTA", "30"), item(1, 2).set("VALORPROPOSTA", "20"),
        item(1, 3).set("VALORMAXIMO", "0").set("VALORPROPOSTA", "99") }));
    const QByteArray offer = QStringLiteral("Valor Unitário").toUtf8();
    f.focusCell(1, "Dt. Validade");
    auto redIn = [&](int row) {
        f.grid->viewport()->repaint();
        const QRect rect = f.grid->visualRect(f.cell(row, offer));
        return redPixels(f.grid->viewport()->grab(rect).toImage());
    };
    QVERIFY(redIn(0) > 0);
    QCOMPARE(redIn(2), 0);
    QCOMPARE(redIn(1), 0);
    auto tipAt = [&](int row) {
        QToolTip::hideText();
        const QPoint pos = f.grid->visualRect(f.cell(row, offer)).center();
        QHelpEvent help(QEvent::ToolTip, pos, f.grid->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(f.grid->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(1), QString());
    QCOMPARE(tipAt(0), QStringLiteral("Acima do valor máximo: 25,5000"));
    QCOMPARE(
        f.label("lblSituacao"), QStringLiteral("Itens cotados: 3 de 3   Total geral: 1.490,00"));

    // Typed above the maximum, the cell turns red at once.
    f.focusCell(1, offer);
    type(QStringLiteral("25,5001"));
    key(Qt::Key_Return);
    f.focusCell(2, "Dt. Validade");
    QVERIFY(redIn(1) > 0);
    QTRY_COMPARE(
        f.label("lblSituacao"), QStringLiteral("Itens cotados: 3 de 3   Total geral: 1.545,00"));
}

void TstItemGridPage::priceSlipNotInQuotation()
{
    Fixture f;
    QVERIFY(f.start({ item(1, 1).set("VALORPROPOSTA", "30").set("TIPO", "1") }, {}, true));
    QVERIFY(f.grid->isColumnHidden(f.col(QStringLiteral("Valor Máximo").toUtf8())));
    f.grid->viewport()->repaint();
    const QRect rect = f.grid->visualRect(f.cell(0, QStringLiteral("Valor Unitário").toUtf8()));
    QCOMPARE(redPixels(f.grid->viewport()->grab(rect).toImage()), 0);
}

// Counts the cells the views of the application draw and measure: the grid's delegates do
// both through the style.
class CountingStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        if (element == CE_ItemViewItem)
            ++painted;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
        const QWidget *widget) const override
    {
        if (type == CT_ItemViewItem)
            ++measured;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    mutable int painted = 0;
    mutable int measured = 0;
};

// 10,000 items: opening, scrolling to the end and typing a price measure and paint the rows
// in view only; there is no widget per row; rows grow to show their descriptions.
void TstItemGridPage::largePurchaseLaysOutVisibleRowsOnly()
{
    QList<Row> rows;
    const QString longText = QStringLiteral(
        "Material de consumo conforme especificação técnica do termo de referência, com "
        "garantia mínima de doze meses e entrega parcelada");
    for (int i = 0; i < 10000; ++i)
        rows << item(i / 25 + 1, i % 25 + 1, i % 2 ? longText : QStringLiteral("Curto"));
    const QString styleName = QApplication::style()->name();
    QPointer<CountingStyle> counting = new CountingStyle(QStyleFactory::create(styleName));
    QApplication::setStyle(counting);
    const auto restore = qScopeGuard([&] { QApplication::setStyle(styleName); });
    Fixture f;
    QVERIFY(f.start(rows));
    QTest::qWait(0);
    QApplication::processEvents();
    const QByteArray offer = QStringLiteral("Valor Unitário").toUtf8();
    // A long description wraps into a taller row; a short one keeps one line.
    QTRY_VERIFY(f.grid->rowHeight(1) > f.grid->rowHeight(0));
    f.grid->verticalScrollBar()->setValue(f.grid->verticalScrollBar()->maximum());
    QApplication::processEvents();
    f.focusCell(9999, offer);
    type(QStringLiteral("1,5"));
    key(Qt::Key_Tab);
    QApplication::processEvents();
    QCOMPARE(liveText(f.file(), 9999, "VALORPROPOSTA"), QStringLiteral("1.5"));
    QTRY_VERIFY(f.grid->rowHeight(9999) > f.grid->rowHeight(9998));
    // The counts see the grid's cells at all.
    QVERIFY(counting->painted > 0);
    QVERIFY2(counting->measured < 500, qPrintable(QString::number(counting->measured)));
    QVERIFY2(counting->painted < 5000, qPrintable(QString::number(counting->painted)));
    // Only rows that were in view were measured: every long description measured grows its
    // row, and the rows between the two ends keep the one-line height.
    const int oneLine = f.grid->verticalHeader()->defaultSectionSize();
    int grown = 0;
    for (int r = 0; r < 10000; ++r)
        grown += f.grid->rowHeight(r) > oneLine;
    QVERIFY2(grown < 250, qPrintable(QString::number(grown)));
    QCOMPARE(f.grid->rowHeight(5001), oneLine);
    QVERIFY(f.grid->findChildren<QWidget *>().size() < 40);
}

QTEST_MAIN(TstItemGridPage)
#include "tst_itemgridpage.moc"

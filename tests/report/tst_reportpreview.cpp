/*
 * Drives the print preview through its window and its public calls, and checks what it shows,
 * paints, prints and saves. Two sources feed it: a ready document of 300 simple pages, where page
 * turning and painting are counted, and a real purchase with a ReportLayout, where pages are still
 * being laid out while the preview is in use. Tests that go through runCommercialReport queue
 * their checks on a timer first, because that call returns only after the modal preview closes. A
 * RecordingMessenger collects the messages, so that tests can count the errors or require silence.
 */
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "proposal/ui/itemgridpage.h"
#include "recordingmessenger.h"
#include "report/commercialreport.h"
#include "report/reportlayout.h"
#include "report/reportpainter.h"
#include "report/reportpreview.h"
#include "storestartup.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace fixture;

namespace {

// Twice the cycle of barTop, so pages 150 apart share a bar height: page 0 and page 150 both have
// it at 20. The pages compared in these tests are near the two ends, for instance 0 at 20 and 299
// at 169.
constexpr int kPages = 300;

// The bar's height on page `i`, in millimetres from the top: it moves from page to page, so
// that a picture tells which page it shows.
double barTop(int i)
{
    return 20 + (i % 150);
}

// A long report: each page a caption naming it and a black bar at its own height.
report::Document longReport()
{
    report::Document doc;
    for (int i = 0; i < kPages; ++i) {
        report::Page page;
        report::PageItem caption;
        caption.name = QStringLiteral("QRLabel1");
        // The caption ends at 110 mm, left of the middle of a 297 mm page, while the bar runs from
        // 10 to 287 and crosses it. The middle column that shownBar reads therefore meets the bar
        // and not the caption.
        caption.rect = QRectF(10, 10, 100, 6);
        caption.text = QStringLiteral("Página número %1").arg(i + 1);
        // The lines are filled by hand because no layout runs for this document to break the text.
        caption.lines = { caption.text };
        caption.lineHeight = 5;
        page.items.push_back(caption);
        report::PageItem bar;
        bar.kind = report::PageItem::Kind::Line;
        bar.rect = QRectF(10, barTop(i), 277, 4);
        page.items.push_back(bar);
        doc.pages.push_back(std::move(page));
    }
    return doc;
}

// Counts the page objects in the raw bytes of the PDF, or gives -1 if the file cannot be opened,
// which no expected count equals.
int pdfPages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The class [^s] keeps out the /Pages nodes of the page tree, which would otherwise be counted
    // as pages.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    // Latin-1 maps each byte to one character, so the binary streams in the file cannot upset the
    // decoding.
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// Where the shown page's bar is, as a fraction of the paper's height, read from a picture
// of the canvas: the first dark row in the paper's middle column below its caption.
double shownBar(QWidget *canvas, const report::Document &doc)
{
    const QImage shot = canvas->grab().toImage();
    const int x = shot.width() / 2;
    // The first and last nearly white rows of the column bound the paper, so the surroundings of
    // the page do not count.
    int top = -1, bottom = -1, bar = -1;
    for (int y = 0; y < shot.height(); ++y) {
        const QRgb c = shot.pixel(x, y);
        if (qGray(c) > 250 && top < 0)
            top = y;
        if (qGray(c) > 250)
            bottom = y;
    }
    // Nothing is searched if no white row was found, and the result is then -1, far from any bar
    // height.
    for (int y = top; top >= 0 && y <= bottom; ++y)
        if (qGray(shot.pixel(x, y)) < 60) {
            bar = y;
            break;
        }
    if (bar < 0)
        return -1;
    // The fraction is scaled by the page height, so the result is in the unit of barTop. With 600
    // rows of paper and a height of 210, a bar 60 rows down gives 60 / 600 x 210 = 21.
    return (bar - top) * 1.0 / (bottom - top + 1) * doc.pageHeight;
}

// A purchase of many lots of many rows, started as the program starts it, and the bands of
// its report: tens of pages to lay out.
struct LongPurchase
{
    LongPurchase()
    {
        QList<Row> rows;
        // 24 lots of 30 rows make 720 rows. The description is repeated one to four times, so rows
        // differ in length, and the price runs from 0 to 4, so every fifth row has none.
        for (int lote = 1; lote <= 24; ++lote)
            for (int ordem = 1; ordem <= 30; ++ordem)
                rows << itemRow(lote, ordem)
                            .set("DESCITEM",
                                QStringLiteral("Material de consumo %1.%2 ")
                                    .arg(lote)
                                    .arg(ordem)
                                    .repeated(1 + ordem % 4))
                            .set("VALORPROPOSTA", QString::number(ordem % 5));
        QFile f(dir.filePath(QStringLiteral("Comercial.xml")));
        // A constructor cannot use QVERIFY, which returns from a test function, so a fixture that
        // fails stops the whole program.
        if (!f.open(QIODevice::WriteOnly) || f.write(comercialPacket(rows).bytes()) < 0)
            qFatal("cannot write the fixture");
        f.close();
        store = std::make_unique<ProposalStore>(dir.path());
        // The rules go in before start-up loads the file, the order that every test here follows.
        installProposalRules(*store);
        if (!startUp(*store).commercialError.isEmpty())
            qFatal("cannot load the fixture");
        bands = report::collectCommercialReport(*store, {});
        // Laid out in one go, this is the reference that the pages from a gradual layout are
        // compared with.
        whole = report::layOutWhole(*bands);
    }
    // Gives a fresh layout at each call, starting from the first page. The bands are const and
    // shared, so several previews can be built from one purchase.
    std::unique_ptr<report::ReportLayout> layout() const
    {
        return std::make_unique<report::ReportLayout>(bands);
    }
    // Declared before the store, and so destroyed after it: the folder is still there while the
    // store goes.
    QTemporaryDir dir;
    std::unique_ptr<ProposalStore> store;
    std::shared_ptr<const report::ReportBands> bands;
    report::Document whole;
};

// Compares the pages item by item and in order, by name, rectangle and lines. The text field is
// left out, which is why the page number is checked separately with pageNumberOf.
bool samePages(const report::Document &a, const report::Document &b)
{
    if (a.pages.size() != b.pages.size())
        return false;
    for (std::size_t p = 0; p < a.pages.size(); ++p) {
        const auto &x = a.pages[p].items;
        const auto &y = b.pages[p].items;
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].name != y[i].name || x[i].rect != y[i].rect || x[i].lines != y[i].lines)
                return false;
    }
    return true;
}

// Takes the first item with that name, and gives an empty string if the page has none.
QString pageNumberOf(const report::Page &page)
{
    for (const report::PageItem &item : page.items)
        if (item.name == u"PageNumber")
            return item.text;
    return QString();
}

} // namespace

class TstReportPreview : public QObject
{
    Q_OBJECT
private slots:
    void previewIsModalAndSavesPdf();
    void savePdfNeverOverwritesADataFile();
    void gridAfterThePreview_data();
    void gridAfterThePreview();
    void opensPaintingOnlyTheShownPage();
    void turnsPages_data();
    void turnsPages();
    void keepsTheWholePageInView();
    void toolButtonsCarryTheirHints();
    void savesEveryPage();
    void printsTheChosenPages_data();
    void printsTheChosenPages();
    void waitsForTheLayoutWhereItNeedsEveryPage_data();
    void waitsForTheLayoutWhereItNeedsEveryPage();
    void turnsPagesByKeyWhileLayingOut();
};

// Only one of the three rows is priced and the report is asked for priced rows alone, so the test
// can also see that the filter is gone from the store afterwards.
void TstReportPreview::previewIsModalAndSavesPdf()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("Comercial.xml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(comercialPacket(
            { itemRow(1, 1).set("VALORPROPOSTA", "2"), itemRow(1, 2), itemRow(2, 1) })
                    .bytes());
    }
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    RecordingMessenger messenger;

    // A failed QVERIFY inside the lambda leaves only the lambda, and a timer that never fired
    // would check nothing. The flag tells the test that the preview was really reached.
    bool seen = false;
    const QString pdf = dir.filePath(QStringLiteral("saida"));
    // Queued before the report is run, since that call blocks in the preview's own event loop; the
    // timer fires inside that loop, when the preview is the active modal widget.
    QTimer::singleShot(0, this, [&] {
        auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget());
        QVERIFY(preview);
        seen = true;
        QVERIFY(preview->isModal());
        // The filter of "Imprimir somente itens com valor" is in force only while laying out.
        QCOMPARE(preview->document().pages.size(), std::size_t(1));
        QCOMPARE(preview->savePdfAction()->text(), QStringLiteral("Salvar PDF"));
        QVERIFY(preview->fitsPage());
        // The name has no suffix, and the file is looked for below as saida.pdf, so savePdf must
        // add it.
        QVERIFY(preview->savePdf(pdf));
        // A folder that cannot be written: the error box, nothing else.
        QVERIFY(!preview->savePdf(dir.filePath(QStringLiteral("none/x.pdf"))));
        preview->reject();
    });
    report::ReportOptions o;
    o.onlyPriced = true;
    report::runCommercialReport(store, o, nullptr, messenger);
    QVERIFY(seen);
    QFile f(pdf + QStringLiteral(".pdf"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
    // The one error is from the save into the folder that does not exist; the successful save
    // reports none.
    QCOMPARE(messenger.texts(RecordingMessenger::Kind::Error).size(), 1);
    // After the preview the store shows all three rows again, although the report covered one.
    QVERIFY(!store.QComercial.filtered());
    QCOMPARE(store.QComercial.recordCount(), 3);
}

void TstReportPreview::savePdfNeverOverwritesADataFile()
{
    QTemporaryDir dir;
    const QByteArray items = comercialPacket({ itemRow(1, 1), itemRow(1, 2) }).bytes();
    {
        QFile f(dir.filePath(QStringLiteral("Comercial.xml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(items);
    }
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    QFile saved(dir.filePath(QStringLiteral("Comercial.xml")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Read after start-up, so that the comparison at the end judges the save attempts and not
    // anything that loading may do to the file.
    const QByteArray before = saved.readAll();
    saved.close();
    // The link gives the item file a second name with the usual suffix, so a check of the name
    // alone would let it through.
    QVERIFY(QFile::link(
        dir.filePath(QStringLiteral("Comercial.xml")), dir.filePath(QStringLiteral("atalho.pdf"))));
    RecordingMessenger messenger;

    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget());
        QVERIFY(preview);
        seen = true;
        // Closed however the checks end, so that a failure does not hold the modal loop.
        const auto close = qScopeGuard([preview] { preview->reject(); });
        QVERIFY(!preview->savePdf(dir.filePath(QStringLiteral("Comercial.xml"))));
        QVERIFY(!preview->savePdf(dir.filePath(QStringLiteral("atalho.pdf"))));
    });
    report::runCommercialReport(store, {}, nullptr, messenger);
    QVERIFY(seen);
    const QStringList errors = messenger.texts(RecordingMessenger::Kind::Error);
    // One error for each refused attempt, the direct path and the link.
    QCOMPARE(errors.size(), 2);
    for (const QString &e : errors)
        QVERIFY2(e.contains(QStringLiteral("é um arquivo de dados da compra")), qPrintable(e));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), before);
    QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // A plain sort compares character codes, so the capital C comes before the small a whatever
    // order the directory listing used.
    entries.sort();
    QCOMPARE(
        entries, QStringList({ QStringLiteral("Comercial.xml"), QStringLiteral("atalho.pdf") }));
}

void TstReportPreview::gridAfterThePreview_data()
{
    QTest::addColumn<bool>("onlyPriced");
    QTest::addColumn<int>("row");
    // Rows count from 0, so 3 is the last of the four.
    QTest::newRow("every row: on the last one") << false << 3;
    QTest::newRow("only priced: on the first row, every row shown") << true << 0;
}

// What the grid shows once the preview closes: every row, no filter, and the row the print
// command leaves it on, whichever row the user stood on and wherever the preview was left.
void TstReportPreview::gridAfterThePreview()
{
    QFETCH(bool, onlyPriced);
    QFETCH(int, row);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("Comercial.xml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(comercialPacket({ itemRow(1, 1).set("VALORPROPOSTA", "2"), itemRow(1, 2),
                                    itemRow(2, 1).set("VALORPROPOSTA", "3"), itemRow(2, 2) })
                    .bytes());
    }
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    RecordingMessenger messenger;
    ItemGridPage page(store, messenger);
    page.setUpPricing();
    page.resize(900, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTableView *grid = page.grid();
    // Row 2 is neither of the two expected results, 3 and 0, so a cursor that was simply left
    // alone or put back would fail both cases.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    // The store must have followed the grid before the report starts, or the starting row would
    // not be the one chosen above.
    QTRY_COMPARE(store.QComercial.recNo(), 2);

    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget());
        QVERIFY(preview);
        seen = true;
        const auto close = qScopeGuard([preview] { preview->reject(); });
        // Left on its last page.
        preview->findChild<QAction *>(QStringLiteral("actUltima"))->trigger();
    });
    report::ReportOptions o;
    o.onlyPriced = onlyPriced;
    report::runCommercialReport(store, o, &page, messenger);
    QVERIFY(seen);
    QVERIFY(!store.QComercial.filtered());
    // The filter text must be gone as well as switched off, or it could take effect when filtering
    // is next turned on.
    QVERIFY(store.QComercial.filter().isEmpty());
    QCOMPARE(store.QComercial.recNo(), row);
    QCOMPARE(grid->model()->rowCount(), 4);
    QTRY_COMPARE(grid->currentIndex().row(), row);
    QCOMPARE(store.QComercial.state(), DatasetState::Browse);
}

// Opening a long report paints the first page alone, at the scale shown, with the items
// where the layout put them.
void TstReportPreview::opensPaintingOnlyTheShownPage()
{
    RecordingMessenger messenger;
    report::ReportPreview preview(longReport(), messenger);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // Painting waits for the event loop, so the list is polled until it holds exactly the first
    // page; a second page painted early would fail here.
    QTRY_COMPARE(preview.pagesPainted(), QList<int> { 0 });
    QCOMPARE(preview.findChild<QLabel *>(QStringLiteral("lblPagina"))->text(),
        QStringLiteral("1 de 300"));
    QCOMPARE(preview.windowTitle(), QStringLiteral("Visualizar impressão"));
    QVERIFY(preview.isModal());
    auto *canvas = preview.findChild<QScrollArea *>()->widget();
    // The margin of 1.5 mm allows for the rounding to whole pixel rows in the picture.
    QVERIFY(qAbs(shownBar(canvas, preview.document()) - barTop(0)) < 1.5);
    // Exposing the window again shows the picture already painted.
    canvas->repaint();
    QCOMPARE(preview.pagesPainted(), QList<int> { 0 });
}

void TstReportPreview::turnsPages_data()
{
    // Action names, or keys: "PgDn", "PgUp", "^End", "^Home".
    QTest::addColumn<QStringList>("steps");
    // Page indexes from 0 in the order painted, beginning with the 0 of the opening, while the
    // indicator counts from 1: index 299 reads "300 de 300".
    QTest::addColumn<QList<int>>("painted");
    QTest::addColumn<QString>("indicator");
    QTest::newRow("next") << QStringList { "actProxima" } << QList<int> { 0, 1 } << "2 de 300";
    QTest::newRow("last, then previous")
        << QStringList { "actUltima", "actAnterior" } << QList<int> { 0, 299, 298 } << "299 de 300";
    // Both steps lead nowhere from page 0, so the list keeps the opening entry alone.
    QTest::newRow("first from the first")
        << QStringList { "actPrimeira", "actAnterior" } << QList<int> { 0 } << "1 de 300";
    QTest::newRow("next beyond the last")
        << QStringList { "actUltima", "actProxima" } << QList<int> { 0, 299 } << "300 de 300";
    // Coming back to page 1 paints it again, so it appears twice in the list.
    QTest::newRow("Page Down twice, Page Up")
        << QStringList { "PgDn", "PgDn", "PgUp" } << QList<int> { 0, 1, 2, 1 } << "2 de 300";
    QTest::newRow("Page Up on the first page")
        << QStringList { "PgUp" } << QList<int> { 0 } << "1 de 300";
    QTest::newRow("Ctrl+End, Ctrl+Home")
        << QStringList { "^End", "^Home" } << QList<int> { 0, 299, 0 } << "1 de 300";
}

// Each turn paints the page turned to, once; a turn that goes nowhere paints nothing.
void TstReportPreview::turnsPages()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, painted);
    QFETCH(QString, indicator);
    RecordingMessenger messenger;
    report::ReportPreview preview(longReport(), messenger);
    preview.show();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    // The opening page must be painted before the first step; otherwise a quick turn could replace
    // it and the list would lack its leading 0.
    QTRY_COMPARE(preview.pagesPainted().size(), 1);
    const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys {
        { "PgDn", { Qt::Key_PageDown, Qt::NoModifier } },
        { "PgUp", { Qt::Key_PageUp, Qt::NoModifier } },
        { "^End", { Qt::Key_End, Qt::ControlModifier } },
        { "^Home", { Qt::Key_Home, Qt::ControlModifier } }
    };
    for (const QString &step : steps) {
        if (keys.contains(step)) {
            // Keys go to the widget that has the focus, as they would from a keyboard, and to the
            // preview itself if none has it.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &preview;
            QTest::keyClick(target, keys[step].first, keys[step].second);
        } else {
            auto *action = preview.findChild<QAction *>(step);
            QVERIFY2(action, qPrintable(step));
            // The button is clicked instead of triggering the action, so the test also covers the
            // wiring of the toolbar, and a disabled button ignores the click.
            auto *button = qobject_cast<QToolButton *>(
                preview.findChild<QToolBar *>()->widgetForAction(action));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // The screen shows each turn before the next.
        preview.findChild<QScrollArea *>()->widget()->repaint();
    }
    QCOMPARE(preview.pagesPainted(), painted);
    QCOMPARE(preview.currentPage(), painted.last());
    QCOMPARE(preview.findChild<QLabel *>(QStringLiteral("lblPagina"))->text(), indicator);
    auto *canvas = preview.findChild<QScrollArea *>()->widget();
    QVERIFY(qAbs(shownBar(canvas, preview.document()) - barTop(painted.last())) < 1.5);
    // The actions that would lead off either end must be disabled there, and enabled on the pages
    // between.
    const bool atFirst = painted.last() == 0, atLast = painted.last() == kPages - 1;
    QCOMPARE(preview.findChild<QAction *>(QStringLiteral("actAnterior"))->isEnabled(), !atFirst);
    QCOMPARE(preview.findChild<QAction *>(QStringLiteral("actProxima"))->isEnabled(), !atLast);
}

// The page fills the view as the window changes size, until the user zooms; "Ajustar à
// página" brings the whole page back.
void TstReportPreview::keepsTheWholePageInView()
{
    RecordingMessenger messenger;
    report::ReportPreview preview(longReport(), messenger);
    preview.resize(800, 600);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *scroll = preview.findChild<QScrollArea *>();
    // The paper's width in the picture, from its first white pixel to its last.
    const auto paperWidth = [&] {
        const QImage shot = scroll->widget()->grab().toImage();
        // Halfway down page 0 there is only white paper, as its bar lies near the top, so the
        // first and last white pixels are the edges of the page.
        const int y = int(shot.height() / 2);
        int left = -1, right = -1;
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) > 250) {
                if (left < 0)
                    left = x;
                right = x;
            }
        return right - left + 1;
    };
    QTRY_COMPARE(preview.pagesPainted().size(), 1);
    const int small = paperWidth();
    QVERIFY(small <= scroll->viewport()->width());
    // The page either takes up most of the width or is held back by the height. In the second
    // case, a canvas 420 high gives a landscape page of 420 x 297 / 210 = 594, narrower than the
    // view.
    QVERIFY(small > scroll->viewport()->width() * 0.8
        || scroll->widget()->height() * 297 / 210 < scroll->viewport()->width());

    preview.resize(1200, 900);
    QTRY_VERIFY(paperWidth() > small);
    QVERIFY(preview.fitsPage());
    // The second 0 is the same page painted again at the new scale; the resize must cost one
    // painting, not one for each step.
    QCOMPARE(preview.pagesPainted(), (QList<int> { 0, 0 }));
    QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());

    preview.findChild<QAction *>(QStringLiteral("actAmpliar"))->trigger();
    QVERIFY(!preview.fitsPage());
    // A single step of zoom is enough to make the page wider than the view.
    QTRY_VERIFY(scroll->widget()->width() > scroll->viewport()->width());
    preview.findChild<QAction *>(QStringLiteral("actAjustar"))->trigger();
    QVERIFY(preview.fitsPage());
    QTRY_VERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    QCOMPARE(preview.currentPage(), 0);
}

// Every tool button is a picture whose hint is its tooltip and its accessible name, and takes
// no focus.
void TstReportPreview::toolButtonsCarryTheirHints()
{
    RecordingMessenger messenger;
    report::ReportPreview preview(longReport(), messenger);
    // The order matters: the buttons found in the toolbar are compared with this list as a whole,
    // so a missing, extra or moved button fails.
    const QStringList hints { QStringLiteral("Primeira página"), QStringLiteral("Página anterior"),
        QStringLiteral("Próxima página"), QStringLiteral("Última página"),
        QStringLiteral("Reduzir"), QStringLiteral("Ampliar"), QStringLiteral("Ajustar à página"),
        QStringLiteral("Imprimir"), QStringLiteral("Salvar PDF"),
        QStringLiteral("Salvar PDF assinado"), QStringLiteral("Fechar") };
    QStringList seen;
    for (QToolButton *b : preview.findChild<QToolBar *>()->findChildren<QToolButton *>()) {
        if (!b->defaultAction())
            continue; // the bar's extension arrow
        seen << b->toolTip();
        QCOMPARE(b->accessibleName(), b->toolTip());
        QCOMPARE(b->defaultAction()->text(), b->toolTip());
        QVERIFY(!b->icon().isNull());
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(seen, hints);
    QCOMPARE(preview.savePdfAction()->toolTip(), QStringLiteral("Salvar PDF"));
    QCOMPARE(preview.printAction()->toolTip(), QStringLiteral("Imprimir"));
    // The spy is attached before the close action is triggered, so it catches the signal and shows
    // that closing rejects the dialog exactly once.
    QSignalSpy rejected(&preview, &QDialog::rejected);
    preview.findChild<QAction *>(QStringLiteral("actFechar"))->trigger();
    QCOMPARE(rejected.size(), 1);
}

void TstReportPreview::savesEveryPage()
{
    QTemporaryDir dir;
    RecordingMessenger messenger;
    report::ReportPreview preview(longReport(), messenger);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QString path = dir.filePath(QStringLiteral("proposta.pdf"));
    QVERIFY(preview.savePdf(path));
    // The PDF has all 300 pages although the screen has painted one.
    QCOMPARE(pdfPages(path), kPages);
    QVERIFY(messenger.log().isEmpty());
    // The PDF is painted apart from the screen.
    QCOMPARE(preview.pagesPainted().size(), 1);
}

void TstReportPreview::printsTheChosenPages_data()
{
    // Stored as an int in the table and cast back to the enum when the printer is set up.
    QTest::addColumn<int>("range"); // QPrinter::PrintRange
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("firstText");
    // The two zeros are not used: from and to reach the printer only for a page range.
    QTest::newRow("all") << int(QPrinter::AllPages) << 0 << 0 << kPages << "Página número 1";
    QTest::newRow("pages 2 to 4") << int(QPrinter::PageRange) << 2 << 4 << 3 << "Página número 2";
    // The range is cut at the end of the report: 299 to 400 leaves pages 299 and 300, so 2 pages.
    QTest::newRow("to beyond the last")
        << int(QPrinter::PageRange) << 299 << 400 << 2 << "Página número 299";
    // The test moves to index 5 first, which is the page captioned with number 6.
    QTest::newRow("the page shown")
        << int(QPrinter::CurrentPage) << 0 << 0 << 1 << "Página número 6";
}

// What "Imprimir" does once its dialog is accepted: the chosen pages painted on the printer
// (here a PDF printer), however many the screen showed.
void TstReportPreview::printsTheChosenPages()
{
    QFETCH(int, range);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, pages);
    QFETCH(QString, firstText);
    QTemporaryDir dir;
    RecordingMessenger messenger;
    report::ReportPreview preview(longReport(), messenger);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    preview.setCurrentPage(5);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir.filePath(QStringLiteral("impresso.pdf"));
    printer.setOutputFileName(path);
    printer.setPrintRange(QPrinter::PrintRange(range));
    if (range == QPrinter::PageRange)
        printer.setFromTo(from, to);
    QVERIFY(preview.printTo(printer));
    QCOMPARE(pdfPages(path), pages);
    // The test never sets an orientation and QPrinter starts in portrait, so landscape must come
    // from printTo.
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QVERIFY(messenger.log().isEmpty());

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed: the printed text is not checked");
    QProcess t;
    // The option -l 1 ends the conversion after the first page of the file, which shows where the
    // chosen range began.
    t.start(pdftotext, { QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-") });
    QVERIFY(t.waitForFinished());
    // Trimming also removes the form feed that pdftotext puts after a page.
    QCOMPARE(QString::fromUtf8(t.readAllStandardOutput()).trimmed(), firstText);
}

void TstReportPreview::waitsForTheLayoutWhereItNeedsEveryPage_data()
{
    QTest::addColumn<QString>("command");
    // Tells whether the layout may still be unfinished right after the command; page is the index
    // shown at that moment.
    QTest::addColumn<bool>("stillLayingOut");
    QTest::addColumn<int>("page"); // shown afterwards; -1: the last
    QTest::newRow("next page, three times") << "next" << true << 3;
    QTest::newRow("last page") << "last" << false << -1;
    QTest::newRow("print every page") << "print" << false << 0;
    // Its "Página N de M" needs the count.
    QTest::newRow("print the page shown") << "printShown" << false << 2;
    QTest::newRow("save PDF") << "pdf" << false << 0;
    QTest::newRow("the document") << "document" << false << 0;
}

// Before the event loop has laid out anything beyond the first page, a command that needs
// every page (or their count) finishes the layout first and never sees half of it; turning
// pages lays out only as far as the page turned to.
void TstReportPreview::waitsForTheLayoutWhereItNeedsEveryPage()
{
    QFETCH(QString, command);
    QFETCH(bool, stillLayingOut);
    QFETCH(int, page);
    const LongPurchase purchase;
    const int count = int(purchase.whole.pages.size());
    // The purchase must be long enough that three turns from the first page stop well short of the
    // end, or the first case would prove nothing.
    QVERIFY(count > 12);
    RecordingMessenger messenger;
    // The preview is given a layout to carry out, not a ready document, and is not shown, so no
    // events have moved the work on before the command.
    report::ReportPreview preview(purchase.layout(), messenger);
    QVERIFY(preview.layingOut());
    const auto label = [&] { return preview.findChild<QLabel *>(QStringLiteral("lblPagina")); };
    // The ellipsis stands where the total will be until the number of pages is known.
    QCOMPARE(label()->text(), QStringLiteral("1 de …"));
    // Going to the last page is offered although nobody yet knows which page that is; the command
    // finds out by finishing the layout.
    QVERIFY(preview.findChild<QAction *>(QStringLiteral("actUltima"))->isEnabled());

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("saida.pdf"));
    if (command == u"next") {
        for (int i = 0; i < 3; ++i)
            preview.findChild<QAction *>(QStringLiteral("actProxima"))->trigger();
    } else if (command == u"last") {
        preview.findChild<QAction *>(QStringLiteral("actUltima"))->trigger();
    } else if (command.startsWith(u"print")) {
        // Covers both print commands; they differ in the range given to the printer and in the
        // pages expected.
        if (command == u"printShown")
            preview.setCurrentPage(2);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPrintRange(command == u"print" ? QPrinter::AllPages : QPrinter::CurrentPage);
        QVERIFY(preview.printTo(printer));
        QCOMPARE(pdfPages(path), command == u"print" ? count : 1);
    } else if (command == u"pdf") {
        QVERIFY(preview.savePdf(path));
        QCOMPARE(pdfPages(path), count);
    } else if (command == u"document") {
        QCOMPARE(preview.document().pages.size(), std::size_t(count));
    }
    // This has to come before document() is called below, since that call finishes the layout
    // itself and would hide the difference between the cases.
    QCOMPARE(preview.layingOut(), stillLayingOut);
    // The last page is marked -1 in the table because the count depends on the layout and is known
    // only here.
    const int shown = page < 0 ? count - 1 : page;
    QCOMPARE(preview.currentPage(), shown);
    if (stillLayingOut)
        QCOMPARE(label()->text(), QStringLiteral("%1 de …").arg(shown + 1));
    else
        QCOMPARE(label()->text(), QStringLiteral("%1 de %2").arg(shown + 1).arg(count));
    // Whatever was done, the pages are the whole layout's, numbered "Página N de M".
    const report::Document &doc = preview.document();
    QVERIFY(!preview.layingOut());
    QVERIFY(samePages(doc, purchase.whole));
    // arg() replaces both places with the same number, so on a report of 40 pages the last one
    // must read "Página 40 de 40".
    QCOMPARE(pageNumberOf(doc.pages.back()), QStringLiteral("Página %1 de %1").arg(count));
    QVERIFY(messenger.log().isEmpty());
}

// The keys work while the rest is laid out between events, and the layout ends by itself.
void TstReportPreview::turnsPagesByKeyWhileLayingOut()
{
    const LongPurchase purchase;
    const int count = int(purchase.whole.pages.size());
    RecordingMessenger messenger;
    report::ReportPreview preview(purchase.layout(), messenger);
    preview.show();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    // Waits for the first painting, so that the keys arrive at a preview already on screen.
    QTRY_VERIFY(!preview.pagesPainted().isEmpty());
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &preview;
    QTest::keyClick(target, Qt::Key_PageDown);
    QTest::keyClick(target, Qt::Key_PageDown);
    QCOMPARE(preview.currentPage(), 2);
    QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(preview.currentPage(), count - 1);
    // Ctrl+End needs the last page, so the layout is complete as soon as the key has been handled,
    // without waiting for more events.
    QVERIFY(!preview.layingOut());
    QTest::keyClick(target, Qt::Key_PageUp);
    QCOMPARE(preview.currentPage(), count - 2);
    // The indicator counts from 1, so index count - 2 reads as count - 1.
    QCOMPARE(preview.findChild<QLabel *>(QStringLiteral("lblPagina"))->text(),
        QStringLiteral("%1 de %2").arg(count - 1).arg(count));
    // Only the last entry is compared, since quick turns may be merged into one painting and the
    // pages between need not appear.
    QTRY_COMPARE(preview.pagesPainted().last(), count - 2);

    // Left alone, the layout ends by itself with the same pages.
    report::ReportPreview idle(purchase.layout(), messenger);
    idle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&idle));
    // No command is given here; polling runs the event loop, and the layout must reach its end
    // from that alone.
    QTRY_VERIFY(!idle.layingOut());
    QVERIFY(samePages(idle.document(), purchase.whole));
    QCOMPARE(idle.findChild<QLabel *>(QStringLiteral("lblPagina"))->text(),
        QStringLiteral("1 de %1").arg(count));
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TstReportPreview)
#include "tst_reportpreview.moc"

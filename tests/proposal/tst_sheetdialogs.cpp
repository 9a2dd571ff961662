/*
 * Exercises the import summary and the proposal check dialogs the way a user does, with mouse
 * clicks and key presses sent to windows that are really shown. The import tests build a plan of
 * changes by hand, open the dialog on it and read back the label, the lists, the button state and
 * the ticks. The check tests pass in problems and watch the signal that leads to a problem's
 * place. The last one puts a plain tree widget beside the problem list and compares the two pixel
 * by pixel.
 */
#include "proposal/ui/importsummarydialog.h"
#include "proposal/ui/proposalcheckdialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Fills in the place and the offer of a change; the remaining members keep their defaults.
ItemChange priced(Bookmark row, int lote, int ordem, double offer)
{
    ItemChange c;
    c.row = row;
    c.lote = lote;
    c.ordem = ordem;
    c.offer = offer;
    return c;
}

} // namespace

class TstSheetDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The expected numbers depend on it: 30 is shown as "30,0000",
    // with a decimal comma.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void importSummary();
    void nothingToImport();
    void linesCanBeUnticked();
    void checkListLeadsToPlaces();
    void checkListDrawnAsOneItemPerLine_data();
    void checkListDrawnAsOneItemPerLine();
};

void TstSheetDialogs::importSummary()
{
    ProposedChanges plan;
    plan.changes = { priced(1, 1, 1, 10.0), priced(2, 1, 2, 12.0), priced(3, 2, 1, 30.0) };
    // The column index counts from 0, so 6 is shown as the sheet's letter G, while the row number
    // 4 is shown as it stands.
    plan.refused = { RefusedValue {
        4, 6, QStringLiteral("Valor Unitário"), "1.234", QStringLiteral("é ambíguo") } };
    // The same offer as the third change, 30 for lot 2 item 1, against a maximum of 25.5. It is
    // listed here and still counts among the three changes.
    plan.overMaximum = { OverMaximum { 3, 5, 2, 1, "Caneta", 30, 25.5 } };
    plan.notes = { QStringLiteral("A coluna \"Preço\" (D) não foi lida.") };
    ImportSummaryDialog dialog(plan);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The search by type returns the first label it finds, so the summary text has to be the
    // dialog's first label. The count opens that text and the plan's notes close it, on a line of
    // their own.
    QVERIFY(dialog.findChild<QLabel *>()->text().startsWith(
        QStringLiteral("3 itens serão alterados.")));
    QVERIFY(dialog.findChild<QLabel *>()->text().endsWith(
        QStringLiteral("\nA coluna \"Preço\" (D) não foi lida.")));
    QCOMPARE(dialog.importButton()->text(), QStringLiteral("Importar"));
    QVERIFY(dialog.importButton()->isEnabled());
    QTreeWidgetItem *refused = dialog.refusedList()->topLevelItem(0);
    QCOMPARE(refused->text(0), QStringLiteral("4"));
    QCOMPARE(refused->text(1), QStringLiteral("G (Valor Unitário)"));
    QCOMPARE(refused->text(2), QStringLiteral("1.234"));
    QTreeWidgetItem *over = dialog.overMaximumList()->topLevelItem(0);
    QCOMPARE(over->text(3), QStringLiteral("30,0000"));
    QCOMPARE(over->foreground(3).color(), QColor(Qt::red));
    // The plan has no unmatched rows. The check means something only because the dialog is on
    // screen: before that, every list would be reported as not visible.
    QVERIFY(!dialog.unmatchedList()->isVisible());
    QCOMPARE(dialog.refusedList()->accessibleName(), QStringLiteral("Valores recusados"));
    // Every change is listed, not only counted.
    QVERIFY(dialog.changesView()->isVisible());
    QCOMPARE(dialog.changesView()->model()->rowCount(), 3);
    QCOMPARE(
        dialog.changesView()->model()->index(2, 4).data().toString(), QStringLiteral("30,0000"));

    // The spy has to be in place before the click, since it records only what is emitted after it
    // is connected.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::mouseClick(dialog.importButton(), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
}

void TstSheetDialogs::nothingToImport()
{
    ProposedChanges plan;
    // A row that matches no item is reported but changes nothing, so there is nothing to import
    // and the button stays disabled.
    plan.unmatched = { UnmatchedRow { 7, "9", "9" } };
    ImportSummaryDialog dialog(plan);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.importButton()->isEnabled());
    QVERIFY(dialog.unmatchedList()->isVisible());
    QCOMPARE(dialog.unmatchedList()->topLevelItem(0)->text(0), QStringLiteral("7"));
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QPushButton *cancel = nullptr;
    // The button is looked up by its caption, so a new wording needs a change here too.
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Cancelar"))
            cancel = b;
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(rejected.count(), 1);
}

void TstSheetDialogs::linesCanBeUnticked()
{
    ProposedChanges plan;
    plan.changes = { priced(1, 1, 1, 10.0), priced(2, 1, 2, 12.0) };
    ImportSummaryDialog dialog(plan, nullptr, QStringLiteral("Aplicar"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.importButton()->text(), QStringLiteral("Aplicar"));
    QTableView *view = dialog.changesView();
    auto *label = dialog.findChild<QLabel *>();
    // A click on a line's check box unticks it, as the user sees it.
    auto untick = [&](int row) {
        const QModelIndex at = view->model()->index(row, 0);
        // Describes the cell to the style as the view would: the view's state, the cell's
        // rectangle and the flag saying that it has a check box. The style then returns where the
        // box lies inside the cell.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(at);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box
            = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        // The click goes to the viewport, not the view, because the rectangle is in viewport
        // coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    };
    untick(0);
    // Keeps the event loop running until the condition holds or time runs out, so the test does
    // not depend on the tick being updated within the click itself.
    QTRY_VERIFY(!dialog.changes().changes[0].ticked);
    QVERIFY(label->text().startsWith(QStringLiteral("1 item será alterado.")));
    QVERIFY(dialog.importButton()->isEnabled());
    untick(1);
    // With the last tick gone the dialog has nothing left to apply, although both changes are
    // still listed.
    QTRY_VERIFY(!dialog.importButton()->isEnabled());
    QVERIFY(label->text().startsWith(QStringLiteral("Nenhum item será alterado.")));
    QCOMPARE(dialog.changes().tickedCount(), 0);

    // Space on a line, whichever cell of it is current.
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 2));
    QTest::keyClick(view, Qt::Key_Space);
    QTRY_VERIFY(dialog.changes().changes[1].ticked);
    QVERIFY(dialog.importButton()->isEnabled());
    view->setCurrentIndex(view->model()->index(0, 0)); // on the box's own cell: once
    QTest::keyClick(view, Qt::Key_Space);
    QTRY_VERIFY(dialog.changes().changes[0].ticked);
    // If one press of Space toggled the line twice, the two would cancel out and the count would
    // stay at 1.
    QCOMPARE(dialog.changes().tickedCount(), 2);
    // Finds a button by its caption and gives null when none has it. The cast is needed because
    // both returns of the lambda must have the same type.
    auto button = [&](const QString &text) {
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    // The helper clicks the box, which flips it. Here that leaves one of two lines ticked, so the
    // button for ticking all starts from a mixed state.
    untick(0);
    QTRY_COMPARE(dialog.changes().tickedCount(), 1);
    QTest::mouseClick(button(QStringLiteral("Marcar todos")), Qt::LeftButton);
    QCOMPARE(dialog.changes().tickedCount(), 2);
    QVERIFY(label->text().startsWith(QStringLiteral("2 itens serão alterados.")));
    QTest::mouseClick(button(QStringLiteral("Desmarcar todos")), Qt::LeftButton);
    QCOMPARE(dialog.changes().tickedCount(), 0);
    QVERIFY(!dialog.importButton()->isEnabled());
}

void TstSheetDialogs::checkListLeadsToPlaces()
{
    // The two problems differ in severity, in kind of place and in row, so a signal carrying the
    // wrong line's place would be noticed.
    const QList<Problem> problems {
        { Problem::Severity::Error, QStringLiteral("Cabeçalho"),
            QStringLiteral("Informe o Nome ou Razão Social !"),
            { ProblemPlace::Kind::Header, "NOME_FORNECEDOR", 0 } },
        { Problem::Severity::Warning, "Lote 2, item 1", "Item sem valor.",
            { ProblemPlace::Kind::Item, "VALORPROPOSTA", 42 } },
    };
    ProposalCheckDialog dialog(problems);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeView *list = dialog.problemList();
    const QAbstractItemModel *lines = list->model();
    QCOMPARE(lines->rowCount(), 2);
    QCOMPARE(lines->index(0, 0).data().toString(), QStringLiteral("Erro"));
    QCOMPARE(lines->index(0, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QCOMPARE(lines->index(1, 0).data().toString(), QStringLiteral("Aviso"));
    // A warning sets no colour at all and leaves the text to the view's palette, so the role is
    // expected to be invalid, not black.
    QVERIFY(!lines->index(1, 2).data(Qt::ForegroundRole).isValid());
    QCOMPARE(
        lines->index(1, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("Item sem valor."));

    QSignalSpy places(&dialog, &ProposalCheckDialog::placeActivated);
    const QRect second = list->visualRect(lines->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(places.count(), 0); // one click only selects
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(places.count(), 1);
    // Taking the entry out empties the spy, so the count after the key press below starts from 0
    // again.
    const auto place = places.takeFirst().at(0).value<ProblemPlace>();
    QCOMPARE(place.kind, ProblemPlace::Kind::Item);
    QCOMPARE(place.row, Bookmark(42));

    list->setCurrentIndex(lines->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(places.count(), 1);
    QCOMPARE(
        places.takeFirst().at(0).value<ProblemPlace>().field, QStringLiteral("NOME_FORNECEDOR"));
    // Going to a place leaves the dialog open, so the user can work through the list.
    QVERIFY(dialog.isVisible());
}

void TstSheetDialogs::checkListDrawnAsOneItemPerLine_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("current"); // the line made current, -1 for none
    QTest::newRow("a few lines") << 3 << -1;
    // Sixty lines cannot fit into the fixed height of 220 pixels, so this case also covers
    // scrolling.
    QTest::newRow("more lines than the list shows, one current") << 60 << 4;
}

// The list draws its lines from the problems themselves; on screen it is the list of one item
// widget per line that it replaced: the same texts, colours, widths and heights.
void TstSheetDialogs::checkListDrawnAsOneItemPerLine()
{
    QFETCH(int, lines);
    QFETCH(int, current);
    QList<Problem> problems;
    for (int i = 0; i < lines; ++i) {
        const bool error = i % 3 == 0;
        problems << Problem { error ? Problem::Severity::Error : Problem::Severity::Warning,
            i == 1 ? QStringLiteral("Proposta Técnica: lote 12, item 345")
                   : QStringLiteral("Lote %1, item %2").arg(i / 7 + 1).arg(i % 7 + 1),
            i == 2 ? QStringLiteral("O valor 1.234,5000 é menos de um décimo do valor máximo "
                                    "98.765,0000: falta um dígito ou a vírgula está fora do "
                                    "lugar?")
                : error ? QStringLiteral("Item com valor e sem Marca/Especificação.")
                        : QStringLiteral("Item sem valor."),
            { ProblemPlace::Kind::Item, QStringLiteral("VALORPROPOSTA"), Bookmark(i + 1) } };
    }
    ProposalCheckDialog dialog(problems);
    QTreeView *list = dialog.problemList();

    // The former list, built as it was, in the same window.
    auto *former = new QTreeWidget;
    former->setRootIsDecorated(false);
    former->setHeaderLabels(
        { QStringLiteral("Tipo"), QStringLiteral("Onde"), QStringLiteral("Problema") });
    former->header()->setStretchLastSection(true);
    for (const Problem &p : std::as_const(problems)) {
        const bool error = p.severity == Problem::Severity::Error;
        auto *item = new QTreeWidgetItem(former,
            { error ? QStringLiteral("Erro") : QStringLiteral("Aviso"), p.where, p.message });
        item->setToolTip(2, p.message);
        if (error)
            for (int c = 0; c < item->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::red));
    }
    // Must follow the filling of the list, since the widths are taken from the contents at the
    // time of the call.
    former->resizeColumnToContents(0);
    former->resizeColumnToContents(1);
    dialog.layout()->addWidget(former);
    // Equal sizes make the two pictures comparable. Without the focus policy one of the lists
    // could take the focus and be drawn differently from the other.
    for (QTreeView *view : { list, static_cast<QTreeView *>(former) }) {
        view->setFixedSize(640, 220);
        view->setFocusPolicy(Qt::NoFocus);
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Both lists get the same current line and are then scrolled to the end. The order matters,
    // because making a line current can itself scroll the view to it.
    if (current >= 0) {
        list->setCurrentIndex(list->model()->index(current, 0));
        former->setCurrentItem(former->topLevelItem(current));
        list->scrollToBottom();
        former->scrollToBottom();
    }
    QCOMPARE(list->model()->rowCount(), former->topLevelItemCount());
    // Widths, tooltips and line rectangles come first, so a difference in layout is reported by
    // its value before the pictures are compared, which could say only that they differ.
    for (int c = 0; c < 3; ++c)
        QCOMPARE(list->columnWidth(c), former->columnWidth(c));
    for (int i = 0; i < lines; ++i) {
        QCOMPARE(list->model()->index(i, 2).data(Qt::ToolTipRole),
            former->model()->index(i, 2).data(Qt::ToolTipRole));
        QCOMPARE(list->visualRect(list->model()->index(i, 1)),
            former->visualRect(former->model()->index(i, 1)));
    }
    QCOMPARE(list->grab().toImage(), former->grab().toImage());
}

QTEST_MAIN(TstSheetDialogs)
#include "tst_sheetdialogs.moc"

/*
 * Checks the table model that lists proposed changes to items before they are applied. Each test
 * fills a ProposedChanges value, builds a model on it and reads back captions, cell texts, colours
 * or tick marks. The set of columns follows from the data, and the pricing mode decides both the
 * number format and which lines are ticked together.
 */
#include "proposal/proposedchanges.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QtTest>

using Column = ProposedChangesModel::Column;

namespace {

// Builds a change that touches the offer alone. An empty oldOffer means that the item had no offer
// before; brand, validity and source stay unset, so they add no columns. The tick is left at its
// default, which the tests below expect to be on.
ItemChange offerChange(
    Bookmark row, int lote, int ordem, std::optional<double> oldOffer, double offer)
{
    ItemChange c;
    c.row = row;
    c.lote = lote;
    c.ordem = ordem;
    c.item = QStringLiteral("Item %1.%2").arg(lote).arg(ordem);
    c.oldOffer = oldOffer;
    c.offer = offer;
    return c;
}

// Reads as many captions as the model reports, so a surplus or missing column shows in the
// comparison.
QStringList captions(const QAbstractItemModel &m)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.headerData(c, Qt::Horizontal).toString();
    return out;
}

QStringList rowText(const QAbstractItemModel &m, int row)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.index(row, c).data().toString();
    return out;
}

} // namespace

class TstProposedChanges : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void columnsOfWhatChanges_data();
    void columnsOfWhatChanges();
    void oldAndNewValues();
    void untickedLinesAreLeftOut();
    void perLotLinesTickTogether();
};

// Five columns are present in each case; brands add two and a catalogue source adds four.
void TstProposedChanges::columnsOfWhatChanges_data()
{
    QTest::addColumn<bool>("brand");
    QTest::addColumn<bool>("source");
    QTest::addColumn<QStringList>("expected");
    const QStringList head { "Lote", "Ordem", "Item", "Valor atual", "Valor novo" };
    QTest::newRow("offers") << false << false << head;
    QTest::newRow("offers and brands")
        << true << false << head + QStringList { "Marca atual", "Marca nova" };
    QTest::newRow("from a catalogue") << false << true
                                      << head
            + QStringList { QStringLiteral("Descrição na origem"), QStringLiteral("Semelhança"),
                  "Data", "Origem" };
}

// One line with a brand or a source is enough to bring in the columns for the whole table: the
// brand is set on the second change only, the source on the first only.
void TstProposedChanges::columnsOfWhatChanges()
{
    QFETCH(bool, brand);
    QFETCH(bool, source);
    QFETCH(QStringList, expected);
    ProposedChanges changes;
    changes.changes = { offerChange(1, 1, 1, std::nullopt, 10), offerChange(2, 1, 2, 3, 4) };
    if (brand)
        changes.changes[1].brand = QStringLiteral("Acme");
    if (source) {
        changes.changes[0].sourceDescription = QStringLiteral("Caneta azul");
        changes.changes[0].likeness = 0.87;
        changes.changes[0].sourceDate = QDate(2026, 3, 1);
        changes.changes[0].sourceName = QStringLiteral("Pregão 12/2026");
    }
    ProposedChangesModel model(changes);
    // Watches the model for breaches of the item model contract and reports them as test failures,
    // including during the untick below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(captions(model), expected);
    QCOMPARE(model.rowCount(), 2);
    // mid(5) skips the five fixed columns. The likeness 0.87 is shown as 87%.
    if (source)
        QCOMPARE(rowText(model, 0).mid(5),
            (QStringList { QStringLiteral("Caneta azul"), "87%", "01/03/2026",
                QStringLiteral("Pregão 12/2026") }));
    // Unticking runs through the model as a view would do it.
    QVERIFY(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
}

// The first line changes offer, brand and validity, which gives nine columns. The second changes
// only its brand.
void TstProposedChanges::oldAndNewValues()
{
    ProposedChanges changes;
    changes.changes = { offerChange(7, 2, 3, 1234.5, 30) };
    changes.changes[0].oldBrand = QStringLiteral("Antiga");
    changes.changes[0].brand = QStringLiteral("Nova");
    changes.changes[0].oldValidity = QDate(2025, 1, 2);
    changes.changes[0].validity = QDate(2026, 1, 2);
    // No new offer is set, so the old 5 is shown and the new value cell stays empty instead of
    // repeating it or showing zero.
    ItemChange brandOnly;
    brandOnly.row = 8;
    brandOnly.lote = 2;
    brandOnly.ordem = 4;
    brandOnly.oldOffer = 5;
    brandOnly.brand = QStringLiteral("Outra");
    changes.changes << brandOnly;
    // The entry begins with 7, the row of the first change, and carries an offer of 30 against a
    // maximum of 25.5. That line alone gets its new offer in red.
    changes.overMaximum = { OverMaximum { 7, 4, 2, 3, "Item 2.3", 30, 25.5 } };
    ProposedChangesModel model(changes);
    QCOMPARE(rowText(model, 0),
        (QStringList { "2", "3", "Item 2.3", "1.234,5000", "30,0000", "Antiga", "Nova",
            "02/01/2025", "02/01/2026" }));
    // An offer that stays has no new value; the line changes only its brand.
    QCOMPARE(rowText(model, 1).mid(3, 4), (QStringList { "5,0000", "", "", "Outra" }));
    // The position is asked from the model, because the columns vary with the data.
    const int newOffer = model.columnOf(Column::NewOffer);
    QCOMPARE(model.index(0, newOffer).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!model.index(1, newOffer).data(Qt::ForegroundRole).isValid());

    // Percentages show two decimals.
    changes.mode = PricingMode::PercentPerItem;
    // The mode is set after the first model was built, so a second model is made to show it. The
    // offer 30,0000 now reads 30,00.
    ProposedChangesModel percent(changes);
    QCOMPARE(percent.index(0, newOffer).data().toString(), QStringLiteral("30,00"));
}

// The signal carries the number of lines still ticked: 2 of 3 after one is cleared. takeFirst()
// empties the spy, so the count of 0 after the repeated call proves that an unchanged tick sends
// no signal.
void TstProposedChanges::untickedLinesAreLeftOut()
{
    ProposedChanges changes;
    changes.changes
        = { offerChange(1, 1, 1, {}, 1), offerChange(2, 1, 2, {}, 2), offerChange(3, 1, 3, {}, 3) };
    ProposedChangesModel model(changes);
    QSignalSpy ticked(&model, &ProposedChangesModel::tickedChanged);
    QCOMPARE(model.changes().tickedCount(), 3);
    model.setTicked(1, false);
    QCOMPARE(ticked.count(), 1);
    QCOMPARE(ticked.takeFirst().at(0).toInt(), 2);
    model.setTicked(1, false); // nothing new
    QCOMPARE(ticked.count(), 0);
    QVERIFY(!model.changes().changes[1].ticked);
    QVERIFY(model.changes().changes[0].ticked);
}

void TstProposedChanges::perLotLinesTickTogether()
{
    ProposedChanges changes;
    changes.mode = PricingMode::PercentPerLot;
    changes.changes
        = { offerChange(1, 1, 1, {}, 5), offerChange(2, 1, 2, {}, 5), offerChange(3, 2, 1, {}, 7) };
    ItemChange brandOnly;
    brandOnly.row = 4;
    brandOnly.lote = 1;
    brandOnly.ordem = 3;
    brandOnly.brand = QStringLiteral("Acme");
    changes.changes << brandOnly;
    ProposedChangesModel model(changes);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    // A lot takes one percentage: its offer lines go together, its brand line stays.
    model.setTicked(1, false);
    // One dataChanged for each of the two lines altered, so a view also repaints the line that was
    // not clicked.
    QCOMPARE(cells.count(), 2);
    QList<bool> state;
    for (const ItemChange &c : model.changes().changes)
        state << c.ticked;
    QCOMPARE(state, (QList<bool> { false, false, true, true }));
    model.setTicked(3, false);
    QCOMPARE(model.changes().tickedCount(), 1);
    model.setTicked(0, true);
    QCOMPARE(model.changes().tickedCount(), 3);
    model.setAllTicked(false);
    QCOMPARE(model.changes().tickedCount(), 0);
    // Covers the brand line too, so the count reaches 4.
    model.setAllTicked(true);
    QCOMPARE(model.changes().tickedCount(), 4);
}

QTEST_GUILESS_MAIN(TstProposedChanges)
#include "tst_proposedchanges.moc"

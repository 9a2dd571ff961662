/*
 * Checks the figures shown with the item grid: the hint for an offer above its maximum and the
 * status line with its count and total. The totals are read from a store's item dataset and then
 * turned into text, whose separators follow the default locale.
 */
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/gridfigures.h"
#include "proposal/proposalrules.h"
#include "storestartup.h"

#include <QtTest>

using namespace fixture;
using namespace gridfigures;

class TstGridFigures : public QObject
{
    Q_OBJECT
private slots:
    // Runs before the other slots. The expected texts use a comma for decimals and points for
    // thousands, so without this they would depend on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void aboveMaximum_data();
    void aboveMaximum();
    void summary();
};

void TstGridFigures::aboveMaximum_data()
{
    QTest::addColumn<double>("offer");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("hint");
    QTest::newRow("above") << 25.5001 << 25.5 << QStringLiteral("Acima do valor máximo: 25,5000");
    // The comparison is strict: an offer equal to the maximum is fine.
    QTest::newRow("at the maximum") << 25.5 << 25.5 << QString();
    // A maximum of 0 means that there is none, so even 1000 gives no hint.
    QTest::newRow("no maximum") << 1000.0 << 0.0 << QString();
    QTest::newRow("large maximum grouped")
        << 2000000.0 << 1234567.5 << QStringLiteral("Acima do valor máximo: 1.234.567,5000");
}

void TstGridFigures::aboveMaximum()
{
    QFETCH(double, offer);
    QFETCH(double, maximum);
    QFETCH(QString, hint);
    QCOMPARE(aboveMaximumHint(offer, maximum), hint);
    // Qualified because the plain name would find this class's own test slot first.
    QCOMPARE(gridfigures::aboveMaximum(offer, maximum), !hint.isEmpty());
}

void TstGridFigures::summary()
{
    DataFolder dir;
    QVERIFY(dir.write("Comercial.xml",
        comercialPacket({ itemRow(1, 1).set("VALORPROPOSTA", "2.5"),
            itemRow(1, 2).set("VALORPROPOSTA", "0"), itemRow(2, 1).set("VALORPROPOSTA", "100.25"),
            itemRow(2, 2).set("QUANTIDADE", "2.5").set("VALORPROPOSTA", "10.1234") })));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    const Totals s = totals(store.QComercial);
    QCOMPARE(s.quoted, 3);
    QCOMPARE(s.items, 4);
    // A sum of bare offers, 112.8734, in which quantities play no part.
    QCOMPARE(s.offerTotal, 2.5 + 0 + 100.25 + 10.1234);
    // The zero offer counts as an item but not as quoted. The total multiplies by quantity: 10 in
    // the rows that set none fits, as 25 + 1002.5 + 25.3085 = 1052.8085, shown as 1.052,81.
    QCOMPARE(statusText(s, true), QStringLiteral("Itens cotados: 3 de 4   Total geral: 1.052,81"));
    QCOMPARE(statusText(s, false), QStringLiteral("Itens cotados: 3 de 4"));
    // This store is not started and its folder does not exist, so the totals must cope with a
    // closed dataset.
    ProposalStore none(dir.filePath("nada"));
    QCOMPARE(statusText(totals(none.QComercial), true),
        QStringLiteral("Itens cotados: 0 de 0   Total geral: 0,00"));
}

QTEST_GUILESS_MAIN(TstGridFigures)
#include "tst_gridfigures.moc"

/*
 * Checks the text shown beside an offer that exceeds its maximum and the summary of a whole
 * proposal. The first test compares plain numbers; the second loads a packet through the store and
 * sums its rows. Expected texts use Brazilian number format, so the locale is set before either
 * runs.
 */
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/priceslip.h"
#include "proposal/proposalrules.h"
#include "storestartup.h"

#include <QtTest>

using namespace fixture;

class TstPriceSlip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void aboveMaximum_data();
    void aboveMaximum();
    void summary();
};

void TstPriceSlip::aboveMaximum_data()
{
    QTest::addColumn<double>("offer");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("hint");
    QTest::newRow("above") << 25.5001 << 25.5 << QStringLiteral("Acima do valor máximo: 25,5000");
    QTest::newRow("at the maximum") << 25.5 << 25.5 << QString();
    // A maximum of 0 stands for no maximum, so even 1000 gives an empty hint.
    QTest::newRow("no maximum") << 1000.0 << 0.0 << QString();
    QTest::newRow("large maximum grouped")
        << 2000000.0 << 1234567.5 << QStringLiteral("Acima do valor máximo: 1.234.567,5000");
}

void TstPriceSlip::aboveMaximum()
{
    QFETCH(double, offer);
    QFETCH(double, maximum);
    QFETCH(QString, hint);
    QCOMPARE(aboveMaximumHint(offer, maximum), hint);
    // The yes/no answer must agree with the hint: an empty hint means not above.
    QCOMPARE(isAboveMaximum(offer, maximum), !hint.isEmpty());
}

void TstPriceSlip::summary()
{
    DataFolder dir;
    QVERIFY(dir.write("Comercial.xml",
        comercialPacket({ itemRow(1, 1).set("VALORPROPOSTA", "2.5"),
            itemRow(1, 2).set("VALORPROPOSTA", "0"), itemRow(2, 1).set("VALORPROPOSTA", "100.25"),
            itemRow(2, 2).set("QUANTIDADE", "2.5").set("VALORPROPOSTA", "10.1234") })));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    // The zero offer is not counted as quoted, hence 3 of 4. The expected total implies a default
    // quantity of 10: 25 + 1002.5 + 2.5 × 10.1234 = 1052.8085, shown as 1.052,81.
    const PricingSummary s = pricingSummary(store.QComercial);
    QCOMPARE(s.quoted, 3);
    QCOMPARE(s.items, 4);
    QCOMPARE(pricingSummaryText(s, true),
        QStringLiteral("Itens cotados: 3 de 4   Total geral: 1.052,81"));
    QCOMPARE(pricingSummaryText(s, false), QStringLiteral("Itens cotados: 3 de 4"));
    ProposalStore none(dir.filePath("nada"));
    QCOMPARE(pricingSummaryText(pricingSummary(none.QComercial), true),
        QStringLiteral("Itens cotados: 0 de 0   Total geral: 0,00"));
}

QTEST_GUILESS_MAIN(TstPriceSlip)
#include "tst_priceslip.moc"

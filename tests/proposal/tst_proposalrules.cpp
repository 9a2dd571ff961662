#include "data/errors.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "storestartup.h"

#include <QtTest>

using namespace fixture;

namespace {

const QString itemFile = QStringLiteral("Comercial.xml");

// Posts a new offer on the current item row, which saves the item files.
void postOffer(ProposalStore &store, double offer)
{
    store.QComercial.edit();
    store.QComercial.fieldByName("VALORPROPOSTA").setAsFloat(offer);
    store.QComercial.post();
}

} // namespace

class TstProposalRules : public QObject
{
    Q_OBJECT
private slots:
    void itemRowGuardsAndTotal();
    void insertGateFollowsLoadingPhase_data();
    void insertGateFollowsLoadingPhase();
};

void TstProposalRules::itemRowGuardsAndTotal()
{
    DataFolder dir;
    QVERIFY(dir.write(
        itemFile, comercialPacket({ itemRow(1, 1).set("QUANTIDADE", "2.5"), itemRow(1, 2) })));
    ProposalStore store(dir.path());
    installProposalRules(store);
    startUp(store);
    const QByteArray before = dir.read(itemFile);

    // After start no row comes or goes.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, store.QComercial.insert());
    QVERIFY_THROWS_EXCEPTION(SilentAbort, store.QComercial.append());
    QVERIFY_THROWS_EXCEPTION(SilentAbort, store.QComercial.remove());
    QCOMPARE(store.QComercial.recordCount(), 2);
    QCOMPARE(store.QComercial.state(), DatasetState::Browse);
    QCOMPARE(dir.read(itemFile), before);

    store.QComercial.first();
    postOffer(store, 10.1234);
    QCOMPARE(store.QComercial.fieldByName("VALORITEM").asFloat(), 2.5 * 10.1234);
    // The total is computed, never stored.
    QCOMPARE(fieldIndex(readPacket(dir.read(itemFile)), "VALORITEM"), -1);
}

void TstProposalRules::insertGateFollowsLoadingPhase_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("inserted");
    QTest::newRow("while loading: the row comes in") << true << true;
    QTest::newRow("after loading: refused, nothing changes") << false << false;
}

// The gate reads the flag at each insert, not once when the rules are installed.
void TstProposalRules::insertGateFollowsLoadingPhase()
{
    QFETCH(bool, loading);
    QFETCH(bool, inserted);
    DataFolder dir;
    ProposalStore store(dir.path());
    installProposalRules(store);
    store.QComercial.CreateDataSet();
    store.FCarregamentoInicial = loading;

    bool refused = false;
    try {
        store.QComercial.append();
        store.QComercial.post();
    } catch (const SilentAbort &) {
        refused = true;
    }
    QCOMPARE(refused, !inserted);
    QCOMPARE(store.QComercial.recordCount(), inserted ? 1 : 0);
    QCOMPARE(store.QComercial.state(), DatasetState::Browse);
    // No file was loaded, so the post's save writes none.
    QVERIFY(dir.entries().isEmpty());
}

QTEST_GUILESS_MAIN(TstProposalRules)
#include "tst_proposalrules.moc"

/*
 * Checks the proposal header, a one-row dataset that mirrors the supplier data kept in the item
 * file. Loading copies the first item row into it, and posting it replicates the values back into
 * that same row and saves the file. The tests load unsorted items, change the header or an item,
 * and read the file again to see which rows were touched. The banner text and the identification
 * shown at startup, both built from dataset fields, are tested alongside. The rules must be
 * installed on a store before its data is loaded.
 */
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/header.h"
#include "proposal/proposalrules.h"
#include "storestartup.h"

#include <QtTest>

using namespace fixture;

namespace {

const QString itemFile = QStringLiteral("Comercial.xml");

// Items in file order (2,1), (1,2), (1,1): the first row in LOTE, ORDEM order is the last
// one in the file. Each row names another supplier so that a copy shows where it came from.
QByteArray unsortedItems()
{
    return comercialPacket({
                               itemRow(2, 1).set("NOME_FORNECEDOR", "Fornecedor A"),
                               itemRow(1, 2).set("NOME_FORNECEDOR", "Fornecedor B"),
                               itemRow(1, 1)
                                   .set("NOME_FORNECEDOR", "Fornecedor C")
                                   .set("TELEFONE", "4832221111")
                                   .set("VALIDADEPROPOSTA", "60")
                                   .unset("TIPOPESSOA"),
                           })
        .bytes();
}

// The saved item rows as (LOTE.ORDEM -> value of `field`).
QMap<QString, QString> savedByItem(const DataFolder &dir, std::string_view field)
{
    const Packet p = readPacket(dir.read(itemFile));
    QMap<QString, QString> out;
    for (int i = 0; i < liveCount(p); ++i)
        out[liveText(p, i, "LOTE") + '.' + liveText(p, i, "ORDEM")] = liveText(p, i, field);
    return out;
}

} // namespace

class TstHeader : public QObject
{
    Q_OBJECT
private slots:
    void headerComesFromFirstItemRow();
    void pageStatesRunAfterCreationBeforeTheRow();
    void noItemRowsNoHeader();
    void onlyFirstItemRowReceivesHeader_data();
    void onlyFirstItemRowReceivesHeader();
    void pendingItemEditIsPostedFirst();

    void banner_data();
    void banner();
    void startupIdentification_data();
    void startupIdentification();
};

void TstHeader::headerComesFromFirstItemRow()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, unsortedItems()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());

    QVERIFY(store.QCabecalho.isActive());
    QCOMPARE(store.QCabecalho.recordCount(), 1);
    QCOMPARE(store.QCabecalho.state(), DatasetState::Browse);
    // "Fornecedor C" is on the last row of the file but has LOTE 1, ORDEM 1, so the copy follows
    // the sorted order.
    QCOMPARE(
        store.QCabecalho.fieldByName("NOME_FORNECEDOR").asString(), QStringLiteral("Fornecedor C"));
    QCOMPARE(store.QCabecalho.fieldByName("TELEFONE").asString(), QStringLiteral("4832221111"));
    QCOMPARE(store.QCabecalho.fieldByName("VALIDADEPROPOSTA").asInteger(), 60);
    // The source row has no TIPOPESSOA, and the missing value must arrive as null, not as some
    // default.
    QVERIFY(store.QCabecalho.fieldByName("TIPOPESSOA").isNull());
    QCOMPARE(store.QCabecalho.fieldByName("NOMEENTIDADE").asString(),
        QStringLiteral("Prefeitura Municipal de São João"));
    // The replication left the items on their first row, and the other rows as they were.
    QCOMPARE(store.QComercial.fieldByName("LOTE").asInteger(), 1);
    QCOMPARE(store.QComercial.fieldByName("ORDEM").asInteger(), 1);
    QCOMPARE(savedByItem(dir, "NOME_FORNECEDOR"),
        (QMap<QString, QString> {
            { "1.1", "Fornecedor C" }, { "1.2", "Fornecedor B" }, { "2.1", "Fornecedor A" } }));
}

void TstHeader::pageStatesRunAfterCreationBeforeTheRow()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, unsortedItems()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    // These two steps replace startUp, which would load the header itself; here the test has to
    // call CarregaCabecalho with its own callbacks.
    store.FCarregamentoInicial = true;
    store.CarregaComercial();

    QStringList calls;
    // Builds one callback per name. The name is captured by value because the parameter is gone
    // once this outer lambda returns, while the list and the store outlive the calls.
    auto seen = [&](const QString &who) {
        return [&calls, &store, who] {
            calls << who + (store.QCabecalho.isActive() ? " open" : " closed")
                    + (store.QCabecalho.isEmpty() ? " empty" : " with row");
        };
    };
    CarregaCabecalho(store, seen(QStringLiteral("socios")), seen(QStringLiteral("representante")));
    // Both callbacks run once, partners before representative, when the header is already open but
    // has no row yet.
    QCOMPARE(calls, QStringList({ "socios open empty", "representante open empty" }));
    // The header's controls must be enabled again once loading ends, or bound widgets would stay
    // frozen.
    QVERIFY(!store.QCabecalho.controlsDisabled());
}

void TstHeader::noItemRowsNoHeader()
{
    DataFolder dir;
    // A readable item file with no rows, which is a different case from the missing file tested
    // further down.
    QVERIFY(dir.write(itemFile, comercialPacket({})));
    const QByteArray before = dir.read(itemFile);
    ProposalStore store(dir.path());
    installProposalRules(store);
    store.FCarregamentoInicial = true;
    store.CarregaComercial();

    int calls = 0;
    CarregaCabecalho(
        store, [&] { ++calls; }, [&] { ++calls; });
    // Without a first item row there is nothing to copy: the header stays closed and neither
    // callback runs.
    QCOMPARE(calls, 0);
    QVERIFY(!store.QCabecalho.isActive());
    ReplicaDados(store); // nothing to replicate into
    QCOMPARE(dir.read(itemFile), before);

    // Without any item file, too.
    DataFolder none;
    ProposalStore closed(none.path());
    installProposalRules(closed);
    CarregaCabecalho(
        closed, [&] { ++calls; }, [&] { ++calls; });
    QCOMPARE(calls, 0);
    // Loading a header without items must not create a file either.
    QVERIFY(none.entries().isEmpty());
}

void TstHeader::onlyFirstItemRowReceivesHeader_data()
{
    QTest::addColumn<int>("lote"); // the item row current while the header is posted
    QTest::addColumn<int>("ordem");
    QTest::newRow("from the first row") << 1 << 1;
    QTest::newRow("from another row") << 2 << 1;
}

void TstHeader::onlyFirstItemRowReceivesHeader()
{
    QFETCH(int, lote);
    QFETCH(int, ordem);
    DataFolder dir;
    QVERIFY(dir.write(itemFile, unsortedItems()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    // Replication has to write to row 1.1 wherever the user stands. Starting on 2.1 shows that it
    // goes there and comes back.
    QVERIFY(store.QComercial.locate(QStringLiteral("LOTE;ORDEM"), { lote, ordem }));

    store.QCabecalho.edit();
    store.QCabecalho.fieldByName("TIPOPESSOA").setAsString(QStringLiteral("F"));
    // The ampersand is special in XML, so this name also checks that it survives being saved and
    // read again.
    store.QCabecalho.fieldByName("NOME_FORNECEDOR").setAsString(QStringLiteral("Maria & Cia"));
    store.QCabecalho.fieldByName("DATAPROPOSTA").setAsDate(QDate(2024, 3, 15));
    store.QCabecalho.post(); // replicates and saves

    QCOMPARE(savedByItem(dir, "NOME_FORNECEDOR"),
        (QMap<QString, QString> {
            { "1.1", "Maria & Cia" }, { "1.2", "Fornecedor B" }, { "2.1", "Fornecedor A" } }));
    // Row 1.1 had no TIPOPESSOA at all and now gets the F, while the J of the other rows must
    // stay.
    QCOMPARE(savedByItem(dir, "TIPOPESSOA"),
        (QMap<QString, QString> { { "1.1", "F" }, { "1.2", "J" }, { "2.1", "J" } }));
    // Dates are stored as year, month and day without separators.
    QCOMPARE(savedByItem(dir, "DATAPROPOSTA").value("1.1"), QStringLiteral("20240315"));
    QVERIFY(savedByItem(dir, "DATAPROPOSTA").value("2.1").isEmpty());
    // The item dataset is back on the row that was current.
    QCOMPARE(store.QComercial.fieldByName("LOTE").asInteger(), lote);
    QCOMPARE(store.QComercial.fieldByName("ORDEM").asInteger(), ordem);
    QCOMPARE(store.QComercial.state(), DatasetState::Browse);
}

void TstHeader::pendingItemEditIsPostedFirst()
{
    DataFolder dir;
    QVERIFY(dir.write(itemFile, unsortedItems()));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());

    QVERIFY(store.QComercial.locate(QStringLiteral("LOTE;ORDEM"), { 2, 1 }));
    // Left unposted on purpose. The header's post has to move the item dataset to row 1.1, so the
    // pending price on 2.1 must be posted first or it could be lost.
    store.QComercial.edit();
    store.QComercial.fieldByName("VALORPROPOSTA").setAsFloat(4.5);
    store.QCabecalho.edit();
    store.QCabecalho.fieldByName("NOME_CONTATO").setAsString(QStringLiteral("Rita"));
    store.QCabecalho.post();

    // Nothing in the test posts the item row itself, so finding 4.5 in the file shows that the
    // header's post did it.
    QCOMPARE(savedByItem(dir, "VALORPROPOSTA").value("2.1"), QStringLiteral("4.5"));
    QCOMPARE(savedByItem(dir, "NOME_CONTATO"),
        (QMap<QString, QString> { { "1.1", "Rita" }, { "1.2", QStringLiteral("José") },
            { "2.1", QStringLiteral("José") } }));
}

void TstHeader::banner_data()
{
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("fcnpjCpf");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every field") << true << "11.444.777/0001-61"
                                 << QStringLiteral(
                                        "Prefeitura\rPregão Presencial   12 / 2024\r\r"
                                        "11.444.777/0001-61  -  Silva & Filhos\rContato: José");
    // Null numbers print as nothing rather than 0, and the fixed separators, line breaks and
    // contact label stay, so the layout does not shift.
    QTest::newRow("nulls give nothing")
        << false << "" << QStringLiteral("\r    / \r\r  -  \rContato: ");
}

void TstHeader::banner()
{
    QFETCH(bool, filled);
    QFETCH(QString, fcnpjCpf);
    QFETCH(QString, expected);

    // The technical dataset carries NUMEROLICITACAO as text, the item dataset as an integer.
    Dataset row(QStringLiteral("QTeste"));
    row.declareFields({
        { "NOMEENTIDADE", FieldType::String, 100, false, {}, {} },
        { "DESCTIPOLICITACAO", FieldType::String, 100, false, {}, {} },
        { "NUMEROLICITACAO", FieldType::Int32, 0, false, {}, {} },
        { "EXERCICIO", FieldType::Int32, 0, false, {}, {} },
        { "NOME_FORNECEDOR", FieldType::String, 80, false, {}, {} },
        { "NOME_CONTATO", FieldType::String, 60, false, {}, {} },
    });
    row.CreateDataSet();
    // The row is appended even when it is not filled, so the null case tests a row of empty fields
    // and not an empty dataset.
    row.append();
    if (filled) {
        row.fieldByName("NOMEENTIDADE").setAsString(QStringLiteral("Prefeitura"));
        row.fieldByName("DESCTIPOLICITACAO").setAsString(QStringLiteral("Pregão Presencial"));
        row.fieldByName("NUMEROLICITACAO").setAsInteger(12);
        row.fieldByName("EXERCICIO").setAsInteger(2024);
        row.fieldByName("NOME_FORNECEDOR").setAsString(QStringLiteral("Silva & Filhos"));
        row.fieldByName("NOME_CONTATO").setAsString(QStringLiteral("José"));
    }
    row.post();
    QCOMPARE(bannerText(row, fcnpjCpf), expected);
}

void TstHeader::startupIdentification_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("expected");
    QTest::newRow("legal entity") << "J"
                                  << "11444777000161"
                                  << "11.444.777/0001-61";
    QTest::newRow("natural person") << "F"
                                    << "52998224725"
                                    << "529.982.247-25";
    // The type alone picks the mask, so a missing number shows as the empty CNPJ layout.
    QTest::newRow("type without number") << "J"
                                         << ""
                                         << "  .   .   /    -  ";
    // Without a type no mask can be chosen, and the text is empty although a number is stored.
    QTest::newRow("no type") << ""
                             << "11444777000161"
                             << "";
}

void TstHeader::startupIdentification()
{
    QFETCH(QString, tipo);
    QFETCH(QString, numero);
    QFETCH(QString, expected);

    DataFolder dir;
    QVERIFY(dir.write(itemFile,
        comercialPacket({ itemRow(1, 1).set("TIPOPESSOA", tipo).set("CNPJ_CPF", numero) })));
    ProposalStore store(dir.path());
    installProposalRules(store);
    // Asked before loading, the closed dataset must give an empty text rather than an error.
    QCOMPARE(startupCnpjCpf(store.QComercial), QString()); // closed
    store.FCarregamentoInicial = true;
    store.CarregaComercial();
    QCOMPARE(startupCnpjCpf(store.QComercial), expected);
}

QTEST_GUILESS_MAIN(TstHeader)
#include "tst_header.moc"

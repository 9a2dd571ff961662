/*
 * Runs the proposal check on packets written to a temporary folder and compares its whole problem
 * list, in order, as short text lines. Each test writes the files, installs the rules, starts the
 * store and then calls the check with a fixed date. Further tests follow the place stored in a
 * problem back to its row, and confirm that the check leaves cursor, filter and views as they
 * were.
 */
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalcheck.h"
#include "proposal/proposalrules.h"
#include "storestartup.h"

#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

const QString comercial = QStringLiteral("Comercial.xml");
// A fixed day keeps the validity cases stable: 31 May 2025 is past, 1 June 2025 is not.
const QDate today(2025, 6, 1);

// Folds severity, location, field and message into one line, so a failed comparison shows readable
// text. The arg() call with several arguments fills its places in one pass, so a percent sign
// within a message is not expanded again.
QString describe(const Problem &p)
{
    return QStringLiteral("%1 %2 [%3] %4")
        .arg(p.severity == Problem::Severity::Error ? "E" : "W", p.where, p.place.field, p.message);
}

QStringList describe(const QList<Problem> &problems)
{
    QStringList out;
    for (const Problem &p : problems)
        out << describe(p);
    return out;
}

// Gives the row a brand as well as an offer, so that the brand rule stays silent unless a case
// overwrites OBSPROPOSTA.
Row priced(int lote, int ordem, const QString &offer)
{
    return itemRow(lote, ordem).set("VALORPROPOSTA", offer).set("OBSPROPOSTA", "Acme");
}

} // namespace

class TstProposalCheck : public QObject
{
    Q_OBJECT
private slots:
    // Messages hold decimal commas and day-first dates, and rules_data() formats a number with the
    // default locale, so this must come first.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void everyProblemAtOnceWithItsPlace();
    void rules_data();
    void rules();
    void unansweredCriteria();
    void readsTheRowsWhereTheyStand_data();
    void readsTheRowsWhereTheyStand();
};

// One header error and three item warnings must come back from a single call, header first and
// then the items in row order. The offer of 25.5 in lot 2, item 3 equals the maximum and gives no
// problem.
void TstProposalCheck::everyProblemAtOnceWithItsPlace()
{
    DataFolder dir;
    QVERIFY(dir.write(comercial,
        comercialPacket({ priced(1, 1, "10").set("NOME_FORNECEDOR", "  "), itemRow(1, 2),
            priced(2, 1, "30"), itemRow(2, 2), priced(2, 3, "25.5") })));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    // Read after the start, so the comparison below covers what the check does and not what
    // starting the store may write.
    const QByteArray saved = dir.read(comercial);
    // Stands on a row other than the first, so that a check which went back to the top would be
    // noticed.
    QVERIFY(store.QComercial.locate("LOTE;ORDEM", { 2, 3 }));
    const Bookmark current = store.QComercial.bookmark();

    const QList<Problem> problems = checkProposal(store, today);
    QCOMPARE(describe(problems),
        (QStringList {
            QStringLiteral("E Cabeçalho [NOME_FORNECEDOR] Informe o Nome ou Razão Social !"),
            "W Lote 1, item 2 [VALORPROPOSTA] Item sem valor.",
            QStringLiteral("W Lote 2, item 1 [VALORPROPOSTA] O valor 30,0000 está acima do valor "
                           "máximo 25,5000."),
            "W Lote 2, item 2 [VALORPROPOSTA] Item sem valor." }));
    // Nothing written, nothing moved.
    QCOMPARE(dir.read(comercial), saved);
    QCOMPARE(store.QComercial.bookmark(), current);
    // Each item place leads to its row.
    const QList<std::pair<int, int>> rows { { 1, 2 }, { 2, 1 }, { 2, 2 } };
    // The header problem takes index 0, so item problem i is at i + 1. This loop moves the cursor
    // itself and therefore has to follow the bookmark comparison above.
    for (int i = 0; i < 3; ++i) {
        const ProblemPlace &place = problems[i + 1].place;
        QCOMPARE(place.kind, ProblemPlace::Kind::Item);
        store.QComercial.gotoBookmark(place.row);
        QCOMPARE(store.QComercial.fieldByName("LOTE").asInteger(), rows[i].first);
        QCOMPARE(store.QComercial.fieldByName("ORDEM").asInteger(), rows[i].second);
    }
    QCOMPARE(problems[0].place.kind, ProblemPlace::Kind::Header);
}

void TstProposalCheck::rules_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QStringList>("problems");
    // Takes the list by value and returns the altered copy, with the field set on each row. It
    // serves the settings that the packet repeats in its item rows.
    const auto all = [](QList<Row> rows, const QByteArray &field, const QString &value) {
        for (Row &r : rows)
            r.set(field, value);
        return rows;
    };

    // An offer of 20 lies between 2.55, a tenth of the maximum 25.5, and the maximum itself, so
    // neither price warning applies.
    QTest::newRow("a complete proposal") << QList<Row> { priced(1, 1, "20") } << QStringList {};
    // The last check digit is off by one: 11444777000161 would pass.
    QTest::newRow("header: invalid CNPJ")
        << QList<Row> { priced(1, 1, "20").set("CNPJ_CPF", "11444777000162") }
        << QStringList { QStringLiteral(
               "E Cabeçalho [CNPJ_CPF] CNPJ inválido! Verifique antes de gravar") };
    // Type F selects the CPF check. The text has the eleven characters of a CPF, but its last one
    // is a letter, which must give an invalid number and not an exception.
    QTest::newRow("header: invalid CPF, letters in it")
        << QList<Row> { priced(1, 1, "20").set("TIPOPESSOA", "F").set("CNPJ_CPF", "1234567890a") }
        << QStringList { QStringLiteral(
               "E Cabeçalho [CNPJ_CPF] CPF inválido! Verifique antes de gravar") };
    // Without a type there is no choice between CPF and CNPJ digits, so the number is judged by
    // its length: 1234 is too short and gets the request for a number, not the invalid message.
    QTest::newRow("header: no type, short number")
        << QList<Row> { priced(1, 1, "20").unset("TIPOPESSOA").set("CNPJ_CPF", "1234") }
        << QStringList { "E Cabeçalho [TIPOPESSOA] Informe o Tipo do Fornecedor !",
               "E Cabeçalho [CNPJ_CPF] Informe o CNPJ ou CPF !" };
    // Three rows separate the cases: a blank brand counts as missing, a real brand passes, and a
    // zero offer needs no brand but is still reported as having no value.
    QTest::newRow("brand required: blanks only; unpriced needs none")
        << all({ priced(1, 1, "10").set("OBSPROPOSTA", "   "), priced(1, 2, "10"),
                   itemRow(1, 3).set("VALORPROPOSTA", "0") },
               "VALIDAMARCAESP", "TRUE")
        << QStringList { QStringLiteral("E Lote 1, item 1 [OBSPROPOSTA] Item com valor e sem "
                                        "Marca/Especificação."),
               "W Lote 1, item 3 [VALORPROPOSTA] Item sem valor." };
    // A partly priced lot gives one error, placed on its first unpriced item: lot 2 lacks 1 of 3.
    // In lot 3 the offer of -1 does not count as a price, so the lot gets its warning on item 1
    // and the negative offer gets a separate error on item 2. Lot 1 is complete and gives nothing.
    QTest::newRow("per lot: partly priced is an error, unpriced lots are warnings")
        << all({ priced(1, 1, "10"), priced(1, 2, "10"), priced(2, 1, "10"), itemRow(2, 2),
                   priced(2, 3, "10"), itemRow(3, 1), itemRow(3, 2).set("VALORPROPOSTA", "-1"),
                   itemRow(4, 1) },
               "FORMAAPURACAO", "G")
        << QStringList {
               "E Lote 2, item 2 [VALORPROPOSTA] No lote 2, 1 de 3 itens estão sem valor; o lote "
               "precisa de todos ou de nenhum.",
               QStringLiteral("W Lote 3, item 1 [VALORPROPOSTA] O lote 3 não tem nenhum item com "
                              "valor; ele não será cotado."),
               QStringLiteral("E Lote 3, item 2 [VALORPROPOSTA] O valor -1,0000 é negativo: uma "
                              "oferta não pode ser menor que zero."),
               QStringLiteral("W Lote 4, item 1 [VALORPROPOSTA] O lote 4 não tem nenhum item com "
                              "valor; ele não será cotado.")
           };
    // Each bad number gives one problem: -3.5 is not also called unpriced, and 1E300 is not also
    // called above the maximum. The long digit string is built with the default locale instead of
    // being written out.
    QTest::newRow("offers no editor takes, from a file written elsewhere")
        << QList<Row> { priced(1, 1, "-3.5"), priced(1, 2, "1E300") }
        << QStringList { QStringLiteral("E Lote 1, item 1 [VALORPROPOSTA] O valor -3,5000 é "
                                        "negativo: uma oferta não pode ser menor que zero."),
               QStringLiteral("E Lote 1, item 2 [VALORPROPOSTA] O valor %1 tem mais de 13 "
                              "dígitos inteiros, o máximo de uma oferta.")
                   .arg(QLocale().toString(1e300, 'f', 4)) };
    // Both limits are tested on each side. A tenth of 25.5 is 2.55, so 2.55 passes and 2.5499
    // warns; a validity date equal to today passes and the day before warns.
    QTest::newRow("a tenth of the maximum, and a validity date past")
        << QList<Row> { priced(1, 1, "2.55"), priced(1, 2, "2.5499"),
               priced(1, 3, "20").set("DATAVALIDADE", "20250531"),
               priced(1, 4, "20").set("DATAVALIDADE", "20250601") }
        << QStringList { QStringLiteral(
                             "W Lote 1, item 2 [VALORPROPOSTA] O valor 2,5499 é menos de um "
                             "décimo do valor máximo 25,5000: falta um dígito ou a vírgula está "
                             "fora do lugar?"),
               QStringLiteral("W Lote 1, item 3 [DATAVALIDADE] A data de validade 31/05/2025 já "
                              "passou.") };
    // Offers of 30 and 1 would otherwise warn as above 25.5 and below 2.55. With TIPO at 1 neither
    // message may appear, since both would reveal the maximum.
    QTest::newRow("quotation: the maximum is not the supplier's to see")
        << all({ priced(1, 1, "30"), priced(1, 2, "1") }, "TIPO", "1") << QStringList {};
    QTest::newRow("percentages are not compared with a price")
        << all({ priced(1, 1, "30"), priced(1, 2, "1") }, "PERCENTUAL", "S") << QStringList {};
}

void TstProposalCheck::rules()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QStringList, problems);
    DataFolder dir;
    QVERIFY(dir.write(comercial, comercialPacket(rows)));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    // Comparing complete lists makes an extra problem, a missing one or a changed order fail the
    // case.
    QCOMPARE(describe(checkProposal(store, today)), problems);
}

// Criterion 1 has its second option marked. Criterion 2 has none, and its two options must give
// one warning, not two, placed on the first of them.
void TstProposalCheck::unansweredCriteria()
{
    DataFolder dir;
    QVERIFY(dir.write(comercial, comercialPacket({ priced(1, 1, "20") })));
    QVERIFY(dir.write("Tecnica.xml",
        tecnicaPacket({ tecnicaRow(1, 1, "N"), tecnicaRow(1, 2, "S"), tecnicaRow(2, 1, "N"),
            tecnicaRow(2, 2) })));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    const QList<Problem> problems = checkProposal(store, today);
    QCOMPARE(describe(problems),
        QStringList { QStringLiteral("W Proposta Técnica: lote 1, item 1 [MARCADA] Critério sem "
                                     "opção marcada: Critério 2") });
    QCOMPARE(problems[0].place.kind, ProblemPlace::Kind::Technical);
    store.QTecnica.gotoBookmark(problems[0].place.row);
    QCOMPARE(store.QTecnica.fieldByName("ITEMTECNICA").asInteger(), 2);
    QCOMPARE(store.QTecnica.fieldByName("PONTUACAO").asInteger(), 1);
}

// The same four items and two criteria serve each case, so the expected lists differ only where a
// typed offer cures a problem. Filters must not shorten them.
void TstProposalCheck::readsTheRowsWhereTheyStand_data()
{
    QTest::addColumn<bool>("technical"); // the rows watched: QTecnica, else QComercial
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("pendingEdit"); // an offer of lot 2 item 1 typed, not yet posted
    QTest::addColumn<QStringList>("problems");
    const QString itemTwoOne = QStringLiteral(
        "W Lote 2, item 1 [VALORPROPOSTA] O valor 30,0000 está acima do valor máximo 25,5000.");
    const QString criterion = QStringLiteral(
        "W Proposta Técnica: lote 1, item 1 [MARCADA] Critério sem opção marcada: Critério 2");
    const QString unpriced = QStringLiteral("W Lote 1, item 2 [VALORPROPOSTA] Item sem valor.");
    QTest::newRow("items") << false << QString() << false
                           << QStringList { unpriced, itemTwoOne, criterion };
    // The filter hides lot 1, yet its unpriced item 2 must still be reported.
    QTest::newRow("items under a filter, every lot checked")
        << false << QStringLiteral("LOTE = 2") << false
        << QStringList { unpriced, itemTwoOne, criterion };
    // The offer goes from 30 to 20 before posting. The warning about the maximum disappears only
    // if the check sees the typed value.
    QTest::newRow("items, a typed offer posted first")
        << false << QString() << true << QStringList { unpriced, criterion };
    // The filter hides criterion 2, the one without a marked option, which must be reported all
    // the same.
    QTest::newRow("criteria under a filter") << true << QStringLiteral("ITEMTECNICA = 1") << false
                                             << QStringList { unpriced, itemTwoOne, criterion };
}

// The check reads every row where it stands: no row moves, the filter stays, and the views
// hear of nothing but the post of a pending edit (no reset, which would lay out a grid of
// 100,000 rows again). Each place carries its row's key, so that it is found after a reload.
void TstProposalCheck::readsTheRowsWhereTheyStand()
{
    QFETCH(bool, technical);
    QFETCH(QString, filter);
    QFETCH(bool, pendingEdit);
    QFETCH(QStringList, problems);
    DataFolder dir;
    QVERIFY(dir.write(comercial,
        comercialPacket(
            { priced(1, 1, "10"), itemRow(1, 2), priced(2, 1, "30"), priced(2, 2, "20") })));
    QVERIFY(dir.write("Tecnica.xml",
        tecnicaPacket({ tecnicaRow(1, 1, "S"), tecnicaRow(1, 2, "N"), tecnicaRow(2, 1, "N"),
            tecnicaRow(2, 2, "N") })));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());
    Dataset &ds = technical ? store.QTecnica : store.QComercial;
    QVERIFY(ds.isActive());
    if (!filter.isEmpty()) {
        ds.setFilter(filter);
        ds.setFiltered(true);
    }
    // Counted with the filter on, so the later comparison also shows that the filter still applies
    // to the rows.
    const int rows = ds.recordCount();
    ds.last();
    const Bookmark current = ds.bookmark();
    // The search moves the cursor to lot 2, item 1, and the edit stays open so that the check has
    // to post it.
    if (pendingEdit) {
        QVERIFY(store.QComercial.locate("LOTE;ORDEM", { 2, 1 }));
        store.QComercial.edit();
        store.QComercial.fieldByName("VALORPROPOSTA").setAsFloat(20);
    }
    // Taken after the possible move to the edited row. The two spies are also created only now, so
    // the moves made in preparation are not counted.
    const Bookmark here = ds.bookmark();
    QSignalSpy resets(&ds, &Dataset::dataReset);
    QSignalSpy moves(&ds, &Dataset::currentRowChanged);

    const QList<Problem> found = checkProposal(store, today);
    QCOMPARE(describe(found), problems);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(moves.count(), 0);
    QCOMPARE(ds.bookmark(), here);
    QCOMPARE(ds.filtered(), !filter.isEmpty());
    QCOMPARE(ds.recordCount(), rows);
    // An edit left open would show here as the edit state, so this also proves that the typed
    // offer was posted.
    QCOMPARE(ds.state(), DatasetState::Browse);
    if (!pendingEdit)
        QCOMPARE(here, current);

    // The keys the places carry, read with the rest.
    const ProblemPlace &item = found.first().place;
    // The first problem in each case is the unpriced item, whose key is lot 1, order 2.
    QCOMPARE(item.keySize, 2);
    QCOMPARE(item.key[0], 1);
    QCOMPARE(item.key[1], 2);
    const ProblemPlace &option = found.last().place;
    QCOMPARE(option.kind, ProblemPlace::Kind::Technical);
    // A criterion needs a longer key than an item, because lot and item alone would not tell
    // criterion 1 from criterion 2. The final 2 matches the unanswered criterion.
    QCOMPARE(option.keySize, 4);
    QCOMPARE((std::vector<qint64>(option.key.begin(), option.key.end())),
        (std::vector<qint64> { 1, 1, 1, 2 }));
}

QTEST_GUILESS_MAIN(TstProposalCheck)
#include "tst_proposalcheck.moc"

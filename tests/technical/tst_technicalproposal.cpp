/*
 * Checks the selection and answer logic of the questionnaire without any widget. The first tests
 * cover the text helpers that turn entries, filters and option names into codes and back; the
 * others load rows through a store, move the selection with select and look at the entries, the
 * options and the dataset's filter. GravaResposta is judged by the marks read back from the file,
 * and rebuildKeeping by the selection left after the store has reloaded a changed file. The
 * proposal works on the store's own dataset, so the store has to be started before build is
 * called.
 */
#include "data/proposalstore.h"
#include "errorof.h"
#include "proposal/proposalrules.h"
#include "questionnaire.h"
#include "technical/technicalproposal.h"

#include <QtTest>

#include <memory>

using namespace fixture;
using technical::Level;

namespace {

const QString kTecnica = QStringLiteral("Tecnica.xml");
const QString kComercial = QStringLiteral("Comercial.xml");

// Lots 1, 2 and 10 written out of order: the lists must come out in code order, 10 after 2.
// Lot 1, item 1, group 1 holds criterion 1 (options 1 and 10) and criterion 2 (options 1 to
// 3, the second marked); a row of criterion 2 spells its group's name in capitals.
QList<Row> sampleRows()
{
    // The order in the file gives no help: the options of criterion 2 come as 3, 2, 1, 4. Twelve
    // rows over three lots also make a filter that lets too many through show up in the counts.
    QList<Row> rows;
    rows << optionRow({ 10, 1, 1, 1, 5 });
    rows << optionRow({ 2, 1, 1, 1, 2 }) << optionRow({ 2, 1, 1, 1, 1 });
    rows << optionRow({ 1, 2, 1, 1, 1 });
    rows << optionRow({ 1, 1, 2, 1, 1 }) << optionRow({ 1, 1, 2, 1, 2 });
    rows << optionRow({ 1, 1, 1, 2, 3 }) << optionRow({ 1, 1, 1, 2, 2 }, QStringLiteral("S"))
         << optionRow({ 1, 1, 1, 2, 1 });
    rows << optionRow({ 1, 1, 1, 2, 4 }).set("DESCGRUPO", QStringLiteral("GRUPO 1"));
    rows << optionRow({ 1, 1, 1, 1, 10 }) << optionRow({ 1, 1, 1, 1, 1 });
    return rows;
}

// A store over a folder with an item file and a questionnaire, started as the program
// starts it.
struct Loaded
{
    // Destroyed from the last to the first, so the proposal goes before the store it refers to,
    // and the folder goes last.
    DataFolder folder;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<TechnicalProposal> proposal;

    // The rules are installed before startUp and build comes after it, once the rows are loaded. A
    // false result means that a file could not be written or that start-up reported an error, so a
    // test does not go on with half a set-up.
    bool open(const QByteArray &tecnica)
    {
        if (!folder.write(kComercial, comercialPacket({ itemRow(1, 1) }))
            || !folder.write(kTecnica, tecnica))
            return false;
        store = std::make_unique<ProposalStore>(folder.path());
        installProposalRules(*store);
        const StartupResult r = startUp(*store);
        if (!r.commercialError.isEmpty() || !r.blockErrors.isEmpty())
            return false;
        proposal = std::make_unique<TechnicalProposal>(*store);
        proposal->build();
        return true;
    }
    // One code for each level from the lot down, so codes()[3] is the technical item. This is also
    // the order in which filterText takes them.
    QStringList codes() const
    {
        QStringList c;
        for (int l = 0; l < technical::levelCount; ++l)
            c << proposal->code(Level(l));
        return c;
    }
    QStringList optionNames() const
    {
        QStringList names;
        for (const auto &o : proposal->options())
            names << o.name;
        return names;
    }
    QMap<QString, QString> marksOnDisk() const { return marksOf(folder.read(kTecnica)); }
};

// Reads a row's five codes in the order optionRow takes them, so the row made from { 1, 1, 1, 2, 3
// } gives that key back. The outer loop sets the order, whatever order the row keeps its values
// in; a field the row does not have leaves 0.
OptionKey keyOf(const Row &r)
{
    OptionKey k {};
    std::size_t n = 0;
    for (const char *f : { "LOTE", "ORDEM", "GRUPO", "ITEMTECNICA", "PONTUACAO" }) {
        for (const auto &[name, value] : r.values())
            if (name == f)
                k[n] = value.toInt();
        ++n;
    }
    return k;
}

// The entry is a position from 0 in the level's list and not a code: in the sample rows, entry 2
// of the lots is lot 10.
struct Pick
{
    Level level;
    int entry;
};

} // namespace

// The test tables carry these types, so Qt's metatype system has to know them. The macro
// specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Level)
Q_DECLARE_METATYPE(QList<Pick>)

class TstTechnicalProposal : public QObject
{
    Q_OBJECT
private slots:
    void codeOf_data();
    void codeOf();
    void filterText_data();
    void filterText();
    void optionNames_data();
    void optionNames();
    void entries_data();
    void entries();
    void cascade_data();
    void cascade();
    void storedMarks_data();
    void storedMarks();
    void answer_data();
    void answer();
    void answerSkipsAVanishedRow();
    void answerSaveFails();
    void rebuildKeeping_data();
    void rebuildKeeping();
    void withoutRows_data();
    void withoutRows();
};

void TstTechnicalProposal::codeOf_data()
{
    QTest::addColumn<Level>("level");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("code");
    QTest::newRow("a lot is its whole entry") << Level::Lote << "12"
                                              << "12";
    QTest::newRow("two digits before the separator") << Level::Ordem << "12 - Papel"
                                                     << "12";
    QTest::newRow("a hyphen in the description") << Level::Grupo << "3 - Prazo - dias"
                                                 << "3";
    QTest::newRow("many digits") << Level::ItemTecnica << "123456 - Critério"
                                 << "123456";
    QTest::newRow("an empty description") << Level::Ordem << "7 - "
                                          << "7";
    QTest::newRow("a null code") << Level::Grupo << " - Qualidade"
                                 << "";
    QTest::newRow("no separator") << Level::Ordem << "Papel"
                                  << "";
}

void TstTechnicalProposal::codeOf()
{
    QFETCH(Level, level);
    QFETCH(QString, entry);
    QFETCH(QString, code);
    // The level decides how the entry is read. A lot is taken whole, while the other levels give
    // the text before the first separator: "3 - Prazo - dias" gives 3, and "Papel", without a
    // separator, gives an empty code.
    QCOMPARE(technical::codeOf(level, entry), code);
}

void TstTechnicalProposal::filterText_data()
{
    // The number of codes sets how deep the filter goes, from one for the lot alone to four for a
    // technical item. The blanks count, because the text is compared exactly, here and with the
    // dataset's own filter in later tests.
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("text");
    // Two blanks before each AND, one at the end.
    QTest::newRow("bid items of a lot") << QStringList { "1" } << "LOTE = 1 ";
    QTest::newRow("groups") << QStringList { "1", "2" } << "LOTE = 1  AND ORDEM = 2 ";
    QTest::newRow("technical items")
        << QStringList { "10", "2", "3" } << "LOTE = 10  AND ORDEM = 2  AND GRUPO = 3 ";
    QTest::newRow("options") << QStringList { "1", "2", "3", "40" }
                             << "LOTE = 1  AND ORDEM = 2  AND GRUPO = 3  AND ITEMTECNICA = 40 ";
}

void TstTechnicalProposal::filterText()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, text);
    QCOMPARE(technical::filterText(codes), text);
}

void TstTechnicalProposal::optionNames_data()
{
    QTest::addColumn<QString>("pontuacao");
    QTest::addColumn<QString>("name");
    QTest::newRow("one digit") << "1"
                               << "x1";
    QTest::newRow("x10 is option 10") << "10"
                                      << "x10";
    QTest::newRow("many digits") << "2147483647"
                                 << "x2147483647";
}

void TstTechnicalProposal::optionNames()
{
    QFETCH(QString, pontuacao);
    QFETCH(QString, name);
    // Checked in both directions, since a name has to lead back to its code: x10 must give 10 and
    // not stop at the first digit.
    QCOMPARE(technical::optionName(pontuacao), name);
    QCOMPARE(technical::optionCode(name), pontuacao);
}

void TstTechnicalProposal::entries_data()
{
    QTest::addColumn<QList<Pick>>("picks");
    QTest::addColumn<Level>("level");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("lots once each, 10 after 2")
        << QList<Pick>() << Level::Lote << QStringList { "1", "2", "10" };
    QTest::newRow("bid items of lot 1")
        << QList<Pick>() << Level::Ordem << QStringList { "1 - Item 1.1", "2 - Item 1.2" };
    QTest::newRow("groups: a name in other letter case counts as the same")
        << QList<Pick>() << Level::Grupo << QStringList { "1 - Grupo 1", "2 - Grupo 2" };
    QTest::newRow("technical items of group 1")
        << QList<Pick>() << Level::ItemTecnica
        << QStringList { "1 - Critério 1", "2 - Critério 2" };
    // Entry 2 is lot 10. A comparison by the start of the text would mix its rows with those of
    // lot 1, which has two bid items.
    QTest::newRow("lot 10 is not lot 1")
        << QList<Pick> { { Level::Lote, 2 } } << Level::Ordem << QStringList { "1 - Item 10.1" };
    QTest::newRow("lot 2's bid item once for its two options")
        << QList<Pick> { { Level::Lote, 1 } } << Level::Ordem << QStringList { "1 - Item 2.1" };
}

void TstTechnicalProposal::entries()
{
    QFETCH(QList<Pick>, picks);
    QFETCH(Level, level);
    QFETCH(QStringList, expected);
    Loaded t;
    QVERIFY(t.open(questionnaire(sampleRows())));
    for (const Pick &p : picks)
        t.proposal->select(p.level, p.entry);
    QCOMPARE(t.proposal->entries(level), expected);
    // The level asked for was not picked itself in these cases, so it has to stand on its first
    // entry, also after a lot was chosen above it.
    QCOMPARE(t.proposal->selected(level), 0);
}

void TstTechnicalProposal::cascade_data()
{
    QTest::addColumn<QList<Pick>>("picks");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("checked");
    QTest::newRow("at start: the first entries everywhere")
        << QList<Pick>() << QStringList { "1", "1", "1", "1" } << QStringList { "x1", "x10" } << -1;
    // Entry 1 is technical item 2. Its fourth option comes from the row that spells the group's
    // name in capitals, so that row must not be lost; the checked position 1 is x2, the option
    // stored with S.
    QTest::newRow("a technical item with a stored mark")
        << QList<Pick> { { Level::ItemTecnica, 1 } } << QStringList { "1", "1", "1", "2" }
        << QStringList { "x1", "x2", "x3", "x4" } << 1;
    QTest::newRow("a group resets the technical item")
        << QList<Pick> { { Level::ItemTecnica, 1 }, { Level::Grupo, 1 } }
        << QStringList { "1", "1", "2", "1" } << QStringList { "x1", "x2" } << -1;
    QTest::newRow("a bid item resets group and technical item")
        << QList<Pick> { { Level::ItemTecnica, 1 }, { Level::Ordem, 1 } }
        << QStringList { "1", "2", "1", "1" } << QStringList { "x1" } << -1;
    QTest::newRow("a lot resets every level beneath")
        << QList<Pick> { { Level::Grupo, 1 }, { Level::Lote, 1 } }
        << QStringList { "2", "1", "1", "1" } << QStringList { "x1", "x2" } << -1;
    // Lot 10 and then lot 1 again: technical item 2, picked at first, is not remembered, and the
    // selection is back on 1 with its options x1 and x10.
    QTest::newRow("back to lot 1: its first entries, not the earlier picks")
        << QList<Pick> { { Level::ItemTecnica, 1 }, { Level::Lote, 2 }, { Level::Lote, 0 } }
        << QStringList { "1", "1", "1", "1" } << QStringList { "x1", "x10" } << -1;
    // Lot 1 has two bid items, so entry 5 does not exist. The levels beneath must not be reset
    // either: technical item 2 stays chosen.
    QTest::newRow("a pick out of range changes nothing")
        << QList<Pick> { { Level::ItemTecnica, 1 }, { Level::Ordem, 5 } }
        << QStringList { "1", "1", "1", "2" } << QStringList { "x1", "x2", "x3", "x4" } << 1;
}

void TstTechnicalProposal::cascade()
{
    QFETCH(QList<Pick>, picks);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, options);
    QFETCH(int, checked);
    Loaded t;
    QVERIFY(t.open(questionnaire(sampleRows())));
    for (const Pick &p : picks)
        t.proposal->select(p.level, p.entry);
    QCOMPARE(t.codes(), codes);
    QCOMPARE(t.optionNames(), options);
    QCOMPARE(t.proposal->checkedOption(), checked);

    // The dataset stays on the selected technical item: its options, nothing else.
    Dataset &ds = t.store->QTecnica;
    QVERIFY(ds.filtered());
    QCOMPARE(ds.filter(), technical::filterText(codes));
    // recordCount counts the rows that pass the filter: 2 of the twelve for the first case, 4 for
    // technical item 2. The walk below then looks at the technical item of each of them.
    QCOMPARE(ds.recordCount(), options.size());
    for (ds.first(); !ds.eof(); ds.next())
        QCOMPARE(ds.fieldByName("ITEMTECNICA").asString(), codes[3]);
}

void TstTechnicalProposal::storedMarks_data()
{
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<int>("checked");
    QTest::newRow("none marked") << QStringList { "N", "N", "N" } << -1;
    QTest::newRow("no mark at all") << QStringList { "", "" } << -1;
    QTest::newRow("one marked") << QStringList { "N", "S", "N" } << 1;
    // With S, N, S, N the later S wins and position 2 is checked. The file keeps both marks until
    // an answer is given, as showing them is no reason to write.
    QTest::newRow("several marked: the last shows") << QStringList { "S", "N", "S", "N" } << 2;
    QTest::newRow("a single option marked") << QStringList { "S" } << 0;
}

void TstTechnicalProposal::storedMarks()
{
    QFETCH(QStringList, marks);
    QFETCH(int, checked);
    QList<Row> rows;
    for (qsizetype i = 0; i < marks.size(); ++i)
        rows << optionRow({ 1, 1, 1, 1, int(i) + 1 }, marks[i]);
    Loaded t;
    QVERIFY(t.open(questionnaire(rows)));
    QCOMPARE(t.proposal->checkedOption(), checked);
    // Showing writes nothing: the rows keep their marks.
    QCOMPARE(t.marksOnDisk(), marksOf(questionnaire(rows)));
}

void TstTechnicalProposal::answer_data()
{
    QTest::addColumn<QList<int>>("pontuacoes");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("pick");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("two options, the second")
        << QList<int> { 1, 2 } << QStringList { "N", "N" } << 1 << QStringList { "N", "S" };
    QTest::newRow("a single option is stored by its check")
        << QList<int> { 1 } << QStringList { "N" } << 0 << QStringList { "S" };
    QTest::newRow("several stored marks: all but the checked one become N") << QList<int> { 1, 2,
        3 } << QStringList { "S", "N", "S" } << 1 << QStringList { "N", "S", "N" };
    QTest::newRow("no mark before")
        << QList<int> { 1, 2 } << QStringList { "", "" } << 0 << QStringList { "S", "N" };
    QTest::newRow("x10 is option 10, not option 1") << QList<int> { 1, 10,
        100 } << QStringList { "N", "N", "N" } << 1 << QStringList { "N", "S", "N" };
}

void TstTechnicalProposal::answer()
{
    QFETCH(QList<int>, pontuacoes);
    QFETCH(QStringList, before);
    QFETCH(int, pick);
    QFETCH(QStringList, after);
    // Neighbours with the same option codes in another criterion, bid item and lot.
    QList<Row> rows;
    // Each neighbour shares the option code but differs in technical item, bid item or lot, and is
    // marked S. An answer that matched by option code alone would turn some of them to N and show
    // up in the comparison. With two options this makes eight rows, of which only two may change.
    for (qsizetype i = 0; i < pontuacoes.size(); ++i) {
        rows << optionRow({ 1, 1, 1, 1, pontuacoes[i] }, before[i]);
        rows << optionRow({ 1, 1, 1, 2, pontuacoes[i] }, QStringLiteral("S"));
        rows << optionRow({ 1, 2, 1, 1, pontuacoes[i] }, QStringLiteral("S"));
        rows << optionRow({ 2, 1, 1, 1, pontuacoes[i] }, QStringLiteral("S"));
    }
    Loaded t;
    QVERIFY(t.open(questionnaire(rows)));
    QCOMPARE(t.proposal->options().size(), std::size_t(pontuacoes.size()));
    // The item file is not written for an answer: a write of it would fail now.
    QVERIFY(t.folder.setReadOnly(kComercial));
    const QByteArray items = t.folder.read(kComercial);

    QCOMPARE(errorOf([&] { t.proposal->GravaResposta(pick); }), QStringLiteral("<no error>"));

    QMap<QString, QString> expected = marksOf(questionnaire(rows));
    // Starts from the marks as first written and replaces just the rows of the answered technical
    // item, so the neighbours are expected unchanged.
    for (qsizetype i = 0; i < pontuacoes.size(); ++i)
        expected[keyText({ 1, 1, 1, 1, pontuacoes[i] })] = after[i];
    QCOMPARE(t.marksOnDisk(), expected);
    QCOMPARE(t.proposal->checkedOption(), pick);
    QCOMPARE(t.folder.read(kComercial), items);
    // No backup may remain after a save that worked; answerSaveFails shows the other case, in
    // which the backup stays.
    QVERIFY(!t.folder.exists(QStringLiteral("bkpTecnica.xml")));
    // The dataset is back on the technical item's options.
    QCOMPARE(t.store->QTecnica.recordCount(), pontuacoes.size());
}

// An option whose row went away since its button was built is skipped; no other row takes
// its mark.
void TstTechnicalProposal::answerSkipsAVanishedRow()
{
    const QList<Row> rows { optionRow({ 1, 1, 1, 1, 1 }), optionRow({ 1, 1, 1, 1, 2 }),
        optionRow({ 1, 1, 1, 1, 3 }), optionRow({ 1, 1, 1, 2, 2 }) };
    Loaded t;
    QVERIFY(t.open(questionnaire(rows)));
    Dataset &ds = t.store->QTecnica;
    // The code 2 also exists in technical item 2. The dataset is filtered to the selected
    // technical item, so locate finds 1.1.1.1.2 and not 1.1.1.2.2.
    QVERIFY(ds.locate(QStringLiteral("PONTUACAO"), { 2 }));
    ds.remove();

    // The option list was built before the row was removed, so position 1 still stands for option
    // 2. The answer finds no row for it and must not fall on a neighbour.
    t.proposal->GravaResposta(1);

    // Options 1 and 3 stay N, and so does 1.1.1.2.2, which has the same option code. The removed
    // row is gone from the file too.
    QMap<QString, QString> expected = marksOf(questionnaire(rows));
    expected.remove(QStringLiteral("1.1.1.1.2"));
    QCOMPARE(t.marksOnDisk(), expected);
}

void TstTechnicalProposal::answerSaveFails()
{
    const QList<Row> rows { optionRow({ 1, 1, 1, 1, 1 }), optionRow({ 1, 1, 1, 1, 2 }) };
    Loaded t;
    QVERIFY(t.open(questionnaire(rows)));
    QVERIFY(t.folder.setReadOnly(kTecnica));
    const QByteArray onDisk = t.folder.read(kTecnica);

    const QString error = errorOf([&] { t.proposal->GravaResposta(0); });

    // Only the start of the message is compared, up to the quote that opens the file's name. The
    // full text is printed if the comparison fails.
    QVERIFY2(error.startsWith(QStringLiteral("Não foi possível gravar o arquivo \"")),
        qPrintable(error));
    QCOMPARE(t.folder.read(kTecnica), onDisk);
    QVERIFY(t.folder.exists(QStringLiteral("bkpTecnica.xml")));
    // The rows hold the answer; the next save writes it.
    Dataset &ds = t.store->QTecnica;
    // The filter still holds after the failure, so the first record is option 1, the one just
    // answered. The rows are not rolled back to the marks on disk.
    ds.first();
    QCOMPARE(ds.fieldByName("MARCADA").asString(), QStringLiteral("S"));
    QCOMPARE(t.store->QTecnica.recordCount(), 2);
}

void TstTechnicalProposal::rebuildKeeping_data()
{
    QTest::addColumn<QList<OptionKey>>("removed");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("checked");
    // Chosen before the reload: lot 1, bid item 1, group 1, technical item 2; the file on
    // disk has option 3 of it marked instead of option 2.
    QTest::newRow("everything still there")
        << QList<OptionKey>() << QStringList { "1", "1", "1", "2" }
        << QStringList { "x1", "x2", "x3", "x4" } << 2;
    // Only the level that lost its entry goes back to the first one; lot, bid item and group stay.
    // Technical item 1 has no stored mark, hence -1.
    QTest::newRow("the technical item gone: the first of its group")
        << QList<OptionKey> { { 1, 1, 1, 2, 1 }, { 1, 1, 1, 2, 2 }, { 1, 1, 1, 2, 3 },
               { 1, 1, 1, 2, 4 } }
        << QStringList { "1", "1", "1", "1" } << QStringList { "x1", "x10" } << -1;
    // The nine keys are the whole of lot 1, which leaves the rows of lots 2 and 10. The first lot
    // is now 2, and the levels beneath start from its first entries.
    QTest::newRow("the lot gone: the first entries")
        << QList<OptionKey> { { 1, 1, 1, 1, 1 }, { 1, 1, 1, 1, 10 }, { 1, 1, 1, 2, 1 },
               { 1, 1, 1, 2, 2 }, { 1, 1, 1, 2, 3 }, { 1, 1, 1, 2, 4 }, { 1, 1, 2, 1, 1 },
               { 1, 1, 2, 1, 2 }, { 1, 2, 1, 1, 1 } }
        << QStringList { "2", "1", "1", "1" } << QStringList { "x1", "x2" } << -1;
}

void TstTechnicalProposal::rebuildKeeping()
{
    QFETCH(QList<OptionKey>, removed);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, options);
    QFETCH(int, checked);
    Loaded t;
    QVERIFY(t.open(questionnaire(sampleRows())));
    t.proposal->select(Level::ItemTecnica, 1);
    QCOMPARE(t.proposal->checkedOption(), 1);

    QList<Row> kept;
    for (const Row &r : sampleRows()) {
        const OptionKey k = keyOf(r);
        if (removed.contains(k))
            continue;
        // Works on a copy of the row. The mark moves from option 2 to option 3, so the checked
        // position goes from 1 to 2 when the technical item is still there.
        Row changed = r;
        if (k == OptionKey { 1, 1, 1, 2, 2 })
            changed.set("MARCADA", QStringLiteral("N"));
        if (k == OptionKey { 1, 1, 1, 2, 3 })
            changed.set("MARCADA", QStringLiteral("S"));
        kept << changed;
    }
    QVERIFY(t.folder.write(kTecnica, questionnaire(kept)));
    // reload replaces the rows from the file, and rebuildKeeping then builds the lists from them.
    // It has to come second, or it would look for the earlier selection among the old rows.
    t.store->reload();

    t.proposal->rebuildKeeping();

    QCOMPARE(t.codes(), codes);
    QCOMPARE(t.optionNames(), options);
    QCOMPARE(t.proposal->checkedOption(), checked);
    QCOMPARE(t.store->QTecnica.filter(), technical::filterText(codes));
}

void TstTechnicalProposal::withoutRows_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::newRow("a questionnaire without rows") << true;
    QTest::newRow("no questionnaire loaded") << false;
}

// Empty selectors and no option, without any error.
void TstTechnicalProposal::withoutRows()
{
    QFETCH(bool, loaded);
    Loaded t;
    QVERIFY(t.open(questionnaire({})));
    // The second case closes the dataset after a normal start, so build meets a dataset that is
    // not open instead of one that is merely empty.
    if (!loaded)
        t.store->QTecnica.close();
    t.proposal->build();
    for (int l = 0; l < technical::levelCount; ++l) {
        QVERIFY(t.proposal->entries(Level(l)).isEmpty());
        // An empty list has no selected entry, which is told by -1; 0 would point at a first entry
        // that does not exist.
        QCOMPARE(t.proposal->selected(Level(l)), -1);
    }
    QVERIFY(t.proposal->options().empty());
    QCOMPARE(errorOf([&] { t.proposal->rebuildKeeping(); }), QStringLiteral("<no error>"));
    // Position 0 lies outside an empty option list. Such an answer has to be ignored without an
    // error, just as rebuilding without a selection is.
    QCOMPARE(errorOf([&] { t.proposal->GravaResposta(0); }), QStringLiteral("<no error>"));
    QVERIFY(t.proposal->options().empty());
}

// The guiless variant creates only a QCoreApplication, which is enough here because no widget is
// used.
QTEST_GUILESS_MAIN(TstTechnicalProposal)
#include "tst_technicalproposal.moc"

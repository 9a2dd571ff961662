/*
 * The tests check how item descriptions are reduced to comparable words and how alike two such
 * word lists are. Descriptions pass through words(), and the resulting lists go to likeness(),
 * whose value counts as a match from LikenessThreshold upwards. The rules are first pinned down by
 * small tables, then measured on two tables of real-looking pairs. The last test holds the faster
 * comparison through a word table to the same values as likeness().
 */
#include "catalogue/descriptionwords.h"

#include "likenesspairs.h"

#include <QTest>

using namespace catalogue;
using namespace Qt::StringLiterals;

class TstDescriptionWords : public QObject
{
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void unitKey_data();
    void unitKey();
    void likenessOfWrittenAlike();
    void pairs();
    void likenessOfOneAgainstMany();
};

// The expected text is the list of words joined by single spaces, so "75 g" stands for two words
// and "a4" for one.
void TstDescriptionWords::words_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");
    QTest::newRow("accents and case") << "Açúcar CRISTAL"
                                      << "acucar cristal";
    QTest::newRow("unit glued to the number") << "75g"
                                              << "75 g";
    QTest::newRow("unit apart") << "75 g"
                                << "75 g";
    // The "per square metre" part is dropped, so a paper weight reads the same with or without it.
    QTest::newRow("grams per square metre") << "75 g/m²"
                                            << "75 g";
    QTest::newRow("square metre written m2") << "75g/m2"
                                             << "75 g";
    QTest::newRow("size keeps its digit") << "papel A4"
                                          << "papel a4";
    QTest::newRow("battery code") << "CR2032"
                                  << "cr2032";
    // An x between numbers separates them, and the unit is split off as well, which gives three
    // words.
    QTest::newRow("dimensions") << "210x297mm"
                                << "210 297 mm";
    QTest::newRow("decimal comma") << "0,70 mm"
                                   << "0,7 mm";
    QTest::newRow("decimal point") << "0.7mm"
                                   << "0,7 mm";
    QTest::newRow("whole decimal") << "1,0mm"
                                   << "1 mm";
    // A point followed by three digits groups thousands, while the one in 0.7 marks decimals:
    // 1.000 becomes 1000, not 1.
    QTest::newRow("thousands") << "1.000 fls"
                               << "1000 folha";
    QTest::newRow("thousands and decimals") << "1.000,50"
                                            << "1000,5";
    QTest::newRow("com") << "caixa c/ 100"
                         << "caixa 100";
    // "s/" is kept as a word because it reverses the meaning, whereas "c/" and "p/" vanish like
    // other joining words.
    QTest::newRow("sem") << "tesoura s/ponta"
                         << "tesoura sem ponta";
    QTest::newRow("para") << "saco p/ lixo"
                          << "saco lixo";
    QTest::newRow("sem is not a slash of numbers") << "2/0"
                                                   << "2 0";
    QTest::newRow("abbreviations") << "cx un pct fls"
                                   << "caixa unidade pacote folha";
    QTest::newRow("plurals") << "canetas azuis papéis folhas"
                             << "caneta azul papel folha";
    // The abbreviation is expanded and the letter joined to it, tamanho and m giving tamanhom, so
    // the size does not stand alone as an m.
    QTest::newRow("size letter") << "luva tam. M"
                                 << "luva tamanhom";
    QTest::newRow("marker") << "caneta marca texto"
                            << "caneta marcador texto";
    QTest::newRow("colour gender") << "caneta vermelha"
                                   << "caneta vermelho";
    QTest::newRow("joining words") << "resma de papel com 500 folhas"
                                   << "resma papel 500 folha";
    QTest::newRow("punctuation") << "LÁPIS,PRETO;Nº-2"
                                 << "lapis preto 2";
    // Quotes, star, brackets, minus and colon disappear, and AND, NEAR and OR come out in lower
    // case as ordinary words.
    QTest::newRow("query syntax is words") << "\"papel\" AND a4* NEAR(x) OR -y col:z"
                                           << "papel and a4 near or y col z";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("symbols only") << "*** --- ///"
                                  << "";
    // Accents and compatibility forms however they are written: each way of reading the text
    // gives the same words.
    QTest::newRow("Latin-1 compatibility forms")
        << "Nº 2, 1ª VIA, 75 m², ½ µm" << u"2 1 via 75 m2 1 2 \u03BCm"_s;
    // The cedilla and the acute are separate combining characters here; they must vanish just as
    // they do from composed letters.
    QTest::newRow("accents written apart") << u"Ac\u0327u\u0301car cafe\u0301"_s << "acucar cafe";
    QTest::newRow("Latin-1 letter before a combining mark")
        << u"É\u0323 CAFÉ\u0323\u0301 pão"_s << "cafe pao";
    // A ligature, full-width digits and letters outside Latin-1. The last character reduces to a
    // lone e, a joining word, and so leaves nothing.
    QTest::newRow("beyond Latin-1")
        << u"\uFB01ta \uFF17\uFF15\uFF47 \u015Cal \u1EBD"_s << "fita 75 g sal";
    QTest::newRow("no-break space") << u"papel\u00A0A4"_s << "papel a4";
}

// Checks the text as given, then in decomposed and composed form, so the result cannot depend on
// how the accents were typed.
void TstDescriptionWords::words()
{
    QFETCH(QString, description);
    QFETCH(QString, expected);
    QCOMPARE(catalogue::words(description).join(u' '), expected);
    for (auto form : { QString::NormalizationForm_D, QString::NormalizationForm_C })
        QCOMPARE(catalogue::words(description.normalized(form)).join(u' '), expected);
}

void TstDescriptionWords::unitKey_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UN") << "UN"
                        << "unidade";
    QTest::newRow("Und.") << "Und."
                          << "unidade";
    QTest::newRow("Unidade") << "Unidade"
                             << "unidade";
    QTest::newRow("RS") << "RS"
                        << "resma";
    QTest::newRow("PCT") << "PCT"
                         << "pacote";
    // Litres reduce to the short form, unlike the other units in this table, which are written
    // out.
    QTest::newRow("Litros") << "Litros"
                            << "l";
    // A unit of blanks gives an empty key, not a key made of spaces.
    QTest::newRow("blank") << "  "
                           << "";
}

void TstDescriptionWords::unitKey()
{
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    QCOMPARE(catalogue::unitKey(unit), expected);
}

// Each way entities rewrite a description keeps it above the threshold.
void TstDescriptionWords::likenessOfWrittenAlike()
{
    // Reduces to papel a4 75 g resma 500 folha. The first three variants give the same words, the
    // second in another order; the fourth adds sulfite, alcalino and branco and must still pass.
    const QStringList base = catalogue::words(QStringLiteral("Papel A4 75g resma 500 fls"));
    for (const char *other : { "papel a4 75g resma 500 fls", "Resma 500 folhas papel A4 75 g",
             "Papel A4, 75 g/m², resma com 500 folhas",
             "Papel sulfite A4 75g alcalino resma 500 fls branco" }) {
        const double l = likeness(base, catalogue::words(QString::fromUtf8(other)));
        QVERIFY2(l >= LikenessThreshold, qPrintable(QStringLiteral("%1: %2").arg(other).arg(l)));
    }
    // Both ends are exact: a list against itself gives 1, and an empty list gives 0 rather than a
    // division by zero.
    QCOMPARE(likeness(base, base), 1.0);
    QCOMPARE(likeness(base, {}), 0.0);
    // Symmetric, so that it does not matter which side is the catalogue.
    const QStringList other = catalogue::words(QStringLiteral("Papel sulfite A4 75 g alcalino"));
    QCOMPARE(likeness(base, other), likeness(other, base));
}

// The measured figures: the same product found for at least 90 % of the first table, a
// different product withheld for at least 90 % of the second.
void TstDescriptionWords::pairs()
{
    // A single miss does not fail the test; it is logged with its score, so a change to the rules
    // shows which pairs it moved.
    int found = 0;
    for (const DescriptionPair &p : samePairs) {
        const double l = likeness(catalogue::words(QString::fromUtf8(p.mine)),
            catalogue::words(QString::fromUtf8(p.theirs)));
        if (l >= LikenessThreshold)
            ++found;
        else
            qInfo("same product below the threshold (%.2f): %s | %s", l, p.mine, p.theirs);
    }
    int withheld = 0;
    for (const DescriptionPair &p : differentPairs) {
        const double l = likeness(catalogue::words(QString::fromUtf8(p.mine)),
            catalogue::words(QString::fromUtf8(p.theirs)));
        // The counterpart of the >= above: a score exactly on the threshold counts as the same
        // product in both loops.
        if (l < LikenessThreshold)
            ++withheld;
        else
            qInfo("different products above the threshold (%.2f): %s | %s", l, p.mine, p.theirs);
    }
    // The factor 100.0 makes this a floating-point division; between integers, 54 of 60 would give
    // 0 instead of 90.
    const double foundRate = 100.0 * found / int(samePairs.size());
    const double withheldRate = 100.0 * withheld / int(differentPairs.size());
    qInfo("same product: %d of %d (%.1f %%); different products withheld: %d of %d (%.1f %%)",
        found, int(samePairs.size()), foundRate, withheld, int(differentPairs.size()),
        withheldRate);
    // The rates mean little on a few pairs. With 60 pairs, at most 6 may go wrong.
    QVERIFY(samePairs.size() >= 60);
    QVERIFY(differentPairs.size() >= 60);
    QVERIFY(foundRate >= 90);
    QVERIFY(withheldRate >= 90);
}

// One description read once and compared with many numbered in a table gives the very values
// of likeness(), whichever words the table lacks: every side of the tables against every
// catalogue side, each way round.
void TstDescriptionWords::likenessOfOneAgainstMany()
{
    QList<QStringList> mine, theirs;
    auto read = [&](const auto &pairs) {
        for (const DescriptionPair &p : pairs) {
            mine << catalogue::words(QString::fromUtf8(p.mine));
            theirs << catalogue::words(QString::fromUtf8(p.theirs));
        }
    };
    read(samePairs);
    read(differentPairs);
    // The empty description takes part too, as table side and as query side.
    mine << QStringList();
    catalogue::WordTable table;
    QList<catalogue::WordProfile> profiles;
    // Only the words of mine enter the table, so words found solely in theirs remain unknown to
    // it. The profiles keep the order of mine, since the loop below pairs the two by index.
    for (const QStringList &w : std::as_const(mine))
        profiles << catalogue::profileOf(w, table);
    // Created once the table holds the words of all profiles.
    catalogue::ExtraWords extra(table);
    catalogue::LikenessQuery query(table);
    int compared = 0;
    for (const QList<QStringList> *side : { &theirs, &mine })
        for (const QStringList &w : *side) {
            // One query object serves all rounds, so anything left over from the previous
            // description would show up as a wrong value.
            query.reset(catalogue::profileAgainst(w, extra), extra);
            for (qsizetype i = 0; i < mine.size(); ++i) {
                const double expected = likeness(w, mine[i]);
                // Exact equality without a tolerance: even a different order of floating-point
                // operations in one of the two ways could break it.
                QVERIFY2(query(profiles[i]) == expected,
                    qPrintable(QStringLiteral("%1 | %2: %3 instead of %4")
                                   .arg(w.join(u' '), mine[i].join(u' '))
                                   .arg(query(profiles[i]))
                                   .arg(expected)));
                // Adds 1 for each pair at or above the threshold.
                compared += expected >= LikenessThreshold;
            }
        }
    // Each list of mine meets itself once, which accounts for at most mine.size() matches.
    // Requiring more proves that different descriptions also matched, and that the equality was
    // not merely between zeros.
    QVERIFY(compared > int(mine.size()));
}

// No widgets are involved, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(TstDescriptionWords)
#include "tst_descriptionwords.moc"

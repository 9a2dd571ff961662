#include "catalogue/catalogueproposals.h"
#include "catalogue/descriptionwords.h"
#include "data/errors.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// The ranking written out the plain way, entry by entry, to hold the matcher's index to:
// BM25 over the walked words, the best few by rank then by the order entries were added, the
// highest likeness of those.
class Reference
{
public:
    void add(const CatalogueWords &e)
    {
        for (Group &g : m_groups)
            if (g.unit == e.unitKey && g.words == e.words) {
                if (e.offered > g.offered || (e.offered == g.offered && e.id > g.id)) {
                    g.id = e.id;
                    g.offered = e.offered;
                }
                return;
            }
        Group g { e.unitKey, e.words, e.id, e.offered, {} };
        for (const QString &w : e.words.split(u' ', Qt::SkipEmptyParts)) {
            if (!m_numbered.contains(w))
                m_numbered.insert(w, int(m_numbered.size()));
            if (!g.set.contains(w))
                g.set << w;
        }
        m_groups << g;
    }

    std::optional<CatalogueMatcher::Match> best(const QString &description, const QString &unit)
    {
        const QString key = catalogue::unitKey(unit);
        const QStringList words = catalogue::words(description);
        if (words.isEmpty())
            return std::nullopt;
        QStringList query;
        for (const QString &w : words)
            if (!query.contains(w))
                query << w;
        QHash<QString, int> counted;
        for (const QString &w : query)
            counted.insert(w,
                int(std::count_if(m_groups.cbegin(), m_groups.cend(),
                    [&](const Group &g) { return g.set.contains(w); })));
        auto hits = [&](const QString &w) { return counted.value(w); };
        auto number = [&](const QString &w) { return m_numbered.value(w, INT_MAX); };
        std::sort(query.begin(), query.end(), [&](const QString &x, const QString &y) {
            return hits(x) != hits(y) ? hits(x) < hits(y) : number(x) < number(y);
        });
        const double n = double(m_groups.size());
        double total = 0;
        for (const Group &g : m_groups)
            total += double(g.set.size());
        const double average = total / n;
        QList<float> scores(m_groups.size(), 0.0f);
        int used = 0;
        qsizetype walked = 0;
        for (const QString &w : query) {
            const int size = hits(w);
            if (size == 0)
                continue;
            if (used >= 2 && walked + size > 3000)
                break;
            ++used;
            walked += size;
            const float idf
                = float(std::max(1e-6, std::log((n - double(size) + 0.5) / (double(size) + 0.5))));
            for (qsizetype d = 0; d < m_groups.size(); ++d) {
                const Group &g = m_groups[d];
                if (g.unit != key || !g.set.contains(w))
                    continue;
                const float norm
                    = float(2.2 / (1 + 1.2 * (1 - 0.75 + 0.75 * double(g.set.size()) / average)));
                scores[d] += idf * norm;
            }
        }
        QList<qsizetype> ranked;
        for (qsizetype d = 0; d < m_groups.size(); ++d)
            if (scores[d] > 0)
                ranked << d;
        std::stable_sort(ranked.begin(), ranked.end(),
            [&](qsizetype x, qsizetype y) { return scores[x] > scores[y]; });
        std::optional<CatalogueMatcher::Match> found;
        for (qsizetype i = 0; i < std::min<qsizetype>(8, ranked.size()); ++i) {
            const Group &g = m_groups[ranked[i]];
            const double l = catalogue::likeness(words, g.words.split(u' ', Qt::SkipEmptyParts));
            if (l >= catalogue::LikenessThreshold && (!found || l > found->likeness))
                found = CatalogueMatcher::Match { g.id, l };
        }
        return found;
    }

private:
    struct Group
    {
        QString unit, words;
        qint64 id;
        QString offered;
        QStringList set;
    };
    QList<Group> m_groups;
    QHash<QString, int> m_numbered;
};

// Descriptions from few words, so that many entries rank alike and the order among equals
// decides; sizes and colours make near misses, some entries repeat with other dates.
const char *const nouns[] = { "papel", "caneta", "lapis", "caderno", "pasta", "cola", "fita" };
const char *const others[] = { "azul", "preto", "a4", "a3", "escolar", "reforcado", "10", "20",
    "75 g", "90 g", "caixa 12", "pacote 50", "plastico", "neutro", "grande", "pequeno" };
const char *const units[] = { "UN", "CX", "Pacote" };

QString description(QRandomGenerator &random, int words)
{
    QString d = QString::fromLatin1(nouns[random.bounded(int(std::size(nouns)))]);
    for (int i = 0; i < words; ++i)
        d += u' ' + QString::fromLatin1(others[random.bounded(int(std::size(others)))]);
    return d;
}

bool same(const std::optional<CatalogueMatcher::Match> &a,
    const std::optional<CatalogueMatcher::Match> &b)
{
    return a.has_value() == b.has_value() && (!a || (a->id == b->id && a->likeness == b->likeness));
}

} // namespace

class TstCatalogueMatcher : public QObject
{
    Q_OBJECT
private slots:
    void sameAsThePlainRanking_data();
    void sameAsThePlainRanking();
    void tiesAtTheLastKept_data();
    void tiesAtTheLastKept();
    void failureWhereHandedOver();
    void recordedEntriesFollowed();
};

void TstCatalogueMatcher::sameAsThePlainRanking_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("added"); // entries added after a first search
    QTest::addColumn<int>("threads");
    QTest::newRow("small catalogue") << 60 << 0 << 1;
    QTest::newRow("common words past the cut") << 4000 << 0 << 1;
    QTest::newRow("threads") << 4000 << 0 << 3;
    QTest::newRow("entries added after searching") << 1500 << 300 << 2;
}

void TstCatalogueMatcher::sameAsThePlainRanking()
{
    QFETCH(int, entries);
    QFETCH(int, added);
    QFETCH(int, threads);
    QRandomGenerator random(20251);
    CatalogueMatcher matcher;
    Reference reference;
    qint64 id = 0;
    auto addSome = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const QString d = description(random, 1 + random.bounded(4));
            const CatalogueWords w { ++id,
                catalogue::unitKey(QString::fromLatin1(units[random.bounded(3)])),
                catalogue::words(d).join(u' '),
                QStringLiteral("2025-0%1-1%2").arg(1 + random.bounded(9)).arg(random.bounded(10)) };
            matcher.add(w);
            reference.add(w);
        }
    };
    QList<CatalogueMatcher::Wanted> wanted;
    for (int i = 0; i < 400; ++i)
        wanted.append({ description(random, random.bounded(5))
                + (i % 7 ? QString() : QStringLiteral(" inedito")),
            QString::fromLatin1(units[random.bounded(3)]) });
    wanted.append({ QStringLiteral("nada conhecido"), QStringLiteral("UN") });
    wanted.append({ QStringLiteral("papel azul"), QStringLiteral("Litro") });
    wanted.append({ QString(), QStringLiteral("UN") });

    addSome(entries);
    if (added > 0) {
        for (qsizetype i = 0; i < 20; ++i)
            QVERIFY(same(matcher.best(wanted[i].description, wanted[i].unit),
                reference.best(wanted[i].description, wanted[i].unit)));
        addSome(added);
    }
    const QList<std::optional<CatalogueMatcher::Match>> found = matcher.best(wanted, threads);
    QCOMPARE(found.size(), wanted.size());
    // Handed over as they are matched: every description once, in their order, each match
    // as found in the end.
    qsizetype handed = 0;
    bool asFound = true;
    const auto again = matcher.best(
        wanted,
        [&](qsizetype first, qsizetype end,
            const QList<std::optional<CatalogueMatcher::Match>> &some) {
            asFound = asFound && first == handed && end > first;
            for (qsizetype i = first; i < end; ++i)
                asFound = asFound && same(some[i], found[i]);
            handed = end;
        },
        threads);
    QVERIFY(asFound);
    QCOMPARE(handed, wanted.size());
    for (qsizetype i = 0; i < wanted.size(); ++i)
        QVERIFY(same(again[i], found[i]));
    int proposed = 0;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const auto expected = reference.best(wanted[i].description, wanted[i].unit);
        const auto &got = found[i];
        QVERIFY2(got.has_value() == expected.has_value(), qPrintable(wanted[i].description));
        if (!got)
            continue;
        ++proposed;
        QVERIFY2(got->id == expected->id && got->likeness == expected->likeness,
            qPrintable(QStringLiteral("%1: %2 (%3) instead of %4 (%5)")
                           .arg(wanted[i].description)
                           .arg(got->id)
                           .arg(got->likeness)
                           .arg(expected->id)
                           .arg(expected->likeness)));
        // One at a time, the same.
        const auto alone = matcher.best(wanted[i].description, wanted[i].unit);
        QVERIFY(alone && alone->id == got->id && alone->likeness == got->likeness);
    }
    // Enough proposals that the comparison means something.
    QVERIFY2(proposed > wanted.size() / 4, qPrintable(QString::number(proposed)));
}

// Two words of as many entries rank alike: an entry of the word walked second that was added
// before the last of the few kept takes its place, though its walk starts where the rank
// already equals the last kept's. The only entry alike enough is that one.
void TstCatalogueMatcher::tiesAtTheLastKept_data()
{
    QTest::addColumn<QStringList>("entries"); // "unit:description", in the order added
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<qint64>("proposed"); // the entry's number, from 1; 0 for none

    QStringList tie { QStringLiteral("UN:alfa ka"), QStringLiteral("UN:beta caixa") };
    for (const char *w : { "kb", "kc", "kd", "ke", "kf", "kg", "kh", "ki" })
        tie << QStringLiteral("UN:alfa %1").arg(QLatin1String(w));
    for (const char *w : { "ra", "rb", "rc", "rd", "re", "rf", "rg", "rh" })
        tie << QStringLiteral("UN:beta %1").arg(QLatin1String(w));
    QTest::newRow("entry of the second word added early")
        << tie << QStringLiteral("beta alfa") << qint64(2);
    // Entries of another unit in between count for the words' rarity, not for the few.
    QStringList units = tie;
    units.insert(1, QStringLiteral("CX:beta caixa"));
    units.insert(0, QStringLiteral("CX:alfa ka"));
    units.removeLast();
    units.removeLast();
    QTest::newRow("another unit's entries in between")
        << units << QStringLiteral("beta alfa") << qint64(4);
    // Longer entries of the second word rank below the few: nothing to walk there.
    QStringList longer = tie;
    longer[1] = QStringLiteral("UN:beta caixa grande");
    QTest::newRow("entry of the second word longer")
        << longer << QStringLiteral("beta alfa") << qint64(0);
}

void TstCatalogueMatcher::tiesAtTheLastKept()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, wanted);
    QFETCH(qint64, proposed);
    CatalogueMatcher matcher;
    Reference reference;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const CatalogueWords w { i + 1, catalogue::unitKey(entries[i].section(u':', 0, 0)),
            catalogue::words(entries[i].section(u':', 1)).join(u' '),
            QStringLiteral("2025-01-01") };
        matcher.add(w);
        reference.add(w);
    }
    const auto got = matcher.best(wanted, QStringLiteral("UN"));
    const auto expected = reference.best(wanted, QStringLiteral("UN"));
    QCOMPARE(got ? got->id : 0, expected ? expected->id : 0);
    QCOMPARE(got ? got->id : 0, proposed);
}

// What is done with the matches failing (the catalogue cannot be read) ends the matching on
// every thread and reaches the caller.
void TstCatalogueMatcher::failureWhereHandedOver()
{
    CatalogueMatcher matcher;
    const QString unit = catalogue::unitKey(QStringLiteral("UN"));
    for (int i = 0; i < 50; ++i)
        matcher.add(
            { i + 1, unit, catalogue::words(QStringLiteral("caneta azul %1").arg(i)).join(u' '),
                QStringLiteral("2025-01-01") });
    QList<CatalogueMatcher::Wanted> wanted;
    for (int i = 0; i < 5000; ++i)
        wanted.append({ QStringLiteral("caneta azul %1").arg(i % 60), QStringLiteral("UN") });
    int calls = 0;
    QVERIFY_THROWS_EXCEPTION(DataError,
        matcher.best(
            wanted,
            [&](qsizetype, qsizetype, const QList<std::optional<CatalogueMatcher::Match>> &) {
                ++calls;
                throw DataError(QStringLiteral("O catálogo de preços não pôde ser lido."));
            },
            3));
    QCOMPARE(calls, 1);
}

// An index kept for the session takes what is recorded after it was built: a new entry, an
// offer dated anew; an entry proposed whose date went back can only be read again.
void TstCatalogueMatcher::recordedEntriesFollowed()
{
    const QString words = catalogue::words(QStringLiteral("Cola branca 90g")).join(u' ');
    const QString unit = catalogue::unitKey(QStringLiteral("UN"));
    CatalogueMatcher matcher;
    matcher.add({ 1, unit, words, QStringLiteral("2024-05-01") });
    matcher.add({ 2, unit, words, QStringLiteral("2025-02-01") });
    auto proposed = [&] {
        const auto m = matcher.best(QStringLiteral("COLA BRANCA 90 G"), QStringLiteral("un"));
        return m ? m->id : 0;
    };
    QCOMPARE(proposed(), 2);
    QVERIFY(matcher.apply({ 1, unit, words, QStringLiteral("2025-06-01") }));
    QCOMPARE(proposed(), 1);
    QVERIFY(matcher.apply({ 3, unit, words, QStringLiteral("2025-07-01") }));
    QCOMPARE(proposed(), 3);
    // Another entry's date going back changes nothing; the proposed one's cannot be followed.
    QVERIFY(matcher.apply({ 2, unit, words, QStringLiteral("2020-01-01") }));
    QCOMPARE(proposed(), 3);
    QVERIFY(!matcher.apply({ 3, unit, words, QStringLiteral("2020-01-01") }));
}

QTEST_GUILESS_MAIN(TstCatalogueMatcher)
#include "tst_cataloguematcher.moc"

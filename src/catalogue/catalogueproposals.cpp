#include "catalogueproposals.h"

#include "data/codepage.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/proposalstore.h"
#include "proposal/itemrows.h"
#include "proposal/pricingmode.h"
#include "proposal/proposedchanges.h"
#include "suppliercatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// --- matching ----------------------------------------------------------------------------------

// What one thread needs for its searches: a mark per entry met, the words ranked, the
// numbers of the words the index lacks, the units read.
struct CatalogueMatcher::Scratch
{
    explicit Scratch(const catalogue::WordTable &table, qsizetype docs)
        : seen(std::size_t(docs), 0)
        , extra(table)
        , likeness(table)
    { }
    // Entries marked with this search's number are met; numbers are not reused until they
    // wrap, when every mark is cleared.
    quint32 nextMark()
    {
        if (++mark == 0) {
            std::fill(seen.begin(), seen.end(), 0);
            mark = 1;
        }
        return mark;
    }
    // A purchase has a handful of units, each read as words once.
    const QString &unitKey(const QString &unit)
    {
        auto found = units.constFind(unit);
        if (found == units.cend())
            found = units.insert(unit, catalogue::unitKey(unit));
        return *found;
    }
    std::vector<quint32> seen;
    quint32 mark = 0;
    std::vector<std::pair<qsizetype, int>> byRarity; // entries of the word, the word
    std::vector<int> ranked;
    std::vector<float> idf;
    catalogue::ExtraWords extra;
    catalogue::LikenessQuery likeness;
    QHash<QString, QString> units;
};

CatalogueMatcher::CatalogueMatcher() = default;
CatalogueMatcher::~CatalogueMatcher() = default;
CatalogueMatcher::CatalogueMatcher(CatalogueMatcher &&) noexcept = default;
CatalogueMatcher &CatalogueMatcher::operator=(CatalogueMatcher &&) noexcept = default;

catalogue::ProfileView CatalogueMatcher::profileOf(int doc) const
{
    const std::size_t d = std::size_t(doc);
    const int *ids = m_docIds.data() + m_docIdsStart[d];
    const QPair<int, int> *quantities = m_quantities.data() + m_quantitiesStart[d];
    return { { ids, std::size_t(m_docIdsStart[d + 1] - m_docIdsStart[d]) }, m_docs[d].leading,
        { quantities, std::size_t(m_quantitiesStart[d + 1] - m_quantitiesStart[d]) } };
}

QStringView CatalogueMatcher::wordsOf(int doc) const
{
    const std::size_t d = std::size_t(doc);
    return QStringView(m_wordText.data() + m_wordTextStart[d],
        qsizetype(m_wordTextStart[d + 1] - m_wordTextStart[d]));
}

int CatalogueMatcher::unitOf(const QString &unitKey)
{
    // Entries come in runs of one unit.
    if (m_lastUnit >= 0 && unitKey == m_lastUnitKey)
        return m_lastUnit;
    auto found = m_units.constFind(unitKey);
    if (found == m_units.cend())
        found = m_units.insert(unitKey, int(m_units.size()));
    m_lastUnitKey = unitKey;
    m_lastUnit = *found;
    return m_lastUnit;
}

// The slot of the entry of these words and unit, or the empty one where it would go.
std::size_t CatalogueMatcher::slotOf(int unit, QStringView words, quint32 hash) const
{
    const std::size_t mask = m_docSlots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const DocSlot &slot = m_docSlots[at];
        if (slot.doc < 0
            || (slot.hash == hash && m_docs[std::size_t(slot.doc)].unit == unit
                && wordsOf(slot.doc) == words))
            return at;
    }
}

void CatalogueMatcher::add(const CatalogueWords &entry)
{
    const int unit = unitOf(entry.unitKey);
    if ((m_docs.size() + 1) * 2 > m_docSlots.size()) {
        // Grown at half full: the slots are found again by their hashes.
        const std::size_t size = std::max<std::size_t>(64, m_docSlots.size() * 2);
        const std::vector<DocSlot> old = std::exchange(m_docSlots, std::vector<DocSlot>(size));
        for (const DocSlot &slot : old) {
            if (slot.doc < 0)
                continue;
            std::size_t at = slot.hash & (size - 1);
            while (m_docSlots[at].doc >= 0)
                at = (at + 1) & (size - 1);
            m_docSlots[at] = slot;
        }
    }
    const quint32 hash = quint32(qHashMulti(0, unit, QStringView(entry.words)));
    DocSlot &slot = m_docSlots[slotOf(unit, entry.words, hash)];
    if (slot.doc >= 0) {
        Doc &doc = m_docs[std::size_t(slot.doc)];
        const QString &offered = m_offered[doc.offered];
        // The most recent offer of the product is the one proposed.
        if (entry.offered > offered || (entry.offered == offered && entry.id > doc.id)) {
            doc.id = entry.id;
            doc.offered = offeredOf(entry.offered);
            m_found.clear();
        }
        return;
    }
    slot = { hash, int(m_docs.size()) };
    const int leading = catalogue::appendProfileOfJoined(
        entry.words, m_table, m_sequence, m_docIds, m_quantities);
    m_docIdsStart.push_back(qsizetype(m_docIds.size()));
    m_quantitiesStart.push_back(qsizetype(m_quantities.size()));
    m_wordText.insert(
        m_wordText.end(), entry.words.utf16(), entry.words.utf16() + entry.words.size());
    m_wordTextStart.push_back(qsizetype(m_wordText.size()));
    m_docs.push_back({ unit, leading, offeredOf(entry.offered), entry.id });
    m_totalLength += m_docIdsStart.back() - m_docIdsStart[m_docIdsStart.size() - 2];
    m_prepared = false;
    m_found.clear();
}

int CatalogueMatcher::offeredOf(const QString &offered)
{
    auto found = m_offeredIds.constFind(offered);
    if (found == m_offeredIds.cend()) {
        found = m_offeredIds.insert(offered, int(m_offered.size()));
        m_offered.append(offered);
    }
    return *found;
}

bool CatalogueMatcher::apply(const CatalogueWords &entry)
{
    const auto unit = m_units.constFind(entry.unitKey);
    if (unit != m_units.cend() && !m_docSlots.empty()) {
        const quint32 hash = quint32(qHashMulti(0, *unit, QStringView(entry.words)));
        const DocSlot &slot = m_docSlots[slotOf(*unit, entry.words, hash)];
        if (slot.doc >= 0) {
            const Doc &doc = m_docs[std::size_t(slot.doc)];
            if (doc.id == entry.id && entry.offered < m_offered[doc.offered])
                return false;
        }
    }
    add(entry);
    return true;
}

void CatalogueMatcher::load(CatalogueStore &store)
{
    // The catalogue read in this thread (its connection's), the entries numbered in another
    // as they come, in their order: the two take about as long.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<CatalogueWords>> batches; // guarded by mutex, as the two below
    bool done = false;
    std::exception_ptr failure;
    std::thread adder([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return done || !batches.empty(); });
            if (batches.empty())
                return;
            const std::vector<CatalogueWords> batch = std::move(batches.front());
            batches.pop_front();
            lock.unlock();
            try {
                for (const CatalogueWords &w : batch)
                    add(w);
            } catch (...) {
                lock.lock();
                failure = std::current_exception();
                done = true;
                batches.clear();
                return;
            }
            lock.lock();
        }
    });
    constexpr std::size_t batchSize = 2048;
    std::vector<CatalogueWords> batch;
    batch.reserve(batchSize);
    auto handOver = [&] {
        const std::lock_guard lock(mutex);
        if (!done)
            batches.push_back(std::exchange(batch, {}));
        batch.clear();
        batch.reserve(batchSize);
        wake.notify_one();
    };
    std::exception_ptr reading;
    try {
        store.forEachWords([&](const CatalogueWords &w) {
            batch.push_back(w);
            if (batch.size() == batchSize)
                handOver();
        });
    } catch (...) {
        reading = std::current_exception();
    }
    handOver();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_one();
    adder.join();
    if (reading)
        std::rethrow_exception(reading);
    if (failure)
        std::rethrow_exception(failure);
}

void CatalogueMatcher::prepare()
{
    if (m_prepared)
        return;
    // The length part of each entry's weight is worked out once, in an array of its own, so
    // that the walk over the postings touches nothing else.
    const double n = double(m_docs.size());
    constexpr double k1 = 1.2, b = 0.75;
    const double averageLength = n > 0 ? double(m_totalLength) / n : 0;
    m_norm.resize(size());
    m_unitOf.resize(size());
    m_lengthOf.resize(size());
    // The entries of each word in one array, counted first and then filled.
    m_start.fill(0, m_table.size() + 1);
    qsizetype longest = 0;
    for (std::size_t d = 0; d < m_docs.size(); ++d) {
        const qsizetype length = m_docIdsStart[d + 1] - m_docIdsStart[d];
        m_norm[d] = float((k1 + 1) / (1 + k1 * (1 - b + b * double(length) / averageLength)));
        m_unitOf[d] = m_docs[d].unit;
        m_lengthOf[d] = int(length);
        longest = std::max(longest, length);
    }
    for (int w : m_docIds)
        ++m_start[w + 1];
    for (qsizetype w = 1; w < m_start.size(); ++w)
        m_start[w] += m_start[w - 1];
    // Each word's entries by unit, then from the shortest (BM25's largest length part) to the
    // longest, then in the order added: a search walks its unit's alone, best first. The
    // entries put in that order by two counting passes, by length and then by unit.
    QList<int> byLength(longest + 2, 0);
    for (int length : std::as_const(m_lengthOf))
        ++byLength[length + 1];
    for (qsizetype l = 1; l < byLength.size(); ++l)
        byLength[l] += byLength[l - 1];
    QList<int> lengthOrder(size());
    for (std::size_t d = 0; d < m_docs.size(); ++d)
        lengthOrder[byLength[m_lengthOf[d]]++] = int(d);
    QList<int> byUnit(m_units.size() + 1, 0);
    for (int unit : std::as_const(m_unitOf))
        ++byUnit[unit + 1];
    for (qsizetype u = 1; u < byUnit.size(); ++u)
        byUnit[u] += byUnit[u - 1];
    QList<int> order(size());
    for (int d : std::as_const(lengthOrder))
        order[byUnit[m_unitOf[d]]++] = d;
    m_shortestFirst.resize(m_start.back());
    QList<int> fill(m_start.begin(), m_start.end() - 1);
    for (int d : std::as_const(order))
        for (int w : profileOf(d).ids)
            m_shortestFirst[fill[w]++] = d;
    // The commonest words as sets of entries, one bit each, to ask an entry whether it holds
    // the word at once.
    const qsizetype words64 = (size() + 63) / 64;
    const qsizetype common = std::max<qsizetype>(256, size() / 64);
    m_bitsOf.fill(-1, m_start.size() - 1);
    m_bits.clear();
    for (qsizetype w = 0; w + 1 < m_start.size(); ++w) {
        if (m_start[w + 1] - m_start[w] < common)
            continue;
        m_bitsOf[w] = qsizetype(m_bits.size());
        m_bits.resize(m_bits.size() + std::size_t(words64), 0);
        quint64 *bits = m_bits.data() + m_bitsOf[w];
        for (qsizetype i = m_start[w]; i < m_start[w + 1]; ++i)
            bits[m_shortestFirst[i] / 64] |= quint64(1) << (m_shortestFirst[i] % 64);
    }
    m_scratch.reset();
    m_prepared = true;
}
void CatalogueMatcher::readAhead(const QList<Wanted> &wanted, const std::function<bool()> &stop)
{
    prepare();
    if (!m_scratch)
        m_scratch = std::make_unique<Scratch>(m_table, size());
    constexpr qsizetype block = 64;
    for (qsizetype first = 0; first < wanted.size(); first += block) {
        if (stop && stop())
            return;
        for (qsizetype i = first; i < std::min(first + block, wanted.size()); ++i) {
            const Wanted &w = wanted[i];
            if (!m_wordsOf.contains(w.description))
                m_wordsOf.insert(w.description, catalogue::words(w.description));
            const QPair<QString, QString> key { w.description, w.unit };
            if (!m_found.contains(key))
                m_found.insert(key, bestWith(w.description, w.unit, *m_scratch));
        }
    }
}

std::optional<CatalogueMatcher::Match> CatalogueMatcher::best(
    const QString &description, const QString &unit)
{
    prepare();
    if (!m_scratch)
        m_scratch = std::make_unique<Scratch>(m_table, size());
    return bestWith(description, unit, *m_scratch);
}

QList<std::optional<CatalogueMatcher::Match>> CatalogueMatcher::best(
    const QList<Wanted> &wanted, int threads)
{
    return best(wanted, {}, threads);
}

QList<std::optional<CatalogueMatcher::Match>> CatalogueMatcher::best(
    const QList<Wanted> &wanted, const Ready &ready, int threads)
{
    prepare();
    QList<std::optional<Match>> found(wanted.size());
    // Each thread takes the next block of descriptions until none is left; a block is small
    // enough to share the work evenly, large enough to cost nothing to take.
    constexpr qsizetype block = 64;
    const qsizetype blocks = (wanted.size() + block - 1) / block;
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    threads = int(std::clamp<qsizetype>(blocks, 1, threads));
    std::atomic<qsizetype> next { 0 };
    std::vector<std::atomic<bool>> done(static_cast<std::size_t>(blocks));
    std::mutex mutex;
    std::condition_variable matched;
    std::exception_ptr failure; // guarded by mutex
    std::atomic<bool> failing { false };
    auto match = [&](qsizetype b, Scratch &scratch) {
        for (qsizetype i = b * block; i < std::min((b + 1) * block, wanted.size()); ++i)
            found[i] = bestWith(wanted[i].description, wanted[i].unit, scratch);
        {
            const std::lock_guard lock(mutex);
            done[std::size_t(b)] = true;
        }
        matched.notify_all();
    };
    auto work = [&] {
        try {
            Scratch scratch(m_table, size());
            for (qsizetype b; !failing && (b = next++) < blocks;)
                match(b, scratch);
        } catch (...) {
            {
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                failing = true;
            }
            matched.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    // This thread matches too, and hands the descriptions matched to `ready` in their order,
    // some at a time, so that what is done with them goes on while the others match.
    constexpr qsizetype some = 1024;
    std::exception_ptr mine;
    try {
        std::optional<Scratch> scratch;
        qsizetype handed = 0; // blocks
        while (handed < blocks && !failing) {
            qsizetype upto = handed;
            while (upto < blocks && done[std::size_t(upto)])
                ++upto;
            if (upto > handed && (!ready || upto == blocks || (upto - handed) * block >= some)) {
                if (ready)
                    ready(handed * block, std::min(upto * block, wanted.size()),
                        std::as_const(found));
                handed = upto;
                continue;
            }
            if (const qsizetype b = next++; b < blocks) {
                if (!scratch)
                    scratch.emplace(m_table, size());
                match(b, *scratch);
                continue;
            }
            // Every block taken: the first not matched yet is another thread's.
            std::unique_lock lock(mutex);
            matched.wait(lock, [&] { return failing || done[std::size_t(upto)]; });
        }
    } catch (...) {
        mine = std::current_exception();
        failing = true;
    }
    for (std::thread &t : helpers)
        t.join();
    if (mine)
        std::rethrow_exception(mine);
    if (failure)
        std::rethrow_exception(failure);
    return found;
}

std::optional<CatalogueMatcher::Match> CatalogueMatcher::bestWith(
    const QString &description, const QString &unit, Scratch &scratch) const
{
    if (const auto done = m_found.constFind({ description, unit }); done != m_found.cend())
        return *done;
    const auto unitId = m_units.constFind(scratch.unitKey(unit));
    if (unitId == m_units.cend() || m_docs.empty())
        return std::nullopt;
    const auto ahead = m_wordsOf.constFind(description);
    const QStringList words = ahead != m_wordsOf.cend() ? *ahead : catalogue::words(description);
    if (words.isEmpty())
        return std::nullopt;
    const catalogue::WordProfile query = catalogue::profileAgainst(words, scratch.extra);

    // BM25 as FTS5 computes it, each word counted once.
    const double n = double(m_docs.size());
    // Words the index lacks have no entries.
    const qsizetype indexed = m_start.size() - 1;
    auto hitsOf = [&](int w) { return w < indexed ? m_start[w + 1] - m_start[w] : 0; };
    // From the fewest entries, the first numbered first among equals: a description's few
    // words sorted in place, each moved past those with more entries.
    std::vector<std::pair<qsizetype, int>> &byRarity = scratch.byRarity;
    byRarity.clear();
    for (int w : query.ids) {
        const qsizetype hits = hitsOf(w);
        byRarity.push_back({ hits, w });
        for (std::size_t at = byRarity.size() - 1; at > 0 && byRarity[at - 1].first > hits; --at)
            std::swap(byRarity[at - 1], byRarity[at]);
    }
    // The rarest words rank best and cost least: they are ranked first, and once two words
    // and a few thousand entries have been taken the commoner words are left out of the
    // ranking (the likeness still weighs them).
    constexpr qsizetype enough = 3000;
    std::vector<int> &ranked = scratch.ranked;
    std::vector<float> &idf = scratch.idf;
    ranked.clear();
    idf.clear();
    qsizetype walked = 0;
    for (const auto &[size, w] : byRarity) {
        if (size == 0)
            continue;
        if (ranked.size() >= 2 && walked + size > enough)
            break;
        ranked.push_back(w);
        idf.push_back(
            float(std::max(1e-6, std::log((n - double(size) + 0.5) / (double(size) + 0.5)))));
        walked += size;
    }
    const int rankedCount = int(ranked.size());
    const int unitWanted = *unitId;
    const float *norm = m_norm.constData();
    const int *unitOf = m_unitOf.constData();
    const int *lengthOf = m_lengthOf.constData();
    auto holds = [&](int d, int w) {
        if (const qsizetype at = m_bitsOf[w]; at >= 0)
            return ((m_bits[std::size_t(at) + std::size_t(d / 64)] >> (d % 64)) & 1) != 0;
        const std::span<const int> ids = profileOf(d).ids;
        return std::binary_search(ids.begin(), ids.end(), w);
    };
    // An entry's rank: each ranked word it holds, summed from the rarest, as FTS5 sums them.
    auto rankOf = [&](int d) {
        float score = 0;
        for (int i = 0; i < rankedCount; ++i)
            if (holds(d, ranked[i]))
                score += idf[i] * norm[d];
        return score;
    };
    // What an entry of this length could rank at most holding every ranked word from the
    // i-th on: summed alike, so that no rank it can have exceeds it.
    auto boundFrom = [&](int i, int d) {
        float score = 0;
        for (; i < rankedCount; ++i)
            score += idf[i] * norm[d];
        return score;
    };
    // The best few by rank (then the first added), kept in order as candidates come.
    struct Ranked
    {
        float score;
        int doc;
        bool operator<(const Ranked &o) const
        {
            return score > o.score || (score == o.score && doc < o.doc);
        }
    };
    constexpr int few = 8;
    Ranked top[few];
    int kept = 0;
    auto consider = [&](const Ranked r) {
        if (kept == few && !(r < top[few - 1]))
            return;
        int at = kept < few ? kept++ : few - 1;
        for (; at > 0 && r < top[at - 1]; --at)
            top[at] = top[at - 1];
        top[at] = r;
    };
    // Each ranked word's entries of the unit, from the rarest word, each from its shortest
    // entry: an entry is ranked where it is first met. Once the few are kept, a word's walk
    // ends where its entries can no longer reach the last of them even holding every word
    // still to walk; those that hold a word walked before were met in its walk, or could not
    // reach the few then, nor later, since the last kept only rises. Entries of one length rank
    // alike and come in the order added: past the last kept, the rest of that length is
    // passed over.
    std::vector<quint32> &seen = scratch.seen;
    const quint32 mark = scratch.nextMark();
    for (int i = 0; i < rankedCount; ++i) {
        const int w = ranked[i];
        const int *const all = m_shortestFirst.constData() + m_start[w];
        const int *end = all + hitsOf(w);
        const int *it
            = std::partition_point(all, end, [&](int d) { return unitOf[d] < unitWanted; });
        end = std::partition_point(it, end, [&](int d) { return unitOf[d] == unitWanted; });
        while (it != end) {
            const int d = *it;
            if (kept == few) {
                const float bound = boundFrom(i, d);
                if (bound < top[few - 1].score)
                    break;
                if (bound == top[few - 1].score && d > top[few - 1].doc) {
                    const int length = lengthOf[d];
                    it = std::partition_point(
                        it, end, [&](int e) { return lengthOf[e] == length; });
                    continue;
                }
            }
            ++it;
            if (seen[std::size_t(d)] == mark)
                continue;
            seen[std::size_t(d)] = mark;
            consider({ rankOf(d), d });
        }
    }
    std::optional<Match> found;
    if (kept > 0)
        scratch.likeness.reset(query, scratch.extra);
    for (int i = 0; i < kept; ++i) {
        const double l = scratch.likeness(profileOf(top[i].doc));
        if (l >= catalogue::LikenessThreshold && (!found || l > found->likeness))
            found = Match { m_docs[std::size_t(top[i].doc)].id, l };
    }
    return found;
}

// --- the purchase's side ------------------------------------------------------------------------

namespace {

QString textOf(const Value &v)
{
    return v.isNull() ? QString() : v.toString();
}

QDate proposalDate(Dataset &items)
{
    if (Field *f = items.findField("DATAPROPOSTA"); f && !items.isEmpty()) {
        items.first();
        const QDate d = f->asDate();
        if (d.isValid())
            return d;
    }
    return QDate::currentDate();
}

} // namespace

QList<CatalogueEntry> pricedItemsOf(Dataset &items, QDate offered)
{
    QList<CatalogueEntry> out;
    if (!items.isActive() || pricingModeOf(items) != PricingMode::UnitPrice)
        return out;
    AllRows rows(items);
    const int desc = rows.index("DESCITEM"), unit = rows.index("UNIDADE"),
              price = rows.index("VALORPROPOSTA"), brand = rows.index("OBSPROPOSTA"),
              entity = rows.index("NOMEENTIDADE"), number = rows.index("NUMEROLICITACAO"),
              year = rows.index("EXERCICIO");
    out.reserve(rows.count());
    for (int r = 0; r < rows.count(); ++r) {
        const double p = numberOf(rows.at(r, price));
        if (!(p > 0))
            continue;
        CatalogueEntry e;
        e.description = textOf(rows.at(r, desc));
        if (e.description.trimmed().isEmpty())
            continue;
        e.unit = textOf(rows.at(r, unit)).trimmed();
        e.brand = textOf(rows.at(r, brand)).trimmed();
        e.price = p;
        e.entity = textOf(rows.at(r, entity)).trimmed();
        e.purchase = textOf(rows.at(r, number)).trimmed();
        e.year = int(numberOf(rows.at(r, year)));
        e.offered = offered;
        out.append(std::move(e));
    }
    return out;
}

namespace {

// Blank as trimmed() reads the decoded text: Windows-1252's blanks are ASCII's and 0xA0.
bool blank(const Value &v)
{
    if (v.kind() != Value::Kind::Text)
        return textOf(v).trimmed().isEmpty();
    for (const char c : v.bytes())
        if (!(c == ' ' || (c >= '\t' && c <= '\r') || c == '\xA0'))
            return false;
    return true;
}

} // namespace

PricedRows changedPricedRows(ProposalStore &store, QList<RecordedRow> &recorded)
{
    PricedRows out;
    Dataset &items = store.QComercial;
    if (!items.isActive() || pricingModeOf(items) != PricingMode::UnitPrice)
        return out;
    // This runs after every save, inside the grid's post: the rows are read where they lie,
    // without moving the current row or suspending the controls, whose resumption would reset
    // the grid under the user's cell. Only a filtered view (rare) takes the walk of all rows.
    std::optional<AllRows> all;
    if (items.filtered())
        all.emplace(items);
    auto index = [&](std::string_view name) {
        Field *f = items.findField(name);
        return f ? f->index() : -1;
    };
    static const Value none;
    auto at = [&](int r, int f) -> const Value & { return f < 0 ? none : items.valueAt(r, f); };
    const int desc = index("DESCITEM"), unit = index("UNIDADE"), price = index("VALORPROPOSTA"),
              brand = index("OBSPROPOSTA"), entity = index("NOMEENTIDADE"),
              number = index("NUMEROLICITACAO"), year = index("EXERCICIO"),
              date = index("DATAPROPOSTA");
    const int count = items.recordCount();
    out.offered = count > 0 ? dateOf(at(0, date)) : QDate();
    if (!out.offered.isValid())
        out.offered = QDate::currentDate();
    recorded.resize(count);
    for (int r = 0; r < count; ++r) {
        const double p = numberOf(at(r, price));
        if (!(p > 0))
            continue;
        const Value &d = at(r, desc), &u = at(r, unit), &b = at(r, brand);
        const size_t text = qHashMulti(0, d.bytes(), u.bytes(), b.bytes());
        RecordedRow &seen = recorded[r];
        if (seen.price == p && seen.text == text)
            continue;
        if (blank(d))
            continue;
        seen = { p, text };
        out.rows.append({ d, u, b, at(r, entity), at(r, number), p, int(numberOf(at(r, year))) });
    }
    return out;
}

QList<CatalogueEntry> entriesOf(const PricedRows &rows)
{
    QList<CatalogueEntry> out;
    out.reserve(rows.rows.size());
    for (const PricedRows::Row &r : rows.rows) {
        CatalogueEntry e;
        e.description = textOf(r.description);
        e.unit = textOf(r.unit).trimmed();
        e.brand = textOf(r.brand).trimmed();
        e.price = r.price;
        e.entity = textOf(r.entity).trimmed();
        e.purchase = textOf(r.number).trimmed();
        e.year = r.year;
        e.offered = rows.offered;
        out.append(std::move(e));
    }
    return out;
}

QList<CatalogueEntry> changedPricedItems(ProposalStore &store, QList<RecordedRow> &recorded)
{
    return entriesOf(changedPricedRows(store, recorded));
}

QList<CatalogueEntry> pricedItems(ProposalStore &store)
{
    Dataset &items = store.QComercial;
    if (!items.isActive())
        return {};
    QDate offered;
    {
        AllRows rows(items);
        offered = proposalDate(items);
    }
    return pricedItemsOf(items, offered);
}

namespace {

void requireItems(ProposalStore &store)
{
    const auto file = store.commercialFile();
    if (!store.QComercial.isActive() || !file)
        throw DataError(QStringLiteral("Não há itens nesta proposta para receber preços."));
    if (!store.writable(*file))
        throw DataError(QStringLiteral("A proposta comercial não pode ser alterada: o "
                                       "arquivo \"%1\" não foi carregado.")
                            .arg(dataFileName(*file)));
    Field *number = store.QCabecalho.findField("CNPJ_CPF");
    if (!store.QCabecalho.isActive() || !number || number->asString().trimmed().isEmpty())
        throw DataError(QStringLiteral("Informe o CNPJ ou CPF antes de preencher os preços."));
    if (pricingModeOf(store.QComercial) != PricingMode::UnitPrice)
        throw DataError(QStringLiteral("Esta proposta pede percentuais; o catálogo guarda "
                                       "preços unitários."));
}

} // namespace

QList<CatalogueProposal> proposePrices(ProposalStore &store, CatalogueMatcher &matcher,
    const std::function<QList<CatalogueEntry>(const QList<qint64> &)> &fetch)
{
    requireItems(store);
    Dataset &items = store.QComercial;
    const bool quotation = isQuotation(items);
    QList<CatalogueProposal> out;
    QHash<qint64, CatalogueEntry> byId;
    {
        AllRows rows(items);
        const int lote = rows.index("LOTE"), ordem = rows.index("ORDEM"),
                  desc = rows.index("DESCITEM"), unit = rows.index("UNIDADE"),
                  price = rows.index("VALORPROPOSTA"), maximum = rows.index("VALORMAXIMO"),
                  brand = rows.index("OBSPROPOSTA");
        // The items without a price, matched all at once.
        QList<int> unpriced;
        QList<CatalogueMatcher::Wanted> asked;
        for (int r = 0; r < rows.count(); ++r) {
            if (numberOf(rows.at(r, price)) > 0)
                continue;
            unpriced << r;
            asked.append({ textOf(rows.at(r, desc)), textOf(rows.at(r, unit)) });
        }
        // The entries proposed read as the matches come.
        const QList<std::optional<CatalogueMatcher::Match>> matches = matcher.best(asked,
            [&](qsizetype first, qsizetype end,
                const QList<std::optional<CatalogueMatcher::Match>> &found) {
                QList<qint64> ids;
                for (qsizetype i = first; i < end; ++i)
                    if (found[i])
                        ids << found[i]->id;
                for (CatalogueEntry &e : fetch(ids))
                    byId.insert(e.id, std::move(e));
            });
        for (qsizetype i = 0; i < unpriced.size(); ++i) {
            const auto &match = matches[i];
            if (!match)
                continue;
            const int r = unpriced[i];
            CatalogueProposal p;
            p.item = asked[i].description;
            p.unit = asked[i].unit;
            p.row = rows.bookmarkAt(r);
            p.lote = int(numberOf(rows.at(r, lote)));
            p.ordem = int(numberOf(rows.at(r, ordem)));
            p.maximum = quotation ? 0 : numberOf(rows.at(r, maximum));
            p.oldBrand = textOf(rows.at(r, brand));
            p.likeness = match->likeness;
            p.entry.id = match->id;
            out.append(std::move(p));
        }
    }
    QList<CatalogueProposal> found;
    found.reserve(out.size());
    for (CatalogueProposal &p : out) {
        const auto e = byId.constFind(p.entry.id);
        if (e == byId.cend())
            continue; // removed meanwhile
        p.entry = *e;
        found.append(std::move(p));
    }
    return found;
}

QList<CatalogueProposal> proposeFromCatalogue(ProposalStore &store, CatalogueStore &catalogue)
{
    requireItems(store);
    CatalogueMatcher matcher;
    matcher.load(catalogue);
    return proposePrices(
        store, matcher, [&](const QList<qint64> &ids) { return catalogue.entries(ids); });
}

QList<CatalogueProposal> proposeFromCatalogue(ProposalStore &store, SupplierCatalogue &catalogue)
{
    requireItems(store);
    QList<CatalogueProposal> proposals;
    catalogue.withIndex([&](CatalogueMatcher &matcher) {
        proposals = proposePrices(store, matcher,
            [&](const QList<qint64> &ids) { return catalogue.store().entries(ids); });
    });
    return proposals;
}

QList<CatalogueProposal> proposeFromFolder(ProposalStore &store, const QString &folder)
{
    requireItems(store);
    const QDir dir(folder);
    QString path;
    for (DataFile f : { DataFile::Cotacao, DataFile::Comercial })
        if (QFileInfo(dir.filePath(dataFileName(f))).isFile()) {
            path = dir.filePath(dataFileName(f));
            break;
        }
    if (path.isEmpty())
        throw DataError(
            QStringLiteral("A pasta \"%1\" não tem \"%2\" nem \"%3\".")
                .arg(QDir::toNativeSeparators(folder), dataFileName(DataFile::Comercial),
                    dataFileName(DataFile::Cotacao)));
    if (QFileInfo(path).canonicalFilePath()
        == QFileInfo(store.path(*store.commercialFile())).canonicalFilePath())
        throw DataError(QStringLiteral("Escolha a pasta de outra proposta."));
    // Read only: the other purchase's files stay as they are.
    Dataset other(QStringLiteral("QOutraProposta"));
    other.LoadFromFile(path);
    QList<CatalogueEntry> entries;
    {
        QDate offered;
        if (Field *f = other.findField("DATAPROPOSTA"); f && !other.isEmpty()) {
            other.first();
            offered = f->asDate();
        }
        entries = pricedItemsOf(other, offered);
    }
    CatalogueMatcher matcher;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i].id = i + 1;
        matcher.add({ entries[i].id, catalogue::unitKey(entries[i].unit),
            catalogue::words(entries[i].description).join(u' '),
            entries[i].offered.toString(Qt::ISODate) });
    }
    return proposePrices(store, matcher, [&](const QList<qint64> &ids) {
        QList<CatalogueEntry> out;
        for (qint64 id : ids)
            out << entries[id - 1];
        return out;
    });
}

QList<CatalogueMatcher::Wanted> itemDescriptions(ProposalStore &store)
{
    // Read where the rows lie, the current row and the grid left alone; a filtered view
    // (rare) is left out.
    Dataset &items = store.QComercial;
    QList<CatalogueMatcher::Wanted> out;
    Field *desc = items.isActive() && !items.filtered() ? items.findField("DESCITEM") : nullptr;
    Field *unit = desc ? items.findField("UNIDADE") : nullptr;
    if (!unit)
        return out;
    out.reserve(items.recordCount());
    for (int r = 0; r < items.recordCount(); ++r)
        out.append(
            { textOf(items.valueAt(r, desc->index())), textOf(items.valueAt(r, unit->index())) });
    return out;
}

ProposedChanges planOf(ProposalStore &store, const QList<CatalogueProposal> &proposals)
{
    ProposedChanges plan;
    plan.mode = PricingMode::UnitPrice;
    Field *brandField = store.QComercial.findField("OBSPROPOSTA");
    const int brandWidth = brandField ? brandField->width() : 200;
    for (const CatalogueProposal &p : proposals) {
        ItemChange c;
        c.row = p.row;
        c.lote = p.lote;
        c.ordem = p.ordem;
        c.item = p.item;
        c.oldBrand = p.oldBrand;
        c.sourceDescription = p.entry.description;
        c.likeness = p.likeness;
        c.sourceDate = p.entry.offered;
        c.sourceName = p.entry.purchase.isEmpty() && p.entry.year == 0
            ? p.entry.entity
            : QStringLiteral("%1 (%2/%3)").arg(p.entry.entity, p.entry.purchase).arg(p.entry.year);
        // The grid takes at most four decimals.
        c.offer = std::round(p.entry.price * 10000) / 10000;
        const QString brand = p.entry.brand.trimmed();
        if (!brand.isEmpty() && brand.size() <= brandWidth && codepage::canEncode(brand))
            c.brand = brand;
        plan.changes.append(c);
        if (p.overMaximum())
            plan.overMaximum.append({ p.row, 0, p.lote, p.ordem, p.item, *c.offer, p.maximum });
    }
    return plan;
}

/*
 * Computes a four-level cascade of selections over the rows of QTecnica, and records which option
 * of the lowest level is chosen. Each level is filled by filtering the dataset on the codes
 * selected above it, so levels must be filled from the top down. The options come last, from a
 * filter on all four codes. Besides its own lists, the class depends on the dataset's filter and
 * cursor, which its builders move and which other users of QTecnica see as well.
 */
#include "technicalproposal.h"

#include "data/dataset.h"
#include "data/proposalstore.h"

#include <QSet>
#include <QVariantList>

namespace technical {

namespace {

struct LevelFields
{
    const char *code;
    const char *description; // nullptr for the lot, whose entry is its code alone
};

// Indexed by Level, so the rows must stay in the enum's order. filterText() also relies on that
// order when it pairs codes with fields.
constexpr std::array<LevelFields, levelCount> kLevels { {
    { "LOTE", nullptr },
    { "ORDEM", "DESCITEM" },
    { "GRUPO", "DESCGRUPO" },
    { "ITEMTECNICA", "DESCITEMTECNICA" },
} };

// codeOf() counts on exactly one blank before the hyphen; a different separator would need a
// change there too.
const QString kSeparator = QStringLiteral(" - ");

QString entryText(Dataset &ds, Level level)
{
    const LevelFields &f = kLevels[std::size_t(level)];
    const QString code = ds.fieldByName(f.code).asString();
    if (!f.description)
        return code;
    return code + kSeparator + ds.fieldByName(f.description).asString();
}

} // namespace

QString codeOf(Level level, const QString &entry)
{
    if (level == Level::Lote)
        return entry;
    // The 1-based position p of the first "-", and its first p - 2 characters.
    const qsizetype hyphen = entry.indexOf(QLatin1Char('-'));
    // Covers a missing hyphen (-1) and one at the very start (0). left() with a negative length
    // returns the whole string, so the entry would otherwise pass as its own code.
    if (hyphen < 1)
        return QString();
    // In "12 - Papel" the hyphen is at index 3, and left(2) gives "12".
    return entry.left(hyphen - 1);
}

QString filterText(const QStringList &codes)
{
    QString text;
    for (qsizetype i = 0; i < codes.size() && i < levelCount; ++i) {
        if (i > 0)
            text += QStringLiteral(" AND ");
        text += QLatin1String(kLevels[std::size_t(i)].code) + QStringLiteral(" = ") + codes[i]
            + QLatin1Char(' ');
    }
    return text;
}

QString optionName(const QString &pontuacao)
{
    return QLatin1Char('x') + pontuacao;
}

QString optionCode(const QString &name)
{
    return name.mid(1);
}

} // namespace technical

using namespace technical;

TechnicalProposal::TechnicalProposal(ProposalStore &store)
    : m_store(store)
{ }

const QStringList &TechnicalProposal::entries(Level level) const
{
    return m_entries[std::size_t(index(level))];
}

int TechnicalProposal::selected(Level level) const
{
    return m_selected[std::size_t(index(level))];
}

QString TechnicalProposal::code(Level level) const
{
    const int i = selected(level);
    return i < 0 ? QString() : codeOf(level, entries(level)[i]);
}

// Also returns an empty list for Level::Lote, which has nothing above it; fill() therefore treats
// the lot apart from a level whose upper codes are missing.
QStringList TechnicalProposal::codesAbove(Level level) const
{
    QStringList codes;
    for (int l = 0; l < index(level); ++l) {
        const QString c = code(Level(l));
        if (c.isEmpty())
            return {};
        codes << c;
    }
    return codes;
}

void TechnicalProposal::applyFilter(const QStringList &codes)
{
    Dataset &ds = m_store.QTecnica;
    // Switched off before the text changes. With no codes it stays off, and all rows are visible.
    ds.setFiltered(false);
    if (codes.isEmpty())
        return;
    ds.setFilter(filterText(codes));
    ds.setFiltered(true);
}

// The options hang on the lowest level, so they go whichever level the clearing starts from.
void TechnicalProposal::clearFrom(Level level)
{
    for (int l = index(level); l < levelCount; ++l) {
        m_entries[std::size_t(l)].clear();
        m_selected[std::size_t(l)] = -1;
    }
    m_options.clear();
    m_checked = -1;
}

void TechnicalProposal::Lote()
{
    // Clears before the check for a closed dataset, so that a closed one leaves empty lists rather
    // than old entries.
    clearFrom(Level::Lote);
    Dataset &ds = m_store.QTecnica;
    if (!ds.isActive())
        return;
    applyFilter({});
    fill(Level::Lote);
}

void TechnicalProposal::fill(Level level)
{
    const std::size_t l = std::size_t(index(level));
    m_entries[l].clear();
    m_selected[l] = -1;
    Dataset &ds = m_store.QTecnica;
    if (!ds.isActive())
        return;
    if (level != Level::Lote) {
        const QStringList codes = codesAbove(level);
        // Some level above has no code. Going on would list rows under whatever filter was set
        // before.
        if (codes.isEmpty())
            return;
        applyFilter(codes);
    }
    // The selector's own search for a text ignores letter case.
    QSet<QString> listed;
    QStringList &list = m_entries[l];
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString text = entryText(ds, level);
        // "PAPEL" and "Papel" count as one entry, shown in the spelling of the row that comes
        // first.
        const QString folded = text.toCaseFolded();
        if (listed.contains(folded))
            continue;
        listed.insert(folded);
        list << text;
    }
    if (!list.isEmpty())
        m_selected[l] = 0;
}

void TechnicalProposal::Ordem()
{
    fill(Level::Ordem);
}

void TechnicalProposal::Grupo()
{
    fill(Level::Grupo);
}

void TechnicalProposal::ItemTecnica()
{
    fill(Level::ItemTecnica);
}

void TechnicalProposal::MostraResposta()
{
    m_options.clear();
    m_checked = -1;
    Dataset &ds = m_store.QTecnica;
    if (!ds.isActive())
        return;
    QStringList codes = codesAbove(Level::ItemTecnica);
    const QString item = code(Level::ItemTecnica);
    if (codes.isEmpty() || item.isEmpty())
        return;
    codes << item;
    applyFilter(codes);
    // The fields are looked up once before the loop; reading them after each next() gives the
    // values of the row then current.
    Field &pontuacao = ds.fieldByName("PONTUACAO");
    Field &description = ds.fieldByName("DESCPONTUACAO");
    Field &pontos = ds.fieldByName("PONTOS");
    Field &marcada = ds.fieldByName("MARCADA");
    for (ds.first(); !ds.eof(); ds.next()) {
        // PONTUACAO 10 with PONTOS 5 gives the name "x10" and a caption ending in " (5)".
        // GravaResposta() gets the code back from the name, so the two must stay in step.
        m_options.push_back({ optionName(pontuacao.asString()),
            description.asString() + QStringLiteral(" (") + pontos.asString() + QLatin1Char(')') });
        if (marcada.asString() == QLatin1String("S"))
            m_checked = int(m_options.size()) - 1;
    }
}

void TechnicalProposal::select(Level level, int entry)
{
    const std::size_t l = std::size_t(index(level));
    if (entry < 0 || entry >= m_entries[l].size())
        return;
    m_selected[l] = entry;
    // Runs downwards because fill() reads the selections above it, each of which the previous turn
    // has just reset.
    for (int below = index(level) + 1; below < levelCount; ++below)
        fill(Level(below));
    MostraResposta();
}

void TechnicalProposal::build()
{
    Lote();
    // Selecting the lot that is already selected looks idle, but it is what fills the levels
    // beneath. Without lots there is nothing to do, as Lote() has cleared everything.
    if (selected(Level::Lote) >= 0)
        select(Level::Lote, selected(Level::Lote));
}

void TechnicalProposal::rebuildKeeping()
{
    // Taken before the loop, since Lote() clears the entries that code() reads.
    std::array<QString, levelCount> previous;
    for (int l = 0; l < levelCount; ++l)
        previous[std::size_t(l)] = code(Level(l));

    // Turns false at the first code that is gone. If the codes were 1, 2, 3, 4 and group 3 has
    // vanished, lot 1 and bid item 2 are kept, while the group and the technical item take their
    // first entries, even if a code 4 exists there.
    bool keeping = true;
    for (int l = 0; l < levelCount; ++l) {
        const Level level = Level(l);
        if (level == Level::Lote)
            Lote();
        else
            fill(level);
        if (!keeping)
            continue;
        const QStringList &list = entries(level);
        qsizetype found = -1;
        // Compares codes, not whole entries, so a row whose description was edited is still found.
        // An empty old code matches nothing.
        for (qsizetype i = 0; i < list.size() && found < 0; ++i)
            if (!previous[std::size_t(l)].isEmpty()
                && codeOf(level, list[i]) == previous[std::size_t(l)])
                found = i;
        if (found < 0)
            keeping = false;
        else
            m_selected[std::size_t(l)] = int(found);
    }
    MostraResposta();
}

// The rows are written first, then the file. If a write fails, m_checked keeps its old value and
// nothing is saved.
void TechnicalProposal::GravaResposta(int checked)
{
    if (checked < 0 || checked >= int(m_options.size()))
        return;
    QStringList codes = codesAbove(Level::ItemTecnica);
    const QString item = code(Level::ItemTecnica);
    if (codes.isEmpty() || item.isEmpty())
        return;
    codes << item;

    Dataset &ds = m_store.QTecnica;
    ds.setFiltered(false);
    try {
        Field &marcada = ds.fieldByName("MARCADA");
        // With three options and checked = 1 the rows get "N", "S", "N"; writing the others too
        // removes the earlier mark.
        for (std::size_t i = 0; i < m_options.size(); ++i) {
            // The values must follow the order of the field names passed to locate().
            const QVariantList key { codes[0], codes[1], codes[2], codes[3],
                optionCode(m_options[i].name) };
            if (!ds.locate(QStringLiteral("LOTE;ORDEM;GRUPO;ITEMTECNICA;PONTUACAO"), key,
                    LocateOptions { false, true }))
                continue;
            ds.edit();
            marcada.setAsString(int(i) == checked ? QStringLiteral("S") : QStringLiteral("N"));
            ds.post();
        }
    } catch (...) {
        // A failed write can leave the row in edit state; it is dropped before the filter comes
        // back on.
        if (ds.state() != DatasetState::Browse && ds.isActive())
            ds.cancel();
        ds.setFiltered(true);
        throw;
    }
    // Same filter text: the dataset shows the same technical item's options again.
    ds.setFiltered(true);
    // Set before saving, so that it agrees with the marked rows even when SalvaTecnica() throws.
    m_checked = checked;
    m_store.SalvaTecnica();
}

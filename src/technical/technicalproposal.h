#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class ProposalStore;

namespace technical {

// The four cascading selectors over QTecnica, top to bottom.
enum class Level { Lote, Ordem, Grupo, ItemTecnica };
inline constexpr int levelCount = 4;

// The code an entry stands for: a lot entry is its code; the other entries are the code, " - "
// and a description, and the code is the text before the first "-" less the blank before it
// ("12 - Papel" gives "12"). Codes are written without a hyphen, so the first one is the
// separator's. An entry without a hyphen gives an empty code.
QString codeOf(Level level, const QString &entry);

// The filter text that narrows QTecnica to the rows beneath the codes, one per level from the
// lot down: "LOTE = 1 ", "LOTE = 1  AND ORDEM = 2 ", ... At most four codes.
QString filterText(const QStringList &codes);

// An option button is named "x" followed by its row's PONTUACAO; everything after the "x" is
// taken back as the code, whatever its number of digits ("x10" gives "10").
QString optionName(const QString &pontuacao);
QString optionCode(const QString &name);

// One option of the selected technical item, as its button shows it.
struct Option
{
    QString name;    // "x" + PONTUACAO
    QString caption; // DESCPONTUACAO, " (", PONTOS, ")"
};

} // namespace technical

// The technical questionnaire's selectors and answers over QTecnica, without widgets: the
// entries of the four selectors with the selected one of each, the options of the selected
// technical item and which of them shows checked. A page mirrors this state on its widgets.
//
// Each builder refills one level from the rows that pass the filter of the codes above it
// (the dataset's filter is switched off, set and switched on again), listing each entry text
// once (letter case ignored) in the dataset's order, which is ascending code order, and selects
// the first entry. A level above which some code is empty (an empty selector, a null code)
// stays empty, and so does everything beneath it: a questionnaire without rows gives empty
// selectors and no option, and no error. After MostraResposta the dataset stays filtered on
// the selected technical item, which is what the search dialog lists.
//
// Errors of the dataset layer pass through (a closed dataset reads as having no rows).
class TechnicalProposal final
{
public:
    using Level = technical::Level;

    explicit TechnicalProposal(ProposalStore &store);

    const QStringList &entries(Level level) const;
    int selected(Level level) const; // -1 when the level is empty
    QString code(Level level) const; // the selected entry's code; empty when none
    const std::vector<technical::Option> &options() const { return m_options; }
    // The option shown checked: the last one marked "S" in PONTUACAO order, as checking each
    // radio button in turn would leave it; -1 when none is marked.
    int checkedOption() const { return m_checked; }

    // The builders. Lote lists the lots of every row (the filter goes off first, so that a
    // rebuild sees them all); Ordem, Grupo and ItemTecnica the entries beneath the selected
    // codes; MostraResposta the options of the selected technical item.
    void Lote();
    void Ordem();
    void Grupo();
    void ItemTecnica();
    void MostraResposta();

    // The user picked the entry `entry` at `level` (the selectors' change handlers): every
    // level beneath is refilled and reset to its first entry, and the options are rebuilt.
    // An index out of range changes nothing.
    void select(Level level, int entry);
    // The whole chain from the first lot, as at start: Lote, then the lot's change handler.
    void build();
    // The whole chain again after the rows were read anew, keeping at each level the entry of
    // the code selected before where it still exists; from the first level where it does not,
    // the first entries.
    void rebuildKeeping();

    // The answer: the option at `checked` becomes the technical item's choice. Every option
    // of the technical item gets MARCADA "S" (the checked one) or "N" (the others), each in
    // its own row, found again by its five key values; an option whose row is gone is
    // skipped. The filter is switched off for the writes and on again after them, however
    // they end. Then Tecnica.xml alone is saved (ProposalStore::SalvaTecnica), so that the
    // answer outlives the program; its errors pass through with the rows already marked.
    // An index out of range writes nothing.
    void GravaResposta(int checked);

private:
    static constexpr int index(Level level) { return static_cast<int>(level); }
    // Refills one level below Lote from the rows beneath the selected codes above it.
    void fill(Level level);
    // The codes of the levels above `level`, or an empty list when one of them is empty.
    QStringList codesAbove(Level level) const;
    void applyFilter(const QStringList &codes);
    void clearFrom(Level level);

    ProposalStore &m_store;
    std::array<QStringList, technical::levelCount> m_entries;
    std::array<int, technical::levelCount> m_selected { -1, -1, -1, -1 };
    std::vector<technical::Option> m_options;
    int m_checked = -1;
};

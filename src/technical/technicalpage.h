#pragma once

#include "technicalproposal.h"

#include <QWidget>

#include <array>
#include <vector>

class Messenger;
class ProposalStore;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QScrollArea;

// The technical proposal page (tabTecnica): the four selectors over QTecnica (ComboBox1 to
// ComboBox4: lot, bid item, group, technical item) and the box "Opções" with one radio
// button per option of the selected technical item. The cascade and the answers are
// TechnicalProposal's; the page shows its state and passes the user's picks on.
//
// A selector runs its change handler only when the user picks an entry. Checking an option,
// by click or by keyboard, is the answer, stored at once in Tecnica.xml (also for a technical
// item with a single option). Options beyond the box's height scroll into view.
class TechnicalPage final : public QWidget
{
    Q_OBJECT
public:
    TechnicalPage(ProposalStore &store, Messenger &messenger, QWidget *parent = nullptr);

    // False once the technical file failed to load: the page then offers no change.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // Fills the lot selector ComboBox1 with the distinct lots of QTecnica, the first selected.
    // Throws the dataset layer's errors (the start-up reports them).
    void Lote();
    // The selectors' change handlers: each rebuilds the levels beneath it, reset to their first
    // entries, and the option buttons. Throw the dataset layer's errors; the user's picks run
    // them inside guarded().
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    // The rows were read anew (the reload command): the page is built again, keeping the
    // selected lot, bid item, group and technical item where they still exist. Shows its own
    // errors; throws nothing.
    void reloaded();

    // Selects a criterion by its codes, lot first (bid item, group, technical item after it):
    // each selector is set to its code and its change handler runs, as if the user picked it.
    // A code the selector lacks ends the walk there. Returns where the focus should go: the
    // first option, else the last selector set, else the page. Throws what the handlers throw.
    QWidget *showCriterion(const QStringList &codes);

    const TechnicalProposal &proposal() const { return m_proposal; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    using Level = technical::Level;
    void createControls();
    void placeOptionBox();
    QComboBox *selector(Level level) const { return m_selectors[std::size_t(level)]; }
    void change(Level level);
    // Runs a step of the cascade and shows what it left, also when it failed halfway.
    template <class F>
    void rebuild(F &&step);
    // Every selector and the option buttons from the cascade's state.
    void showState();
    static void fitListToEntries(QComboBox &combo);
    void showSelector(Level level);
    // The option buttons of the selected technical item (MostraResposta's widgets).
    void showOptions();
    void GravaResposta(int option);
    void chainTabOrder();

    Messenger &m_messenger;
    TechnicalProposal m_proposal;
    bool m_editable = true;
    // False while the option buttons are built and checked from the stored marks, so that
    // checking them from code writes nothing.
    bool FExecutaGrava = false;

    std::array<QComboBox *, technical::levelCount> m_selectors {};
    QGroupBox *GroupBox1 = nullptr;
    QScrollArea *m_optionArea = nullptr;
    QWidget *m_optionHolder = nullptr;
    std::vector<QRadioButton *> m_options;
};

#pragma once

#include <QWidget>

class Messenger;
class ProposalStore;

// The technical proposal page (tabTecnica): the four selectors over QTecnica and the box of
// the options of one technical item.
class TechnicalPage final : public QWidget
{
    Q_OBJECT
public:
    TechnicalPage(ProposalStore &store, Messenger &messenger, QWidget *parent = nullptr);

    // False once the technical file failed to load: the page then offers no change.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // Fills the lot selector ComboBox1 with the distinct lots of QTecnica, the first selected.
    void Lote();
    // The lot's change handler: rebuilds the levels beneath it.
    void ComboBox1Change();

private:
    ProposalStore &m_store;
    Messenger &m_messenger;
    bool m_editable = true;
};

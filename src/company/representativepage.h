#pragma once

#include <QWidget>

class Messenger;
class ProposalStore;

// The legal representative page (tsRepresentanteLegal): the editors and the list over
// QRepresentante.
class RepresentativePage final : public QWidget
{
    Q_OBJECT
public:
    RepresentativePage(ProposalStore &store, Messenger &messenger, QWidget *parent = nullptr);

    // False once the representative file failed to load: the page then offers no change.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // Enabled and read-only states of the representative editors and buttons.
    void EstadoRepresentante();
    // The representative's number is a CPF: its editor shows the template, the field keeps
    // the digits. Needs QRepresentante's fields (declared with the store).
    void MascaraRepresentante();

private:
    ProposalStore &m_store;
    Messenger &m_messenger;
    bool m_editable = true;
};

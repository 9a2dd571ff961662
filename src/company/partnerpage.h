#pragma once

#include <QWidget>

class Messenger;
class ProposalStore;

// The partner board (TabQuadroSocio): the partner buffer's editors over QQuadroAux and the
// list of partners over QQuadro.
class PartnerPage final : public QWidget
{
    Q_OBJECT
public:
    PartnerPage(ProposalStore &store, Messenger &messenger, QWidget *parent = nullptr);

    // False once the partner file failed to load: the page then offers no change.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // Enabled and read-only states of the partner editors and buttons, from the buffer's
    // state and the number of partners.
    void EstadoQuadroSocio();

private:
    ProposalStore &m_store;
    Messenger &m_messenger;
    bool m_editable = true;
};

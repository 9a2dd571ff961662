#include "representativepage.h"

#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/cnpjcpf.h"

RepresentativePage::RepresentativePage(ProposalStore &store, Messenger &messenger, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("tsRepresentanteLegal"));
}

// A page whose file failed to load disables its commands.
void RepresentativePage::setEditable(bool editable)
{
    m_editable = editable;
}

void RepresentativePage::EstadoRepresentante() { }

void RepresentativePage::MascaraRepresentante()
{
    m_store.QRepresentante.fieldByName("CPF").setEditMask(cpfTemplate.toString());
}

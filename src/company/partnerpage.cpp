#include "partnerpage.h"

#include "data/messenger.h"
#include "data/proposalstore.h"

PartnerPage::PartnerPage(ProposalStore &store, Messenger &messenger, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("TabQuadroSocio"));
}

// A page whose file failed to load disables its commands.
void PartnerPage::setEditable(bool editable)
{
    m_editable = editable;
}

void PartnerPage::EstadoQuadroSocio() { }

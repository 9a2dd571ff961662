#include "technicalpage.h"

#include "data/messenger.h"
#include "data/proposalstore.h"

TechnicalPage::TechnicalPage(ProposalStore &store, Messenger &messenger, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("tabTecnica"));
}

// A page whose file failed to load disables its commands.
void TechnicalPage::setEditable(bool editable)
{
    m_editable = editable;
}

void TechnicalPage::Lote() { }

void TechnicalPage::ComboBox1Change() { }

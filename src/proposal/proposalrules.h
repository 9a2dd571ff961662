#pragma once

class ProposalStore;

// The proposal's rules on the item and header datasets, put in place once, before the first
// load:
//   QComercialBeforeInsert: refuses (SilentAbort) unless FCarregamentoInicial;
//   QComercialBeforeDelete: always refuses;
//   QComercialCalcFields:   VALORITEM = QUANTIDADE x VALORPROPOSTA;
//   QComercialAfterPost:    saves the data files (ProposalStore::saveAfterItemPost);
//   QCabecalhoAfterPost:    replicates the header into the first item row (ReplicaDados).
// The hooks hold a reference to the store; the store clears them before its datasets go.
void installProposalRules(ProposalStore &store);

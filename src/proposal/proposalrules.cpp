#include "proposalrules.h"

#include "header.h"

#include "data/errors.h"
#include "data/proposalstore.h"

void installProposalRules(ProposalStore &store)
{
    Dataset &items = store.QComercial;
    // Rows come only from the start-up loader.
    items.beforeInsert = [&store] {
        if (!store.FCarregamentoInicial)
            throw SilentAbort {};
    };
    // The entity's items are never removed.
    items.beforeDelete = [] { throw SilentAbort {}; };
    // The declared fields never change, so their places are looked up once, not per row.
    items.onCalcFields = [item = items.fieldByName("VALORITEM").index(),
                             quantity = items.fieldByName("QUANTIDADE").index(),
                             price = items.fieldByName("VALORPROPOSTA").index()](Dataset &ds) {
        ds.field(item).setAsFloat(ds.field(quantity).asFloat() * ds.field(price).asFloat());
    };
    items.afterPost = [&store] { store.saveAfterItemPost(); };

    // The header lives in the first item row.
    store.QCabecalho.afterPost = [&store] { ReplicaDados(store); };
}

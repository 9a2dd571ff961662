// Saves the item file of a folder over and over, until it is killed: the other half of the
// interrupted-save test. Prints "ready" once the file is loaded.

#include "data/errors.h"
#include "data/proposalstore.h"
#include "proposal/proposalrules.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: savechild FOLDER\n", stderr);
        return 2;
    }
    try {
        ProposalStore store(QString::fromLocal8Bit(argv[1]));
        installProposalRules(store);
        store.FCarregamentoInicial = true;
        store.CarregaComercial();
        store.FCarregamentoInicial = false;
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (int i = 1;; ++i) {
            store.QComercial.first();
            store.QComercial.edit();
            store.QComercial.fieldByName("VALORPROPOSTA").setAsFloat(i);
            store.QComercial.post(); // saves
        }
    } catch (const AppError &e) {
        std::fprintf(stdout, "error: %s\n", e.what());
        return 1;
    }
}

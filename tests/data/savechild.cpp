// Saves the item file of a folder over and over, until it is killed: the other half of the
// interrupted-save test. Once the file is loaded and saved a first time, prints "ready" and the
// milliseconds that save took, so that the test kills it within a few saves, not seconds.

#include "data/errors.h"
#include "data/proposalstore.h"
#include "proposal/proposalrules.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
        const auto save = [&store](int i) {
            store.QComercial.first();
            store.QComercial.edit();
            store.QComercial.fieldByName("VALORPROPOSTA").setAsFloat(i);
            store.QComercial.post(); // saves
        };
        QElapsedTimer first;
        first.start();
        save(1);
        std::fprintf(stdout, "ready %lld\n", static_cast<long long>(first.elapsed()));
        std::fflush(stdout);
        for (int i = 2;; ++i)
            save(i);
    } catch (const AppError &e) {
        std::fprintf(stdout, "error: %s\n", e.what());
        return 1;
    }
}

// Records batches of entries into a catalogue over and over, until it is killed: the other half
// of the interrupted-recording test. Prints "ready" once the catalogue is open.

#include "catalogue/cataloguestore.h"
#include "data/errors.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: cataloguechild FILE BATCH\n", stderr);
        return 2;
    }
    try {
        CatalogueStore store(QString::fromLocal8Bit(argv[1]));
        const int batch = QByteArray(argv[2]).toInt();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (int round = 0;; ++round) {
            QList<CatalogueEntry> entries;
            for (int i = 0; i < batch; ++i) {
                CatalogueEntry e;
                e.description = QStringLiteral("Produto %1 da rodada %2, caixa com %1 unidades")
                                    .arg(i)
                                    .arg(round);
                e.unit = QStringLiteral("CX");
                e.price = 1 + i;
                e.entity = QStringLiteral("Entidade");
                e.purchase = QString::number(round);
                e.year = 2025;
                entries << e;
            }
            store.record(entries);
        }
    } catch (const AppError &e) {
        std::fprintf(stdout, "error: %s\n", e.what());
        return 1;
    }
}

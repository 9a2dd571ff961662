// Measures the program's start-up on a large purchase: the main window is built over a
// folder holding a commercial file of N items (and the other three files), shown offscreen,
// and the clock stops when the window is ready, its show handler has run and the item file
// has been rewritten. Not a test: it prints times and checks only that the start-up worked.

#include "app/tfrm_principal.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/proposalrules.h"
#include "proposal/startup.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include "benchwindow.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::PrintingMessenger;
using bench::set;

// The purchase as the entity hands it over: items judged per lot, a questionnaire, a partner
// and a representative.
void writePurchase(const QString &folder, int items)
{
    ProposalStore store(folder);
    bench::writeItems(store, items, { QStringLiteral("G"), true, false });
    bench::writeOtherFiles(store, items, false);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One start-up over a fresh copy of the purchase; the time in milliseconds, or -1.
double startOnce(const QString &source, int run)
{
    QTemporaryDir dir;
    for (DataFile f : { DataFile::Comercial, DataFile::Tecnica, DataFile::QuadroSocio,
             DataFile::Representante }) {
        const QString name = dataFileName(f);
        if (!QFile::copy(source + QLatin1Char('/') + name, dir.filePath(name)))
            return -1;
    }
    const QString itemFile = dir.filePath(dataFileName(DataFile::Comercial));
    const QByteArray before = readAll(itemFile);

    PrintingMessenger messenger;
    QElapsedTimer clock;
    clock.start();
    ProposalStore store(dir.path());
    // As the program starts: the files parsed while the window is built.
    StartupPrefetch prefetch(store);
    prefetch.install(store);
    installProposalRules(store);
    TFrm_Principal window(messenger, store);
    store.setPacketSource({});
    window.show();
    QCoreApplication::processEvents();
    const double ms = clock.nsecsElapsed() / 1e6;

    const QByteArray after = readAll(itemFile);
    // The start-up rewrites the item file with every copied row marked as inserted.
    if (messenger.messages > 0 || after == before || !after.contains("RowState=\"4\"")) {
        std::fprintf(stderr, "run %d: the start-up did not complete as expected\n", run);
        return -1;
    }
    window.close();
    return ms;
}

// A digest of the file read in blocks: the measure of the program's memory must not hold a
// copy of the file of its own.
QByteArray digestOf(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return hash.result();
}

// The window started once over the folder's own files, until they are written.
bool openOnce(const QString &folder)
{
    const QString itemFile = folder + QLatin1Char('/') + dataFileName(DataFile::Comercial);
    const QByteArray before = digestOf(itemFile);
    PrintingMessenger messenger;
    ProposalStore store(folder);
    StartupPrefetch prefetch(store);
    prefetch.install(store);
    installProposalRules(store);
    TFrm_Principal window(messenger, store);
    store.setPacketSource({});
    window.show();
    QCoreApplication::processEvents();
    return messenger.messages == 0 && digestOf(itemFile) != before;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList args = QCoreApplication::arguments().mid(1);
    // Single steps for an outside measure of memory, each in a process of its own: write a
    // purchase, start the window over it once, or show an empty window as the baseline.
    if (args.size() == 3 && args[0] == QLatin1String("--write") && args[1].toInt() > 0) {
        QDir().mkpath(args[2]);
        writePurchase(args[2], args[1].toInt());
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("--open"))
        return openOnce(args[1]) ? 0 : 1;
    if (args.size() == 1 && args[0] == QLatin1String("--empty")) {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QCoreApplication::processEvents();
        return 0;
    }

    int runs = 3;
    std::vector<int> sizes;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i].toInt() > 0)
            sizes.push_back(args[i].toInt());
        else {
            std::fprintf(stderr,
                "usage: bench-startup [--runs N] [ITEMS...]\n"
                "       bench-startup --write ITEMS FOLDER | --open FOLDER | --empty\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = { 10000, 100000 };

    bool ok = true;
    for (int items : sizes) {
        QTemporaryDir source;
        writePurchase(source.path(), items);
        const qint64 fileSize = QFile(source.filePath(dataFileName(DataFile::Comercial))).size();
        std::vector<double> times;
        for (int run = 1; run <= runs; ++run) {
            const double ms = startOnce(source.path(), run);
            if (ms < 0) {
                ok = false;
                break;
            }
            times.push_back(ms);
        }
        if (times.empty())
            continue;
        std::sort(times.begin(), times.end());
        std::printf("start-up, %d items (%.1f MB item file): min %.0f ms, median %.0f ms, "
                    "max %.0f ms over %zu runs\n",
            items, fileSize / 1e6, times.front(), times[times.size() / 2], times.back(),
            times.size());
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}

// Measures what one typed price costs: the item grid's model posts the offer of one row of a
// purchase of N items, and the post saves the item file (backup copy, whole packet written,
// synced, replaced, backup removed). The anchor is a synced copy of the same file by
// `dd conv=fdatasync`, run side by side, one after each post. Not a test: it prints the
// figures and checks only that every post reached the file.
//
// With --zero-all it times the grid's zero-all on the N items instead (every row posted, the
// files written once at the end), against the same anchor; --per-row adds the same walk
// posted row by row with a save after each post, as zero-all did before its saves were held.

#include "data/datasettablemodel.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/proposalrules.h"
#include "proposal/startup.h"
#include "proposal/ui/itemgridpage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

#include "benchpurchase.h"
#include <algorithm>
#include <cstdio>

#include <vector>

namespace {

using bench::PrintingMessenger;

// Items judged one by one, without the brand rule, two in three priced.
void writePurchase(const QString &folder, int items)
{
    ProposalStore store(folder);
    bench::writeItems(store, items, { QStringLiteral("I"), false, true });
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// dd's own figure ("..., 0.0123 s, ..."), so that starting the process does not count.
double ddSeconds(const QString &from, const QString &to, double *wallMs)
{
    QProcess dd;
    QElapsedTimer clock;
    clock.start();
    dd.start(QStringLiteral("dd"),
        { QStringLiteral("if=") + from, QStringLiteral("of=") + to, QStringLiteral("bs=1M"),
            QStringLiteral("conv=fdatasync") });
    dd.waitForFinished(-1);
    *wallMs = clock.nsecsElapsed() / 1e6;
    const QString report = QString::fromLocal8Bit(dd.readAllStandardError());
    static const QRegularExpression seconds(QStringLiteral(", ([0-9.,]+) s,"));
    const QRegularExpressionMatch m = seconds.match(report);
    if (dd.exitCode() != 0 || !m.hasMatch())
        return -1;
    return QString(m.captured(1)).replace(u',', u'.').toDouble();
}

int benchZeroAll(ItemGridPage &page, ProposalStore &store, PrintingMessenger &messenger,
    const QString &file, const QString &copy, int items, qint64 size, bool perRow)
{
    Dataset &c = store.QComercial;
    double ddWall = 0;
    const double before = ddSeconds(file, copy, &ddWall);
    messenger.answer = true;
    QElapsedTimer clock;
    clock.start();
    page.ApagarClick(true, false);
    const double zero = clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    const double after = ddSeconds(file, copy, &ddWall);
    if (messenger.messages > 0 || before < 0 || after < 0)
        return 1;
    const double d = (before + after) / 2 * 1000;
    std::printf("zero-all of %d items (%.1f MB item file):\n", items, size / 1e6);
    std::printf("  zero-all, one write  %10.1f ms\n", zero);
    std::printf("  dd conv=fdatasync    %10.2f ms   ratio %.1f\n", d, zero / d);
    if (!perRow)
        return 0;
    // The same walk with a save after each post.
    clock.restart();
    Field &offer = c.fieldByName("VALORPROPOSTA");
    Field &brand = c.fieldByName("OBSPROPOSTA");
    for (int r = 0; r < c.recordCount(); ++r) {
        c.setRecNo(r);
        c.edit();
        offer.setAsFloat(1);
        brand.clear();
        c.post();
    }
    const double rows = clock.nsecsElapsed() / 1e6;
    std::printf("  per-row saves        %10.1f ms   ratio %.1f (%.1f times zero-all)\n", rows,
        rows / d, rows / zero);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int runs = 21, items = 10000;
    bool zeroAll = false, perRow = false;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--zero-all"))
            zeroAll = true;
        else if (args[i] == QLatin1String("--per-row"))
            perRow = true;
        else if (args[i].toInt() > 0)
            items = args[i].toInt();
        else {
            std::fprintf(stderr, "usage: bench-post [--runs N] [--zero-all [--per-row]] [ITEMS]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    writePurchase(dir.path(), items);
    ProposalStore store(dir.path());
    installProposalRules(store);
    PrintingMessenger messenger;
    StartupSteps noWindow;
    runStartup(store, messenger, noWindow);
    ItemGridPage page(store, messenger);
    finishStartup(store, messenger, noWindow);
    page.setUpPricing();
    page.resize(880, 400);
    page.show();
    QCoreApplication::processEvents();
    if (messenger.messages > 0)
        return 1;

    const QString file = store.path(DataFile::Comercial);
    const QString copy = dir.filePath(QStringLiteral("ddcopy.xml"));
    const qint64 size = QFile(file).size();
    if (zeroAll)
        return benchZeroAll(page, store, messenger, file, copy, items, size, perRow);
    QAbstractItemModel *model = page.grid()->model();
    int offerColumn = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Valor Unitário"))
            offerColumn = c;

    std::vector<double> post, dd, ddWall;
    for (int run = 0; run < runs; ++run) {
        const int row = (run * 7919) % items;
        const double price = 100 + run + 0.1234;
        QElapsedTimer clock;
        clock.start();
        const bool stored = model->setData(model->index(row, offerColumn), price, Qt::EditRole);
        post.push_back(clock.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
        QFile check(file);
        if (!stored || messenger.messages > 0 || !check.open(QIODevice::ReadOnly)
            || !check.readAll().contains(QByteArray::number(price, 'g', 15))) {
            std::fprintf(stderr, "run %d: the post did not reach the file\n", run);
            return 1;
        }
        double wall = 0;
        const double s = ddSeconds(file, copy, &wall);
        if (s < 0) {
            std::fprintf(stderr, "dd failed\n");
            return 1;
        }
        dd.push_back(s * 1000);
        ddWall.push_back(wall);
    }
    const double p = median(post), d = median(dd), dw = median(ddWall);
    std::printf("post of one price, %d items (%.1f MB item file), median of %d runs:\n", items,
        size / 1e6, runs);
    std::printf("  post + safe write   %8.2f ms\n", p);
    std::printf(
        "  dd conv=fdatasync   %8.2f ms (dd's own time; %.2f ms with the process)\n", d, dw);
    std::printf("  ratio               %8.2f (target <= 2.5), %.2f against dd with its process\n",
        p / d, p / dw);
    return p / d <= 2.5 ? 0 : 3;
}

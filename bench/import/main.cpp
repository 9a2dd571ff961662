// Measures the import of prices from a spreadsheet on a large purchase, against the
// start-up of the proposal store on the same purchase (loaders and header, as the window
// runs them): a fresh folder per run; the start-up is timed, then a sheet in which every
// item's price, brand and date changed is planned and applied (the item file saved once).
// Not a test: it prints medians and checks only that every item changed.
//   bench-import [--runs N] [ITEMS]      (default: 5 runs, 10000 items)

#include "data/proposalstore.h"
#include "proposal/header.h"
#include "proposal/priceimport.h"
#include "proposal/pricesheet.h"
#include "proposal/proposalrules.h"
#include "sheets/spreadsheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchpurchase.h"

namespace {

// The store lives only for this call, so it is gone before main reads the item file back as the
// template for its runs.
void writePurchase(const QString &folder, int items)
{
    ProposalStore store(folder);
    bench::writeItems(store, items);
}

// Every item's offer, brand and date changed, written by the project's own writer.
void writeChangedSheet(ProposalStore &store, const QString &path)
{
    // The base is xlsx even when the sheet asked for is csv (precos0.csv gives
    // precos0.csv.base.xlsx), so both formats start from cells read the same way.
    const QString exported = path + QStringLiteral(".base.xlsx");
    exportItems(store, exported);
    const Sheet base = readSheet(exported);
    SheetOut out;
    // Row 0 holds the column titles, so the export must have at least that row; its cell count
    // fixes the width of the rows below.
    for (const SheetCell &c : base.rows[0].cells)
        out.columns.append({ c.text, SheetFormat::Text, 10 });
    const int n = int(out.columns.size());
    for (qsizetype i = 1; i < base.rows.size(); ++i) {
        QList<SheetCell> cells = base.rows[i].cells;
        // A row may come back shorter than the titles; bringing it to n cells makes n - 3 to n - 1
        // the last three columns in each row.
        cells.resize(n);
        // Runs from 1.00 to 75.75 and is never zero: row 1 gets 1.25, row 299 gets 75.75, row 300
        // is back at 1.00.
        cells[n - 3] = SheetCell::fromNumber(1 + (i % 300) * 0.25);
        cells[n - 2] = SheetCell::fromText(QStringLiteral("Marca %1").arg(i % 17));
        cells[n - 1] = SheetCell::fromDate(QDate(2026, 1, 1).addDays(i % 200));
        out.rows.append(cells);
    }
    writeSheet(path, out);
    QFile::remove(exported);
}

// Sorts its own copy, so the caller's samples keep their run order. Needs at least one value; with
// an even count it takes the upper of the middle two, such as the third smallest of four.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int items = 10000;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else
            items = args[i].toInt();
    }
    QTemporaryDir work;
    const QString purchase = work.filePath(QStringLiteral("compra"));
    QDir().mkpath(purchase);
    writePurchase(purchase, items);
    // Kept in memory so that each run can start from the same bytes, whatever an earlier import
    // saved in its own folder.
    const QByteArray original = [&] {
        QFile f(QDir(purchase).filePath(QStringLiteral("Comercial.xml")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // X is xlsx and C is csv. The start-up is timed once per format, so five runs give ten
    // start-up samples but five of each export and import.
    std::vector<double> startup, exportX, exportC, importX, importC;
    struct Phases
    {
        std::vector<double> read, plan, apply;
    } phases[2];
    for (int run = 0; run < runs; ++run) {
        for (const QString &ext : { QStringLiteral("xlsx"), QStringLiteral("csv") }) {
            const QString folder = work.filePath(QStringLiteral("run%1%2").arg(run).arg(ext));
            QDir().mkpath(folder);
            QFile f(QDir(folder).filePath(QStringLiteral("Comercial.xml")));
            f.open(QIODevice::WriteOnly);
            f.write(original);
            // Closed before the store is built, so that no bytes are still in the buffer when the
            // store reads the file.
            f.close();

            ProposalStore store(folder);
            // Installed before the clock starts, so the start-up figure leaves it out.
            installProposalRules(store);
            QElapsedTimer t;
            t.start();
            bench::storeStartUp(store);
            startup.push_back(t.nsecsElapsed() / 1e6);

            const QString sheet = work.filePath(QStringLiteral("precos%1.%2").arg(run).arg(ext));
            t.restart();
            exportItems(store, work.filePath(QStringLiteral("export%1.%2").arg(run).arg(ext)));
            (ext == QLatin1String("xlsx") ? exportX : exportC).push_back(t.nsecsElapsed() / 1e6);
            // Untimed: the clock restarts below, after the sheet is written.
            writeChangedSheet(store, sheet);

            // One clock runs through all three phases and is never restarted: readings of 30, 50
            // and 90 ms mean read 30, plan 20, apply 40, and an import of 90.
            t.restart();
            const Sheet read = readSheet(sheet);
            const double tr = t.nsecsElapsed() / 1e6;
            const ImportPlan plan = planImport(store, read);
            const double tp = t.nsecsElapsed() / 1e6;
            const int changed = applyImport(store, plan);
            (ext == QLatin1String("xlsx") ? importX : importC).push_back(t.nsecsElapsed() / 1e6);
            Phases &ph = phases[ext == QLatin1String("xlsx") ? 0 : 1];
            ph.read.push_back(tr);
            ph.plan.push_back(tp - tr);
            ph.apply.push_back(t.nsecsElapsed() / 1e6 - tp);
            // A partial import would time less work than the figures claim, so one refusal or
            // unchanged item ends the program before any median is printed.
            if (changed != items || !plan.refused.isEmpty()) {
                std::fprintf(stderr, "import changed %d of %d items, %d refused\n", changed, items,
                    int(plan.refused.size()));
                return 1;
            }
        }
    }
    // Both ratios divide by this pooled start-up. The target is only printed: missing it leaves
    // the exit code at 0.
    const double s = median(startup);
    std::printf("%d items, %d runs (medians)\n", items, runs);
    std::printf("  start-up (store)       %8.1f ms\n", s);
    std::printf("  export xlsx            %8.1f ms\n", median(exportX));
    std::printf("  export csv             %8.1f ms\n", median(exportC));
    std::printf("  import xlsx            %8.1f ms  = %.2fx start-up (target <= 2)\n",
        median(importX), median(importX) / s);
    std::printf("  import csv             %8.1f ms  = %.2fx start-up (target <= 2)\n",
        median(importC), median(importC) / s);
    // Each phase has its own median, possibly from different runs, so the three need not add up to
    // the import median above.
    for (int i = 0; i < 2; ++i)
        std::printf("  %s: read %.1f ms, plan %.1f ms, apply and save %.1f ms\n",
            i == 0 ? "xlsx" : "csv ", median(phases[i].read), median(phases[i].plan),
            median(phases[i].apply));
    return 0;
}

// Measures what one typed price costs: the item grid's model posts the offer of one row of a
// purchase of N items, and the post saves the item file (backup copy, whole packet written,
// synced, replaced, backup removed). The anchor is a synced copy of the same file by
// `dd conv=fdatasync`, run side by side, one after each post. Not a test: it prints the
// figures and checks only that every post reached the file.
//
// With --zero-all, --lot-percentage or --import it times a walk over the items on the real
// main window instead (the technical tab there too), three runs on fresh copies of the
// purchase, from the command until the window has painted with the files written: zero-all
// (every offer and answer zeroed), the percentage of one lot (a purchase priced per lot in
// percentages) and a spreadsheet import of every item applied from its summary. The anchor
// is the same dd, run after each walk. Run them under a real X server (QT_QPA_PLATFORM=xcb).
// --per-row adds to zero-all the same walk posted row by row with a save after each post, as
// zero-all did before its saves were held.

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

#include "app/sheetcommands.h"
#include "app/tfrm_principal.h"
#include "proposal/pricesheet.h"
#include "proposal/ui/importsummarydialog.h"
#include "sheets/spreadsheet.h"
#include "widgets/currencyedit.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "benchpurchase.h"
#include "benchwindow.h"
#include <algorithm>
#include <cstdio>

#include <optional>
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

enum class Walk { ZeroAll, LotPercentage, Import };

// Every item's offer, brand and date changed, in a sheet written by the project's own writer.
bool writeChangedSheet(ProposalStore &store, const QString &path)
{
    const QString exported = path + QStringLiteral(".base.csv");
    exportItems(store, exported);
    const Sheet base = readSheet(exported);
    QFile::remove(exported);
    if (base.rows.isEmpty())
        return false;
    SheetOut out;
    for (const SheetCell &c : base.rows[0].cells)
        out.columns.append({ c.text, SheetFormat::Text, 10 });
    const int n = int(out.columns.size());
    for (qsizetype i = 1; i < base.rows.size(); ++i) {
        QList<SheetCell> cells = base.rows[i].cells;
        cells.resize(n);
        cells[n - 3] = SheetCell::fromNumber(1 + (i % 300) * 0.25);
        cells[n - 2] = SheetCell::fromText(QStringLiteral("Marca %1").arg(i % 17));
        cells[n - 1] = SheetCell::fromDate(QDate(2026, 1, 1).addDays(i % 200));
        out.rows.append(cells);
    }
    writeSheet(path, out);
    return true;
}

bool copyFolder(const QString &from, const QString &to)
{
    for (DataFile f : { DataFile::Comercial, DataFile::Tecnica, DataFile::QuadroSocio,
             DataFile::Representante }) {
        const QString name = dataFileName(f);
        QFile::remove(to + QLatin1Char('/') + name);
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One walk on a window started over a fresh copy of the purchase: its time in milliseconds
// from the command until the window painted, or -1.
double walkOnce(Walk walk, const QString &source, const QString &sheet, const QString &folder)
{
    bench::RealWindow w;
    if (!copyFolder(source, folder) || !w.start(folder)) {
        std::fprintf(stderr, "the window did not start\n");
        return -1;
    }
    TFrm_Principal *window = w.window.get();
    const QString file = w.store->path(DataFile::Comercial);
    const QByteArray before = fileBytes(file);
    bench::PaintWatch painted(
        [window](const QWidget &widget) { return widget.window() == window; });
    const int paints = painted.paints;
    QElapsedTimer clock;
    switch (walk) {
    case Walk::ZeroAll: {
        auto *command = window->findChild<QAction *>(QStringLiteral("actApagar"));
        if (!command)
            return -1;
        w.messenger.answer = true;
        clock.start();
        command->trigger();
        break;
    }
    case Walk::LotPercentage: {
        QWidget *band = window->itemGridPage()->lotPanel();
        auto *lots = band->findChild<QComboBox *>(QStringLiteral("cbLote"));
        auto *percent = band->findChild<CurrencyEdit *>(QStringLiteral("edtPercentual"));
        auto *button = band->findChild<QToolButton *>(QStringLiteral("SpeedButton1"));
        if (!lots || !percent || !button || lots->count() == 0)
            return -1;
        lots->setCurrentIndex(lots->count() / 2);
        percent->setValue(12.5);
        clock.start();
        button->click();
        break;
    }
    case Walk::Import: {
        auto *commands = window->findChild<SheetCommands *>();
        if (!commands) {
            std::fprintf(stderr, "no spreadsheet commands\n");
            return -1;
        }
        // The summary is shown modally; the clock starts at its accept button.
        QTimer accept;
        accept.setInterval(5);
        QObject::connect(&accept, &QTimer::timeout, [&] {
            auto *summary = qobject_cast<ImportSummaryDialog *>(QApplication::activeModalWidget());
            if (!summary || !summary->isVisible())
                return;
            accept.stop();
            clock.start();
            summary->importButton()->click();
        });
        accept.start();
        commands->importSheetFrom(sheet);
        if (!clock.isValid()) {
            std::fprintf(stderr, "no import summary\n");
            return -1;
        }
        break;
    }
    }
    if (!bench::waitPainted(painted, paints)) {
        std::fprintf(stderr, "the window did not paint\n");
        return -1;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (w.messenger.messages > 0 || fileBytes(file) == before) {
        std::fprintf(stderr, "the walk did not reach the item file\n");
        return -1;
    }
    return ms;
}

int benchWalk(Walk walk, int items, int runs, bool perRow)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString folder = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(source);
    QDir().mkpath(folder);
    const bool perLot = walk == Walk::LotPercentage;
    bench::writeWindowPurchase(source, items,
        { perLot ? QStringLiteral("G") : QStringLiteral("I"), !perLot, true, perLot });
    const QString sheet = dir.filePath(QStringLiteral("precos.xlsx"));
    if (walk == Walk::Import) {
        // The store started without a window, over a copy: the walks start from the files
        // as the entity handed them over.
        if (!copyFolder(source, folder))
            return 1;
        PrintingMessenger messenger;
        ProposalStore store(folder);
        installProposalRules(store);
        StartupSteps noWindow;
        runStartup(store, messenger, noWindow);
        finishStartup(store, messenger, noWindow);
        if (messenger.messages > 0 || !writeChangedSheet(store, sheet)) {
            std::fprintf(stderr, "the sheet of every item was not written\n");
            return 1;
        }
    }
    const QString file
        = dir.filePath(QStringLiteral("source/") + dataFileName(DataFile::Comercial));
    const QString copy = dir.filePath(QStringLiteral("ddcopy.xml"));
    std::vector<double> times, dd;
    for (int run = 0; run < runs; ++run) {
        const double ms = walkOnce(walk, source, sheet, folder);
        const double d = bench::ddMs(file, copy);
        if (ms < 0 || d < 0) {
            std::fprintf(stderr, "run %d failed\n", run);
            return 1;
        }
        times.push_back(ms);
        dd.push_back(d);
    }
    const double t = bench::median(times), d = bench::median(dd);
    const double target = items <= 10000 ? 100 : 1000;
    const char *name = walk == Walk::ZeroAll ? "zero-all (offers, brands and technical answers)"
        : walk == Walk::LotPercentage        ? "percentage of one lot"
                                             : "import of every item, from \"Importar\"";
    std::printf("%s, %d items (%.1f MB item file), median of %d runs on %s:\n", name, items,
        QFile(file).size() / 1e6, runs, qPrintable(QGuiApplication::platformName()));
    std::printf("  until the window painted %8.1f ms   target <= %.0f ms   %s\n", t, target,
        bench::verdict(t <= target));
    std::printf("  dd conv=fdatasync        %8.1f ms   ratio %.2f\n", d, t / d);
    std::fflush(stdout);
    if (perRow && walk == Walk::ZeroAll) {
        // The same walk with a save after each post.
        if (!copyFolder(source, folder))
            return 1;
        PrintingMessenger messenger;
        ProposalStore store(folder);
        installProposalRules(store);
        StartupSteps noWindow;
        runStartup(store, messenger, noWindow);
        finishStartup(store, messenger, noWindow);
        Dataset &c = store.QComercial;
        QElapsedTimer clock;
        clock.start();
        Field &offer = c.fieldByName("VALORPROPOSTA");
        Field &brand = c.fieldByName("OBSPROPOSTA");
        for (int r = 0; r < c.recordCount(); ++r) {
            c.setRecNo(r);
            c.edit();
            offer.setAsFloat(0);
            brand.clear();
            c.post();
        }
        const double rows = clock.nsecsElapsed() / 1e6;
        std::printf("  per-row saves            %8.1f ms   %.1f times zero-all\n", rows, rows / t);
    }
    return t <= target ? 0 : 3;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int runs = 21, items = 10000;
    bool perRow = false;
    std::optional<Walk> walk;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--zero-all"))
            walk = Walk::ZeroAll;
        else if (args[i] == QLatin1String("--lot-percentage"))
            walk = Walk::LotPercentage;
        else if (args[i] == QLatin1String("--import"))
            walk = Walk::Import;
        else if (args[i] == QLatin1String("--per-row"))
            perRow = true;
        else if (args[i].toInt() > 0)
            items = args[i].toInt();
        else {
            std::fprintf(stderr,
                "usage: bench-post [--runs N] [--zero-all [--per-row] | --lot-percentage | "
                "--import] [ITEMS]\n");
            return 2;
        }
    }

    if (walk)
        return benchWalk(*walk, items, runs == 21 ? 3 : runs, perRow);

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

// Measures "Conferir proposta" as the user waits for it: the main window over a purchase of
// N items (the technical tab there too), the command's button clicked, and the clock stops
// when the list of problems has painted on the display. Every item is a problem (two in
// three priced without a brand, the rest without an offer), so the list holds N lines. The
// anchor, run side by side after each check, is `xmllint --noout` of the item file: one
// reading of the same bytes. Run it under a real X server (QT_QPA_PLATFORM=xcb).
// Not a test: it prints the figures and checks only that the list came.

#include "benchwindow.h"
#include "proposal/proposalcheck.h"
#include "proposal/ui/proposalcheckdialog.h"

#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

namespace {

using namespace bench;

int fail(const char *what)
{
    std::fprintf(stderr, "bench-check: %s\n", what);
    return 1;
}

bool inCheckList(const QWidget &w)
{
    const QWidget *list = w.parentWidget();
    return list && qobject_cast<const QTreeView *>(list)
        && w.window()->objectName() == QLatin1String("dlgConferirProposta");
}

int measure(int items, int runs, double target)
{
    QTemporaryDir dir;
    writeWindowPurchase(dir.path(), items, { QStringLiteral("I"), true, true });
    RealWindow w;
    if (!w.start(dir.path()))
        return fail("the window did not start");
    const QString file = w.store->path(DataFile::Comercial);
    auto *button = w.window->findChild<QToolButton *>(QStringLiteral("spbConferirProposta"));
    if (!button)
        return fail("no check button");
    PaintWatch listPainted(inCheckList);
    // Without a declaration xmllint stops at the first byte above 127; told the code page, it
    // reads the same bytes through.
    const QString declared = dir.filePath(QStringLiteral("declared.xml"));
    {
        QFile in(file), out(declared);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return fail("no copy for xmllint");
        QByteArray bytes = in.readAll();
        bytes.replace(QByteArrayLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>"),
            QByteArrayLiteral(
                "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>"));
        out.write(bytes);
    }

    std::vector<double> check, logic, anchor;
    int lines = 0;
    for (int run = 0; run < runs; ++run) {
        const int before = listPainted.paints;
        QElapsedTimer clock;
        clock.start();
        button->click();
        if (!waitPainted(listPainted, before))
            return fail("the list was not shown");
        check.push_back(clock.nsecsElapsed() / 1e6);
        auto *dialog = w.window->findChild<ProposalCheckDialog *>();
        if (!dialog || w.messenger.messages > 0)
            return fail("no list, or a message");
        lines = dialog->problemList()->model()->rowCount();
        // Each run is a first check: the list goes before the next (outside the clock).
        delete dialog;
        QCoreApplication::processEvents();
        // The check's own work, without the list.
        clock.restart();
        const qsizetype found = checkProposal(*w.store).size();
        logic.push_back(clock.nsecsElapsed() / 1e6);
        if (found != lines)
            return fail("the list is not the check's");
        const double x
            = processMs(QStringLiteral("xmllint"), { QStringLiteral("--noout"), declared });
        if (x < 0)
            return fail("xmllint failed");
        anchor.push_back(x);
    }
    const double c = median(check), l = median(logic), x = median(anchor);
    std::printf("\"Conferir proposta\", %d items (%.1f MB item file, %d lines), median of %d "
                "runs on %s:\n",
        items, QFile(file).size() / 1e6, lines, runs, qPrintable(QGuiApplication::platformName()));
    std::printf("  until the list is shown %8.1f ms   target <= %.0f ms   %s\n", c, target,
        verdict(c <= target));
    std::printf("  the check alone         %8.1f ms\n", l);
    std::printf("  xmllint --noout         %8.1f ms   ratio %.2f\n", x, c / x);
    std::fflush(stdout);
    return c <= target ? 0 : 3;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int runs = 3;
    std::vector<int> sizes;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i].toInt() > 0)
            sizes.push_back(args[i].toInt());
        else {
            std::fprintf(stderr, "usage: bench-check [--runs N] [ITEMS...]\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = { 10000, 100000 };
    int status = 0;
    for (int items : sizes)
        status = std::max(status, measure(items, runs, 100));
    return status;
}

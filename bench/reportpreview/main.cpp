// Measures what the supplier waits for after "Gravar e Emitir" has saved: from the report's
// run on the datasets to its preview on screen with the first page painted, in the real
// window (run it under an X server; QT_QPA_PLATFORM as the environment says). The anchors are
// the same preview with every row's texts read before the window opens (what the command did
// before the rows were read as the layout reaches them), and given the whole document, laid
// out before the window opens (before the pages were laid out as they are reached); the three
// run alternately, and the ratios say how much of the wait each step takes away. Also
// printed: the time until the last page is laid out in the background, and the cost of
// reading the datasets and of laying out one page. Not a test: it prints the figures.
//   bench-reportpreview FOLDER [--runs N] [--only-priced]   (FOLDER holds Comercial.xml;
//                                              --only-priced: "Imprimir somente itens com valor")
//   bench-reportpreview FOLDER --dump FILE     writes every page item of the document (with
//                                              and without "only priced", laid out whole and
//                                              as the preview lays it out) instead, so that
//                                              two builds' pages can be compared byte for byte

#include "data/dataset.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/startup.h"
#include "report/commercialreport.h"
#include "report/reportlayout.h"
#include "report/reportpreview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double TargetMs = 200;

class PrintingMessenger final : public Messenger
{
public:
    void warning(const QString &text) override { print(text); }
    void notice(const QString &text) override { print(text); }
    bool confirm(const QString &text) override { return print(text), false; }
    void information(const QString &text) override { print(text); }
    void error(const QString &text) override { print(text); }

private:
    static void print(const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

void waitFirstPage(report::ReportPreview &preview)
{
    while (!preview.windowHandle() || !preview.windowHandle()->isExposed()
        || preview.pagesPainted().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Times
{
    double firstPage = 0;
    double allPages = 0;
};

// The print command before: the whole layout, then the window.
Times whole(ProposalStore &store, const report::ReportOptions &options, Messenger &messenger)
{
    QElapsedTimer t;
    t.start();
    report::ReportPreview preview(report::commercialReport(store, options), messenger);
    preview.show();
    waitFirstPage(preview);
    Times out;
    out.firstPage = out.allPages = t.nsecsElapsed() / 1e6;
    preview.close();
    return out;
}

// The print command before its rows were read in pieces: every row's texts read, then the
// first page laid out and shown, the rest laid out between events.
double rowsFirst(ProposalStore &store, const report::ReportOptions &options, Messenger &messenger)
{
    QElapsedTimer t;
    t.start();
    report::ReportPreview preview(
        std::make_unique<report::ReportLayout>(report::collectCommercialReport(store, options)),
        messenger);
    preview.show();
    waitFirstPage(preview);
    const double firstPage = t.nsecsElapsed() / 1e6;
    preview.close();
    return firstPage;
}

// The print command now: the datasets' lots and totals read, the first page's rows read, laid
// out and shown, the rest read and laid out between events.
Times lazy(ProposalStore &store, const report::ReportOptions &options, Messenger &messenger)
{
    QElapsedTimer t;
    t.start();
    report::ReportPreview preview(std::make_unique<report::ReportLayout>(
                                      report::collectCommercialReportAsNeeded(store, options)),
        messenger);
    preview.show();
    waitFirstPage(preview);
    Times out;
    out.firstPage = t.nsecsElapsed() / 1e6;
    while (preview.layingOut())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    out.allPages = t.nsecsElapsed() / 1e6;
    preview.close();
    return out;
}

// Every item of every page, one per line, exactly as laid out.
void dump(const report::Document &doc, QTextStream &out)
{
    for (std::size_t p = 0; p < doc.pages.size(); ++p)
        for (const report::PageItem &i : doc.pages[p].items)
            out << p << '\t' << i.name << '\t' << i.rect.x() << ',' << i.rect.y() << ','
                << i.rect.width() << ',' << i.rect.height() << '\t' << i.hScale << '\t'
                << i.color.name() << '\t' << i.text << '\t' << i.lines.join(u'|') << '\n';
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: bench-reportpreview FOLDER [--runs N]\n", stderr);
        return 2;
    }
    int runs = 5;
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i > 0 && i + 1 < args.size())
        runs = std::max(1, args[i + 1].toInt());

    // The loader writes the item file back: it works on a copy.
    QTemporaryDir work;
    if (!QFile::copy(QDir(args[1]).filePath(QStringLiteral("Comercial.xml")),
            QDir(work.path()).filePath(QStringLiteral("Comercial.xml")))) {
        std::fputs("bench-reportpreview: no Comercial.xml in FOLDER\n", stderr);
        return 1;
    }
    QFile::setPermissions(QDir(work.path()).filePath(QStringLiteral("Comercial.xml")),
        QFile::ReadOwner | QFile::WriteOwner);
    ProposalStore store(work.path());
    startUpWithoutWindow(store);
    report::ReportOptions options;
    options.bankDetails = true;
    options.onlyPriced = args.contains(QStringLiteral("--only-priced"));

    if (const qsizetype i = args.indexOf(QStringLiteral("--dump")); i > 0 && i + 1 < args.size()) {
        QFile file(args[i + 1]);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QTextStream out(&file);
        for (const bool onlyPriced : { false, true }) {
            options.onlyPriced = onlyPriced;
            dump(report::commercialReport(store, options), out);
        }
        // The pages the preview shows, their rows read as the layout reaches them, after the
        // whole ones: the file holds each report twice when the two agree.
        for (const bool onlyPriced : { false, true }) {
            options.onlyPriced = onlyPriced;
            report::ReportLayout layout(report::collectCommercialReportAsNeeded(store, options));
            report::Document doc { layout.pageWidth(), layout.pageHeight(), {} };
            while (!layout.finished()) {
                layout.advance(1);
                for (report::Page &page : layout.takePages())
                    doc.pages.push_back(std::move(page));
            }
            report::numberPages(doc);
            dump(doc, out);
        }
        return 0;
    }

    // The datasets read as the preview reads them before its window (every row's lot and the
    // totals), then one page's layout with its rows' texts: the least a first page can cost.
    // Also the reading of every row's texts at once, as the PDF command reads them.
    QElapsedTimer t;
    double reading = 0, onePage = 0;
    {
        // Gone before the runs below, which would have its rows read on their reset.
        t.start();
        const auto bands = report::collectCommercialReportAsNeeded(store, options);
        reading = t.nsecsElapsed() / 1e6;
        t.restart();
        report::ReportLayout one(bands);
        one.advance(1);
        onePage = t.nsecsElapsed() / 1e6;
    }
    t.restart();
    const auto allRows = report::collectCommercialReport(store, options);
    const double readingAll = t.nsecsElapsed() / 1e6;
    const std::size_t pages = report::layOutWhole(*allRows).pages.size();

    PrintingMessenger messenger;
    std::vector<double> before, rows, after, rest;
    for (int r = 0; r < runs; ++r) {
        before.push_back(whole(store, options, messenger).firstPage);
        rows.push_back(rowsFirst(store, options, messenger));
        const Times l = lazy(store, options, messenger);
        after.push_back(l.firstPage);
        rest.push_back(l.allPages);
    }
    const double b = median(before), w = median(rows), a = median(after);
    std::printf("%d items, %zu pages (%s): first page on screen after %.1f ms (every row read "
                "first: %.1f ms, ratio %.2f; whole layout first: %.1f ms, ratio %.2f); every "
                "page laid out after %.0f ms; reading the datasets %.1f ms (every row's texts: "
                "%.1f ms), one page's layout %.1f ms; target <= %.0f ms: %s\n",
        store.QComercial.recordCount(), pages, qPrintable(QGuiApplication::platformName()), a, w,
        a / w, b, a / b, median(rest), reading, readingAll, onePage, TargetMs,
        a <= TargetMs ? "ok" : "MISSED");
    return a <= TargetMs ? 0 : 1;
}

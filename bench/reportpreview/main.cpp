// Measures what opening the print preview costs once the report is laid out: from the
// document in hand to the preview on screen with its first page painted. The anchor is the
// platform's QPrintPreviewDialog over the same document, which paints every page before it
// shows one; the two run alternately. Not a test: it prints the figures.

#include "data/dataset.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/proposalrules.h"
#include "report/commercialreport.h"
#include "report/reportpainter.h"
#include "report/reportpreview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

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

// The purchase loaded as the report subcommand loads it: the items, and the header row made
// from the first of them.
void load(ProposalStore &store)
{
    installProposalRules(store);
    store.FCarregamentoInicial = true;
    store.qAux.CreateDataSet();
    store.CarregaComercial();
    Dataset &items = store.QComercial;
    Dataset &header = store.QCabecalho;
    items.first();
    header.CreateDataSet();
    header.afterPost = nullptr;
    header.append();
    for (int i = 0; i < header.fieldCount(); ++i) {
        Field &f = header.field(i);
        if (Field *source = items.findField(f.name()); source && !source->isCalculated())
            f.setValue(source->value());
    }
    header.post();
    store.FCarregamentoInicial = false;
}

void waitExposed(QWidget &w)
{
    while (!w.windowHandle() || !w.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double platformPreview(const report::Document &doc)
{
    QElapsedTimer t;
    t.start();
    QPrintPreviewDialog dialog;
    dialog.printer()->setFullPage(true);
    report::preparePaper(doc, *dialog.printer());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter *printer) {
        printer->setFullPage(true);
        report::preparePaper(doc, *printer);
        report::paintDocument(doc, *printer);
    });
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->setZoomMode(QPrintPreviewWidget::FitInView);
    dialog.show();
    waitExposed(dialog);
    QCoreApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    dialog.close();
    return ms;
}

double ownPreview(const report::Document &doc, Messenger &messenger)
{
    report::Document copy = doc; // runCommercialReport hands its document over: not timed
    QElapsedTimer t;
    t.start();
    report::ReportPreview preview(std::move(copy), messenger);
    preview.show();
    waitExposed(preview);
    while (preview.pagesPainted().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = t.nsecsElapsed() / 1e6;
    preview.close();
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    load(store);
    report::ReportOptions options;
    options.bankDetails = true;
    QElapsedTimer t;
    t.start();
    const report::Document doc = report::commercialReport(store, options);
    const double layout = t.nsecsElapsed() / 1e6;

    PrintingMessenger messenger;
    std::vector<double> before, after;
    for (int r = 0; r < runs; ++r) {
        before.push_back(platformPreview(doc));
        after.push_back(ownPreview(doc, messenger));
    }
    const double b = median(before), a = median(after);
    std::printf("%d items, %zu pages: layout %.0f ms; preview shown after %.0f ms with "
                "QPrintPreviewDialog, %.1f ms with ReportPreview (%.0fx less)\n",
        store.QComercial.recordCount(), doc.pages.size(), layout, b, a, b / a);
    return 0;
}

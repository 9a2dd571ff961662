#include "reportpreview.h"

#include "data/messenger.h"
#include "data/proposalstore.h"
#include "reportpainter.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>

namespace report {

ReportPreview::ReportPreview(Document doc, Messenger &messenger, QWidget *parent)
    : QPrintPreviewDialog(parent)
    , m_doc(std::move(doc))
    , m_messenger(messenger)
{
    setModal(true);
    if (QPrinter *p = printer()) {
        p->setFullPage(true);
        preparePaper(m_doc, *p);
    }
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreview::paint);
    if (auto *view = findChild<QPrintPreviewWidget *>())
        view->setZoomMode(QPrintPreviewWidget::FitInView);

    m_savePdf = new QAction(QStringLiteral("Salvar PDF"), this);
    m_savePdf->setObjectName(QStringLiteral("actSalvarPdf"));
    m_savePdf->setToolTip(QStringLiteral("Salvar PDF"));
    connect(m_savePdf, &QAction::triggered, this,
        [this] { guarded(m_messenger, [this] { askAndSavePdf(); }); });
    if (auto *bar = findChild<QToolBar *>()) {
        bar->addSeparator();
        bar->addAction(m_savePdf);
        if (QWidget *button = bar->widgetForAction(m_savePdf))
            button->setAccessibleName(QStringLiteral("Salvar PDF"));
    } else {
        addAction(m_savePdf);
    }
}

void ReportPreview::paint(QPrinter *printer)
{
    printer->setFullPage(true);
    preparePaper(m_doc, *printer);
    int from = 0;
    int to = -1;
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        from = printer->fromPage() - 1;
        to = printer->toPage() - 1;
    }
    paintDocument(m_doc, *printer, from, to);
}

bool ReportPreview::savePdf(const QString &chosen)
{
    QString path = chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    QString error;
    if (writePdf(m_doc, path, &error))
        return true;
    m_messenger.error(
        standardErrorText(QStringLiteral("Não foi possível salvar o arquivo \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), error)));
    return false;
}

void ReportPreview::askAndSavePdf()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF"),
        QStringLiteral("Proposta Comercial.pdf"), QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        savePdf(path);
}

void runCommercialReport(
    ProposalStore &store, const ReportOptions &options, QWidget *parent, Messenger &messenger)
{
    ReportPreview preview(commercialReport(store, options), messenger, parent);
    preview.exec();
}

} // namespace report

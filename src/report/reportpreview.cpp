/*
 * Shows a report in a modal dialog, one page at a time, and prints it or saves it as a plain or
 * signed PDF. m_doc holds the pages made so far; while m_layout is set, more are to come, added by
 * a timer between events or at once when a later page is asked for. They all enter through
 * takeLaidOutPages(), which drops m_layout and numbers the pages when the layout ends. Whatever
 * needs the whole document calls finishLayout() first. The canvas draws the one picture that
 * shownImage() keeps for the current page and resolution.
 */
#include "reportpreview.h"

#include "data/errors.h"
#include "data/filewriter.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "reportpainter.h"
#include "signing/proposalsigner.h"
#include "signing/signdialog.h"
#include "widgets/pictures.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace report {

namespace {

// The grey around the paper.
constexpr int kMargin = 10;
// Limits of the fixed zoom, in logical pixels per millimetre: a page 297 mm wide is shown between
// about 149 and 4752 pixels wide.
constexpr double kMinPxPerMm = 0.5;
constexpr double kMaxPxPerMm = 16;

} // namespace

// The page on its grey desk. It asks the preview for the page's picture at the scale it is
// shown, so that the picture is painted once per page and scale, not once per expose.
class PageCanvas final : public QWidget
{
public:
    explicit PageCanvas(ReportPreview &preview)
        : m_preview(preview)
    {
        // Qt fills the canvas with the grey before each paintEvent(), which then draws only the
        // shadow and the page.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(pal);
        setAccessibleName(QStringLiteral("Página"));
    }

    // The largest whole resolution, in device dots per inch, at which the page fits `area`.
    int fitDpi(QSize area) const
    {
        // The tighter of the two directions decides. For a 297 x 210 mm page in a 911 x 650 area,
        // both give 3 pixels per mm, so 76.2 dpi, floored to 76 at a device ratio of 1 so that the
        // picture never grows into the margins. An area smaller than the margins gives a negative
        // scale, which the lower bound of 1 catches.
        const Document &doc = m_preview.m_doc;
        const double w = (area.width() - 2 * kMargin) / doc.pageWidth;
        const double h = (area.height() - 2 * kMargin) / doc.pageHeight;
        return std::max(1, int(std::floor(std::min(w, h) * 25.4 * devicePixelRatioF())));
    }

    int shownDpi() const
    {
        // In fit mode the scroll area keeps the canvas as large as its viewport, so the canvas's
        // own size is the area to fill. Otherwise m_pxPerMm counts, in logical pixels: 4 per mm is
        // 101.6, rounded to 102 dpi, at a device ratio of 1.
        if (m_preview.m_fit)
            return fitDpi(size());
        return std::max(1, int(std::lround(m_preview.m_pxPerMm * 25.4 * devicePixelRatioF())));
    }

    // The canvas size that holds the page at a fixed scale.
    QSize zoomedSize() const
    {
        // Rounded up so that a part of a pixel still gets room: 297 mm at 3.5 pixels per mm is
        // 1039.5, so 1040 plus both margins makes 1060.
        const Document &doc = m_preview.m_doc;
        return QSize(int(std::ceil(doc.pageWidth * m_preview.m_pxPerMm)) + 2 * kMargin,
            int(std::ceil(doc.pageHeight * m_preview.m_pxPerMm)) + 2 * kMargin);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // pageImage() needs an index that is a page, so an empty document must stop here.
        if (m_preview.m_doc.pages.empty())
            return;
        const QImage &image = m_preview.shownImage(shownDpi());
        // The picture is in device pixels and the painter works in logical ones. Dividing by the
        // ratio puts one picture pixel on one screen pixel: 1200 pixels at a ratio of 2 take up
        // 600.
        const QSizeF shown = QSizeF(image.size()) / devicePixelRatioF();
        const QRectF target(
            QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        QPainter p(this);
        // The shadow goes first, so that the page covers all of it but a strip along the right and
        // bottom edges.
        p.fillRect(target.translated(3, 3), QColor(64, 64, 64));
        p.drawImage(target, image);
    }

private:
    ReportPreview &m_preview;
};

// For a document already laid out: m_layout stays null, so the page count is known from the start.
// Its pages must come numbered, since only the end of a layout numbers them here.
ReportPreview::ReportPreview(Document doc, Messenger &messenger, QWidget *parent)
    : QDialog(parent)
    , m_doc(std::move(doc))
    , m_messenger(messenger)
{
    build();
}

ReportPreview::ReportPreview(
    std::unique_ptr<ReportLayout> layout, Messenger &messenger, QWidget *parent)
    : QDialog(parent)
    , m_layout(std::move(layout))
    , m_messenger(messenger)
{
    // The layout hands out bare pages, so the paper's size has to be copied for the canvas, the
    // printer and the PDF.
    m_doc.pageWidth = m_layout->pageWidth();
    m_doc.pageHeight = m_layout->pageHeight();
    // The first page is made before any widget exists. takeLaidOutPages() allows for that by
    // testing m_indicator, and build() brings the tools up to date itself.
    layOutUntil(0);
    build();
    // A report that ended with its first page has already dropped its layout and needs no timer.
    // An interval of 0 fires whenever the event loop has nothing else waiting.
    if (m_layout) {
        m_layoutTimer = new QTimer(this);
        m_layoutTimer->setInterval(0);
        connect(m_layoutTimer, &QTimer::timeout, this, &ReportPreview::layOutInBackground);
        m_layoutTimer->start();
    }
}

void ReportPreview::build()
{
    setModal(true);
    setWindowTitle(QStringLiteral("Visualizar impressão"));
    resize(1000, 760);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbVisualizar"));
    const QStyle *s = style();
    m_first = addTool(QStringLiteral("Primeira página"),
        s->standardIcon(QStyle::SP_MediaSkipBackward), QKeySequence(Qt::CTRL | Qt::Key_Home));
    m_previous = addTool(QStringLiteral("Página anterior"),
        s->standardIcon(QStyle::SP_MediaSeekBackward), QKeySequence(Qt::Key_PageUp));
    m_next = addTool(QStringLiteral("Próxima página"), s->standardIcon(QStyle::SP_MediaSeekForward),
        QKeySequence(Qt::Key_PageDown));
    m_last = addTool(QStringLiteral("Última página"), s->standardIcon(QStyle::SP_MediaSkipForward),
        QKeySequence(Qt::CTRL | Qt::Key_End));
    m_zoomIn = addTool(QStringLiteral("Ampliar"), pictures::toolIcon(pictures::Tool::Ampliar),
        QKeySequence(Qt::CTRL | Qt::Key_Plus));
    m_zoomOut = addTool(QStringLiteral("Reduzir"), pictures::toolIcon(pictures::Tool::Reduzir),
        QKeySequence(Qt::CTRL | Qt::Key_Minus));
    m_fitPage = addTool(
        QStringLiteral("Ajustar à página"), s->standardIcon(QStyle::SP_TitleBarMaxButton));
    m_print = addTool(QStringLiteral("Imprimir"), pictures::toolIcon(pictures::Tool::Imprimir),
        QKeySequence(Qt::CTRL | Qt::Key_P));
    m_savePdf = addTool(QStringLiteral("Salvar PDF"), s->standardIcon(QStyle::SP_DialogSaveButton));
    m_saveSignedPdf = addTool(
        QStringLiteral("Salvar PDF assinado"), s->standardIcon(QStyle::SP_DialogApplyButton));
    m_close = addTool(QStringLiteral("Fechar"), pictures::toolIcon(pictures::Tool::Fechar));
    m_first->setObjectName(QStringLiteral("actPrimeira"));
    m_previous->setObjectName(QStringLiteral("actAnterior"));
    m_next->setObjectName(QStringLiteral("actProxima"));
    m_last->setObjectName(QStringLiteral("actUltima"));
    m_zoomIn->setObjectName(QStringLiteral("actAmpliar"));
    m_zoomOut->setObjectName(QStringLiteral("actReduzir"));
    m_fitPage->setObjectName(QStringLiteral("actAjustar"));
    m_print->setObjectName(QStringLiteral("actImprimir"));
    m_savePdf->setObjectName(QStringLiteral("actSalvarPdf"));
    m_saveSignedPdf->setObjectName(QStringLiteral("actSalvarPdfAssinado"));
    m_close->setObjectName(QStringLiteral("actFechar"));

    m_indicator = new QLabel(this);
    m_indicator->setObjectName(QStringLiteral("lblPagina"));
    m_indicator->setAccessibleName(QStringLiteral("Página"));
    m_indicator->setAlignment(Qt::AlignCenter);

    bar->addAction(m_first);
    bar->addAction(m_previous);
    bar->addWidget(m_indicator);
    bar->addAction(m_next);
    bar->addAction(m_last);
    bar->addSeparator();
    bar->addAction(m_zoomOut);
    bar->addAction(m_zoomIn);
    bar->addAction(m_fitPage);
    bar->addSeparator();
    bar->addAction(m_print);
    bar->addAction(m_savePdf);
    bar->addAction(m_saveSignedPdf);
    bar->addSeparator();
    bar->addAction(m_close);
    for (QAction *a : bar->actions()) {
        // The page indicator is also among the bar's actions, but its widget is a label, so the
        // cast leaves it out. Without a focus policy, a click on a button does not take the focus
        // from the page.
        if (QWidget *button = bar->widgetForAction(a);
            button && !a->isSeparator() && qobject_cast<QToolButton *>(button)) {
            button->setAccessibleName(a->toolTip());
            button->setFocusPolicy(Qt::NoFocus);
        }
    }

    m_canvas = new PageCanvas(*this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPagina"));
    m_scroll->setWidget(m_canvas);
    // Resizable means fit mode: the canvas follows the viewport. zoomBy() turns it off and
    // setFit() turns it on again.
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setFrameShape(QFrame::NoFrame);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);
    // Where "Salvar PDF" says what it wrote, without a box to dismiss.
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    status->setSizeGripEnabled(false);
    layout->addWidget(status);
    setProperty("statusLine", QVariant::fromValue<QObject *>(status));

    connect(m_first, &QAction::triggered, this, [this] { setCurrentPage(0); });
    connect(m_previous, &QAction::triggered, this, [this] { setCurrentPage(m_page - 1); });
    connect(m_next, &QAction::triggered, this, [this] { setCurrentPage(m_page + 1); });
    connect(m_last, &QAction::triggered, this, [this] {
        // Which page is the last is known only once the layout has ended.
        finishLayout();
        setCurrentPage(int(m_doc.pages.size()) - 1);
    });
    connect(m_zoomIn, &QAction::triggered, this, [this] { zoomBy(1.25); });
    connect(m_zoomOut, &QAction::triggered, this, [this] { zoomBy(1 / 1.25); });
    connect(m_fitPage, &QAction::triggered, this, &ReportPreview::setFit);
    connect(m_print, &QAction::triggered, this,
        [this] { guarded(m_messenger, [this] { askAndPrint(); }); });
    connect(m_savePdf, &QAction::triggered, this,
        [this] { guarded(m_messenger, [this] { askAndSavePdf(); }); });
    connect(m_saveSignedPdf, &QAction::triggered, this,
        [this] { guarded(m_messenger, [this] { askAndSaveSignedPdf(); }); });
    connect(m_close, &QAction::triggered, this, &QDialog::reject);
    // Must come after the indicator and the actions are made, as it sets them all.
    updateTools();
}

ReportPreview::~ReportPreview() = default;

QAction *ReportPreview::addTool(const QString &hint, const QIcon &icon, const QKeySequence &key)
{
    auto *a = new QAction(icon, hint, this);
    a->setToolTip(hint);
    // Fit, the two PDF saves and close are added without a key and get no shortcut.
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // The tool bar shows it; the dialog holds it so that its key works wherever the focus is.
    addAction(a);
    return a;
}

const Document &ReportPreview::document()
{
    // The caller gets every page, numbered, even when it asks while the background layout is still
    // running.
    finishLayout();
    return m_doc;
}

void ReportPreview::layOutUntil(int page)
{
    // `page` counts from 0, so page 2 needs three pages in m_doc. m_layout is tested on every turn
    // because takeLaidOutPages() drops it at the end of the report; the page asked for may then
    // not exist, and the caller has to check.
    while (m_layout && int(m_doc.pages.size()) <= page) {
        m_layout->advance(1);
        takeLaidOutPages();
    }
}

void ReportPreview::finishLayout()
{
    // Returns before the wait cursor is set, so that calls after the end cost nothing and do not
    // make the cursor flicker.
    if (!m_layout)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor even if reading or laying out the rest throws.
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    while (m_layout) {
        m_layout->advance(64);
        takeLaidOutPages();
    }
}

void ReportPreview::takeLaidOutPages()
{
    // m_layout must be set on entry; callers test it before each call.
    for (Page &page : m_layout->takePages())
        m_doc.pages.push_back(std::move(page));
    if (!m_layout->finished())
        return;
    // A null m_layout is what tells the rest of the class that the document is whole. It must be
    // dropped before updateTools(), which would otherwise still show the count as unknown.
    m_layout.reset();
    if (m_layoutTimer)
        m_layoutTimer->stop();
    // Possible only now: each page states the total, which is known once the last page is in
    // m_doc.
    numberPages(m_doc);
    // The page on screen was painted without its number.
    m_imagePage = -1;
    if (m_indicator) {
        updateTools();
        m_canvas->update();
    }
}

void ReportPreview::layOutInBackground()
{
    // A slice short enough that keys and paints between slices are not kept waiting.
    QElapsedTimer slice;
    slice.start();
    // The time is checked between pages, so a slice makes at least one page and can overrun by the
    // length of one.
    while (m_layout && slice.elapsed() < 15) {
        m_layout->advance(1);
        takeLaidOutPages();
    }
    // If the layout ended in this slice, takeLaidOutPages() has already refreshed the tools.
    if (m_layout)
        updateTools();
}

void ReportPreview::setCurrentPage(int page)
{
    layOutUntil(page);
    const int last = int(m_doc.pages.size()) - 1;
    // Clamped only after laying out, since the page asked for may turn out not to exist: from page
    // index 4, Next asks for 5, and if the report ends with five pages the result is 4 again and
    // nothing moves. The inner max keeps the bounds in order for an empty document, where `last`
    // is -1.
    page = std::clamp(page, 0, std::max(0, last));
    if (page == m_page)
        return;
    m_page = page;
    updateTools();
    m_canvas->update();
}

void ReportPreview::updateTools()
{
    const int count = int(m_doc.pages.size());
    if (m_layout) {
        // The count is not known yet.
        m_indicator->setText(QStringLiteral("%1 de …").arg(m_page + 1));
    } else {
        // Measured with the count in both places, such as "120 de 120", so that the buttons beside
        // it do not shift as the page number gains digits.
        m_indicator->setMinimumWidth(
            m_indicator->fontMetrics().horizontalAdvance(QStringLiteral("%1 de %1").arg(count))
            + 12);
        m_indicator->setText(
            count == 0 ? QString() : QStringLiteral("%1 de %2").arg(m_page + 1).arg(count));
    }
    // While the layout runs, a next page is assumed; setCurrentPage() copes when there is none.
    const bool more = m_page < count - 1 || m_layout;
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(more);
    m_last->setEnabled(more);
    m_fitPage->setEnabled(!m_fit);
    // In fit mode m_pxPerMm may be left from an earlier zoom, so it cannot limit the buttons;
    // zoomBy() works it out anew.
    m_zoomIn->setEnabled(m_fit || m_pxPerMm < kMaxPxPerMm);
    m_zoomOut->setEnabled(m_fit || m_pxPerMm > kMinPxPerMm);
}

void ReportPreview::zoomBy(double factor)
{
    // Zooming out of fit mode starts from the scale on screen, turned back from device dpi to
    // logical pixels per mm: 102 dpi at a ratio of 1 is about 4.02, and one step in gives about
    // 5.02.
    if (m_fit)
        m_pxPerMm
            = m_canvas->fitDpi(m_scroll->viewport()->size()) / 25.4 / m_canvas->devicePixelRatioF();
    m_pxPerMm = std::clamp(m_pxPerMm * factor, kMinPxPerMm, kMaxPxPerMm);
    m_fit = false;
    // Before the resize: a resizable scroll area would set the canvas back to the viewport's size.
    m_scroll->setWidgetResizable(false);
    m_canvas->resize(m_canvas->zoomedSize());
    m_canvas->update();
    updateTools();
}

void ReportPreview::setFit()
{
    m_fit = true;
    m_scroll->setWidgetResizable(true);
    m_canvas->update();
    updateTools();
}

const QImage &ReportPreview::shownImage(int dpi)
{
    // An m_imagePage of -1 matches no page and so forces a new painting. The returned reference is
    // to the single kept picture, which the next page or resolution replaces.
    if (m_imagePage != m_page || m_imageDpi != dpi) {
        m_image = pageImage(m_doc, m_page, dpi);
        m_imagePage = m_page;
        m_imageDpi = dpi;
        // One entry for each painting, so a page painted again appears again.
        m_painted.append(m_page);
    }
    return m_image;
}

bool ReportPreview::printTo(QPrinter &printer)
{
    finishLayout();
    // Set here as well as in askAndPrint(), because the print dialog may have changed the
    // printer's layout in between.
    printer.setFullPage(true);
    preparePaper(m_doc, printer);
    int from = 0;
    int to = -1;
    // The printer counts pages from 1, with 0 for not set, and paintDocument() from 0: pages 2 to
    // 4 become 1 to 3. An unset end becomes -1, the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = printer.toPage() > 0 ? printer.toPage() - 1 : -1;
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_page;
    }
    return paintDocument(m_doc, printer, from, to);
}

void ReportPreview::askAndPrint()
{
    // The dialog's page range needs the final count.
    finishLayout();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Proposta Comercial"));
    printer.setFullPage(true);
    preparePaper(m_doc, printer);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    // An empty document still gets the valid range 1 to 1.
    dialog.setMinMax(1, std::max(1, int(m_doc.pages.size())));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!printTo(printer))
        m_messenger.error(standardErrorText(QStringLiteral("Não foi possível imprimir.")));
}

bool ReportPreview::savePdf(const QString &chosen)
{
    QString path = chosen;
    // Done before the data file check, so that the check sees the very path that is written. Only
    // a name without a suffix is changed: "Proposta" becomes "Proposta.pdf", while "a.txt" stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    QString error;
    finishLayout();
    // A refused path arrives as a DataError and a failed write as false with `error` filled; both
    // end in the same message below.
    try {
        if (!m_purchaseFolder.isEmpty())
            refuseDataFileAsOutput(path, m_purchaseFolder);
        if (writePdf(m_doc, path, &error)) {
            m_messenger.status(
                QStringLiteral("PDF gravado em %1").arg(QDir::toNativeSeparators(path)));
            return true;
        }
    } catch (const DataError &e) {
        error = e.message();
    }
    m_messenger.error(standardErrorText(error));
    return false;
}

void ReportPreview::askAndSavePdf()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF"),
        QStringLiteral("Proposta Comercial.pdf"), QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        savePdf(path);
}

// Unlike savePdf(), this lets its errors out as exceptions, so it has to be called through
// guarded(), as the action does.
void ReportPreview::askAndSaveSignedPdf()
{
    finishLayout();
    QSettings settings(QStringLiteral("Propostas"), QStringLiteral("Propostas"));
    signing::SignDialog dialog(settings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto keys = dialog.openKeys();
    // One instant serves both the choice of the key and the signature, so the two cannot disagree
    // about the time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const signing::ChosenKey chosen = signing::chooseKey(keys, m_identity, now);
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF assinado"),
        QStringLiteral("Proposta Comercial assinada.pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    // A signed PDF must never take a data file's place either.
    if (!m_purchaseFolder.isEmpty())
        refuseDataFileAsOutput(path, m_purchaseFolder);
    // The PDF is made and signed in memory, and only the signed bytes are written: a failure in
    // either step leaves the chosen file untouched.
    QByteArray pdf;
    if (!renderPdf(m_doc, pdf))
        throw signing::SigningError(QStringLiteral("Não foi possível gerar o PDF."));
    const QByteArray signedPdf = signing::signProposal(pdf, chosen, now);
    writeFileAtomically(path, std::string_view(signedPdf.constData(), size_t(signedPdf.size())));
    m_messenger.information(QStringLiteral("A proposta assinada foi salva em \"%1\".\r%2")
                                .arg(QDir::toNativeSeparators(path), chosen.check.message));
}

void runCommercialReport(
    ProposalStore &store, const ReportOptions &options, QWidget *parent, Messenger &messenger)
{
    // The datasets are left here as the print command leaves them; the rows' texts, the
    // measuring and the paging wait for the preview, which is modal: nothing changes the
    // rows until it closes.
    ReportPreview preview(
        std::make_unique<ReportLayout>(collectCommercialReportAsNeeded(store, options)), messenger,
        parent);
    // Both are set after the first page is laid out but before exec(), which is soon enough: they
    // are used only when a PDF is saved.
    preview.setPurchaseFolder(store.folder());
    preview.setSignerIdentity(signing::signerIdentity(store));
    preview.exec();
}

} // namespace report

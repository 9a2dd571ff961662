#pragma once

#include "commercialreport.h"
#include "signing/certificate.h"

#include <QDialog>
#include <QList>

#include <memory>

class Messenger;
class ProposalStore;
class QAction;
class QLabel;
class QPrinter;
class QScrollArea;
class QTimer;
class QWidget;

namespace report {

class PageCanvas;

// The preview of a laid-out report: modal, one page at a time zoomed to the whole page (kept
// so on resize), page turning from the tool bar and with Page Up / Page Down, printing
// through the platform's dialog, "Salvar PDF" writing the document to a file the user
// chooses, and "Salvar PDF assinado" writing it signed with the supplier's certificate. Only the
// page on screen is painted, straight from the document's items, so that opening a long report
// costs one page; printing paints the chosen pages afresh.
//
// Given a layout rather than a document, it shows the first page as soon as that page is laid
// out and lays out the rest between the user's events; a page the user turns to is laid out
// on the spot, and whatever needs every page or their count (the last page, printing, the
// PDFs, document()) first finishes the layout. The page numbers are painted once the count
// is known.
class ReportPreview final : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(Document doc, Messenger &messenger, QWidget *parent = nullptr);
    ReportPreview(
        std::unique_ptr<ReportLayout> layout, Messenger &messenger, QWidget *parent = nullptr);
    ~ReportPreview() override;

    // The whole document: the layout is finished first.
    const Document &document();
    // Whether pages are still being laid out.
    bool layingOut() const { return m_layout != nullptr; }
    QAction *savePdfAction() const { return m_savePdf; }
    QAction *printAction() const { return m_print; }
    QAction *saveSignedPdfAction() const { return m_saveSignedPdf; }
    // The folder whose data files "Salvar PDF" refuses to overwrite; none by default.
    void setPurchaseFolder(const QString &folder) { m_purchaseFolder = folder; }
    // Who may sign: the certificate must be theirs (the supplier's number, a partner's or the
    // legal representative's CPF).
    void setSignerIdentity(signing::SignerIdentity identity) { m_identity = std::move(identity); }
    // Writes the PDF to `path` (".pdf" added when it has no suffix); a failure, and a path
    // that is a data file of the purchase or its backup, go to the standard error box.
    // Returns whether the file was written.
    bool savePdf(const QString &path);
    // Paints the pages the printer's range asks for (all when it asks for none) on a printer
    // set to the document's paper, as "Imprimir" does once its dialog is accepted. Returns
    // false when the printer cannot be painted on.
    bool printTo(QPrinter &printer);

    // The page on screen, from 0.
    int currentPage() const { return m_page; }
    void setCurrentPage(int page);
    // The whole page in view (the opening state), or a fixed scale in pixels per millimetre.
    bool fitsPage() const { return m_fit; }
    // The indexes of the pages painted for the screen so far, in order: what a look at the
    // preview cost.
    const QList<int> &pagesPainted() const { return m_painted; }

private:
    friend class PageCanvas;
    void build();
    QAction *addTool(const QString &hint, const QIcon &icon, const QKeySequence &key = {});
    // Lays out until page `page` (from 0) is whole, or to the end.
    void layOutUntil(int page);
    void finishLayout();
    // Takes what the layout made; once it is done, numbers the pages and shows the numbers.
    void takeLaidOutPages();
    void layOutInBackground();
    void updateTools();
    void zoomBy(double factor);
    void setFit();
    void askAndPrint();
    void askAndSavePdf();
    // "Salvar PDF assinado": the certificate asked for and checked, then the file's name;
    // the signed PDF written whole or not at all. Refusals and failures are thrown for the
    // slot's guarded().
    void askAndSaveSignedPdf();
    // The page on screen at `dpi` device dots per inch, painted only when the page or the
    // scale changed.
    const QImage &shownImage(int dpi);

    Document m_doc;                         // the pages laid out so far
    std::unique_ptr<ReportLayout> m_layout; // while pages are still to be laid out
    QTimer *m_layoutTimer = nullptr;
    Messenger &m_messenger;
    QString m_purchaseFolder;
    int m_page = 0;
    bool m_fit = true;
    double m_pxPerMm = 0; // the scale when not fitting the page
    QList<int> m_painted;
    QImage m_image;
    int m_imagePage = -1;
    int m_imageDpi = 0;

    PageCanvas *m_canvas = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_indicator = nullptr;
    QAction *m_first = nullptr;
    QAction *m_previous = nullptr;
    QAction *m_next = nullptr;
    QAction *m_last = nullptr;
    QAction *m_zoomIn = nullptr;
    QAction *m_zoomOut = nullptr;
    QAction *m_fitPage = nullptr;
    QAction *m_print = nullptr;
    QAction *m_savePdf = nullptr;
    QAction *m_saveSignedPdf = nullptr;
    QAction *m_close = nullptr;
    signing::SignerIdentity m_identity;
};

// The print command after its save (the caller flushes the editors and runs
// GravaProposta(false) first): FTotalLote and vLote from the first item row, the filter
// "VALORPROPOSTA > 0" when options.onlyPriced, the report laid out and previewed
// modally; returns when the preview closes. The filter is cleared and switched off
// whatever happens. Layout errors (the dataset layer's) are thrown for the caller's
// guarded(); a failed "Salvar PDF" is shown through `messenger`.
void runCommercialReport(
    ProposalStore &store, const ReportOptions &options, QWidget *parent, Messenger &messenger);

} // namespace report

#pragma once

#include "commercialreport.h"

#include <QPrintPreviewDialog>

class Messenger;
class ProposalStore;
class QAction;
class QWidget;

namespace report {

// The preview of a laid-out report: modal, the whole page in view, page turning and
// printing from the platform's dialog, and "Salvar PDF" writing the document to a file the
// user chooses. Every paint request (the preview's, then the printer's) paints the same
// document again.
class ReportPreview final : public QPrintPreviewDialog
{
    Q_OBJECT
public:
    ReportPreview(Document doc, Messenger &messenger, QWidget *parent = nullptr);

    const Document &document() const { return m_doc; }
    QAction *savePdfAction() const { return m_savePdf; }
    // Writes the PDF to `path` (".pdf" added when it has no suffix); a failure goes to the
    // standard error box. Returns whether the file was written.
    bool savePdf(const QString &path);

private:
    void paint(QPrinter *printer);
    void askAndSavePdf();

    Document m_doc;
    Messenger &m_messenger;
    QAction *m_savePdf = nullptr;
};

// The print command after its save (the caller flushes the editors and runs
// GravaProposta(false) first): FTotalLote and vLote from the first item row, the filter
// "VALORPROPOSTA > 0" when options.somenteComValor, the report laid out and previewed
// modally; returns when the preview closes. The filter is cleared and switched off
// whatever happens. Layout errors (the dataset layer's) are thrown for the caller's
// guarded(); a failed "Salvar PDF" is shown through `messenger`.
void runCommercialReport(
    ProposalStore &store, const ReportOptions &options, QWidget *parent, Messenger &messenger);

} // namespace report

#pragma once

#include "reportdocument.h"

#include <QImage>
#include <QString>

#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace report {

// Paints one page on any painter whose device is at `pxPerMm` pixels per millimetre: the
// document's millimetres from the painter's origin. Fonts are sized in points, so the scale
// must be the device's logical resolution (logicalDpi / 25.4) for the text to fill its
// boxes as laid out. The printer, the PDF and the preview all paint through it.
void paintPage(QPainter &p, const Page &page, double pxPerMmX, double pxPerMmY);

// One page as a picture at `dpi` dots per inch (the image's own resolution, so that the
// fonts are sized as on paper), white paper under the items. `index` must be a page.
QImage pageImage(const Document &doc, int index, int dpi);

// Paints the pages on a paged device (a QPrinter, a QPdfWriter) that is set to the
// document's paper with no margins, page after page; pages from `from` to `to` (from 0,
// inclusive; -1 for the last). Painting does not change the document, so it can be done
// again (a preview paints again when the user prints). Returns false when the device
// cannot be painted on.
bool paintDocument(const Document &doc, QPagedPaintDevice &device, int from = 0, int to = -1);

// Sets a device to the document's paper: A4 landscape, no margins, so that the document's
// millimetres are the paper's.
void preparePaper(const Document &doc, QPagedPaintDevice &device);

// The document as the bytes of a PDF file (what writePdf() writes, and what is signed).
// Returns false when the PDF cannot be painted.
bool renderPdf(const Document &doc, QByteArray &bytes);

// Writes the document to a PDF file through the program's file writer (an old file stays
// until the new one is whole). Returns false, with the writer's message in `error`, when the
// file cannot be written.
bool writePdf(const Document &doc, const QString &path, QString *error = nullptr);

struct ReportBands;
// The same bytes as writePdf() of layOutWhole(bands), but made page by page: a first layout
// counts the pages, a second paints each page as it is laid out and lets it go, and the file
// is streamed to the writer, so that neither the pages nor the file are ever held whole. A
// failure leaves the old file as it was.
bool writePdf(
    const std::shared_ptr<const ReportBands> &bands, const QString &path, QString *error = nullptr);

} // namespace report

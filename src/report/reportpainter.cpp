#include "reportpainter.h"

#include "data/errors.h"
#include "data/filewriter.h"
#include "reportlayout.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace report {

namespace {
// The PDF's resolution, which is also the one the text is measured at.
constexpr int PdfDpi = 1200;
} // namespace

void paintPage(QPainter &p, const Page &page, double pxPerMmX, double pxPerMmY)
{
    const auto toDevice = [&](const QRectF &mm) {
        return QRectF(
            mm.x() * pxPerMmX, mm.y() * pxPerMmY, mm.width() * pxPerMmX, mm.height() * pxPerMmY);
    };
    FontSpec current { FontFace::Arial, -1, false };
    for (const PageItem &item : page.items) {
        const QRectF box = toDevice(item.rect);
        if (item.kind == PageItem::Kind::Line)
            continue; // drawn over the boxes, below
        // Every box is opaque: it covers what an earlier item drew there.
        p.fillRect(box, Qt::white);
        if (item.lines.isEmpty())
            continue;
        if (!(item.font == current)) {
            p.setFont(qfont(item.font));
            current = item.font;
        }
        p.setPen(item.color);
        const int align = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip
            | (item.align == HAlign::Left         ? Qt::AlignLeft
                    : item.align == HAlign::Right ? Qt::AlignRight
                                                  : Qt::AlignHCenter);
        const double lh = item.lineHeight * pxPerMmY;
        const bool condensed = item.hScale < 1;
        if (condensed) {
            p.save();
            p.translate(box.x(), 0);
            p.scale(item.hScale, 1);
        }
        QRectF lineBox(condensed ? 0 : box.x(), box.y(),
            condensed ? box.width() / item.hScale : box.width(), lh);
        for (const QString &line : item.lines) {
            p.drawText(lineBox, align, line);
            lineBox.translate(0, lh);
        }
        if (condensed)
            p.restore();
    }
    // The lines (the signature lines) over the boxes: a box that starts where a line ends
    // would otherwise cover it once a renderer rounds both to a coarse screen's pixels. At
    // least one pixel of the device high, growing upwards.
    const double pixel = 1.0 / std::max(1e-9, std::abs(p.transform().m22()));
    for (const PageItem &item : page.items) {
        if (item.kind != PageItem::Kind::Line)
            continue;
        QRectF line = toDevice(item.rect);
        if (line.height() < pixel)
            line.setTop(line.bottom() - pixel);
        p.fillRect(line, Qt::black);
    }
}

QImage pageImage(const Document &doc, int index, int dpi)
{
    const double pxPerMm = dpi / 25.4;
    QImage image(qMax(1, qRound(doc.pageWidth * pxPerMm)),
        qMax(1, qRound(doc.pageHeight * pxPerMm)), QImage::Format_RGB32);
    // The fonts resolve at the resolution the text was measured and the PDF is written at,
    // and the painter scales the page down to the screen's: every line keeps the width it was
    // laid out with at any zoom, instead of small pixel fonts that run into the next box
    // (which covered the last letters and the spaces before it).
    const int layoutDpm = qRound(PdfDpi / 0.0254);
    image.setDotsPerMeterX(layoutDpm);
    image.setDotsPerMeterY(layoutDpm);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const double layoutPxPerMm = PdfDpi / 25.4;
    p.scale(pxPerMm / layoutPxPerMm, pxPerMm / layoutPxPerMm);
    paintPage(p, doc.pages[std::size_t(index)], layoutPxPerMm, layoutPxPerMm);
    return image;
}

void preparePaper(const Document &doc, QPagedPaintDevice &device)
{
    const QPageSize size(
        QSizeF(std::min(doc.pageWidth, doc.pageHeight), std::max(doc.pageWidth, doc.pageHeight)),
        QPageSize::Millimeter);
    const QPageSize a4(QPageSize::A4);
    const bool isA4
        = qAbs(a4.size(QPageSize::Millimeter).width() - size.size(QPageSize::Millimeter).width())
        < 0.5;
    device.setPageLayout(QPageLayout(isA4 ? a4 : size,
        doc.pageWidth > doc.pageHeight ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

namespace {

// Pages painted one after another on a paged device set to the paper, from the paper's
// top-left corner whatever margins the device was given.
class PaperPainter final
{
public:
    PaperPainter(QPagedPaintDevice &device, double pageWidth, double pageHeight)
        : m_device(device)
    {
        if (!m_painter.begin(&device))
            return;
        m_begun = true;
        const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        const QRect full = device.pageLayout().fullRectPixels(device.logicalDpiX());
        m_painter.translate(full.x() - paint.x(), full.y() - paint.y());
        m_pxPerMmX = full.width() / pageWidth;
        m_pxPerMmY = full.height() / pageHeight;
    }
    bool begun() const { return m_begun; }
    void paint(const Page &page)
    {
        if (m_pages++ > 0)
            m_device.newPage();
        paintPage(m_painter, page, m_pxPerMmX, m_pxPerMmY);
    }
    bool end() { return m_painter.end(); }

private:
    QPagedPaintDevice &m_device;
    QPainter m_painter;
    bool m_begun = false;
    double m_pxPerMmX = 1;
    double m_pxPerMmY = 1;
    int m_pages = 0;
};

void prepareWriter(QPdfWriter &writer, double pageWidth, double pageHeight)
{
    writer.setResolution(PdfDpi);
    writer.setCreator(QStringLiteral("Propostas"));
    writer.setTitle(QStringLiteral("Proposta Comercial"));
    Document paper;
    paper.pageWidth = pageWidth;
    paper.pageHeight = pageHeight;
    preparePaper(paper, writer);
}

// The PDF engine's many small writes gathered into chunks for the file writer. A failure of
// the writer is kept for the caller (the engine cannot carry an exception) and makes every
// later write fail.
class WriterDevice final : public QIODevice
{
public:
    explicit WriterDevice(FileWriter &writer)
        : m_writer(writer)
    {
        open(QIODevice::WriteOnly);
    }
    // Writes what is held. Returns false once the writer has failed.
    bool flushChunk()
    {
        if (!m_failed && !m_chunk.isEmpty()) {
            try {
                m_writer.write(m_chunk);
            } catch (const DataError &e) {
                m_failed = true;
                m_error = e.message();
            }
        }
        m_chunk.clear();
        return !m_failed;
    }
    bool failed() const { return m_failed; }
    const QString &error() const { return m_error; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_failed)
            return -1;
        m_chunk.append(data, size);
        if (m_chunk.size() >= ChunkSize && !flushChunk())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype ChunkSize = 256 * 1024;
    FileWriter &m_writer;
    QByteArray m_chunk;
    bool m_failed = false;
    QString m_error;
};

} // namespace

bool paintDocument(const Document &doc, QPagedPaintDevice &device, int from, int to)
{
    const int last = int(doc.pages.size()) - 1;
    if (to < 0 || to > last)
        to = last;
    from = std::max(0, from);
    PaperPainter painter(device, doc.pageWidth, doc.pageHeight);
    if (!painter.begun())
        return false;
    for (int i = from; i <= to; ++i)
        painter.paint(doc.pages[std::size_t(i)]);
    return painter.end();
}

bool renderPdf(const Document &doc, QByteArray &bytes)
{
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    prepareWriter(writer, doc.pageWidth, doc.pageHeight);
    return paintDocument(doc, writer);
}

bool writePdf(const Document &doc, const QString &path, QString *error)
{
    // Painted into memory first, so that a failure never leaves a file cut short.
    QByteArray bytes;
    if (!renderPdf(doc, bytes)) {
        if (error)
            *error = QStringLiteral("Não foi possível gerar o PDF.");
        return false;
    }
    try {
        writeFileAtomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const DataError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

bool writePdf(const std::shared_ptr<const ReportBands> &bands, const QString &path, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Every page says how many there are: a first layout counts them, keeping none.
    int count = 0;
    {
        ReportLayout counting(bands);
        while (!counting.finished()) {
            counting.advance(16);
            count += counting.dropPages();
        }
    }
    try {
        // The writer keeps the old file until the new one is whole and on the disk.
        FileWriter file(path);
        WriterDevice device(file);
        bool painted = false;
        {
            QPdfWriter writer(&device);
            prepareWriter(writer, bands->pageWidth, bands->pageHeight);
            PaperPainter painter(writer, bands->pageWidth, bands->pageHeight);
            if (painter.begun()) {
                ReportLayout layout(bands, count);
                while (!layout.finished()) {
                    layout.advance(1);
                    for (const Page &page : layout.takePages())
                        painter.paint(page);
                }
                painted = painter.end();
            }
        }
        if (!device.flushChunk())
            return fail(device.error());
        if (!painted) {
            file.abandon();
            return fail(QStringLiteral("Não foi possível gerar o PDF."));
        }
        file.commit();
    } catch (const DataError &e) {
        return fail(e.message());
    }
    return true;
}

} // namespace report

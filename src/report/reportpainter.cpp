#include "reportpainter.h"

#include "data/errors.h"
#include "data/filewriter.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace report {

void paintPage(QPainter &p, const Page &page, double pxPerMmX, double pxPerMmY)
{
    const auto toDevice = [&](const QRectF &mm) {
        return QRectF(
            mm.x() * pxPerMmX, mm.y() * pxPerMmY, mm.width() * pxPerMmX, mm.height() * pxPerMmY);
    };
    FontSpec current { FontFace::Arial, -1, false };
    for (const PageItem &item : page.items) {
        const QRectF box = toDevice(item.rect);
        if (item.kind == PageItem::Kind::Line) {
            p.fillRect(box, Qt::black);
            continue;
        }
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
}

QImage pageImage(const Document &doc, int index, int dpi)
{
    const double pxPerMm = dpi / 25.4;
    QImage image(qMax(1, qRound(doc.pageWidth * pxPerMm)),
        qMax(1, qRound(doc.pageHeight * pxPerMm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintPage(p, doc.pages[std::size_t(index)], pxPerMm, pxPerMm);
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

bool paintDocument(const Document &doc, QPagedPaintDevice &device, int from, int to)
{
    const int last = int(doc.pages.size()) - 1;
    if (to < 0 || to > last)
        to = last;
    from = std::max(0, from);
    QPainter p;
    if (!p.begin(&device))
        return false;
    // Full paper coordinates, whatever margins the device was given.
    const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const QRect full = device.pageLayout().fullRectPixels(device.logicalDpiX());
    p.translate(full.x() - paint.x(), full.y() - paint.y());
    const double pxPerMmX = full.width() / doc.pageWidth;
    const double pxPerMmY = full.height() / doc.pageHeight;
    for (int i = from; i <= to; ++i) {
        if (i > from)
            device.newPage();
        paintPage(p, doc.pages[std::size_t(i)], pxPerMmX, pxPerMmY);
    }
    return p.end();
}

bool renderPdf(const Document &doc, QByteArray &bytes)
{
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Propostas"));
    writer.setTitle(QStringLiteral("Proposta Comercial"));
    preparePaper(doc, writer);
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

} // namespace report

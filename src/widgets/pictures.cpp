/*
 * Paints the tool icons and the two about pictures with QPainter when they are asked for.
 * toolIcon() gets each size from toolPixmap(), which scales a painter so that the grid fills the
 * pixmap and then calls the draw function for the tool. The draw functions set their own pens and
 * brushes, and some leave the painter moved or turned, which is harmless only because each painter
 * serves a single picture. Within a picture the order of calls matters, since later shapes cover
 * earlier ones. QPixmap needs a QGuiApplication, so nothing here can run during static
 * initialisation.
 */
#include "pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pictures {

namespace {

// Every tool picture is drawn on a 20 x 20 grid.
constexpr int kGrid = 20;

void drawGravar(QPainter &p)
{
    // A floppy disk.
    p.setPen(QPen(QColor(20, 45, 110), 1));
    p.setBrush(QColor(45, 90, 170));
    // The half coordinates suit the 1-wide pen: an edge at 2.5 covers 2 to 3, a whole grid unit,
    // and so stays sharp at 20 pixels. Other outlines below use the same offset.
    p.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 228, 240));
    p.drawRect(QRectF(6, 3, 8, 5));
    p.setBrush(QColor(45, 90, 170));
    // Painted in the body's blue, so that it reads as an opening in the pale plate.
    p.drawRect(QRectF(11, 4, 2, 3));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 10.5, 10, 6.5));
    p.setPen(QPen(QColor(150, 160, 180), 0.8));
    p.drawLine(QPointF(6.5, 12.5), QPointF(13.5, 12.5));
    p.drawLine(QPointF(6.5, 14.5), QPointF(13.5, 14.5));
}

void drawCancelar(QPainter &p)
{
    // A turning arrow: read the files again.
    QPen pen(QColor(30, 130, 60), 2.4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // runs from 60 to 340 degrees and leaves a gap of 80 on the right.
    p.drawArc(QRectF(4, 4, 12, 12), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 130, 60));
    QPainterPath head;
    // The arc starts near (13, 4.8), 60 degrees round a circle of radius 6 about (10, 10). This
    // triangle covers that point, so the head hides the line's end.
    head.moveTo(10.5, 1.5);
    head.lineTo(15.5, 4.5);
    head.lineTo(10.5, 8.0);
    head.closeSubpath();
    p.drawPath(head);
}

void drawApagar(QPainter &p)
{
    // An eraser over a line.
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.drawLine(QPointF(2, 17.5), QPointF(18, 17.5));
    // The line above comes first because from here on every coordinate is moved and turned. The
    // eraser is laid out around the origin; its corner (-7, 3.5) lands near (6.3, 16.9), just
    // above the line at 17.5.
    p.translate(10, 10);
    p.rotate(-35);
    p.setPen(QPen(QColor(140, 40, 60), 1));
    p.setBrush(QColor(235, 110, 130));
    p.drawRoundedRect(QRectF(-7, -3.5, 9, 7), 1, 1);
    p.setBrush(QColor(240, 240, 245));
    p.drawRoundedRect(QRectF(2, -3.5, 5, 7), 1, 1);
}

void drawPesquisar(QPainter &p)
{
    // A magnifying glass.
    p.setPen(QPen(QColor(60, 60, 70), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(200, 225, 250));
    p.drawEllipse(QRectF(3, 3, 10, 10));
    p.setPen(QPen(QColor(120, 70, 30), 3, Qt::SolidLine, Qt::RoundCap));
    // The rim crosses the diagonal near (11.5, 11.5). The handle starts a little beyond it, and
    // its round cap of radius 1.5 closes the gap.
    p.drawLine(QPointF(12.5, 12.5), QPointF(17, 17));
}

void drawImprimir(QPainter &p)
{
    // A printer with a sheet.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 9, 6));
    p.setBrush(QColor(170, 175, 185));
    // The body overlaps the upper sheet from 7.5 to 8.5, so that the paper seems to enter it. The
    // lower sheet is painted after the body and seems to come out.
    p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 12.5, 9, 5));
    p.setPen(QPen(QColor(120, 120, 120), 0.8));
    p.drawLine(QPointF(7, 14.5), QPointF(13, 14.5));
    p.drawLine(QPointF(7, 16), QPointF(12, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 170, 60));
    p.drawEllipse(QRectF(14, 9, 2, 2));
}

void drawFechar(QPainter &p)
{
    // An open door with an arrow leaving through it.
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(180, 130, 80));
    p.drawRect(QRectF(2.5, 2.5, 9, 15));
    p.setBrush(QColor(140, 90, 45));
    QPainterPath leaf;
    // The hinge edge at x = 2.5 matches the frame's, while the free edge runs from 4.5 to 19,
    // lower at both ends, which makes the leaf look swung open.
    leaf.moveTo(2.5, 2.5);
    leaf.lineTo(7.5, 4.5);
    leaf.lineTo(7.5, 19);
    leaf.lineTo(2.5, 17.5);
    leaf.closeSubpath();
    p.drawPath(leaf);
    p.setPen(QPen(QColor(200, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(17, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    QPainterPath head;
    head.moveTo(19, 10);
    head.lineTo(15, 6.5);
    head.lineTo(15, 13.5);
    head.closeSubpath();
    p.drawPath(head);
}

// --- the spreadsheet commands and the check --------------------------------------------------

// A small green sheet of cells, on the left of the grid, that both sheet pictures share.
void drawSheet(QPainter &p)
{
    p.setPen(QPen(QColor(25, 100, 50), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 3.5, 11, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 140, 70));
    // The header band lies just inside the outline and ends at 7; the lines at 10 and 13 then
    // divide the rest into rows about 3 high.
    p.drawRect(QRectF(2, 4, 10, 3));
    p.setPen(QPen(QColor(120, 170, 130), 0.8));
    for (qreal y : { 10.0, 13.0 })
        p.drawLine(QPointF(2, y), QPointF(12, y));
    p.drawLine(QPointF(5.5, 7), QPointF(5.5, 16));
    p.drawLine(QPointF(9, 7), QPointF(9, 16));
}

// A blue arrow along y = 10 from x0 to x1, its head at x1.
void drawArrow(QPainter &p, qreal x0, qreal x1)
{
    const QColor blue(30, 80, 170);
    p.setPen(QPen(blue, 2.2, Qt::SolidLine, Qt::RoundCap));
    const qreal dir = x1 > x0 ? 1 : -1;
    p.drawLine(QPointF(x0, 10), QPointF(x1 - dir * 3, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    QPainterPath head;
    head.moveTo(x1, 10);
    head.lineTo(x1 - dir * 4.5, 6);
    head.lineTo(x1 - dir * 4.5, 14);
    head.closeSubpath();
    p.drawPath(head);
}

void drawExportarPlanilha(QPainter &p)
{
    // Prices leaving for a spreadsheet.
    drawSheet(p);
    // The sheet reaches to 12.5, so the arrow starts on top of it and has to be painted second.
    drawArrow(p, 9, 19);
}

void drawImportarPlanilha(QPainter &p)
{
    // Prices coming back from it.
    drawSheet(p);
    // The same span with its ends swapped, which turns the head towards the sheet.
    drawArrow(p, 19, 9);
}

void drawConferirProposta(QPainter &p)
{
    // A clipboard with a tick.
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(190, 140, 85));
    p.drawRoundedRect(QRectF(3.5, 2.5, 13, 16), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 5.5, 9, 11));
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(7, 1.5, 6, 3), 1, 1);
    // The round join softens the corner at the tick's lowest point, where the two strokes meet.
    p.setPen(QPen(QColor(30, 140, 60), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(7, 11);
    tick.lineTo(9.5, 13.5);
    tick.lineTo(14.5, 7.5);
    p.drawPath(tick);
}

void drawDesfazer(QPainter &p)
{
    // An arrow turning back to the left: the files as they were.
    QPen pen(QColor(40, 80, 160), 2.4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath bend;
    bend.moveTo(5, 8);
    bend.lineTo(12, 8);
    // The curve does not reach its control points: it bulges to 12 + 0.75 * 6.5, about 16.9, so
    // the 2.4-wide stroke stays within the grid.
    bend.cubicTo(18.5, 8, 18.5, 17, 12, 17);
    bend.lineTo(8, 17);
    p.drawPath(bend);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 80, 160));
    QPainterPath head;
    head.moveTo(1.5, 8);
    head.lineTo(7, 3.5);
    head.lineTo(7, 12.5);
    head.closeSubpath();
    p.drawPath(head);
}

// --- the company pages' commands and the preview's zoom --------------------------------------

void drawNovo(QPainter &p)
{
    // A sheet with a green plus.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    QPainterPath sheet;
    sheet.moveTo(3.5, 2.5);
    sheet.lineTo(11.5, 2.5);
    // The step from (11.5, 2.5) to (14.5, 5.5) cuts the corner off, as on a sheet with a folded
    // edge.
    sheet.lineTo(14.5, 5.5);
    sheet.lineTo(14.5, 17.5);
    sheet.lineTo(3.5, 17.5);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.setPen(QPen(QColor(30, 140, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 10.5), QPointF(15, 17.5));
    p.drawLine(QPointF(11.5, 14), QPointF(18.5, 14));
}

void drawEditar(QPainter &p)
{
    // A pencil over a sheet.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 11, 15));
    // After the turn, downwards in the pencil's own coordinates points to the lower left of the
    // picture. The point at (0, 8) lands near (5.3, 15.7), on the sheet.
    p.translate(11, 10);
    p.rotate(45);
    p.setPen(QPen(QColor(120, 80, 20), 1));
    p.setBrush(QColor(240, 190, 60));
    p.drawRect(QRectF(-2, -9, 4, 13));
    p.setBrush(QColor(230, 200, 160));
    QPainterPath tip;
    // The base of the tip at y = 4 meets the end of the shaft, which runs from -9 to -9 + 13.
    tip.moveTo(-2, 4);
    tip.lineTo(2, 4);
    tip.lineTo(0, 8);
    tip.closeSubpath();
    p.drawPath(tip);
}

void drawExcluir(QPainter &p)
{
    // A waste bin.
    p.setPen(QPen(QColor(70, 70, 80), 1));
    p.setBrush(QColor(190, 195, 205));
    p.drawRect(QRectF(4.5, 6.5, 11, 11));
    // The lid's lower edge, 4 + 2.5, falls on the top edge of the bin, and the handle above it
    // ends at 4 where the lid begins.
    p.drawRect(QRectF(3, 4, 14, 2.5));
    p.drawRect(QRectF(8, 2, 4, 2));
    p.setPen(QPen(QColor(90, 90, 100), 1));
    for (qreal x : { 7.5, 10.0, 12.5 })
        p.drawLine(QPointF(x, 8.5), QPointF(x, 15.5));
}

void drawZoom(QPainter &p, bool in)
{
    // A magnifying glass with a plus or a minus, laid out on a grid of 24.
    p.scale(kGrid / 24.0, kGrid / 24.0);
    p.setPen(QPen(QColor(90, 70, 40), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    p.setPen(QPen(QColor(40, 60, 100), 1.8));
    p.setBrush(QColor(225, 238, 250));
    p.drawEllipse(QPointF(10, 10), 7, 7);
    p.setPen(QPen(QColor(20, 40, 90), 2));
    // Both pictures need the level stroke; zooming in only adds the upright that makes it a plus.
    p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
    if (in)
        p.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
}

void drawBook(QPainter &p)
{
    // A closed book: the catalogue.
    p.setPen(QPen(QColor(60, 40, 20), 1));
    p.setBrush(QColor(170, 60, 40));
    p.drawRoundedRect(QRectF(3.5, 2.5, 11, 15), 1, 1);
    p.setBrush(QColor(240, 235, 220));
    // A pale strip over the cover's right side stands for the edges of the pages.
    p.drawRect(QRectF(12.5, 4.5, 2, 12));
    p.setPen(QPen(QColor(240, 210, 120), 1.2));
    p.drawLine(QPointF(6, 6.5), QPointF(11, 6.5));
}

void drawPreencherCatalogo(QPainter &p)
{
    // Prices taken from the book.
    drawBook(p);
    drawArrow(p, 10, 19);
}

void drawImportarProposta(QPainter &p)
{
    // A folder whose prices come over.
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(235, 195, 80));
    QPainterPath folder;
    folder.moveTo(1.5, 5.5);
    folder.lineTo(6, 5.5);
    folder.lineTo(7.5, 7);
    folder.lineTo(12.5, 7);
    folder.lineTo(12.5, 17.5);
    folder.lineTo(1.5, 17.5);
    folder.closeSubpath();
    p.drawPath(folder);
    drawArrow(p, 10, 19);
}

// Draws one tool at size x size pixels. Pen widths scale with the grid, so a 1-wide outline is 2
// pixels wide at size 40.
QPixmap toolPixmap(Tool tool, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, and the draw functions leave much of the square
    // unpainted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(qreal(size) / kGrid, qreal(size) / kGrid);
    // A tool without a case here would come out as a fully transparent pixmap.
    switch (tool) {
    case Tool::Gravar:
        drawGravar(p);
        break;
    case Tool::Cancelar:
        drawCancelar(p);
        break;
    case Tool::Apagar:
        drawApagar(p);
        break;
    case Tool::Pesquisar:
        drawPesquisar(p);
        break;
    case Tool::Imprimir:
        drawImprimir(p);
        break;
    case Tool::Fechar:
        drawFechar(p);
        break;
    case Tool::ExportarPlanilha:
        drawExportarPlanilha(p);
        break;
    case Tool::ImportarPlanilha:
        drawImportarPlanilha(p);
        break;
    case Tool::ConferirProposta:
        drawConferirProposta(p);
        break;
    case Tool::Desfazer:
        drawDesfazer(p);
        break;
    case Tool::Novo:
        drawNovo(p);
        break;
    case Tool::Editar:
        drawEditar(p);
        break;
    case Tool::Excluir:
        drawExcluir(p);
        break;
    case Tool::Ampliar:
        drawZoom(p, true);
        break;
    case Tool::Reduzir:
        drawZoom(p, false);
        break;
    case Tool::PreencherCatalogo:
        drawPreencherCatalogo(p);
        break;
    case Tool::ImportarProposta:
        drawImportarProposta(p);
        break;
    case Tool::Catalogo:
        drawBook(p);
        break;
    }
    return pixmap;
}

} // namespace

QIcon toolIcon(Tool tool)
{
    QIcon icon;
    // Each size is drawn from the shapes rather than resampled from another, which keeps the thin
    // lines clear. QIcon chooses among them when it is asked for a size.
    for (int size : { 16, 20, 40 })
        icon.addPixmap(toolPixmap(tool, size));
    return icon;
}

QPixmap aboutBackground(QSize size)
{
    QPixmap pixmap(size);
    // No fill is needed beforehand, because the opaque gradient covers every pixel.
    QPainter p(&pixmap);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(250, 251, 253));
    fill.setColorAt(1, QColor(214, 224, 238));
    p.fillRect(pixmap.rect(), fill);
    p.setPen(QColor(120, 140, 170));
    // An outline drawn with a 1-wide pen reaches one pixel past its rect's width and height. For a
    // width of 100 the right edge would fall on column 100, so the rect is reduced to put it on
    // 99.
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return pixmap;
}

QPixmap aboutBanner(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, size.width(), 0);
    fill.setColorAt(0, QColor(25, 60, 120));
    fill.setColorAt(1, QColor(70, 120, 190));
    p.fillRect(pixmap.rect(), fill);
    // A sheet with a pen: the proposal being written.
    const qreal h = size.height();
    // The sheet's size follows the banner's height, while its left margin is fixed. A height of
    // 100 gives a sheet 55 wide and 70 high, from (24, 15) to (79, 85).
    const QRectF sheet(24, h * 0.15, h * 0.55, h * 0.7);
    p.setPen(QPen(QColor(25, 60, 120), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(150, 170, 200), 1.5));
    for (int i = 1; i <= 4; ++i) {
        // Dividing by 5 for four lines leaves an equal space above the first and below the last:
        // at height 100 they lie at 29, 43, 57 and 71.
        const qreal y = sheet.top() + sheet.height() * i / 5.0;
        p.drawLine(QPointF(sheet.left() + 6, y), QPointF(sheet.right() - 6, y));
    }
    p.setPen(QPen(QColor(234, 122, 58), 4, Qt::SolidLine, Qt::RoundCap));
    // The pen leans out 14 past the sheet's right edge, which the text's offset of 36 has to
    // clear.
    p.drawLine(QPointF(sheet.right() - 4, sheet.bottom() - 8),
        QPointF(sheet.right() + 14, sheet.top() + 6));
    QFont font;
    font.setFamilies({ QStringLiteral("Arial"), QStringLiteral("Liberation Sans") });
    // A size in pixels ties the lettering to the banner's height, whatever the screen's
    // resolution; at height 100 it is 42.
    font.setPixelSize(int(h * 0.42));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // Taking 40 off the width after an offset of 36 leaves a margin of 4 on the right. At height
    // 100 the text starts at 115.
    p.drawText(QRectF(sheet.right() + 36, 0, size.width() - sheet.right() - 40, h),
        Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Propostas"));
    return pixmap;
}

} // namespace pictures

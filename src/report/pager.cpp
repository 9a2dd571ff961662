/*
 * Puts bands one below another, turning each item's band-relative box into a page position by
 * adding the running height m_y. Each placement first asks ensure() for room, which opens a page
 * only if something has been placed on the current one. What a page cannot hold is gathered into a
 * rest band, again with band-relative boxes, and placed on the next page.
 */
#include "pager.h"

#include <algorithm>

namespace report {

using namespace bands;

Pager::Pager(Document &doc)
    : m_doc(doc)
    , m_y(ContentTop)
{
    newPage();
}

double Pager::room() const
{
    return ContentBottom - m_y;
}

bool Pager::atTop() const
{
    return m_y <= ContentTop + Epsilon;
}

void Pager::newPage()
{
    m_doc.pages.emplace_back();
    m_y = ContentTop;
}

void Pager::ensure(double height)
{
    if (height > room() + Epsilon && !atTop())
        newPage();
}

void Pager::place(LaidBand &band)
{
    ensure(band.height);
    LaidBand rest;
    for (PageItem &item : band.items) {
        item.rect.translate(0, m_y);
        if (item.rect.bottom() <= ContentBottom + Epsilon) {
            m_doc.pages.back().items.push_back(std::move(item));
            continue;
        }
        // Copied while the item still has all its lines and its full box, from which the remainder
        // is worked out.
        PageItem carried = item;
        // With 12 mm left and 5 mm lines, 2 lines stay; an item without a line height is never
        // split.
        const qsizetype fit = item.lineHeight > 0 && item.rect.top() < ContentBottom
            ? std::min(item.lines.size(),
                qsizetype((ContentBottom - item.rect.top() + Epsilon) / item.lineHeight))
            : 0;
        if (fit > 0) {
            item.lines.resize(fit);
            item.rect.setHeight(item.lineHeight * double(fit));
            carried.lines.remove(0, fit);
            carried.rect = QRectF(item.rect.left(), 0, item.rect.width(),
                std::max(0.0, carried.rect.bottom() - ContentBottom));
            m_doc.pages.back().items.push_back(std::move(item));
            if (carried.lines.isEmpty())
                continue;
            carried.rect.setHeight(
                std::max(carried.rect.height(), carried.lineHeight * double(carried.lines.size())));
        } else {
            // Measured from the page bottom, so that boxes carried together keep their distances:
            // one starting 5 mm below it lands 5 mm down the next page.
            carried.rect.moveTop(std::max(0.0, carried.rect.top() - ContentBottom));
        }
        rest.height = std::max(rest.height, carried.rect.bottom());
        rest.items.push_back(std::move(carried));
    }
    m_y += band.height;
    if (rest.items.empty())
        return;
    newPage();
    place(rest);
}

void Pager::placeLot(LaidBand &header, std::vector<LaidBand> &rows, LaidBand &footer)
{
    const double pageRoom = ContentBottom - ContentTop;
    double whole = header.height + footer.height;
    for (const LaidBand &r : rows)
        whole += r.height;
    double start = header.height + rows.front().height;
    if (rows.size() == 1)
        start += footer.height;
    // When the whole lot fits, the checks further down open no page; otherwise they break between
    // rows.
    ensure(whole <= pageRoom ? whole : start);
    place(header);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        double need = rows[i].height;
        if (i + 1 == rows.size())
            need += footer.height;
        ensure(need);
        place(rows[i]);
    }
    place(footer);
}

} // namespace report

/*
 * Lays out the report's bands on pages in two ways: layOutWhole() builds the entire document at
 * once, while ReportLayout goes band by band and lets finished pages be taken out on the way. Its
 * step() is a state machine: Title, then Lot, Row and Footer for each lot, then Summary and Done.
 * advance() drives it until enough pages are whole; takePages() or dropPages() then removes them,
 * and m_taken keeps the count for numbering.
 */
#include "reportlayout.h"

#include <iterator>

namespace report {

using namespace bands;

// Reads on when the lot is not begun or holds fewer rows than wanted, capped at its count. Asking
// for 0 rows still begins a lot, which is how step() gets the header, footer and count first. Once
// read() returns true the reader is let go.
const ReportBands::Lot &ReportBands::lot(std::size_t index, std::size_t rows) const
{
    Lot &l = lots[index];
    if (reader && (!l.begun || l.rows.size() < std::min(rows, l.count))
        && reader->read(lots, index, std::min(rows, l.count)))
        reader.reset();
    return l;
}

Document layOutWhole(const ReportBands &b)
{
    Document doc;
    doc.pageWidth = b.pageWidth;
    doc.pageHeight = b.pageHeight;
    Pager pager(doc);
    // A copy, because place() moves the items out of the band it is given.
    LaidBand title = b.title;
    pager.place(title);
    for (std::size_t l = 0; l < b.lotCount(); ++l) {
        const ReportBands::Lot &lot = b.lot(l);
        LaidBand header = layOutBand(b.groupHeader, lot.header, b.measure, b.locale);
        std::vector<LaidBand> rows;
        rows.reserve(lot.rows.size());
        for (std::size_t r = 0; r < lot.rows.size(); ++r)
            rows.push_back(layOutBand(b.detail, lot.rows[r], b.measure, b.locale));
        LaidBand footer = layOutBand(b.groupFooter, lot.footer, b.measure, b.locale);
        pager.placeLot(header, rows, footer);
    }
    LaidBand summary = b.summary;
    pager.place(summary);
    numberPages(doc);
    dropHiddenText(doc);
    return doc;
}

ReportLayout::ReportLayout(std::shared_ptr<const ReportBands> bands, int pageCount)
    : m_bands(std::move(bands))
    , m_pageCount(pageCount)
    , m_doc { m_bands->pageWidth, m_bands->pageHeight, {} }
    , m_pager(m_doc)
{ }

// Until the layout is finished the last page may still receive bands, so it does not count.
int ReportLayout::wholePages() const
{
    const int open = int(m_doc.pages.size());
    return finished() ? open : open - 1;
}

// One step may finish several pages, so more than asked for can be ready; 0 or less counts as 1.
void ReportLayout::advance(int pages)
{
    const int target = wholePages() + std::max(1, pages);
    while (!finished() && wholePages() < target)
        step();
}

LaidBand ReportLayout::row(std::size_t index) const
{
    return layOutBand(m_bands->detail, m_bands->lot(m_lot, index + 1).rows[index], m_bands->measure,
        m_bands->locale);
}

// One band placed per step, as Pager::placeLot places a lot, but with the lot's rows laid
// out only as far as the choice of its first page needs: a lot that is longer than a page
// starts wherever its heading and first row fit, whatever follows.
void ReportLayout::step()
{
    const ReportBands &b = *m_bands;
    switch (m_step) {
    case Step::Title: {
        LaidBand title = b.title;
        m_pager.place(title);
        m_step = b.lotCount() == 0 ? Step::Summary : Step::Lot;
        break;
    }
    case Step::Lot: {
        const ReportBands::Lot &lot = b.lot(m_lot, 0);
        LaidBand header = layOutBand(b.groupHeader, lot.header, b.measure, b.locale);
        m_footer = layOutBand(b.groupFooter, lot.footer, b.measure, b.locale);
        const double pageRoom = ContentBottom - ContentTop;
        m_ahead.clear();
        m_aheadFirst = 0;
        double whole = header.height + m_footer.height;
        // Stops once the lot outgrows a page: with 180 mm of room, 30 mm of heading and footer and
        // rows of 50, the sum passes 180 at the fourth row, which is still kept in m_ahead.
        for (std::size_t i = 0; i < lot.count && whole <= pageRoom; ++i) {
            m_ahead.push_back(row(i));
            whole += m_ahead.back().height;
        }
        double start = header.height + m_ahead.front().height;
        if (lot.count == 1)
            start += m_footer.height;
        m_pager.ensure(whole <= pageRoom ? whole : start);
        m_pager.place(header);
        m_row = 0;
        m_step = Step::Row;
        break;
    }
    case Step::Row: {
        const std::size_t count = b.rowCount(m_lot);
        LaidBand band;
        if (m_row - m_aheadFirst < m_ahead.size()) {
            band = std::move(m_ahead[m_row - m_aheadFirst]);
        } else {
            band = row(m_row);
        }
        // Once the stored rows are used up, m_aheadFirst moves on with the row, so that the
        // subtraction above stays at zero and the next row is laid out afresh.
        if (m_row - m_aheadFirst + 1 >= m_ahead.size()) {
            m_ahead.clear();
            m_aheadFirst = m_row + 1;
        }
        double need = band.height;
        if (m_row + 1 == count)
            need += m_footer.height;
        m_pager.ensure(need);
        m_pager.place(band);
        if (++m_row == count)
            m_step = Step::Footer;
        break;
    }
    case Step::Footer:
        m_pager.place(m_footer);
        m_step = ++m_lot < b.lots.size() ? Step::Lot : Step::Summary;
        break;
    case Step::Summary: {
        LaidBand summary = b.summary;
        m_pager.place(summary);
        m_step = Step::Done;
        break;
    }
    case Step::Done:
        break;
    }
}

// Discards whole pages unnumbered but still counts them: after 3 dropped, the next one taken is
// page 4.
int ReportLayout::dropPages()
{
    const int whole = std::max(0, wholePages());
    m_doc.pages.erase(m_doc.pages.begin(), m_doc.pages.begin() + whole);
    m_taken += whole;
    return whole;
}

std::vector<Page> ReportLayout::takePages()
{
    const int whole = wholePages();
    std::vector<Page> out;
    if (whole <= 0)
        return out;
    out.reserve(std::size_t(whole));
    for (int i = 0; i < whole; ++i) {
        Page &page = m_doc.pages[std::size_t(i)];
        // Done only on whole pages, as a later band could still cover text on the open one.
        dropHiddenText(page);
        if (m_pageCount >= 0)
            numberPage(page, m_taken + i, m_pageCount, m_doc.pageWidth, m_doc.pageHeight);
        out.push_back(std::move(page));
    }
    m_doc.pages.erase(m_doc.pages.begin(), m_doc.pages.begin() + whole);
    m_taken += whole;
    return out;
}

} // namespace report

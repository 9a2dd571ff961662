#pragma once

#include "bands.h"
#include "pager.h"
#include "reportdocument.h"

#include <memory>
#include <span>
#include <vector>

namespace report {

// A run of the report with its bands' texts taken from the datasets, before any band below
// the title is measured: measuring and paging need no dataset, so they can be done later, a
// few pages at a time, or twice. The lots' texts may be read later still, as the layout asks
// for them (Reader).
struct ReportBands
{
    // Every row's texts of a lot in one vector, the detail band's item count to a row: a
    // long purchase's rows are read without an allocation each.
    struct RowTexts
    {
        std::size_t width = 0; // texts per row
        std::vector<bands::BandText> texts;
        std::size_t size() const { return width == 0 ? 0 : texts.size() / width; }
        std::span<const bands::BandText> operator[](std::size_t row) const
        {
            return { texts.data() + row * width, width };
        }
    };
    struct Lot
    {
        bands::BandTexts header;
        RowTexts rows; // the rows read so far: all of them once the lot is read
        bands::BandTexts footer;
        std::size_t count = 0; // the lot's rows, read or not: never 0
        bool begun = false;    // header and footer read
    };
    // Reads lots' texts from the run's datasets when they are first asked for, so that a
    // long purchase's first page waits for its own rows alone.
    class Reader
    {
    public:
        virtual ~Reader() = default;
        // Reads the lot's header and footer and at least its first `rows` rows; returns
        // whether every lot is read now.
        virtual bool read(std::vector<Lot> &lots, std::size_t lot, std::size_t rows) = 0;
    };

    double pageWidth = bands::PaperWidth;
    double pageHeight = bands::PaperHeight;
    // The template's bands as the run left them; each printed band's own texts come with it.
    bands::BandDef groupHeader;
    bands::BandDef detail;
    bands::BandDef groupFooter;
    bands::LaidBand title;
    bands::LaidBand summary;
    TextMeasure measure;
    QLocale locale; // the numbers' and dates' that are formatted as their bands are measured

    std::size_t lotCount() const { return lots.size(); }
    std::size_t rowCount(std::size_t lot) const { return lots[lot].count; }
    // The lot with its header, its footer and at least its first `rows` rows (all of them by
    // default), read now when they were not yet.
    const Lot &lot(std::size_t lot, std::size_t rows = std::size_t(-1)) const;

    // Every lot's texts read so far; read as far as lot() is asked while the reader is set,
    // which it is until every lot is read.
    mutable std::vector<Lot> lots;
    mutable std::shared_ptr<Reader> reader;
};

// The whole document at once: every band measured, every lot placed, the pages numbered and
// their hidden text dropped.
Document layOutWhole(const ReportBands &bands);

// The same pages, made a few at a time: a page is handed out as soon as nothing more can land
// on it. Numbered as it is handed out when the page count is given (known from an earlier
// layout of the same bands); otherwise the pages come unnumbered and the holder numbers them
// once finished() (numberPages). The bands must outlive the layout.
class ReportLayout final
{
public:
    explicit ReportLayout(std::shared_ptr<const ReportBands> bands, int pageCount = -1);
    ReportLayout(const ReportLayout &) = delete;
    ReportLayout &operator=(const ReportLayout &) = delete;

    // Places bands until `pages` more pages are whole, or to the end.
    void advance(int pages = 1);
    bool finished() const { return m_step == Step::Done; }
    // The pages made whole since the last call, in order, their hidden text dropped.
    std::vector<Page> takePages();
    // Lets the whole pages go unread, as a count of pages needs them; returns how many.
    int dropPages();
    // Pages handed out so far.
    int pagesTaken() const { return m_taken; }
    double pageWidth() const { return m_bands->pageWidth; }
    double pageHeight() const { return m_bands->pageHeight; }

private:
    enum class Step { Title, Lot, Row, Footer, Summary, Done };
    int wholePages() const;
    void step();
    bands::LaidBand row(std::size_t index) const;

    std::shared_ptr<const ReportBands> m_bands;
    int m_pageCount;
    Document m_doc; // the pages not yet handed out; the last one still open until the end
    Pager m_pager;
    int m_taken = 0;
    Step m_step = Step::Title;
    std::size_t m_lot = 0;
    std::size_t m_row = 0;
    bands::LaidBand m_footer;
    // The current lot's next rows, laid out ahead to see whether the lot fits on a page.
    std::vector<bands::LaidBand> m_ahead;
    std::size_t m_aheadFirst = 0; // index of m_ahead's first row in the lot
};

} // namespace report

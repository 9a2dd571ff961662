#pragma once

#include "bands.h"

#include <vector>

namespace report {

// Places laid-out bands down the pages of a document, from the top of the content area
// (bands::ContentTop) to its bottom (bands::ContentBottom). Pure: no fonts, no data.
class Pager final
{
public:
    // Starts the document's first page.
    explicit Pager(Document &doc);

    double room() const;
    bool atTop() const;
    void newPage();
    // A new page when `height` does not fit in what is left, unless the page is still empty.
    void ensure(double height);
    // The band at the current place, on a new page when it does not fit. A band taller than
    // what is left of a fresh page goes on over the next pages: each box keeps the lines that
    // fit and carries the rest to the top of the next page.
    void place(bands::LaidBand &band);
    // A lot starts on a new page when it does not fit in what is left but fits on a page of
    // its own; a longer lot starts where its heading and first row fit, and its footer always
    // shares the page with its last row. `rows` is not empty.
    void placeLot(
        bands::LaidBand &header, std::vector<bands::LaidBand> &rows, bands::LaidBand &footer);

private:
    Document &m_doc;
    double m_y;
};

} // namespace report

#include "packetinternal.h"
#include "packetrowparser.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <thread>

namespace packet {

// Where a ROW element seems to start at or after `from`: "<ROW" after a '>' and blanks. A
// guess only: the same bytes may lie inside a value, which the parse of the part before it
// finds out.
const char *rowStartAfter(const char *from, const char *begin, const char *end)
{
    const std::string_view text(begin, std::size_t(end - begin));
    for (std::size_t at = std::size_t(from - begin);;) {
        at = text.find("<ROW", at);
        if (at == std::string_view::npos || at + 4 >= text.size())
            return nullptr;
        const char next = text[at + 4];
        std::size_t before = at;
        while (before > 0 && isBlank(text[before - 1]))
            --before;
        if (before > 0 && text[before - 1] == '>' && (isBlank(next) || next == '/' || next == '>'))
            return begin + at;
        at += 4;
    }
}

RowsRead readRows(
    const RowTables &tables, const char *const start, const char *const end, unsigned parts)
{
    // A large ROWDATA is cut into parts at guessed row starts, parsed side by side. A part is
    // kept only when the part before it ended exactly at its start; from the first guess that
    // fails the rest is parsed in one go, so the result never depends on the guesses.
    constexpr std::size_t BytesPerPart = 512 * 1024;
    if (parts == 0) {
        const unsigned threads = std::min(4u, std::thread::hardware_concurrency());
        parts = unsigned(std::min<std::size_t>(threads, std::size_t(end - start) / BytesPerPart));
    }
    std::vector<const char *> bounds { start };
    for (unsigned k = 1; k < parts; ++k) {
        const char *guess = start + std::size_t(end - start) * k / parts;
        guess = rowStartAfter(std::max(guess, bounds.back() + 1), start, end);
        if (!guess)
            break;
        bounds.push_back(guess);
    }
    bounds.push_back(end);
    const std::size_t count = bounds.size() - 1;

    std::vector<std::unique_ptr<RowParser>> parsers(count);
    std::vector<std::uint8_t> closed(count, 0); // one byte each: written from several threads
    std::vector<std::exception_ptr> errors(count);
    auto work = [&](std::size_t k) {
        try {
            parsers[k] = std::make_unique<RowParser>(tables, bounds[k], end);
            closed[k] = parsers[k]->rowsUntil(bounds[k + 1]) ? 1 : 0;
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    runInParts(count, work);

    RowsRead result;
    std::vector<PacketRecord> &records = result.records;
    std::size_t cells = 0;
    const char *at = nullptr;
    bool done = false;
    for (std::size_t k = 0; k < count && !done; ++k) {
        if (k > 0 && at != bounds[k])
            break; // a wrong guess: this part and the later ones are parsed again below
        if (errors[k])
            std::rethrow_exception(errors[k]);
        RowParser &part = *parsers[k];
        cells += part.cells;
        if (records.empty())
            records = std::move(part.records);
        else
            std::move(part.records.begin(), part.records.end(), std::back_inserter(records));
        part.records = {};
        at = part.position();
        done = closed[k];
    }
    if (!done) {
        RowParser rest(tables, at, end);
        rest.rowsUntil(end);
        cells += rest.cells;
        std::move(rest.records.begin(), rest.records.end(), std::back_inserter(records));
        at = rest.position();
    }
    if (cells > tables.cellLimit)
        tooLarge(tables);
    result.end = at;
    return result;
}

} // namespace packet

/*
 * Turns a sheet into a plan of new offers, brands and validity dates for the proposal's items;
 * applying that plan is a separate call. Planner checks that the proposal can take prices, finds
 * the caption row, then matches each later row to an item by lot and order. A bad value becomes a
 * refusal in the plan, while a problem with the whole sheet or proposal throws DataError. Per-lot
 * percentages are gathered first and spread over the items after the last row, since one refused
 * row stops its lot.
 */
#include "priceimport.h"

#include "data/codepage.h"
#include "data/errors.h"
#include "data/proposalstore.h"
#include "itemrows.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <functional>
#include <map>

namespace {

// Captions compare without case, accents or surrounding blanks.
QString captionKey(const QString &text)
{
    // Canonical decomposition splits an accented letter into its base and a combining mark, and
    // the loop drops the mark: " Preço  Total " becomes "preco total". The final simplified() also
    // folds inner runs of blanks and line breaks into one space.
    QString s = text.trimmed().normalized(QString::NormalizationForm_D);
    QString out;
    for (QChar c : s)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    return out.simplified();
}

// The cell as the user would recognise it, for messages and lists. Numbers use the default locale
// with the fewest digits that still identify the value. brandOf() also takes its text from here,
// so a numeric cell can serve as a brand.
QString shown(const SheetCell &c)
{
    switch (c.kind) {
    case SheetCell::Kind::Empty:
        return {};
    case SheetCell::Kind::Text:
    case SheetCell::Kind::Formula:
        return c.text;
    case SheetCell::Kind::Number:
        return QLocale().toString(c.number, 'f', QLocale::FloatingPointShortest);
    case SheetCell::Kind::Date:
        return QLocale().toString(c.date, QStringLiteral("dd/MM/yyyy"));
    }
    return {};
}

// Zero-based cell indexes of the captions found, with -1 for a caption the sheet lacks.
struct Columns
{
    int lote = -1;
    int ordem = -1;
    int offer = -1;
    int brand = -1;
    int validity = -1;
    int otherOffer = -1; // the other pricing mode's caption
};

// An absent column (-1) and a row shorter than the column both read as an empty cell, so callers
// need no bounds check. The empty cell is static because a reference to it is returned.
const SheetCell &cellAt(const SheetRow &row, int column)
{
    static const SheetCell empty;
    return column >= 0 && column < row.cells.size() ? row.cells[column] : empty;
}

// A whole number from a number cell or a text of digits.
std::optional<int> wholeNumber(const SheetCell &c)
{
    if (c.kind == SheetCell::Kind::Number) {
        // The bound of 2e9 lies below the largest int, so the cast cannot overflow. 3.0 gives 3,
        // while 3.5 gives nothing; NaN differs from itself and is turned away by the first test.
        if (c.number != std::floor(c.number) || std::fabs(c.number) > 2e9)
            return std::nullopt;
        return int(c.number);
    }
    // The length is checked first, so that a huge text is not copied by trimmed() only to fail.
    if (c.kind == SheetCell::Kind::Text && c.text.size() <= 32) {
        bool ok = false;
        const int v = c.text.trimmed().toInt(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

// Rounds halves away from zero: 12.34567 with 4 decimals is scaled to 123456.7, rounded to 123457
// and returned as 12.3457.
double rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// A number cell carries at most `decimals` decimals when scaling it gives a whole number
// up to the noise of binary fractions.
bool fitsDecimals(double v, int decimals)
{
    const double scaled = v * std::pow(10.0, decimals);
    return std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, std::fabs(scaled));
}

int significantDecimals(const QString &text, int typed)
{
    // Trailing zeros add no precision: "10,50000" has one decimal.
    QString t = text.trimmed();
    // `typed` is the count of decimals the parser saw, and it limits the loop: "100" with 0 typed
    // decimals keeps its zeros, and "10,00" stops at the comma with 0.
    int n = typed;
    while (n > 0 && t.endsWith(u'0')) {
        t.chop(1);
        --n;
    }
    return n;
}

// Throws unless the items are open, their file may be written and the header has a CNPJ or CPF.
// The missing file is tested first, since the second test needs it.
void requireEditable(ProposalStore &store)
{
    const auto file = store.commercialFile();
    if (!store.QComercial.isActive() || !file)
        throw DataError(QStringLiteral("Não há itens nesta proposta para receber preços."));
    if (!store.writable(*file))
        throw DataError(QStringLiteral("A proposta comercial não pode ser alterada: o "
                                       "arquivo \"%1\" não foi carregado.")
                            .arg(dataFileName(*file)));
    Field *number = store.QCabecalho.findField("CNPJ_CPF");
    if (!store.QCabecalho.isActive() || !number || number->asString().trimmed().isEmpty())
        throw DataError(QStringLiteral("Informe o CNPJ ou CPF antes de importar os preços."));
}

// Holds the state of one planning pass. The plan and the columns accumulate in members, so an
// instance is meant for a single run().
class Planner
{
public:
    Planner(ProposalStore &store, const Sheet &sheet)
        : m_store(store)
        , m_sheet(sheet)
        , m_items(store.QComercial)
    { }

    ImportPlan run()
    {
        requireEditable(m_store);
        // The mode comes before findCaptions(), which needs it to know the caption of the price
        // column, and before the count of decimals allowed in an offer.
        m_plan.mode = pricingModeOf(m_items);
        m_decimals = offerDecimals(m_plan.mode);
        m_quotation = isQuotation(m_items);
        const int header = findCaptions();

        // Made after the caption search, so a sheet without usable columns throws before a pending
        // edit is posted or the filter is lifted. While it lives, row numbers cover the unfiltered
        // dataset; its destructor restores the filter and current row, also when something throws.
        AllRows rows(m_items);
        // A field the dataset lacks gives -1, which rows.at() reads as null: numbers then become 0
        // and texts empty.
        const int loteF = rows.index("LOTE");
        const int ordemF = rows.index("ORDEM");
        const int offerF = rows.index("VALORPROPOSTA");
        const int brandF = rows.index("OBSPROPOSTA");
        const int dateF = rows.index("DATAVALIDADE");
        const int maxF = rows.index("VALORMAXIMO");
        const int descF = rows.index("DESCITEM");
        Field *brandField = m_items.findField("OBSPROPOSTA");
        m_brandWidth = brandField ? brandField->width() : 200;

        // Built once so that each sheet row finds its item by a hash lookup instead of a walk
        // through the dataset.
        QHash<qint64, int> byKey; // (lote, ordem) -> row
        byKey.reserve(rows.count());
        for (int r = 0; r < rows.count(); ++r)
            byKey.insert(
                key(int(numberOf(rows.at(r, loteF))), int(numberOf(rows.at(r, ordemF)))), r);

        // What one item receives, before it is compared with the present values. An empty optional
        // means the sheet says nothing about that field, so it stays as it is. `line` is 0 for an
        // item reached only through its lot's percentage.
        struct Taken
        {
            int row;
            int line;
            std::optional<double> offer;
            std::optional<QString> brand;
            std::optional<QDate> validity;
        };
        QList<Taken> taken;
        QHash<int, int> seenAt; // item row -> sheet line
        // The percentage of one lot, taken from its first row that has one. `cells` remembers each
        // place that gave a percentage, so that all of them can be reported if the lot is turned
        // down.
        struct LotOffer
        {
            double value;
            QList<RefusedValue> cells;
            bool conflict = false;
        };
        std::map<int, LotOffer> lotOffers;
        QHash<int, int> refusedLots; // lot -> the line of its first refused row
        // Keeps the first line only, because the later message names a single refused row for the
        // lot.
        auto markLot = [&refusedLots](int lote, int line) {
            if (!refusedLots.contains(lote))
                refusedLots.insert(lote, line);
        };

        for (qsizetype i = header + 1; i < m_sheet.rows.size(); ++i) {
            const SheetRow &row = m_sheet.rows[i];
            // Wholly empty rows are passed over without being counted or refused, so gaps and
            // trailing blank rows do no harm.
            if (std::all_of(row.cells.begin(), row.cells.end(),
                    [](const SheetCell &c) { return c.isEmpty(); }))
                continue;
            // Counted before the checks, so refused and unmatched rows are part of the total.
            ++m_plan.dataRows;
            const SheetCell &loteCell = cellAt(row, m_cols.lote);
            const SheetCell &ordemCell = cellAt(row, m_cols.ordem);
            const std::optional<int> lote = wholeNumber(loteCell);
            const std::optional<int> ordem = wholeNumber(ordemCell);
            // An empty cell is not a whole number either, so a row with other content but no lot
            // or order is refused. If both are bad, only the lot is reported.
            if (!lote || !ordem) {
                const bool loteBad = !lote;
                const SheetCell &bad = loteBad ? loteCell : ordemCell;
                refuse(row.line, loteBad ? m_cols.lote : m_cols.ordem, bad,
                    bad.kind == SheetCell::Kind::Formula
                        ? uncalculated()
                        : QStringLiteral("não é um número inteiro; a linha não foi lida"));
                // With a bad order the lot is still known and must be held back. With a bad lot
                // there is none to mark.
                if (lote)
                    markLot(*lote, row.line);
                continue;
            }
            const auto found = byKey.constFind(key(*lote, *ordem));
            // Both numbers are readable but no item has them. This is listed apart from the
            // refusals and does not hold back the lot.
            if (found == byKey.constEnd()) {
                m_plan.unmatched.append({ row.line, shown(loteCell), shown(ordemCell) });
                continue;
            }
            if (const auto seen = seenAt.constFind(*found); seen != seenAt.constEnd()) {
                refuse(row.line, m_cols.ordem, ordemCell,
                    QStringLiteral("o item do lote %1, ordem %2 já veio na linha %3")
                        .arg(*lote)
                        .arg(*ordem)
                        .arg(*seen));
                markLot(*lote, row.line);
                continue;
            }
            // Recorded before the values are read, so a second row for the item counts as a repeat
            // even when this one is refused below.
            seenAt.insert(*found, row.line);
            // The readers return nothing both for an empty cell and for a refused one; only growth
            // of the refusal list tells them apart. All three run before the check, so a row with
            // several bad values has each one reported.
            const qsizetype refusedBefore = m_plan.refused.size();
            Taken t { *found, row.line, offerOf(row),
                brandOf(row, rows.at(*found, brandF).toString()), validityOf(row) };
            // A row with a refused value changes nothing: half a row is not what the sheet
            // says. In the per-lot mode the row's lot takes nothing either, since its items
            // share one percentage.
            if (m_plan.refused.size() != refusedBefore) {
                markLot(*lote, row.line);
                continue;
            }
            if (m_plan.mode == PricingMode::PercentPerLot && t.offer) {
                // The reason stays empty for now: it is filled in only if the lot is turned down
                // after all rows are read.
                const RefusedValue place { row.line, m_cols.offer, m_offerCaption,
                    shown(cellAt(row, m_cols.offer)), QString() };
                auto [it, inserted] = lotOffers.try_emplace(*lote, LotOffer { *t.offer, {} });
                it->second.cells.append(place);
                // Exact comparison works because both values were rounded to the same number of
                // decimals: "5" and "5,0" agree, 5 and 6 conflict.
                if (!inserted && it->second.value != *t.offer)
                    it->second.conflict = true;
                t.offer.reset(); // the lot's percentage is written below, into every item
            }
            taken.append(std::move(t));
        }

        // Per-lot percentages: every item of the lot, the rows without one in the sheet too.
        QHash<int, double> lotValue;
        QSet<int> droppedLines; // rows refused for their lot: they change nothing either
        for (auto &[lote, offer] : lotOffers) {
            // Tested before the conflict, so a lot with both troubles is reported once, with the
            // line of its first refused row.
            if (const auto bad = refusedLots.constFind(lote); bad != refusedLots.constEnd()) {
                for (RefusedValue r : offer.cells) {
                    r.reason = QStringLiteral("o lote %1 tem uma linha recusada (linha %2); o "
                                              "percentual dele não foi aplicado")
                                   .arg(lote)
                                   .arg(*bad);
                    droppedLines.insert(r.line);
                    m_plan.refused.append(r);
                }
                continue;
            }
            if (!offer.conflict) {
                lotValue.insert(lote, offer.value);
                continue;
            }
            for (RefusedValue r : offer.cells) {
                r.reason = QStringLiteral("o lote %1 recebe um só percentual, e as linhas dele "
                                          "trazem valores diferentes")
                               .arg(lote);
                m_plan.refused.append(r);
            }
        }
        taken.removeIf([&](const Taken &t) { return droppedLines.contains(t.line); });
        // Built after the removal above, which shifts positions. Appending below leaves the stored
        // indexes valid.
        QHash<int, int> takenAt;
        for (qsizetype i = 0; i < taken.size(); ++i)
            takenAt.insert(taken[i].row, int(i));
        if (!lotValue.isEmpty())
            for (int r = 0; r < rows.count(); ++r) {
                const auto v = lotValue.constFind(int(numberOf(rows.at(r, loteF))));
                if (v == lotValue.constEnd())
                    continue;
                if (const auto at = takenAt.constFind(r); at != takenAt.constEnd())
                    taken[*at].offer = *v;
                else
                    taken.append({ r, 0, *v, std::nullopt, std::nullopt });
            }

        // Entries added for a lot sit at the end of the list; sorting puts the changes into the
        // order of the dataset.
        std::sort(taken.begin(), taken.end(),
            [](const Taken &a, const Taken &b) { return a.row < b.row; });
        for (const Taken &t : taken) {
            const Value current = rows.at(t.row, offerF);
            ItemChange change;
            change.lote = int(numberOf(rows.at(t.row, loteF)));
            change.ordem = int(numberOf(rows.at(t.row, ordemF)));
            change.item = rows.at(t.row, descF).toString();
            if (!current.isNull())
                change.oldOffer = numberOf(current);
            change.oldBrand = rows.at(t.row, brandF).toString();
            change.oldValidity = dateOf(rows.at(t.row, dateF));
            // An item without an offer is not the same as one offering 0: a null turns even a 0
            // from the sheet into a change. An equal value is left out.
            if (t.offer && (current.isNull() || numberOf(current) != *t.offer))
                change.offer = t.offer;
            if (t.brand && change.oldBrand != *t.brand)
                change.brand = t.brand;
            if (t.validity && change.oldValidity != *t.validity)
                change.validity = t.validity;
            // Taking a bookmark moves the dataset to that row, so it is done only for rows that
            // are reported or changed, and at most once for each; 0 means not taken yet.
            Bookmark bookmark = 0;
            auto bookmarkOf
                = [&] { return bookmark ? bookmark : (bookmark = rows.bookmarkAt(t.row)); };
            const double maximum = numberOf(rows.at(t.row, maxF));
            // Tested on the sheet's offer even when it equals the current one, so an unchanged
            // price above the maximum is still listed. A null or zero maximum means there is no
            // limit to compare with.
            if (t.offer && m_plan.mode == PricingMode::UnitPrice && !m_quotation && maximum > 0
                && *t.offer > maximum)
                m_plan.overMaximum.append({ bookmarkOf(), t.line, change.lote, change.ordem,
                    change.item, *t.offer, maximum });
            if (change.offer || change.brand || change.validity) {
                // The bookmark, not the row number, goes into the plan, because row numbers
                // counted without the filter stop holding once it is back.
                change.row = bookmarkOf();
                m_plan.changes.append(std::move(change));
            }
        }
        // Lot refusals were added after the row refusals; sorting by line and then column gives
        // the order in which the user meets them in the sheet.
        std::sort(m_plan.refused.begin(), m_plan.refused.end(),
            [](const RefusedValue &a, const RefusedValue &b) {
                return a.line != b.line ? a.line < b.line : a.column < b.column;
            });
        return m_plan;
    }

private:
    // Lot in the upper 32 bits, order in the lower: lot 2, order 5 gives 2 * 4294967296 + 5 =
    // 8589934597. The unsigned cast keeps a negative order from spreading its sign into the lot's
    // half.
    static qint64 key(int lote, int ordem) { return (qint64(lote) << 32) ^ quint32(ordem); }

    // Returns the index of the first row holding both the lot and the order caption, and stores
    // its columns in m_cols. Data starts on the row after it; whatever stands above, such as a
    // title, is ignored.
    int findCaptions()
    {
        const QString lote = captionKey(sheetcaption::lote());
        const QString ordem = captionKey(sheetcaption::ordem());
        const QString offer = captionKey(offerCaption(m_plan.mode));
        const QString other = captionKey(offerCaption(
            isPercentage(m_plan.mode) ? PricingMode::UnitPrice : PricingMode::PercentPerItem));
        const QString brand = captionKey(sheetcaption::marca());
        const QString validity = captionKey(sheetcaption::validade());
        m_offerCaption = offerCaption(m_plan.mode);
        // The export's own columns that the import does not read.
        const QSet<QString> exported { captionKey(sheetcaption::item()),
            captionKey(sheetcaption::unidade()), captionKey(sheetcaption::quantidade()),
            captionKey(sheetcaption::valorMaximo()) };
        // The search stops after 20 rows, so a caption row further down counts as missing.
        for (qsizetype i = 0; i < std::min<qsizetype>(20, m_sheet.rows.size()); ++i) {
            Columns cols;
            QStringList unread;
            const QList<SheetCell> &cells = m_sheet.rows[i].cells;
            for (int c = 0; c < cells.size(); ++c) {
                if (cells[c].kind != SheetCell::Kind::Text)
                    continue;
                const QString k = captionKey(cells[c].text);
                int *slot = k == lote ? &cols.lote
                    : k == ordem      ? &cols.ordem
                    : k == offer      ? &cols.offer
                    : k == other      ? &cols.otherOffer
                    : k == brand      ? &cols.brand
                    : k == validity   ? &cols.validity
                                      : nullptr;
                // The leftmost column with a caption is the one read. A second "Marca" finds its
                // slot taken and goes to the unread list.
                if (slot && *slot < 0)
                    *slot = c;
                else if (!k.isEmpty() && !exported.contains(k))
                    unread << QStringLiteral("\"%1\" (%2)")
                                  .arg(cells[c].text.trimmed(), columnLetters(c));
            }
            if (cols.lote < 0 || cols.ordem < 0)
                continue;
            // Checked before the general message below, so a sheet made for the other pricing mode
            // gets the more exact explanation. This stops the import even if brand or validity
            // columns are there.
            if (cols.offer < 0 && cols.otherOffer >= 0)
                throw DataError(
                    QStringLiteral("A planilha traz a coluna \"%1\", mas os preços "
                                   "desta proposta vão na coluna \"%2\".")
                        .arg(offerCaption(isPercentage(m_plan.mode) ? PricingMode::UnitPrice
                                                                    : PricingMode::PercentPerItem),
                            m_offerCaption));
            // One of the three is enough: a sheet with only brands or only dates is accepted.
            if (cols.offer < 0 && cols.brand < 0 && cols.validity < 0)
                throw DataError(
                    QStringLiteral("A planilha não tem nenhuma das colunas \"%1\", "
                                   "\"%2\" e \"%3\".")
                        .arg(m_offerCaption, sheetcaption::marca(), sheetcaption::validade()));
            // A column the import does not read is said, not passed over: a price under
            // another caption would otherwise be lost without a word.
            if (cols.otherOffer >= 0)
                unread << QStringLiteral("\"%1\" (%2)")
                              .arg(cells[cols.otherOffer].text.trimmed(),
                                  columnLetters(cols.otherOffer));
            if (!unread.isEmpty()) {
                QString note = unread.size() == 1
                    ? QStringLiteral("A coluna %1 não foi lida.").arg(unread.first())
                    : QStringLiteral("As colunas %1 não foram lidas.")
                          .arg(unread.join(QStringLiteral(", ")));
                if (cols.offer < 0)
                    note += QStringLiteral(" Os preços desta proposta vão na coluna \"%1\".")
                                .arg(m_offerCaption);
                m_plan.notes << note;
            }
            // Set only once the row is accepted; captionOf() and the value readers depend on it.
            m_cols = cols;
            return int(i);
        }
        throw DataError(QStringLiteral("A planilha não tem as colunas \"Lote\" e \"Ordem\"."));
    }

    // Falls through to the validity caption, so it must be given one of the columns in m_cols. An
    // absent column does not get here, since its cells read as empty and are not refused.
    QString captionOf(int column) const
    {
        if (column == m_cols.lote)
            return sheetcaption::lote();
        if (column == m_cols.ordem)
            return sheetcaption::ordem();
        if (column == m_cols.offer)
            return m_offerCaption;
        if (column == m_cols.brand)
            return sheetcaption::marca();
        return sheetcaption::validade();
    }

    static QString uncalculated()
    {
        return QStringLiteral("é uma fórmula sem resultado gravado: abra a planilha no programa "
                              "de planilhas e grave-a de novo");
    }

    // The single way in for refusals found while reading a row; run() detects them by the growth
    // of this list.
    void refuse(int line, int column, const SheetCell &cell, const QString &reason)
    {
        // Enough of the value to find it in the sheet; a cell may hold a whole book.
        QString text = cell.text.size() > 200 ? cell.text.left(200) + QChar(0x2026) : shown(cell);
        m_plan.refused.append({ line, column, captionOf(column), std::move(text), reason });
    }

    std::optional<double> offerOf(const SheetRow &row)
    {
        const SheetCell &c = cellAt(row, m_cols.offer);
        switch (c.kind) {
        case SheetCell::Kind::Empty:
            return std::nullopt;
        case SheetCell::Kind::Date:
            refuse(row.line, m_cols.offer, c,
                QStringLiteral("é uma data, não um número (a planilha converteu o que foi "
                               "digitado?)"));
            return std::nullopt;
        case SheetCell::Kind::Formula:
            refuse(row.line, m_cols.offer, c, uncalculated());
            return std::nullopt;
        case SheetCell::Kind::Number:
            // The range is checked before the decimals, so a value with both faults is reported
            // once, for its range.
            if (const OfferFault fault = offerFault(c.number); fault != OfferFault::None) {
                refuse(row.line, m_cols.offer, c, offerFaultReason(fault));
                return std::nullopt;
            }
            if (!fitsDecimals(c.number, m_decimals)) {
                refuse(row.line, m_cols.offer, c,
                    QStringLiteral("tem mais de %1 casas decimais").arg(m_decimals));
                return std::nullopt;
            }
            return rounded(c.number, m_decimals) + 0.0; // no "-0"
        case SheetCell::Kind::Text:
            break;
        }
        // Only text reaches this point. The parser may find the text ambiguous, and then the user
        // is asked to rewrite it rather than given a guess.
        const ParsedNumber n = parseSheetNumber(c.text);
        switch (n.reading) {
        case NumberReading::Empty:
            return std::nullopt;
        case NumberReading::Ambiguous:
            refuse(row.line, m_cols.offer, c,
                QStringLiteral("é ambíguo: o ponto separa milhares ou decimais? Escreva "
                               "\"1.234,00\" ou \"1,234\""));
            return std::nullopt;
        case NumberReading::Unreadable:
            refuse(row.line, m_cols.offer, c, QStringLiteral("não é um número legível"));
            return std::nullopt;
        case NumberReading::Ok:
            break;
        }
        // Typed digits are never meant as infinity: a text too long for a double is too large.
        if (OfferFault fault = offerFault(n.value); fault != OfferFault::None) {
            if (fault == OfferFault::NotFinite)
                fault = n.value < 0 ? OfferFault::Negative : OfferFault::TooLarge;
            refuse(row.line, m_cols.offer, c, offerFaultReason(fault));
            return std::nullopt;
        }
        // Text is judged by its typed digits rather than by the double: with 4 decimals allowed,
        // "10,50000" passes as one decimal and "10,12345" is refused.
        if (significantDecimals(c.text, n.decimals) > m_decimals) {
            refuse(row.line, m_cols.offer, c,
                QStringLiteral("tem mais de %1 casas decimais").arg(m_decimals));
            return std::nullopt;
        }
        return rounded(n.value, m_decimals) + 0.0;
    }

    // `current` is the item's brand: the sheet giving it back as it is is no change, whatever
    // it holds (an older file may hold what no editor takes now).
    std::optional<QString> brandOf(const SheetRow &row, const QString &current)
    {
        const SheetCell &c = cellAt(row, m_cols.brand);
        if (c.isEmpty())
            return std::nullopt;
        if (c.kind == SheetCell::Kind::Formula) {
            refuse(row.line, m_cols.brand, c, uncalculated());
            return std::nullopt;
        }
        // Far too long is said before any copy of it is made.
        if (c.text.size() > 2 * m_brandWidth + 64) {
            refuse(row.line, m_cols.brand, c,
                QStringLiteral("tem %1 caracteres; cabem %2").arg(c.text.size()).arg(m_brandWidth));
            return std::nullopt;
        }
        QString text = shown(c);
        // Only the end is trimmed; leading blanks stay part of the brand.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        // A blank cell leaves the brand alone rather than erasing it. The comparison with the
        // current brand has to precede the checks below, or an old brand that fails them would be
        // refused when it comes back unchanged.
        if (text.trimmed().isEmpty() || text == current)
            return std::nullopt;
        if (hasControlCharacters(text)) {
            refuse(row.line, m_cols.brand, c,
                QStringLiteral("tem caracteres de controle (quebra de linha, tabulação ou "
                               "outros invisíveis), que a marca não leva"));
            return std::nullopt;
        }
        if (!codepage::canEncode(text)) {
            refuse(row.line, m_cols.brand, c,
                QStringLiteral("tem caracteres que o arquivo da proposta não guarda"));
            return std::nullopt;
        }
        // Measured after trimming, and a text of exactly the width still fits.
        if (text.size() > m_brandWidth) {
            refuse(row.line, m_cols.brand, c,
                QStringLiteral("tem %1 caracteres; cabem %2").arg(text.size()).arg(m_brandWidth));
            return std::nullopt;
        }
        return text;
    }

    std::optional<QDate> validityOf(const SheetRow &row)
    {
        const SheetCell &c = cellAt(row, m_cols.validity);
        QDate d;
        switch (c.kind) {
        case SheetCell::Kind::Empty:
            return std::nullopt;
        case SheetCell::Kind::Date:
            return c.date;
        case SheetCell::Kind::Number:
            // A date whose cell lost its date format: spreadsheet programs count days from
            // 30/12/1899.
            if (c.number == std::floor(c.number) && c.number > 0 && c.number < 2958466)
                d = QDate(1899, 12, 30).addDays(qint64(c.number));
            break;
        case SheetCell::Kind::Text:
            if (c.text.trimmed().isEmpty())
                return std::nullopt;
            d = parseSheetDate(c.text);
            break;
        case SheetCell::Kind::Formula:
            refuse(row.line, m_cols.validity, c, uncalculated());
            return std::nullopt;
        }
        // Shared by numbers and texts: whatever gave no real calendar date ends here.
        if (!d.isValid()) {
            refuse(row.line, m_cols.validity, c, QStringLiteral("não é uma data (use dd/mm/aaaa)"));
            return std::nullopt;
        }
        return d;
    }

    ProposalStore &m_store;
    const Sheet &m_sheet;
    Dataset &m_items;
    ImportPlan m_plan;
    Columns m_cols;
    QString m_offerCaption;
    int m_decimals = 4;
    int m_brandWidth = 200;
    bool m_quotation = false;
};

} // namespace

bool hasControlCharacters(QStringView text)
{
    // Covers the range below 0x20 and 0x7F to 0x9F, so a tab (0x09) counts, while a space (0x20)
    // and a no-break space (0xA0) do not.
    return std::any_of(text.begin(), text.end(),
        [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); });
}

ImportPlan planImport(ProposalStore &store, const Sheet &sheet)
{
    // A new Planner for each call, so no refusals or notes carry over from an earlier plan.
    return Planner(store, sheet).run();
}

ImportPlan planImport(ProposalStore &store, const QString &path)
{
    // What needs no file is checked before the file is read.
    requireEditable(store);
    const Sheet sheet = readSheet(path);
    // run() repeats the check made above, since the other overload can also be called directly
    // with a sheet.
    return planImport(store, sheet);
}

int applyImport(ProposalStore &store, const ImportPlan &plan)
{
    // The plan must have been made from this same store, because its changes point to item rows by
    // that dataset's bookmarks.
    return applyChanges(store, plan);
}

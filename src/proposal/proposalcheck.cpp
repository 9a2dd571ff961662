/*
 * Gathers the problems of a proposal into one list, which the header, item and technical checks
 * fill in turn. They share nothing but that list, and one finding does not stop the search for
 * others. The item check goes over the rows twice when offers are judged by lot: first to count
 * each lot's unpriced items, then to report. Each problem carries a text for the user and a
 * ProblemPlace, whose bookmark and key are read from the row it concerns.
 */
#include "proposalcheck.h"

#include "data/proposalstore.h"
#include "itemrows.h"
#include "pricesheet.h"
#include "saverules.h"

#include <QLocale>

#include <map>

namespace {

QString headerText(Dataset &header, std::string_view name)
{
    if (!header.isActive() || header.isEmpty())
        return {};
    Field *f = header.findField(name);
    return f ? f->asString() : QString();
}

Problem headerProblem(const QString &field, const QString &message)
{
    // A header problem has no row of its own: its bookmark is 0 and its key stays empty, so the
    // field name alone tells the place.
    return { Problem::Severity::Error, QStringLiteral("Cabeçalho"), message,
        { ProblemPlace::Kind::Header, field, 0 } };
}

void checkHeader(ProposalStore &store, QList<Problem> &out)
{
    Dataset &header = store.QCabecalho;
    // Without a header row nothing is reported, rather than one missing-value error for each
    // field.
    if (!header.isActive() || header.isEmpty())
        return;
    const QString type = headerText(header, "TIPOPESSOA");
    const QString number = headerText(header, "CNPJ_CPF");
    // The tests here are independent, so one header can give several problems, even two for
    // CNPJ_CPF. A type other than "F" gets the CNPJ wording.
    if (!saverules::numberValidForType(type, number))
        out << headerProblem(QStringLiteral("CNPJ_CPF"),
            type == u"F" ? QStringLiteral("CPF inválido! Verifique antes de gravar")
                         : QStringLiteral("CNPJ inválido! Verifique antes de gravar"));
    if (!saverules::isSupplierType(type))
        out << headerProblem(
            QStringLiteral("TIPOPESSOA"), QStringLiteral("Informe o Tipo do Fornecedor !"));
    if (saverules::numberMissing(number))
        out << headerProblem(QStringLiteral("CNPJ_CPF"), QStringLiteral("Informe o CNPJ ou CPF !"));
    if (saverules::nameMissing(headerText(header, "NOME_FORNECEDOR")))
        out << headerProblem(
            QStringLiteral("NOME_FORNECEDOR"), QStringLiteral("Informe o Nome ou Razão Social !"));
}

// The whole numbers of a row's key fields, or no key when one holds something else.
template <std::size_t N>
void readKey(const EveryRow &rows, int r, const std::array<int, N> &fields, ProblemPlace &place)
{
    // A key is whole or absent. Numbers stored before a bad field stay in the array, but keySize 0
    // marks them as not to be used. N may not exceed the 4 places of ProblemPlace::key.
    for (std::size_t i = 0; i < N; ++i) {
        const Value &v = rows.at(r, fields[i]);
        if (v.kind() != Value::Kind::Int) {
            place.keySize = 0;
            return;
        }
        place.key[i] = v.intValue();
    }
    place.keySize = int(N);
}

// "Lote 2, item 3", in one allocation: the check names up to one place per item.
QString itemPlace(int lote, int ordem)
{
    // The longest text takes 34 places: 5 for "Lote ", 7 for ", item " and 11 for each number, as
    // in -2147483648. A longer wording must still fit, since put() and number() do not check the
    // room.
    char16_t text[48];
    int n = 0;
    auto put = [&](std::u16string_view part) {
        for (char16_t c : part)
            text[n++] = c;
    };
    auto number = [&](int v) {
        char16_t digits[12];
        int d = 0;
        // Negating as unsigned keeps the lowest int in range: -2147483648 becomes 2147483648,
        // where -v would overflow.
        unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
        // The digits come out last first, so 123 is stored as 3, 2, 1 and copied backwards below.
        // Testing at the end lets 0 still give one digit.
        do {
            digits[d++] = char16_t(u'0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0)
            text[n++] = u'-';
        while (d)
            text[n++] = digits[--d];
    };
    put(u"Lote ");
    number(lote);
    put(u", item ");
    number(ordem);
    // The length is passed because the buffer has no terminating zero.
    return QString(reinterpret_cast<const QChar *>(text), n);
}

QString money(double v, int decimals)
{
    return QLocale().toString(v, 'f', decimals);
}

void checkItems(ProposalStore &store, QDate today, QList<Problem> &out)
{
    Dataset &items = store.QComercial;
    if (!items.isActive() || items.isEmpty())
        return;
    const PricingMode mode = pricingModeOf(items);
    // The comparisons with the maximum apply only to unit prices outside quotations; a percentage
    // cannot be measured against a price.
    const bool slips = mode == PricingMode::UnitPrice && !isQuotation(items);
    Field *firstBrandRule = items.findField("VALIDAMARCAESP");
    // The first row decides for every item, and only a stored boolean true makes the brand
    // required.
    const bool brandRequired = firstBrandRule
        && items.valueAt(0, firstBrandRule->index()).kind() == Value::Kind::Bool
        && items.valueAt(0, firstBrandRule->index()).boolValue();
    Field *apuracao = items.findField("FORMAAPURACAO");
    // Read from FORMAAPURACAO alone, unlike PricingMode::PercentPerLot, which also needs
    // PERCENTUAL "S". A purchase in unit prices with "G" is therefore judged by lot too.
    const bool perLot
        = apuracao && items.valueAt(0, apuracao->index()).toString() == QLatin1String("G");

    // Read where they stand: the check moves no row and leaves the views alone.
    const EveryRow rows(items);
    const int lotF = rows.index("LOTE");
    const int orderF = rows.index("ORDEM");
    const int offerF = rows.index("VALORPROPOSTA");
    const int brandF = rows.index("OBSPROPOSTA");
    const int dateF = rows.index("DATAVALIDADE");
    const int maxF = rows.index("VALORMAXIMO");

    struct Lot
    {
        int items = 0;
        int unpriced = 0;
        // Row index of the lot's first item without an offer; -1 matches no row.
        int firstUnpriced = -1;
    };
    std::map<int, Lot> lots;
    const Lot noLot;
    // Rows of one lot are adjacent: the lot of the row before is looked up once.
    auto lotOf = [&lots, last = lots.end()](int lote) mutable -> Lot & {
        // Inserting into a std::map leaves its iterators valid, so the remembered lot stays usable
        // while others are added. Rows out of lot order would only cost more lookups.
        if (last == lots.end() || last->first != lote)
            last = lots.try_emplace(lote).first;
        return last->second;
    };
    // Only the per-lot judgement counts the lots' offers.
    for (int r = 0; perLot && r < rows.count(); ++r) {
        // This pass has to finish before any problem is written, because the message at a lot's
        // first unpriced row already names the totals of the whole lot.
        Lot &lot = lotOf(int(numberOf(rows.at(r, lotF))));
        ++lot.items;
        if (numberOf(rows.at(r, offerF)) <= 0) {
            if (lot.unpriced++ == 0)
                lot.firstUnpriced = r;
        }
    }

    // Most purchases name a problem in every item, or none.
    out.reserve(out.size() + rows.count());
    // The fields named by the places, shared by every problem.
    static const QString offerField = QStringLiteral("VALORPROPOSTA");
    static const QString brandField = QStringLiteral("OBSPROPOSTA");
    static const QString dateField = QStringLiteral("DATAVALIDADE");
    const int decimals = offerDecimals(mode);
    for (int r = 0; r < rows.count(); ++r) {
        const int lote = int(numberOf(rows.at(r, lotF)));
        const int ordem = int(numberOf(rows.at(r, orderF)));
        QString where;
        auto add = [&](Problem::Severity s, const QString &field, const QString &message) {
            // The place text is built at the row's first problem and shared by its later ones; a
            // row without problems builds none.
            if (where.isNull())
                where = itemPlace(lote, ordem);
            Problem p { s, where, message,
                { ProblemPlace::Kind::Item, field, rows.bookmarkAt(r) } };
            readKey(rows, r, std::array { lotF, orderF }, p.place);
            out << std::move(p);
        };
        const double offer = numberOf(rows.at(r, offerF));
        // The fault test comes before the test for a missing offer, so a negative value is
        // reported as negative and only 0 goes on to the next branch.
        if (const OfferFault fault = offerFault(offer); fault != OfferFault::None) {
            // A value no editor takes, from a file written elsewhere: no "sem valor" for it.
            add(Problem::Severity::Error, offerField,
                QStringLiteral("O valor %1 %2.")
                    .arg(money(offer, decimals), offerFaultReason(fault)));
        } else if (offer <= 0) {
            const Lot &lot = perLot ? lotOf(lote) : noLot;
            // With 3 items of which 2 are unpriced the lot is priced in part, an error; with 3 of
            // 3 it is left out altogether, a warning. A lot of one item can never be in part.
            const bool partLot = lot.items > 1 && lot.unpriced < lot.items;
            // The lot is reported once, at its first unpriced row. Its other rows with an offer of
            // 0 match neither this branch nor the next and add nothing.
            if (perLot && r == lot.firstUnpriced) {
                if (partLot)
                    add(Problem::Severity::Error, offerField,
                        QStringLiteral("No lote %1, %2 de %3 itens estão sem valor; o lote "
                                       "precisa de todos ou de nenhum.")
                            .arg(lote)
                            .arg(lot.unpriced)
                            .arg(lot.items));
                else
                    add(Problem::Severity::Warning, offerField,
                        QStringLiteral("O lote %1 não tem nenhum item com valor; ele não será "
                                       "cotado.")
                            .arg(lote));
            } else if (!perLot) {
                add(Problem::Severity::Warning, offerField, QStringLiteral("Item sem valor."));
            }
        } else {
            const Value &brand = rows.at(r, brandF);
            if (brandRequired
                && (brand.isNull() || saverules::brandMissing(offer, brand.toString())))
                add(Problem::Severity::Error, brandField,
                    QStringLiteral("Item com valor e sem Marca/Especificação."));
            // With a maximum of 50, offers of 60 and 4.99 are warned about, while 50 and 5 pass. A
            // maximum of 0 switches both comparisons off.
            const double maximum = numberOf(rows.at(r, maxF));
            if (slips && maximum > 0 && offer > maximum)
                add(Problem::Severity::Warning, offerField,
                    QStringLiteral("O valor %1 está acima do valor máximo %2.")
                        .arg(money(offer, decimals), money(maximum, decimals)));
            else if (slips && maximum > 0 && offer < maximum / 10)
                add(Problem::Severity::Warning, offerField,
                    QStringLiteral("O valor %1 é menos de um décimo do valor máximo %2: falta "
                                   "um dígito ou a vírgula está fora do lugar?")
                        .arg(money(offer, decimals), money(maximum, decimals)));
        }
        const QDate validity = dateOf(rows.at(r, dateF));
        // An item without a valid date is passed over, and a date equal to `today` has not yet
        // expired.
        if (validity.isValid() && validity < today)
            add(Problem::Severity::Warning, dateField,
                QStringLiteral("A data de validade %1 já passou.")
                    .arg(QLocale().toString(validity, QStringLiteral("dd/MM/yyyy"))));
    }
}

void checkTechnical(ProposalStore &store, QList<Problem> &out)
{
    Dataset &options = store.QTecnica;
    // Whether this is a quotation is read from the items, not from the technical options checked
    // here.
    if (!options.isActive() || options.isEmpty() || isQuotation(store.QComercial))
        return;
    const EveryRow rows(options);
    const int lote = rows.index("LOTE");
    const int ordem = rows.index("ORDEM");
    const int grupo = rows.index("GRUPO");
    const int item = rows.index("ITEMTECNICA");
    const int marcada = rows.index("MARCADA");
    const int desc = rows.index("DESCITEMTECNICA");
    // The rows come sorted by lot, item, group and criterion, so a criterion's options are
    // adjacent.
    auto keyOf = [&](int r) {
        return std::array<double, 4> { numberOf(rows.at(r, lote)), numberOf(rows.at(r, ordem)),
            numberOf(rows.at(r, grupo)), numberOf(rows.at(r, item)) };
    };
    // The outer loop has no step of its own: the inner one moves r past the rows of one criterion.
    // If rows 0 to 2 share a key, the next round starts at row 3.
    for (int r = 0; r < rows.count();) {
        const auto key = keyOf(r);
        const int first = r;
        bool marked = false;
        // One option marked "S" satisfies the criterion, but the loop still runs to the end of the
        // group so that r stops at the next one.
        for (; r < rows.count() && keyOf(r) == key; ++r)
            marked = marked || rows.at(r, marcada).toString() == QLatin1String("S");
        if (marked)
            continue;
        // A criterion is spread over its option rows, so its first row stands for it in the text,
        // the bookmark and the key.
        Problem p { Problem::Severity::Warning,
            QStringLiteral("Proposta Técnica: lote %1, item %2").arg(int(key[0])).arg(int(key[1])),
            QStringLiteral("Critério sem opção marcada: %1").arg(rows.at(first, desc).toString()),
            { ProblemPlace::Kind::Technical, QStringLiteral("MARCADA"), rows.bookmarkAt(first) } };
        readKey(rows, first, std::array { lote, ordem, grupo, item }, p.place);
        out << std::move(p);
    }
}

} // namespace

QList<Problem> checkProposal(ProposalStore &store, QDate today)
{
    QList<Problem> out;
    // The order of these calls is the order of the problems in the result; nothing sorts them
    // afterwards.
    checkHeader(store, out);
    checkItems(store, today, out);
    checkTechnical(store, out);
    // A proposal with few problems does not keep the room reserved for one per item.
    if (out.size() < out.capacity() / 4)
        out.squeeze();
    return out;
}

/*
 * Sums the item rows in one pass and turns the sums, or an offer over its maximum, into texts for
 * the user; the only state kept is the two number pictures, built on first use.
 */
#include "gridfigures.h"

#include "data/displayformat.h"
#include "itemrows.h"

#include <QLocale>

namespace gridfigures {

namespace {

int indexOf(Dataset &ds, std::string_view name)
{
    const Field *f = ds.findField(name);
    return f ? f->index() : -1;
}

} // namespace

Totals totals(Dataset &items)
{
    Totals t;
    if (!items.isActive())
        return t;
    const int quantity = indexOf(items, "QUANTIDADE");
    const int offer = indexOf(items, "VALORPROPOSTA");
    // A missing column gives zeros throughout, the item count included, just as a closed dataset
    // does.
    if (quantity < 0 || offer < 0)
        return t;
    t.items = items.recordCount();
    // Quantities 10 and 3 with offers 2 and -1 give an item total of 17, an offer total of 1 and
    // one quoted item.
    for (int r = 0; r < t.items; ++r) {
        const double o = numberOf(items.valueAt(r, offer));
        // The calculated total is QUANTIDADE x VALORPROPOSTA; reading the inputs costs no
        // calculation.
        t.itemTotal += numberOf(items.valueAt(r, quantity)) * o;
        t.offerTotal += o;
        if (o > 0)
            ++t.quoted;
    }
    return t;
}

bool aboveMaximum(double offer, double maximum)
{
    // A maximum of 0 or less sets no limit, and an offer equal to the maximum is not above it.
    return maximum > 0 && offer > maximum;
}

QString aboveMaximumHint(double offer, double maximum)
{
    if (!aboveMaximum(offer, maximum))
        return {};
    static const NumberPicture picture(u"#,####0.0000");
    return QStringLiteral("Acima do valor máximo: %1").arg(picture.format(maximum));
}

QString statusText(const Totals &t, bool withTotal)
{
    QString text = QStringLiteral("Itens cotados: %1 de %2").arg(t.quoted).arg(t.items);
    if (withTotal) {
        static const NumberPicture picture(u",0.00");
        text += QStringLiteral("   Total geral: %1").arg(picture.format(t.itemTotal));
    }
    return text;
}

} // namespace gridfigures

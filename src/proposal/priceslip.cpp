/*
 * Compares an offer with its maximum and sums up the priced items, as numbers and as the texts
 * shown for them. pricingSummary() gathers the figures that pricingSummaryText() formats, and
 * aboveMaximumHint() rests on isAboveMaximum(), so the text and the test cannot disagree.
 */
#include "priceslip.h"

#include "itemrows.h"

#include <QLocale>

bool isAboveMaximum(double offer, double maximum)
{
    // A maximum of 0 sets no limit: an offer of 30 is above 25.5 but not above 0.
    return maximum > 0 && offer > maximum;
}

QString aboveMaximumHint(double offer, double maximum)
{
    if (!isAboveMaximum(offer, maximum))
        return {};
    return QStringLiteral("Acima do valor máximo: %1").arg(QLocale().toString(maximum, 'f', 4));
}

PricingSummary pricingSummary(Dataset &items)
{
    PricingSummary s;
    if (!items.isActive())
        return s;
    Field *quantity = items.findField("QUANTIDADE");
    Field *offer = items.findField("VALORPROPOSTA");
    s.items = items.recordCount();
    for (int r = 0; r < s.items; ++r) {
        // A dataset without one of the fields counts it as 0, so the row adds nothing to the
        // total.
        const double o = offer ? numberOf(items.valueAt(r, offer->index())) : 0;
        const double q = quantity ? numberOf(items.valueAt(r, quantity->index())) : 0;
        if (o > 0)
            ++s.quoted;
        s.grandTotal += q * o;
    }
    return s;
}

QString pricingSummaryText(const PricingSummary &s, bool withTotal)
{
    QString text = QStringLiteral("Itens cotados: %1 de %2").arg(s.quoted).arg(s.items);
    if (withTotal)
        text += QStringLiteral("   Total geral: %1").arg(QLocale().toString(s.grandTotal, 'f', 2));
    return text;
}

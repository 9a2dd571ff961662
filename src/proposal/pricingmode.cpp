/*
 * Derives the pricing mode from flags in the first item row and, from the mode, the caption,
 * decimals and pictures of an offer. The dataset is read through firstRowText() alone; the other
 * functions work on a mode, a number or a fault and keep no state.
 */
#include "pricingmode.h"

#include "data/dataset.h"

#include <cmath>

namespace {

// A closed or empty dataset and a missing field all give an empty text. That equals none of the
// flags compared here, so the callers fall back to unit prices and to no quotation.
QString firstRowText(Dataset &items, std::string_view name)
{
    if (!items.isActive() || items.isEmpty())
        return {};
    Field *f = items.findField(name);
    return f ? items.valueAt(0, f->index()).toString() : QString();
}

} // namespace

PricingMode pricingModeOf(Dataset &items)
{
    if (firstRowText(items, "PERCENTUAL") != QLatin1String("S"))
        return PricingMode::UnitPrice;
    return firstRowText(items, "FORMAAPURACAO") == QLatin1String("G") ? PricingMode::PercentPerLot
                                                                      : PricingMode::PercentPerItem;
}

bool isPercentage(PricingMode mode)
{
    return mode != PricingMode::UnitPrice;
}

QString offerCaption(PricingMode mode)
{
    return isPercentage(mode) ? QStringLiteral("Valor Percentual")
                              : QStringLiteral("Valor Unitário");
}

int offerDecimals(PricingMode mode)
{
    return isPercentage(mode) ? 2 : 4;
}

OfferFault offerFault(double value)
{
    // Must come first: NaN is neither below 0 nor at least 1e13, so it would pass both later tests
    // as a good offer.
    if (!std::isfinite(value))
        return OfferFault::NotFinite;
    if (value < 0)
        return OfferFault::Negative;
    // 1e13 is the smallest number with 14 integer digits: 9999999999999.99 passes, 10000000000000
    // does not. It has to change together with OfferIntegerDigits.
    if (value >= 1e13)
        return OfferFault::TooLarge;
    return OfferFault::None;
}

QString offerFaultReason(OfferFault fault)
{
    switch (fault) {
    case OfferFault::None:
        return {};
    case OfferFault::Negative:
        return QStringLiteral("é negativo: uma oferta não pode ser menor que zero");
    case OfferFault::NotFinite:
        return QStringLiteral("não é um número finito: uma oferta tem no máximo %1 dígitos "
                              "inteiros")
            .arg(OfferIntegerDigits);
    case OfferFault::TooLarge:
        return QStringLiteral("tem mais de %1 dígitos inteiros, o máximo de uma oferta")
            .arg(OfferIntegerDigits);
    }
    // Reached only by a value outside the enumerators; the switch has no default case.
    return {};
}

QString offerPicture(PricingMode mode)
{
    return isPercentage(mode) ? QStringLiteral("#,##0.00") : QStringLiteral("#,####0.0000");
}

QString percentFieldPicture()
{
    return QStringLiteral("###,##0.00");
}

bool isQuotation(Dataset &items)
{
    return firstRowText(items, "TIPO") == QLatin1String("1");
}

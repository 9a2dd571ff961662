#pragma once

#include <QString>

class Dataset;

// How the offers of a purchase are typed, decided from its first item row alone: the grid,
// the spreadsheet, the check and the report all read it from here.
enum class PricingMode {
    UnitPrice,      // PERCENTUAL is not "S"
    PercentPerItem, // PERCENTUAL "S", FORMAAPURACAO not "G"
    PercentPerLot,  // PERCENTUAL "S" and FORMAAPURACAO "G": one percentage per lot
};

// Read from the first row without moving the dataset; UnitPrice for a closed or empty one.
PricingMode pricingModeOf(Dataset &items);
bool isPercentage(PricingMode mode);
// The offer column's caption: "Valor Unitário" or "Valor Percentual".
QString offerCaption(PricingMode mode);
// The decimals an offer may carry: 4 for a unit price, 2 for a percentage.
int offerDecimals(PricingMode mode);

// The integer digits an offer may carry, as the grid takes them: beyond them doubles lose
// the cents, and no price anyone means is that large.
constexpr int OfferIntegerDigits = 13;

enum class OfferFault { None, Negative, NotFinite, TooLarge };
// Whether a value can be an offer at all: finite, not below zero, at most OfferIntegerDigits
// integer digits.
OfferFault offerFault(double value);
// The reason for a fault, as the rest of a sentence that names the value ("-3,5 é negativo").
QString offerFaultReason(OfferFault fault);
// The grid's picture of an offer (and of the footer's sum of offers): "#,####0.0000" or
// "#,##0.00".
QString offerPicture(PricingMode mode);
// The display format the VALORPROPOSTA field takes in the percentage modes, wherever the field
// itself is shown (the report).
QString percentFieldPicture();
// TIPO of the first item row is 1: the maximum price is not shown to the supplier.
bool isQuotation(Dataset &items);

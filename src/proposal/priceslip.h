#pragma once

#include <QString>

class Dataset;

// Warnings the item grid shows while prices are typed, in the unit-price mode and outside
// quotations (where the maximum is not shown to the supplier).

// An offer above a maximum that is above 0.
bool isAboveMaximum(double offer, double maximum);
// The tooltip of such an offer: "Acima do valor máximo: 25,5000"; empty when it is not above.
QString aboveMaximumHint(double offer, double maximum);

struct PricingSummary
{
    int quoted = 0; // items whose offer is above 0
    int items = 0; // every item
    double grandTotal = 0; // sum of QUANTIDADE x VALORPROPOSTA
};

// Read without moving the dataset; all zero for a closed one.
PricingSummary pricingSummary(Dataset &items);
// "Itens cotados: 3 de 12" and, with `withTotal`, "   Total geral: 1.234,56" (the
// user's locale); the grid leaves the total out in the percentage modes.
QString pricingSummaryText(const PricingSummary &s, bool withTotal);

#pragma once

#include <QString>

class Dataset;

// The figures the item grid shows beside the rows: the footer sums, the count of priced
// items and the price-slip warning of an offer above the entity's maximum.
namespace gridfigures {

struct Totals
{
    double itemTotal = 0;  // sum of VALORITEM (QUANTIDADE x VALORPROPOSTA)
    double offerTotal = 0; // sum of VALORPROPOSTA
    int quoted = 0;        // items whose offer is above 0 (a negative offer counts as unpriced)
    int items = 0;
};

// One pass over the view rows, without moving the dataset; all zero when it is closed.
Totals totals(Dataset &items);

// An offer above a maximum that is above 0.
bool aboveMaximum(double offer, double maximum);
// "Acima do valor máximo: 25,5000" in the user's locale; empty when the offer is not above.
QString aboveMaximumHint(double offer, double maximum);

// "Itens cotados: 3 de 12", and with `withTotal` "   Total geral: 1.234,56".
QString statusText(const Totals &t, bool withTotal);

} // namespace gridfigures

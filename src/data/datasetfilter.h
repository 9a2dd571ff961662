#pragma once

#include <QString>

#include <vector>

// The filter expressions datasets accept: comparisons of a field with a number or a quoted
// text, joined by AND, such as "LOTE = 1  AND ORDEM = 2 " or "NOME <> 'D''Ávila'".
namespace datasetfilter {

enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

struct Comparison
{
    QString field; // as written; the dataset resolves it without regard to case
    Op op = Op::Equal;
    bool quoted = false; // a quoted text, else a number
    QString text;        // the text, or the number as written
};

// Splits the expression into its comparisons; blank text gives none. Throws DataError
// naming what is wrong and where (1-based positions), without any dataset prefix.
std::vector<Comparison> parse(const QString &expr);

} // namespace datasetfilter

/*
 * Decides on plain strings and numbers, without dataset or window, whether a value may be saved;
 * the number and name tests rest on the two blank helpers.
 */
#include "saverules.h"

#include "cnpjcpf.h"

namespace saverules {

QString trimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() <= 32)
        ++from;
    // Stops at `from`, so text made only of blanks gives an empty string.
    while (to > from && text.at(to - 1).unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

bool isBlank(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 32)
            return false;
    return true;
}

bool numberValidForType(const QString &type, const QString &number)
{
    if (type == naturalPersonType)
        return ValidaCPF(number);
    if (type == legalEntityType)
        return ValidaCNPJ(number);
    return true;
}

bool isSupplierType(const QString &type)
{
    return type == naturalPersonType || type == legalEntityType;
}

bool numberMissing(const QString &number)
{
    // Seven digits with a blank at each end count as 7, not 9, and are missing.
    return trimBlanks(number).size() < 8;
}

bool nameMissing(const QString &name)
{
    return isBlank(name);
}

bool brandMissing(double offer, const QString &brand)
{
    return offer > 0 && isBlank(brand);
}

} // namespace saverules

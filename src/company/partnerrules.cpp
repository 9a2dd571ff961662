/*
 * Reduces a partner number to its ASCII digits and upper-cased letters, and searches the list row
 * by row on that key.
 */
#include "partnerrules.h"

#include "data/dataset.h"

QString partnerNumberKey(const QString &number)
{
    QString key;
    key.reserve(number.size());
    for (QChar c : number) {
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))
            key.append(c);
        else if (c >= u'a' && c <= u'z')
            key.append(c.toUpper());
    }
    return key;
}

int findPartner(Dataset &list, const QString &number)
{
    const QString key = partnerNumberKey(number);
    const Field *f = list.isActive() ? list.findField("CNPJ_CPF") : nullptr;
    // An empty key would match the first row with a blank number, so it finds nobody.
    if (key.isEmpty() || !f)
        return -1;
    const int n = list.recordCount();
    for (int row = 0; row < n; ++row)
        if (partnerNumberKey(list.valueAt(row, f->index()).toString()) == key)
            return row;
    return -1;
}

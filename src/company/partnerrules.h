#pragma once

#include <QString>

class Dataset;

// The partner list's identity rule: a partner is its CNPJ or CPF, compared whole on its digits
// and letters alone, so "12.345.678/0001-95" in a file is the partner typed as
// "12345678000195", and "1234" is no partner "12345678000195".
QString partnerNumberKey(const QString &number);

// The first row, in the list's order, of the partner whose number is `number` by
// partnerNumberKey; -1 when none or when the number holds no digit or letter. The current row
// does not move.
int findPartner(Dataset &list, const QString &number);

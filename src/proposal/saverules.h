#pragma once

#include <QString>

// The save command's rules on single values, shared by the save itself and by the check of
// the whole proposal, so that what one refuses the other reports. Blanks are the characters
// 0 to 32: a no-break space is a character like any other. Pure functions; never throw.
namespace saverules {

// The text without blanks at either end.
QString trimBlanks(const QString &text);
// Nothing but blanks, or empty.
bool isBlank(const QString &text);

// The number is valid for the person type: "F" by ValidaCPF, "J" by ValidaCNPJ; any other
// type asks nothing of the number (the type itself is asked for).
bool numberValidForType(const QString &type, const QString &number);
// "F" or "J", the two types the selector offers.
bool isSupplierType(const QString &type);
// Fewer than 8 characters once trimmed: no CNPJ or CPF at all.
bool numberMissing(const QString &number);
bool nameMissing(const QString &name);
// An item offered above 0 whose brand or specification (OBSPROPOSTA) is blank.
bool brandMissing(double offer, const QString &brand);

} // namespace saverules

#pragma once

#include "data/displayformat.h"

#include <QDate>
#include <QLocale>
#include <QString>

// Numbers and dates as the report shows them, in the documents' locale (documentLocale(),
// Brazilian whatever the system's) unless one is given; the data files never use it.
namespace display {

// A number by a numeric picture: "," anywhere in the integer part asks for thousands
// separators (groups of three), "0" is a digit always shown, "#" one shown only when
// significant, and the count of "0" after "." is the number of decimals shown (rounded half
// away from zero). Characters outside the picture before and after it are kept as they are
// (" ,0.00 %"). An empty picture gives the shortest text that reads back as the number.
//   formatNumber(1234567.5, "###,###,##0.0000", pt_BR) == "1.234.567,5000"
QString formatNumber(
    double value, const QString &picture, const QLocale &locale = documentLocale());

// "DD/MM/YYYY": day and month in two digits, the year in four, joined by the locale's date
// separator. An invalid (null) date gives the empty text.
QString formatDate(QDate date, const QLocale &locale = documentLocale());

// The locale's date separator ("/" for pt_BR), taken from its short date format.
QChar dateSeparator(const QLocale &locale = documentLocale());

} // namespace display

/*
 * Formats numbers and dates as text for the report: finite numbers go through NumberPicture,
 * others become empty text, and dates are put together day first with a separator found in the
 * locale's short format.
 */
#include "reportformat.h"

#include "data/displayformat.h"

#include <cmath>

namespace display {

// The report shows numbers exactly as the grids do: one formatter for the whole program.
QString formatNumber(double value, const QString &picture, const QLocale &locale)
{
    if (!std::isfinite(value))
        return QString();
    return NumberPicture(picture).format(value, locale);
}

QChar dateSeparator(const QLocale &locale)
{
    for (const QChar c : locale.dateFormat(QLocale::ShortFormat))
        if (!c.isLetter())
            return c;
    // Reached when the short format holds nothing but letters.
    return u'/';
}

QString formatDate(QDate date, const QLocale &locale)
{
    if (!date.isValid())
        return QString();
    const QChar sep = dateSeparator(locale);
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(date.day()) + sep + two(date.month()) + sep
        + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

} // namespace display

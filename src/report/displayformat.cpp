/*
 * Turns numbers and dates into display text for a given locale. For a number, parse() splits the
 * picture into literal text on both sides and digit rules between them; formatNumber() then
 * rounds, trims, pads, groups and joins in that order, as each step works on the plain digits left
 * by the one before. Non-finite numbers and invalid dates give an empty text, not an error.
 */
#include "displayformat.h"

#include <cmath>

namespace display {

namespace {

struct Picture
{
    QString prefix;
    QString suffix;
    bool grouped = false;
    int minIntegerDigits = 0;
    int decimals = 0;
    int optionalDecimals = 0; // "#" after the point: shown only when not zero
};

bool pictureChar(QChar c)
{
    return c == u'#' || c == u'0' || c == u',' || c == u'.';
}

// Takes the first unbroken run of picture characters as the rules and keeps the rest as literal
// text: " ,0.00 %" gives prefix " ", suffix " %", grouping, one integer digit and two decimals.
Picture parse(const QString &picture)
{
    Picture p;
    qsizetype begin = 0;
    while (begin < picture.size() && !pictureChar(picture[begin]))
        ++begin;
    qsizetype end = begin;
    while (end < picture.size() && pictureChar(picture[end]))
        ++end;
    p.prefix = picture.left(begin);
    p.suffix = picture.mid(end);
    bool afterPoint = false;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = picture[i];
        if (c == u'.') {
            afterPoint = true;
        } else if (!afterPoint) {
            if (c == u',')
                p.grouped = true;
            else if (c == u'0')
                ++p.minIntegerDigits;
        } else if (c == u'0') {
            ++p.decimals;
        } else if (c == u'#') {
            ++p.optionalDecimals;
        }
    }
    return p;
}

} // namespace

QString formatNumber(double value, const QString &picture, const QLocale &locale)
{
    if (!std::isfinite(value))
        return QString();
    if (picture.isEmpty()) {
        QString s = QString::number(value, 'g', 15);
        return s.replace(u'.', locale.decimalPoint());
    }
    const Picture p = parse(picture);
    const int places = p.decimals + p.optionalDecimals;
    // Half away from zero on the number's 15 significant digits, so that 2.345 rounds to
    // 2.35 as written, not as its nearest double (2.34499...) would.
    const double scale = std::pow(10.0, places);
    const double scaled = QString::number(std::abs(value) * scale, 'g', 15).toDouble();
    const double rounded = std::round(scaled) / scale;
    QString digits = QString::number(rounded, 'f', places);
    // Tested after rounding, so that -0.001 at two decimals shows as zero without a minus sign.
    const bool negative = value < 0 && rounded != 0;

    QString integer = digits;
    QString fraction;
    if (const qsizetype dot = digits.indexOf(u'.'); dot >= 0) {
        integer = digits.left(dot);
        fraction = digits.mid(dot + 1);
    }
    // "0.0##" turns 1.25 into 1.250, and only zeros past the one fixed decimal go, leaving 1.25.
    while (fraction.size() > p.decimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    // Without a "0" before the point, 0.5 shows no integer digit at all.
    if (integer == u"0" && p.minIntegerDigits == 0)
        integer.clear();
    while (integer.size() < p.minIntegerDigits)
        integer.prepend(u'0');
    if (p.grouped) {
        const QString sep = locale.groupSeparator();
        // Works from the right, so an insertion never shifts the places still to come: 1234567
        // gets separators at 4, then at 1.
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, sep);
    }
    QString out = p.prefix;
    if (negative)
        out += locale.negativeSign();
    out += integer;
    if (!fraction.isEmpty())
        out += locale.decimalPoint() + fraction;
    out += p.suffix;
    return out;
}

QChar dateSeparator(const QLocale &locale)
{
    for (const QChar c : locale.dateFormat(QLocale::ShortFormat))
        if (!c.isLetter())
            return c;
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

/*
 * Reads numbers and dates from the text of spreadsheet cells, and makes the column letters and the
 * messages for sheets over the limits. parseSheetNumber() takes off outer spaces and the sign,
 * then gives the same text to brazilian() and plain(). Both finish in withDecimals(), whose single
 * normal form lets the two values be compared.
 */
#include "sheet.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

namespace {

// True for an empty text as well, which lets withDecimals() take a number with no integer part.
bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

struct Reading
{
    bool ok = false;
    QString normal; // digits, optionally "." and decimals
    int decimals = 0;
};

Reading withDecimals(const QString &integer, QStringView fraction, bool hasSeparator)
{
    Reading r;
    // A separator needs a digit after it: "12," is refused, while ",5" becomes "0.5" with one
    // decimal.
    if (hasSeparator && fraction.isEmpty())
        return r;
    if (integer.isEmpty() && fraction.isEmpty())
        return r;
    if (!allDigits(integer) || !allDigits(fraction))
        return r;
    r.ok = true;
    r.normal = (integer.isEmpty() ? QStringLiteral("0") : integer)
        + (hasSeparator ? QLatin1Char('.') + fraction.toString() : QString());
    r.decimals = int(fraction.size());
    return r;
}

// "1.234,56": groups of three after a first group of one to three digits that does not
// begin with 0.
Reading brazilian(QStringView body)
{
    const qsizetype comma = body.indexOf(u',');
    if (comma >= 0 && body.indexOf(u',', comma + 1) >= 0)
        return {};
    const QStringView integer = comma >= 0 ? body.left(comma) : body;
    const QStringView fraction = comma >= 0 ? body.mid(comma + 1) : QStringView();
    if (fraction.contains(u'.'))
        return {};
    QString digits;
    if (integer.contains(u'.')) {
        const QList<QStringView> groups = integer.split(u'.');
        const QStringView head = groups.first();
        // Once there is a dot, every group counts: "1.234,56" gives 1234.56, but "1234.567",
        // "0.500" and "1.50" are refused here or just below and left to plain().
        if (head.isEmpty() || head.size() > 3 || head.front() == u'0')
            return {};
        for (qsizetype i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3)
                return {};
        for (QStringView g : groups)
            digits += g;
    } else {
        digits = integer.toString();
    }
    return withDecimals(digits, fraction, comma >= 0);
}

// "1234.56": no grouping, "." before the decimals.
Reading plain(QStringView body)
{
    if (body.contains(u','))
        return {};
    const qsizetype dot = body.indexOf(u'.');
    if (dot >= 0 && body.indexOf(u'.', dot + 1) >= 0)
        return {};
    return withDecimals(dot >= 0 ? body.left(dot).toString() : body.toString(),
        dot >= 0 ? body.mid(dot + 1) : QStringView(), dot >= 0);
}

} // namespace

QString tooLarge(const QString &path, qint64 bytes)
{
    return QStringLiteral("O arquivo \"%1\" é grande demais para uma planilha de itens (%2 MB; "
                          "o limite é %3 MB).")
        .arg(QDir::toNativeSeparators(path))
        .arg((bytes + (1 << 20) - 1) >> 20)
        .arg(MaxSheetBytes >> 20);
}

QString tooManyCells()
{
    return QStringLiteral("A planilha tem células demais: mais de 1.000.000, contando as vazias "
                          "entre a coluna A e o último valor de cada linha. Apague as linhas e "
                          "colunas que não fazem parte dos itens e importe de novo.");
}

QString columnLetters(int column)
{
    QString s;
    // Letters have no zero, hence the n - 1: column 0 is "A", 25 is "Z", and 27 starts at n = 28,
    // gives "B", goes on with n = 1 and ends as "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

ParsedNumber parseSheetNumber(const QString &text)
{
    ParsedNumber out;
    QString body = text;
    body.replace(QChar(0xA0), QLatin1Char(' '));
    // Only the ends are trimmed; a space between digits or after the sign makes both readings
    // fail.
    body = body.trimmed();
    if (body.isEmpty()) {
        out.reading = NumberReading::Empty;
        return out;
    }
    bool negative = false;
    if (body.front() == u'-' || body.front() == u'+') {
        negative = body.front() == u'-';
        body.remove(0, 1);
    }
    const Reading a = brazilian(body);
    const Reading b = plain(body);
    const QLocale c = QLocale::c();
    // "1.234" is 1234 to brazilian() and 1.234 to plain(), so it is reported as ambiguous, not
    // guessed. "12" passes both with one value, and "1,5" passes only the first.
    if (a.ok && b.ok && c.toDouble(a.normal) != c.toDouble(b.normal)) {
        out.reading = NumberReading::Ambiguous;
        return out;
    }
    const Reading &r = a.ok ? a : b;
    if (!r.ok)
        return out;
    out.reading = NumberReading::Ok;
    out.value = c.toDouble(r.normal) * (negative ? -1 : 1);
    out.decimals = r.decimals;
    return out;
}

// Day first with slashes, year first with hyphens: "5/3/2024" is 5 March. A day that does not
// exist, such as "31/02/2024", gives an invalid QDate, as does text in neither form.
QDate parseSheetDate(const QString &text)
{
    static const QRegularExpression br(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QString t = text.trimmed();
    if (const auto m = br.match(t); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (const auto m = iso.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return {};
}

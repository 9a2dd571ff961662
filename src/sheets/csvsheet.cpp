#include "csvsheet.h"

#include "data/codepage.h"
#include "data/errors.h"

#include <QLocale>

namespace {

// A text a spreadsheet program would run as a formula ("=", "+", "-", "@", a tab or a carriage
// return first) goes out behind an apostrophe, which makes it text there; so does a text that
// already begins with an apostrophe before such a text, so that reading back takes exactly one
// apostrophe off.
bool needsGuard(QStringView text)
{
    while (!text.isEmpty() && text.front() == u'\'')
        text = text.mid(1);
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString asText(const QString &text)
{
    return needsGuard(text) ? QLatin1Char('\'') + text : text;
}

QString readBack(const QString &field)
{
    return field.startsWith(u'\'') && needsGuard(QStringView(field).mid(1)) ? field.mid(1) : field;
}

QString decimalComma(double v)
{
    QString s = QLocale::c().toString(v, 'f', QLocale::FloatingPointShortest);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString cellText(const SheetCell &c)
{
    switch (c.kind) {
    case SheetCell::Kind::Empty:
        return {};
    case SheetCell::Kind::Text:
    case SheetCell::Kind::Formula:
        return asText(c.text);
    case SheetCell::Kind::Number:
        return decimalComma(c.number);
    case SheetCell::Kind::Date:
        return c.date.toString(QStringLiteral("dd/MM/yyyy"));
    }
    return {};
}

QString quoted(const QString &field)
{
    const bool needs = field.contains(u';') || field.contains(u'"') || field.contains(u'\n')
        || field.contains(u'\r')
        || (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
    if (!needs)
        return field;
    QString s = field;
    s.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString decoded(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(view.sliced(3));
    // "Unicode text" as spreadsheet programs save it: UTF-16 with its byte-order mark.
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        const bool little = view.front() == '\xFF';
        QString out;
        out.reserve((view.size() - 2) / 2);
        for (qsizetype i = 2; i + 1 < view.size(); i += 2) {
            const auto lo = uchar(view[little ? i : i + 1]);
            const auto hi = uchar(view[little ? i + 1 : i]);
            out += QChar(char16_t(lo | (hi << 8)));
        }
        return out;
    }
    const std::string_view sv(bytes.constData(), std::size_t(bytes.size()));
    if (codepage::isUtf8(sv))
        return QString::fromUtf8(bytes);
    return codepage::toUnicode(sv);
}

} // namespace

QByteArray csvBytes(const SheetOut &sheet)
{
    QString out;
    auto line = [&out](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                out += QLatin1Char(';');
            out += quoted(fields[i]);
        }
        out += QLatin1String("\r\n");
    };
    QStringList captions;
    for (const SheetColumn &c : sheet.columns)
        captions << asText(c.caption);
    line(captions);
    for (const QList<SheetCell> &row : sheet.rows) {
        QStringList fields;
        for (const SheetCell &c : row)
            fields << cellText(c);
        line(fields);
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

Sheet parseCsv(const QByteArray &bytes)
{
    const QString text = decoded(bytes);
    qsizetype pos = 0;
    QChar separator = u',';
    // The separator comes from the first line, read outside quotes.
    {
        const qsizetype end = text.indexOf(u'\n');
        QStringView first = QStringView(text).left(end < 0 ? text.size() : end);
        if (first.endsWith(u'\r'))
            first.chop(1);
        if (first.startsWith(QLatin1String("sep="), Qt::CaseInsensitive) && first.size() == 5) {
            separator = first[4];
            pos = end < 0 ? text.size() : end + 1;
        } else {
            bool inQuotes = false;
            bool fieldStart = true;
            for (qsizetype i = 0; i < first.size(); ++i) {
                const QChar c = first[i];
                if (inQuotes) {
                    if (c == u'"' && i + 1 < first.size() && first[i + 1] == u'"')
                        ++i;
                    else if (c == u'"')
                        inQuotes = false;
                } else if (c == u'"' && fieldStart) {
                    inQuotes = true;
                } else if (c == u';') {
                    separator = u';';
                    break;
                } else if (c == u'\t') {
                    separator = u'\t'; // "Unicode text", unless a ";" follows
                }
                fieldStart = !inQuotes && (c == u';' || c == u'\t' || c == u',');
            }
        }
    }

    Sheet sheet;
    SheetRow row;
    QString field;
    bool inQuotes = false;
    // A quote opens a quoted value only as a field's first character; elsewhere it is the
    // text's own (an inch mark: 12" azul), as spreadsheet programs read it.
    bool fieldStart = true;
    bool any = false; // the current record holds something, a separator included
    int line = 1;
    int fileLine = 1;      // lines of the text, for the message of an open quote
    int quoteOpenedAt = 0; // the text's line of the quote still open
    // Empty fields are counted, and stored only when a value follows them in the record: a
    // file of separators costs no memory.
    qsizetype emptyRun = 0;
    qsizetype stored = 0;
    auto endField = [&] {
        if (field.isEmpty()) {
            ++emptyRun;
            return;
        }
        stored += emptyRun + 1;
        if (stored > MaxSheetCells)
            throw DataError(tooManyCells());
        for (; emptyRun > 0; --emptyRun)
            row.cells.append(SheetCell());
        row.cells.append(SheetCell::fromText(readBack(field)));
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        emptyRun = 0;
        row.line = line++;
        if (!row.cells.isEmpty())
            sheet.rows.append(std::move(row));
        row = SheetRow();
        any = false;
    };
    const qsizetype n = text.size();
    for (; pos < n; ++pos) {
        const QChar c = text[pos];
        if (inQuotes) {
            if (c == u'"') {
                if (pos + 1 < n && text[pos + 1] == u'"') {
                    field += u'"';
                    ++pos;
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == u'\n')
                    ++fileLine;
                field += c;
            }
            continue;
        }
        if (c == u'"' && fieldStart) {
            inQuotes = true;
            quoteOpenedAt = fileLine;
            any = true;
            fieldStart = false;
        } else if (c == separator) {
            endField();
            any = true;
            fieldStart = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && pos + 1 < n && text[pos + 1] == u'\n')
                ++pos;
            ++fileLine;
            endRecord();
            fieldStart = true;
        } else {
            field += c;
            any = true;
            fieldStart = false;
        }
    }
    // An open quote at the end would make the rest of the file one value.
    if (inQuotes)
        throw DataError(QStringLiteral("A planilha tem uma aspa (\") aberta na linha %1 que não "
                                       "é fechada: o resto do arquivo seria lido como um só "
                                       "valor. Corrija a linha e importe de novo.")
                            .arg(quoteOpenedAt));
    if (any || !field.isEmpty())
        endRecord();
    return sheet;
}

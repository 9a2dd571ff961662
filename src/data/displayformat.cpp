/*
 * Turns a number picture into sections of tokens once, then lays numbers out over them. format()
 * works on decimal digit strings: it splits the value into digits, picks a section, rounds to that
 * section's decimals, and has render() walk the tokens. Formatting leaves the picture unchanged,
 * so one parsed picture serves many values. displayText() sends numbers down that path, apart from
 * integers without a picture, and gives dates, booleans and texts fixed forms.
 */
#include "displayformat.h"

#include "codepage.h"

#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The shortest decimal digits that read back as `v` (|v|, no exponent): integer and
// fraction digits, the integer part without leading zeros ("" for zero).
void shortestDigits(double v, QString &intDigits, QString &fracDigits)
{
    // The buffer holds any finite double in fixed notation: the largest has 309 integer digits and
    // the smallest needs 324 fraction digits, so the result needs no error check. format() keeps
    // infinities and NaN away.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
    const std::string_view s(buf, std::size_t(r.ptr - buf));
    const std::size_t dot = s.find('.');
    std::string_view ip = s.substr(0, dot);
    // 0.05 gives "" and "05"; format() relies on the empty integer part to recognise zero.
    while (!ip.empty() && ip.front() == '0')
        ip.remove_prefix(1);
    intDigits = QString::fromLatin1(ip.data(), qsizetype(ip.size()));
    fracDigits = dot == std::string_view::npos
        ? QString()
        : QString::fromLatin1(s.substr(dot + 1).data(), qsizetype(s.size() - dot - 1));
}

// Rounds the decimal digits to `places` fraction digits, half away from zero.
void roundDigits(QString &intDigits, QString &fracDigits, int places)
{
    if (fracDigits.size() <= places) {
        fracDigits = fracDigits.leftJustified(places, u'0');
        return;
    }
    // Only the first dropped digit decides, which is enough because the digits are exact decimals
    // by now.
    const bool up = fracDigits.at(places) >= u'5';
    fracDigits.truncate(places);
    if (!up)
        return;
    // Joining both parts lets the carry cross the point: 9.995 to two places turns "999" into
    // "000", then "1000", split again as "10" and "00".
    QString all = intDigits + fracDigits;
    qsizetype i = all.size() - 1;
    for (; i >= 0; --i) {
        if (all[i] == u'9') {
            all[i] = u'0';
        } else {
            all[i] = QChar(all[i].unicode() + 1);
            break;
        }
    }
    // Also reached when no digits are left: 0.7 to zero places has an empty string here and
    // becomes "1".
    if (i < 0)
        all.prepend(u'1');
    intDigits = all.left(all.size() - places);
    fracDigits = all.right(places);
}

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 shows as 0.3 with the locale's
// decimal point. Very large or small values switch to exponent form. Infinities and NaN come here
// too.
QString plainNumber(double v, const QLocale &locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'g', 15);
}

} // namespace

QLocale documentLocale()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

NumberPicture::NumberPicture(QStringView picture)
{
    if (picture.isEmpty())
        return;
    qsizetype start = 0;
    bool quoted = false;
    QChar quote;
    // Runs one step past the end so that the last section closes through the same code as one
    // ended by ";". An unclosed quote therefore still yields its section.
    for (qsizetype i = 0; i <= picture.size(); ++i) {
        if (i < picture.size()) {
            const QChar c = picture[i];
            if (quoted) {
                // Semicolons inside quotes do not split. The quotes stay in the slice, for parse()
                // to strip.
                quoted = c != quote;
                continue;
            }
            if (c == u'\'' || c == u'"') {
                quoted = true;
                quote = c;
                continue;
            }
            if (c != u';')
                continue;
        }
        // Sections after the third are dropped. Empty ones are kept as placeholders: "0.00;;-" has
        // a second section without tokens, which format() passes over.
        if (m_sections.size() < 3)
            m_sections.push_back(parse(picture.mid(start, i - start)));
        start = i + 1;
    }
}

NumberPicture::Section NumberPicture::parse(QStringView text)
{
    Section s;
    bool afterPoint = false;
    auto literal = [&s](QStringView t) {
        if (!s.tokens.empty() && s.tokens.back().kind == Token::Kind::Literal)
            s.tokens.back().text += t;
        else
            s.tokens.push_back({ Token::Kind::Literal, t.toString() });
    };
    int firstZero = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'0' || c == u'#') {
            s.tokens.push_back({ c == u'0' ? Token::Kind::Digit : Token::Kind::Optional, {} });
            if (afterPoint) {
                ++s.decimals;
                // Ends at the last `0`: "0.0#" has 2 decimals with 1 always shown, "0.#0" shows
                // both.
                if (c == u'0')
                    s.minDecimals = s.decimals;
            } else {
                // Every place from the first `0` on is compulsory: "#,##0" has 4 places with the
                // zero at index 3, so minInteger is 1, while "0##" gives 3.
                if (c == u'0' && firstZero < 0)
                    firstZero = s.integerPlaces;
                ++s.integerPlaces;
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            s.tokens.push_back({ Token::Kind::Point, {} });
        } else if (c == u',') {
            // The comma leaves no token, so where it stands before the point makes no difference;
            // after the point it is dropped.
            if (!afterPoint)
                s.thousands = true;
        } else if (c == u'\'' || c == u'"') {
            // Without a closing quote the rest of the section is literal. `i` ends on the closing
            // quote, and the loop steps past it.
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            literal(text.mid(i + 1, stop - i - 1));
            i = stop;
        } else {
            literal(text.mid(i, 1));
        }
    }
    s.minInteger = firstZero < 0 ? 0 : s.integerPlaces - firstZero;
    return s;
}

QString NumberPicture::format(double value, const QLocale &locale) const
{
    if (m_sections.empty() || !std::isfinite(value))
        return plainNumber(value, locale);

    // The positive section decides the rounding for the choice of the zero section, as the
    // classic formatter does.
    const Section &positive = m_sections[0];
    QString intDigits, fracDigits;
    shortestDigits(value, intDigits, fracDigits);
    const bool negative = std::signbit(value);

    const Section *section = &positive;
    if (negative && m_sections.size() >= 2 && !m_sections[1].tokens.empty())
        section = &m_sections[1];
    QString i = intDigits, f = fracDigits;
    // Rounds with the decimals of the section chosen so far, which for a negative value may be the
    // second one.
    roundDigits(i, f, section->decimals);
    const bool zero
        = i.isEmpty() && std::all_of(f.cbegin(), f.cend(), [](QChar c) { return c == u'0'; });
    // Tested on the rounded digits, so 0.004 counts as zero under two decimals. A section holding
    // only '' has a token and is used: "0.00;;''" shows zero as nothing.
    if (zero && m_sections.size() >= 3 && !m_sections[2].tokens.empty()) {
        section = &m_sections[2];
        // Starts again from the unrounded digits, as the zero section may have more decimals:
        // 0.004 under "0.00;;0.000" shows all three.
        i = intDigits;
        f = fracDigits;
        roundDigits(i, f, section->decimals);
    }
    // The negative and zero sections write any sign as their own text, so the locale's minus goes
    // only with the positive section.
    const bool ownSign = section != &positive;
    return render(*section, negative && !zero && !ownSign, i, f, locale);
}

QString NumberPicture::render(const Section &s, bool negative, const QString &intDigits,
    const QString &fracDigits, const QLocale &locale)
{
    // Integer digits are laid right-aligned over the integer positions; any surplus goes at
    // the first position. Fraction digits fill the positions after the point from the left.
    QString digits = intDigits;
    if (digits.size() < s.minInteger)
        digits = digits.rightJustified(s.minInteger, u'0');
    const QString group = locale.groupSeparator();
    const qsizetype total = digits.size();
    QString frac = fracDigits;
    // Only zeros beyond the compulsory places go: 2.50 under "0.0#" keeps "5", under "0.00" keeps
    // "50".
    while (frac.size() > s.minDecimals && frac.endsWith(u'0'))
        frac.chop(1);

    QString out;
    if (negative)
        out += locale.negativeSign();
    qsizetype next = 0; // next integer digit to emit
    int position = 0;   // integer positions seen
    int fracPos = 0;
    auto emitInteger = [&](qsizetype upTo) {
        for (; next < upTo; ++next) {
            out += digits[next];
            // Groups count from the right by the digits still to come: in 1234567 a separator
            // follows 1 (6 left) and 4 (3 left).
            const qsizetype left = total - next - 1;
            if (s.thousands && left > 0 && left % 3 == 0)
                out += group;
        }
    };
    bool afterPoint = false;
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case Token::Kind::Digit:
        case Token::Kind::Optional:
            if (!afterPoint) {
                // For "00-0" and 1234, the first position takes "12", the second "3" and the last
                // "4", giving "123-4". With too few digits the bound is zero or negative and
                // nothing is written.
                ++position;
                // Positions left after this one take the last digits.
                emitInteger(total - (s.integerPlaces - position));
            } else {
                // Positions past the trimmed fraction write nothing, yet literals after them still
                // appear.
                if (fracPos < frac.size())
                    out += frac[fracPos];
                ++fracPos;
            }
            break;
        case Token::Kind::Point:
            // Writes the integer digits not yet placed, so ".00" shows 12.5 with its 12.
            emitInteger(total);
            afterPoint = true;
            // With no fraction left the point goes too: 3 under "0.##" is just "3".
            if (!frac.isEmpty())
                out += locale.decimalPoint();
            break;
        case Token::Kind::Literal:
            out += t.text;
            break;
        }
    }
    emitInteger(total); // a picture without digit positions still shows the number
    return out;
}

QString displayText(const Value &value, const NumberPicture &picture, const QLocale &locale)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Int:
        // Without a picture the integer is written directly, keeping all its digits instead of
        // passing through a double and fifteen significant digits.
        if (picture.isEmpty())
            return QString::number(value.intValue());
        return picture.format(double(value.intValue()), locale);
    case Value::Kind::Float:
        return picture.format(value.floatValue(), locale);
    case Value::Kind::Date:
        return value.dateValue().toString(QStringLiteral("dd/MM/yyyy"));
    case Value::Kind::DateTime: {
        QString s = value.dateValue().toString(QStringLiteral("dd/MM/yyyy"));
        // The test is on milliseconds, so half a second past midnight still shows " 00:00:00".
        if (value.msecsOfDay() != 0)
            s += QTime::fromMSecsSinceStartOfDay(value.msecsOfDay())
                     .toString(QStringLiteral(" hh:mm:ss"));
        return s;
    }
    case Value::Kind::Bool:
        return value.boolValue() ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Kind::Text:
        return codepage::toUnicode(value.bytes());
    case Value::Kind::UInt:
        if (picture.isEmpty())
            return QString::number(value.uintValue());
        return picture.format(double(value.uintValue()), locale);
    case Value::Kind::WideText:
        return value.wideString();
    }
    return {};
}

QString displayText(const Value &value, QStringView picture, const QLocale &locale)
{
    return displayText(value, NumberPicture(picture), locale);
}

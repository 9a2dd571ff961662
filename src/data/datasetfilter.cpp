/*
 * Turns a filter text into a flat list of comparisons in one pass from left to right over a single
 * cursor. Each round reads a field name, an operator and a literal, then demands AND before the
 * next, so there is no OR and no grouping. Field names are not looked up and numbers stay as text;
 * both are left to the caller. The first mismatch throws, so a partial list is never returned.
 */
#include "datasetfilter.h"

#include "errors.h"

namespace datasetfilter {

namespace {

class Parser
{
public:
    explicit Parser(const QString &expr)
        : m_s(expr)
    { }

    std::vector<Comparison> run()
    {
        std::vector<Comparison> out;
        skipBlanks();
        if (atEnd())
            return out;
        // For "LOTE = 1  AND ORDEM = 2 " the first round stops after the 1, AND is consumed, and
        // the second round ends at the trailing blank with two entries. A text ending in AND fails
        // in comparison(), which finds no field name.
        for (;;) {
            out.push_back(comparison());
            skipBlanks();
            if (atEnd())
                return out;
            const qsizetype at = m_pos;
            const QString word = identifier();
            if (word.compare(QLatin1String("AND"), Qt::CaseInsensitive) != 0)
                fail(QStringLiteral("\"AND\" was expected at position %1").arg(at + 1));
        }
    }

private:
    [[noreturn]] void fail(const QString &what) { throw DataError(what); }

    bool atEnd() const { return m_pos >= m_s.size(); }
    // Past the end this gives a null character, which matches no operator, quote, bracket or
    // letter, so callers can look ahead without checking bounds.
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_s.size() ? m_s.at(m_pos + ahead) : QChar();
    }
    void skipBlanks()
    {
        // The end test must stay: the null character peek() returns there is also below 33, and
        // the loop would not stop. Tabs and line breaks count as blanks.
        while (!atEnd() && peek().unicode() <= 32)
            ++m_pos;
    }
    static bool startsName(QChar c) { return c.isLetter() || c == u'_'; }
    static bool continuesName(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    // A plain name, or one in brackets ("[NOME DO CAMPO]"); empty when none starts here.
    QString identifier()
    {
        // For "[A B]" at position 0 the closing bracket is at 4 and mid(1, 3) gives "A B". The
        // first closing bracket ends the name, so a name cannot contain one; "[]" gives an empty
        // name, which comparison() rejects.
        if (peek() == u'[') {
            const qsizetype start = m_pos;
            const qsizetype close = m_s.indexOf(u']', m_pos + 1);
            if (close < 0)
                fail(QStringLiteral("the field name that starts at position %1 has no closing "
                                    "bracket")
                         .arg(start + 1));
            m_pos = close + 1;
            return m_s.mid(start + 1, close - start - 1);
        }
        const qsizetype start = m_pos;
        if (!startsName(peek()))
            return {};
        while (!atEnd() && continuesName(peek()))
            ++m_pos;
        return m_s.mid(start, m_pos - start);
    }

    Comparison comparison()
    {
        Comparison c;
        skipBlanks();
        const qsizetype at = m_pos;
        c.field = identifier();
        if (c.field.isEmpty())
            fail(QStringLiteral("a field name was expected at position %1").arg(at + 1));
        skipBlanks();
        const qsizetype opAt = m_pos;
        // The two-character operators are tested before the single ones; otherwise "<=" would be
        // read as "<" and the "=" taken for the start of the value.
        const QChar a = peek(), b = peek(1);
        if (a == u'=') {
            c.op = Op::Equal;
            m_pos += 1;
        } else if (a == u'<' && b == u'>') {
            c.op = Op::NotEqual;
            m_pos += 2;
        } else if (a == u'<' && b == u'=') {
            c.op = Op::LessEqual;
            m_pos += 2;
        } else if (a == u'>' && b == u'=') {
            c.op = Op::GreaterEqual;
            m_pos += 2;
        } else if (a == u'<') {
            c.op = Op::Less;
            m_pos += 1;
        } else if (a == u'>') {
            c.op = Op::Greater;
            m_pos += 1;
        } else {
            fail(QStringLiteral("a comparison operator was expected after \"%1\" at position %2")
                     .arg(c.field)
                     .arg(opAt + 1));
        }
        const QString op = m_s.mid(opAt, m_pos - opAt);
        skipBlanks();
        const qsizetype valueAt = m_pos;
        if (peek() == u'\'') {
            c.quoted = true;
            c.text = quotedText();
        } else if (!number(c.text)) {
            fail(QStringLiteral("a number or a quoted text was expected after \"%1 %2\" at "
                                "position %3")
                     .arg(c.field, op)
                     .arg(valueAt + 1));
        }
        return c;
    }

    QString quotedText()
    {
        const qsizetype start = m_pos;
        ++m_pos;
        QString text;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("the text that starts at position %1 has no closing quote")
                         .arg(start + 1));
            const QChar c = peek();
            ++m_pos;
            if (c == u'\'') {
                if (peek() != u'\'')
                    return text;
                ++m_pos; // '' is a quote inside the text
            }
            text += c;
        }
    }

    // An optional sign, digits with at most one '.', an optional exponent.
    bool number(QString &out)
    {
        const qsizetype start = m_pos;
        qsizetype p = m_pos;
        auto digitAt = [&](qsizetype i) { return i < m_s.size() && m_s.at(i).isDigit(); };
        if (p < m_s.size() && (m_s.at(p) == u'-' || m_s.at(p) == u'+'))
            ++p;
        bool digits = false;
        while (digitAt(p)) {
            ++p;
            digits = true;
        }
        if (p < m_s.size() && m_s.at(p) == u'.') {
            ++p;
            while (digitAt(p)) {
                ++p;
                digits = true;
            }
        }
        if (!digits)
            return false;
        // The exponent is taken only when a digit follows. In "1e5" the whole token is read; in
        // "1e" the index stays on the "e", and the check below refuses the token.
        if (p < m_s.size() && (m_s.at(p) == u'e' || m_s.at(p) == u'E')) {
            qsizetype q = p + 1;
            if (q < m_s.size() && (m_s.at(q) == u'-' || m_s.at(q) == u'+'))
                ++q;
            if (digitAt(q)) {
                while (digitAt(q))
                    ++q;
                p = q;
            }
        }
        // "12abc" is no number followed by a word: the whole token must end here.
        if (p < m_s.size() && continuesName(m_s.at(p)))
            return false;
        m_pos = p;
        out = m_s.mid(start, p - start);
        return true;
    }

    // Held by reference, so the string must outlive the parser.
    const QString &m_s;
    qsizetype m_pos = 0;
};

} // namespace

std::vector<Comparison> parse(const QString &expr)
{
    return Parser(expr).run();
}

} // namespace datasetfilter

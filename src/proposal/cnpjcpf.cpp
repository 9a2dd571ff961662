/*
 * Checks and lays out CNPJ and CPF numbers without keeping any state. Both checks strip the
 * punctuation, test the length, weight the leading characters, work out two check digits and
 * compare them as text with the last two characters. Laying out goes the other way: the person
 * type picks a template, whose punctuation is inserted into the bare value.
 */
#include "cnpjcpf.h"

#include "data/maskedtext.h"

#include <array>
#include <optional>

namespace {

std::optional<int> digitValue(QChar c)
{
    // QChar::isDigit() would also accept digits of other scripts, whose code less 48 is not 0 to
    // 9.
    if (c < u'0' || c > u'9')
        return std::nullopt;
    return c.unicode() - u'0';
}

// The alphanumeric CNPJ values a character by its code less 48: "0"-"9" are 0-9, "A"-"Z"
// 17-42, so that a numeric CNPJ keeps its check digits.
std::optional<int> cnpjValue(QChar c)
{
    if (c >= u'A' && c <= u'Z')
        return c.unicode() - 48;
    // A lower-case letter ends here without a value, which makes the number invalid.
    return digitValue(c);
}

// 0 for a remainder of 0 or 1, else 11 less the remainder.
int checkDigit(int sum)
{
    // A sum of 102 leaves 3 and gives 8; a sum of 120 leaves 10 and gives 1.
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

bool isOneRepeatedCharacter(const QString &s)
{
    return s == GeraString(s.left(1), s.size());
}

} // namespace

QString RetiraMascara(const QString &pTexto)
{
    qsizetype from = 0;
    qsizetype to = pTexto.size();
    while (from < to && pTexto.at(from).unicode() <= 32)
        ++from;
    while (to > from && pTexto.at(to - 1).unicode() <= 32)
        --to;
    QString s = pTexto.mid(from, to - from);
    for (QChar c : { u'.', u',', u'-', u'/', u' ', u';' })
        s.remove(c);
    return s;
}

QString GeraString(const QString &Caracter, int Qtd)
{
    return Qtd > 0 ? Caracter.repeated(Qtd) : QString();
}

bool ValidaCNPJ(const QString &Num)
{
    const QString s = RetiraMascara(Num);
    if (s.size() != 14)
        return false;

    static constexpr std::array<int, 12> firstWeights { 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2 };
    static constexpr std::array<int, 12> secondWeights { 6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3 };
    int first = 0;
    int second = 0;
    for (int i = 0; i < 12; ++i) {
        const std::optional<int> d = cnpjValue(s.at(i));
        if (!d)
            return false;
        first += *d * firstWeights[i];
        second += *d * secondWeights[i];
    }
    const int c1 = checkDigit(first);
    // The first check digit enters the second sum with weight 2, so it has to be known first.
    const int c2 = checkDigit(second + 2 * c1);
    if (QString::number(c1) + QString::number(c2) != s.mid(12, 2))
        return false;
    return !isOneRepeatedCharacter(s);
}

bool ValidaCPF(const QString &Num)
{
    const QString s = RetiraMascara(Num);
    if (s.size() != 11)
        return false;

    int first = 0;
    int second = 0;
    for (int i = 0; i < 9; ++i) {
        const std::optional<int> d = digitValue(s.at(i));
        if (!d)
            return false;
        first += (10 - i) * *d;
        second += (11 - i) * *d;
    }
    // Same result as checkDigit(): a sum of 162 leaves 8 and gives 3, while remainders 0 and 1
    // give 11 and 10, which become 0.
    int c1 = 11 - first % 11;
    if (c1 >= 10)
        c1 = 0;
    int c2 = 11 - (second + 2 * c1) % 11;
    if (c2 >= 10)
        c2 = 0;
    if (QString::number(c1) + QString::number(c2) != s.mid(9, 2))
        return false;
    // Eleven ones pass the arithmetic (54 and then 65 both leave 10, giving 1), so repeated digits
    // need this test of their own.
    return !isOneRepeatedCharacter(s);
}

QString applyTemplate(QStringView editTemplate, const QString &value)
{
    const qsizetype semicolon = editTemplate.indexOf(u';');
    const QStringView layout = semicolon < 0 ? editTemplate : editTemplate.left(semicolon);
    QString text = value;
    qsizetype p = 0; // 0-based position in the text being built
    // Each step leaves at least p + 1 characters, so an insert lands inside the text or right at
    // its end. "12345678901" in the CPF template gets "." at 3 and 7 and "-" at 11:
    // "123.456.789-01".
    for (QChar c : layout) {
        if (EditTemplate::isSlotCharacter(c)) {
            if (text.size() <= p)
                text.append(u' ');
        } else {
            text.insert(p, c);
        }
        ++p;
    }
    return text;
}

QString FormataCNPJ_CPF(const QString &pTipo, const QString &pCNPJ_CPF)
{
    if (pTipo == u"F" || pTipo == u"S")
        return applyTemplate(cpfTemplate, pCNPJ_CPF);
    if (pTipo == u"J")
        return applyTemplate(cnpjTemplate, pCNPJ_CPF);
    return QString();
}

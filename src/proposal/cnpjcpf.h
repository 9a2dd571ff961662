#pragma once

#include <QString>
#include <QStringView>

// The rules of the two Brazilian taxpayer numbers: CNPJ (legal entity, 14 digits) and CPF
// (natural person, 11 digits), both ending in two modulo-11 check digits. Pure functions.

// The person types TIPOPESSOA holds: a natural person, who has a CPF, and a legal entity, which
// has a CNPJ.
inline const QString naturalPersonType = QStringLiteral("F");
inline const QString legalEntityType = QStringLiteral("J");

// Edit templates of the number editors: "9" is a digit position, the other layout characters
// are punctuation that is not stored (";0"), and an untyped position shows a blank.
inline constexpr QStringView cpfTemplate = u"999.999.999-99;0; ";
inline constexpr QStringView cnpjTemplate = u"99.999.999/9999-99;0; ";

// The text without blanks or control characters at its ends, then without any ".", ",",
// "-", "/", " " or ";". Nothing else is removed.
QString RetiraMascara(const QString &pTexto);

// `Caracter` repeated `Qtd` times; empty for `Qtd` <= 0.
QString GeraString(const QString &Caracter, int Qtd);

// The CNPJ editor's own template: the first twelve positions take a digit or a letter (the
// alphanumeric CNPJ), the two check digits stay digits. Laid out like cnpjTemplate.
inline constexpr QStringView cnpjEditTemplate = u"aa.aaa.aaa/aaaa-99;0; ";

// True when the text, without punctuation, is 14 characters whose last two are the check
// digits of the first twelve and which are not one repeated character. The first twelve may
// be digits or upper-case letters A-Z, each weighted by its character code less 48, so a
// numeric CNPJ keeps its meaning; the check digits are digits. Any other character among
// the first twelve makes the result false. Never throws.
bool ValidaCNPJ(const QString &Num);

// The same for a CPF: 11 digits, the first nine weighted, the last two checked.
bool ValidaCPF(const QString &Num);

// The stored number laid out in the template of its person type: "F" and "S" take the CPF
// template, "J" the CNPJ template, any other code gives the empty text. Short values are
// padded with blanks, characters beyond the layout stay at the end. Never throws.
QString FormataCNPJ_CPF(const QString &pTipo, const QString &pCNPJ_CPF);

// Lays a value out in an edit template, as a masked editor shows a stored value: each
// punctuation character of the layout is inserted at its place, a position beyond the
// value's end becomes a blank.
QString applyTemplate(QStringView editTemplate, const QString &value);

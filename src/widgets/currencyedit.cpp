/*
 * A line edit for numbers that shows a formatted value when it lacks the focus and the plain typed
 * text while it has it. NumberValidator judges, reads and writes the plain text in the default
 * locale's form. CurrencyEdit switches between the two texts: m_decorated tells which one is
 * showing, m_typed holds the plain one and m_shown the formatted one. Values are read from
 * typedText(), so the formatted text is not parsed back.
 */
#include "currencyedit.h"

#include "data/displayformat.h"
#include "proposal/pricingmode.h"

#include <QKeyEvent>
#include <QLocale>

NumberValidator::NumberValidator(int decimals, QObject *parent)
    : QValidator(parent)
    , m_decimals(decimals)
{ }

// Invalid blocks the keystroke; Intermediate lets the text stand while it is being typed, but
// parse() gives no value for it. Neither the text nor the cursor position is changed here.
QValidator::State NumberValidator::validate(QString &input, int &) const
{
    const QLocale locale;
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    const QString minus = locale.negativeSign();
    QStringView text(input);
    // Empty is allowed and means no value: parse() returns nullopt for it.
    if (text.isEmpty())
        return Acceptable;
    // A minus sign may be typed, so that the editor can say why the value is refused, but a
    // negative text is never a value.
    bool negative = false;
    // The locale's minus may be another character than the "-" on the keyboard, so both are taken.
    if (text.startsWith(minus)) {
        text = text.mid(minus.size());
        negative = true;
    } else if (text.startsWith(u'-')) {
        text = text.mid(1);
        negative = true;
    }
    if (text.isEmpty())
        return Intermediate;

    // Splits at the first decimal point. A second one ends up in the fraction, where it is refused
    // as a non-digit.
    const qsizetype pointAt = text.indexOf(point);
    const QStringView integer = pointAt < 0 ? text : text.left(pointAt);
    const QStringView fraction = pointAt < 0 ? QStringView() : text.mid(pointAt + point.size());
    if (pointAt >= 0 && m_decimals == 0)
        return Invalid;
    for (QChar c : fraction)
        if (!c.isDigit())
            return Invalid;
    if (fraction.size() > m_decimals)
        return Invalid;

    // The integer part: digits, perhaps in groups of three.
    int digits = 0;
    // groupsRight only notes a misplaced separator. The loop goes on, because a later character
    // may still make the text Invalid.
    bool grouped = false, groupsRight = true;
    int run = 0; // digits since the last separator
    for (qsizetype i = 0; i < integer.size();) {
        if (integer.mid(i).startsWith(group)) {
            // The first group may have one to three digits, the later ones exactly three. With "."
            // as separator, "1.234" passes, "1234.567" fails on its run of 4, and "12.34" fails
            // after the loop on its last run of 2.
            if ((grouped && run != 3) || run == 0 || run > 3)
                groupsRight = false;
            grouped = true;
            run = 0;
            i += group.size();
            continue;
        }
        if (!integer[i].isDigit())
            return Invalid;
        ++digits;
        ++run;
        ++i;
    }
    // Counts digits only, so separators do not use up the limit.
    if (digits > OfferIntegerDigits)
        return Invalid;
    if (grouped && run != 3)
        groupsRight = false;
    // Not Invalid, because "1.2" has to be typed on the way to "1.234".
    if (!groupsRight)
        return Intermediate;
    // A decimal point alone is no number yet, while ",5" is one where the comma is the decimal
    // point.
    if (digits == 0 && fraction.isEmpty())
        return Intermediate;
    return negative ? Intermediate : Acceptable;
}

// Looks at the sign only; the rest of the text need not be a number.
bool NumberValidator::isNegative(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLocale().negativeSign()) || t.startsWith(u'-');
}

std::optional<double> NumberValidator::parse(const QString &text) const
{
    // validate() takes a reference it may write to, hence the copy.
    QString copy = text;
    int pos = 0;
    if (copy.isEmpty() || validate(copy, pos) != Acceptable)
        return std::nullopt;
    const QLocale locale;
    QString plain = text;
    // Must come before the decimal point is replaced. "1.234,56" becomes "1234,56" and then
    // "1234.56"; the other way round, the new point would be removed as a separator.
    plain.remove(locale.groupSeparator());
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    plain.replace(locale.negativeSign(), QStringLiteral("-"));
    // "12," is accepted while typing and arrives here as "12.".
    if (plain.endsWith(u'.'))
        plain.chop(1);
    if (plain.startsWith(u'.') || plain.startsWith(QStringLiteral("-.")))
        plain.insert(plain.indexOf(u'.'), u'0');
    bool ok = false;
    const double v = QLocale::c().toDouble(plain, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString NumberValidator::editText(double value) const
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', m_decimals);
    const QString point = locale.decimalPoint();
    // Zeros are cut only behind a decimal point: "1234,50" becomes "1234,5" and "12,00" becomes
    // "12", but "1200" without decimals stays whole.
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // A small negative value rounds to "-0,00", which the cutting above turns into "-0".
    if (text == locale.negativeSign() + QLatin1Char('0'))
        text = QStringLiteral("0");
    return text;
}

CurrencyEdit::CurrencyEdit(int decimals, QWidget *parent)
    : QLineEdit(parent)
    , m_validator(new NumberValidator(decimals, this))
{
    setValidator(m_validator);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void CurrencyEdit::setDecimals(int decimals)
{
    m_validator->setDecimals(decimals);
}

int CurrencyEdit::decimals() const
{
    return m_validator->decimals();
}

void CurrencyEdit::setDisplayFormat(const QString &picture)
{
    m_picture = picture;
    // While the user is typing, the new picture waits for focusOutEvent().
    if (!hasFocus())
        showDisplay();
}

QString CurrencyEdit::typedText() const
{
    // Text set from outside (clear()) replaces the decorated one.
    return m_decorated && text() == m_shown ? m_typed : text();
}

// Empty text counts as valid although value() gives nullopt for it, so a caller that needs a
// number has to check value() too.
bool CurrencyEdit::hasValidText() const
{
    const QString t = typedText();
    return t.isEmpty() || m_validator->parse(t).has_value();
}

QString CurrencyEdit::refusal() const
{
    if (hasValidText())
        return {};
    const QString typed = typedText();
    if (NumberValidator::isNegative(typed))
        return QStringLiteral("O valor não pode ser negativo: %1").arg(typed);
    // A point where the comma belongs ("6.40") is the usual slip: name the form wanted.
    if (const qsizetype point = typed.lastIndexOf(u'.'); point >= 0) {
        // Only the last point is swapped: "1.234.50" becomes "1.234,50", which parses, and the
        // message can offer it as the form wanted.
        QString withComma = typed;
        withComma[point] = u',';
        if (m_validator->parse(withComma))
            return QStringLiteral("Valor inválido: %1. Use vírgula para os decimais: %2.")
                .arg(typed, withComma);
    }
    return QStringLiteral("Valor inválido: %1. Informe um número com vírgula para os decimais, "
                          "como 1.234,56.")
        .arg(typed);
}

std::optional<double> CurrencyEdit::value() const
{
    return m_validator->parse(typedText());
}

void CurrencyEdit::setValue(std::optional<double> value)
{
    // Leaves the decorated state first: the validator must be back for plain text, and
    // showDisplay() does nothing while m_decorated is set.
    if (m_decorated) {
        m_decorated = false;
        setValidator(m_validator);
    }
    // editText() rounds to the allowed decimals, so value() may return less precision than was
    // passed in.
    setText(value ? m_validator->editText(*value) : QString());
    if (!hasFocus())
        showDisplay();
}

void CurrencyEdit::showDisplay()
{
    // Decorating twice would store the formatted text as the typed one and lose the number.
    if (m_picture.isEmpty() || m_decorated)
        return;
    const std::optional<double> v = value();
    // Text that is no number yet stays as typed, so that nothing is lost.
    if (!v && !text().isEmpty())
        return;
    m_typed = text();
    m_decorated = true;
    // The decorated text is no input: the validator must not see it.
    setValidator(nullptr);
    // Set before setText(), so that a listener on the text change who asks for value() already
    // gets the typed number.
    m_shown = v ? NumberPicture(m_picture).format(*v) : QString();
    setText(m_shown);
}

void CurrencyEdit::focusInEvent(QFocusEvent *event)
{
    if (m_decorated) {
        m_decorated = false;
        // Text set from outside in the meantime is kept; the old typed text must not overwrite it.
        if (text() == m_shown)
            setText(m_typed);
        setValidator(m_validator);
        selectAll();
    }
    QLineEdit::focusInEvent(event);
}

void CurrencyEdit::focusOutEvent(QFocusEvent *event)
{
    // The base class comes first because it may emit editingFinished, whose listeners then still
    // find the plain text with its validator.
    QLineEdit::focusOutEvent(event);
    showDisplay();
}

void CurrencyEdit::keyPressEvent(QKeyEvent *event)
{
    // The keypad's decimal key gives the locale's point whichever character the keyboard layout
    // assigns to it. insert() runs the validator, so a field without decimals refuses it.
    if ((event->modifiers() & Qt::KeypadModifier)
        && (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma)) {
        insert(QLocale().decimalPoint());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

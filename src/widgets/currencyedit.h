#pragma once

#include <QLineEdit>
#include <QValidator>

#include <optional>

// Offers as a person types them in the user's locale ("1.234,5678"): digits, thousands
// separators in groups of three, at most OfferIntegerDigits integer digits and at most
// `decimals` decimals. More digits than allowed, or any other character, is refused as it is
// typed; a grouping that is not yet right ("1.23") and a leading minus sign are intermediate,
// so that they can still be mended (and a negative offer said to be refused), and never read
// as a number.
class NumberValidator final : public QValidator
{
    Q_OBJECT
public:
    explicit NumberValidator(int decimals, QObject *parent = nullptr);
    int decimals() const { return m_decimals; }
    void setDecimals(int decimals) { m_decimals = decimals; }
    State validate(QString &input, int &pos) const override;
    // The number an acceptable text stands for; std::nullopt for an empty text or one that
    // is not acceptable.
    std::optional<double> parse(const QString &text) const;
    // The text of a value for editing: no thousands separators, at most `decimals`
    // decimals, trailing zeros dropped ("12,5").
    QString editText(double value) const;
    // The text begins with a minus sign.
    static bool isNegative(const QString &text);

private:
    int m_decimals;
};

// A currency editor: a line edit over a NumberValidator. With a display format it shows the
// value through the picture while it does not have the focus (" ,0.00 %" shows
// "12,50 %"), and the plain number while it is edited. The decimal key of the numeric keypad
// types the locale's decimal separator.
class CurrencyEdit final : public QLineEdit
{
    Q_OBJECT
public:
    explicit CurrencyEdit(int decimals, QWidget *parent = nullptr);

    void setDecimals(int decimals);
    int decimals() const;
    void setDisplayFormat(const QString &picture);

    // The value shown: nullopt when empty. Throws nothing; check hasValidText() first.
    std::optional<double> value() const;
    void setValue(std::optional<double> value);
    // Empty, or a number the validator accepts.
    bool hasValidText() const;
    // Why the text is no value, for the user ("O valor não pode ser negativo: -3,5"); empty
    // when hasValidText().
    QString refusal() const;
    // The text as typed (without the display format's decoration).
    QString typedText() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showDisplay();

    NumberValidator *m_validator;
    QString m_picture;
    QString m_typed; // the text while the display format shows
    QString m_shown; // the decorated text
    bool m_decorated = false;
};

#include "digitsedit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

DigitsLineEdit::DigitsLineEdit(int maxDigits, QWidget *parent)
    : QLineEdit(parent)
{
    // Every state of the text is acceptable, so editingFinished is never withheld.
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    setMaxDigits(maxDigits);
}

void DigitsLineEdit::setMaxDigits(int maxDigits)
{
    setMaxLength(maxDigits);
}

void DigitsLineEdit::keyPressEvent(QKeyEvent *event)
{
    // A character key other than a digit is dropped quietly (the validator would too, but
    // over a selection it would first delete the selected text).
    const QString t = event->text();
    if (!t.isEmpty() && t.front().isPrint() && !(event->modifiers() & Qt::ControlModifier)
        && !(t.front() >= u'0' && t.front() <= u'9')) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

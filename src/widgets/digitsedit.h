#pragma once

#include <QLineEdit>

// A line edit that takes digits only, at most `maxDigits` of them: anything else typed or
// pasted is discarded before it reaches the text.
class DigitsLineEdit final : public QLineEdit
{
    Q_OBJECT
public:
    explicit DigitsLineEdit(int maxDigits, QWidget *parent = nullptr);
    void setMaxDigits(int maxDigits);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#pragma once

#include "fieldbinder.h"

#include <QVariant>

class DateEdit;
class MaskedLineEdit;

// The adapters that bind our masked and date editors to fields, for the header and the
// company pages alike.

// Our masked editor hands over the stored value itself; an empty value is null. `toShown`,
// when given, turns a stored value into the one the editor lays out (a number that a file
// holds with its punctuation is shown without it, so the layout puts it in its places).
class MaskedEditAdapter final : public FieldEditorAdapter
{
public:
    explicit MaskedEditAdapter(MaskedLineEdit *edit, TextConverter toShown = {});
    QVariant value() const override;
    void setValue(const QVariant &value) override;
    void setReadOnly(bool readOnly) override;

private:
    MaskedLineEdit *m_edit;
    TextConverter m_toShown;
};

// An empty date is null. A text that names no day is not written: the value stays the one
// shown, and the page tells the user (hasValidText). A date-time shown keeps its time of
// day as long as the day is not changed.
class DateEditAdapter final : public FieldEditorAdapter
{
public:
    explicit DateEditAdapter(DateEdit *edit);
    QList<QWidget *> widgets() const override;
    QVariant value() const override;
    void setValue(const QVariant &value) override;
    void setReadOnly(bool readOnly) override;

private:
    DateEdit *m_edit;
    QVariant m_shown;
};

/*
 * Translates between QVariant field values and the masked and date editors, and passes the
 * editors' signals on as userChanged and userCommitted. A masked text is committed by
 * editingFinished, a date by a calendar pick; a typed date waits for the binder to commit it when
 * the focus leaves or on flush().
 */
#include "editoradapters.h"

#include "dateedit.h"
#include "maskededit.h"

#include <QDateTime>

MaskedEditAdapter::MaskedEditAdapter(MaskedLineEdit *edit, TextConverter toShown)
    : FieldEditorAdapter(edit)
    , m_edit(edit)
    , m_toShown(std::move(toShown))
{
    connect(edit, &MaskedLineEdit::valueEdited, this, &FieldEditorAdapter::userChanged);
    connect(edit, &QLineEdit::editingFinished, this, &FieldEditorAdapter::userCommitted);
}

QVariant MaskedEditAdapter::value() const
{
    const QString v = m_edit->value();
    return v.isEmpty() ? QVariant() : QVariant(v);
}

void MaskedEditAdapter::setValue(const QVariant &value)
{
    const QString stored = value.isValid() && !value.isNull() ? value.toString() : QString();
    m_edit->setValue(m_toShown ? m_toShown(stored) : stored);
}

void MaskedEditAdapter::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

DateEditAdapter::DateEditAdapter(DateEdit *edit)
    : FieldEditorAdapter(edit)
    , m_edit(edit)
{
    connect(edit, &DateEdit::dateEdited, this, &FieldEditorAdapter::userChanged);
    connect(edit, &DateEdit::datePicked, this, &FieldEditorAdapter::userCommitted);
}

QList<QWidget *> DateEditAdapter::widgets() const
{
    return { m_edit->lineEdit() };
}

QVariant DateEditAdapter::value() const
{
    if (!m_edit->hasValidText())
        return m_shown;
    const QDate d = m_edit->date();
    if (!d.isValid())
        return {};
    // Returns the stored variant whole: with 5 March 2024 14:30 shown and the same day retyped,
    // 14:30 survives and the binder finds nothing to write. Another day gives a plain date.
    if (m_shown.isValid() && m_shown.toDate() == d)
        return m_shown;
    return QVariant(d);
}

void DateEditAdapter::setValue(const QVariant &value)
{
    m_shown = value;
    m_edit->setDate(value.isValid() && !value.isNull() ? value.toDate() : QDate());
}

void DateEditAdapter::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

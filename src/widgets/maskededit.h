#pragma once

#include "data/maskedtext.h"

#include <QLineEdit>

// A line edit over an edit template: it shows the punctuation at its places and hands over
// the stored value (the position characters alone). Typing inserts at the cursor, backspace
// and delete remove, and a character that no position takes, or that would not fit, is
// discarded. Without a template it is a plain line edit.
class MaskedLineEdit final : public QLineEdit
{
    Q_OBJECT
public:
    explicit MaskedLineEdit(QWidget *parent = nullptr);

    // One template, or several chosen by the length of the content (the first with room).
    // `capacity` (0: the template's) bounds the stored value, such as a field's width. The
    // value is kept.
    void setEditTemplate(QStringView editTemplate, int capacity = 0);
    void setEditTemplates(QList<EditTemplate> templates, int capacity = 0);

    // The stored value; for a plain line edit, the text.
    QString value() const;
    // Shows a stored value without emitting valueEdited().
    void setValue(const QString &value);

signals:
    // The user changed the value.
    void valueEdited();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh(int index);
    void replaceSelection(QStringView input);
    void reparse(const QString &text);
    bool hasTemplate() const { return !m_text.isEmpty(); }

    MaskedText m_text;
};

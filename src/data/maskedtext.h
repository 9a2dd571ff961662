#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// An edit template in the masked-editor notation "layout;store;blank". In the layout "9" and
// "0" are digit positions, "a" and "A" digit-or-letter positions, "l" and "L" letter
// positions, "c" and "C" any character; every other character is punctuation shown at its
// place. Our editors never store the punctuation: the stored value is the characters of the
// positions in order, an untyped position being a blank, with the blanks at the end dropped.
class EditTemplate final
{
public:
    EditTemplate() = default;
    explicit EditTemplate(QStringView editTemplate);

    static bool isSlotCharacter(QChar c);

    const QString &layout() const { return m_layout; }
    int slotCount() const { return int(m_slots.size()); }
    QChar blank() const { return m_blank; }

    // What slot `slot` holds for the typed character: the character itself, a letter in
    // upper case where letters are taken, or a null QChar when the position refuses it.
    QChar accept(int slot, QChar c) const;

    // The shown text of a stored value: the punctuation at its places, a blank for each
    // position past the value's end, characters beyond the last position kept at the end.
    QString shown(const QString &stored) const;
    // The stored value of a shown text (the inverse of shown() for a text of the layout's
    // shape): the position characters in order, blanks at the end dropped.
    QString stored(const QString &shownText) const;

    // Positions before text position `pos`, and the text position of position `slot` (the
    // layout's length when `slot` is past the last one).
    int slotsBefore(int pos) const;
    int positionOfSlot(int slot) const;

private:
    QString m_layout;
    QList<int> m_slots; // layout index of every position
    QChar m_blank = u' ';
};

// The content of a masked editor: the stored characters, laid out in the first of its
// templates that has room for them (the telephone grows from ten to eleven digits), never
// longer than `capacity`. Editing keeps every character at a position that accepts it; what
// does not fit is refused, nothing is cut.
class MaskedText final
{
public:
    MaskedText() = default;
    MaskedText(QList<EditTemplate> templates, int capacity);

    bool isEmpty() const { return m_templates.isEmpty(); }
    int capacity() const { return m_capacity; }
    const EditTemplate &currentTemplate() const;

    // A stored value is taken as it is, even when it does not fit (it came from a file).
    void setStored(const QString &value) { m_content = value; }
    QString stored() const;
    const QString &content() const { return m_content; }
    QString shown() const;

    // Content index for a text position, and the text position after `index` characters.
    int indexAt(int textPos) const;
    int positionAfter(int index) const;

    // Inserts what it can of `input` at content `index`, in order, skipping each character
    // that no position would take or that would not fit; returns the content index after the
    // last character inserted.
    int insert(int index, QStringView input);
    // Removes content [from, to).
    void remove(int from, int to);

private:
    bool fits(const QString &content) const;
    const EditTemplate &templateFor(qsizetype length) const;

    QList<EditTemplate> m_templates;
    int m_capacity = 0;
    QString m_content;
};

// The telephone: ten digits "(94) 3321-1234", or eleven for a mobile "(94) 99123-4567".
QList<EditTemplate> telephoneTemplates();

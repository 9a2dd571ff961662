/*
 * Converts between a stored value, which holds only the characters typed into slots, and the text
 * an editor shows with punctuation around them. EditTemplate finds the slots of one layout once,
 * in its constructor, and its other methods work from that list. MaskedText keeps the content and
 * picks a template again from the content's length on each call, so an edit can change the layout
 * and every text position with it. Inserted characters pass through accept() and then fits()
 * before the content changes.
 */
#include "maskedtext.h"

#include <algorithm>

EditTemplate::EditTemplate(QStringView editTemplate)
{
    const QList<QStringView> parts = editTemplate.split(u';');
    m_layout = parts.value(0).toString();
    // The second part is skipped; without a third one the blank stays a space.
    if (parts.size() > 2 && !parts.at(2).isEmpty())
        m_blank = parts.at(2).front();
    for (int i = 0; i < m_layout.size(); ++i)
        if (isSlotCharacter(m_layout.at(i)))
            m_slots.append(i);
}

bool EditTemplate::isSlotCharacter(QChar c)
{
    return QStringView(u"90aALlCc").contains(c);
}

QChar EditTemplate::accept(int slot, QChar c) const
{
    if (slot < 0 || slot >= slotCount())
        return {};
    const QChar kind = m_layout.at(m_slots.at(slot));
    const bool digit = c >= u'0' && c <= u'9';
    const QChar upper = c.toUpper();
    const bool letter = upper >= u'A' && upper <= u'Z';
    switch (kind.unicode()) {
    case u'9':
    case u'0':
        return digit ? c : QChar();
    case u'a':
    case u'A':
        return digit ? c : letter ? upper : QChar();
    case u'l':
    case u'L':
        return letter ? upper : QChar();
    default:
        return c.isPrint() ? c : QChar();
    }
}

QString EditTemplate::shown(const QString &stored) const
{
    QString text;
    text.reserve(m_layout.size());
    int next = 0;
    for (QChar c : m_layout) {
        if (isSlotCharacter(c)) {
            const QChar v = next < stored.size() ? stored.at(next) : m_blank;
            // A stored space is an untyped position: with the blank "_", "9" in "(99)" shows as
            // "(9_)".
            text.append(v == u' ' ? m_blank : v);
            ++next;
        } else {
            text.append(c);
        }
    }
    if (next < stored.size())
        text.append(QStringView(stored).mid(next));
    return text;
}

QString EditTemplate::stored(const QString &shownText) const
{
    QString value;
    for (int index : m_slots) {
        const QChar c = index < shownText.size() ? shownText.at(index) : m_blank;
        value.append(c == m_blank ? QChar(u' ') : c);
    }
    if (shownText.size() > m_layout.size())
        value.append(QStringView(shownText).mid(m_layout.size()));
    while (!value.isEmpty() && value.back() == u' ')
        value.chop(1);
    return value;
}

int EditTemplate::slotsBefore(int pos) const
{
    // m_slots is ascending, so this counts the slots strictly before pos: in "(99) 9999-9999",
    // whose slots start 1, 2, 5, both 3 and 5 give 2.
    return int(std::lower_bound(m_slots.begin(), m_slots.end(), pos) - m_slots.begin());
}

int EditTemplate::positionOfSlot(int slot) const
{
    return slot < slotCount() ? m_slots.at(slot) : int(m_layout.size());
}

MaskedText::MaskedText(QList<EditTemplate> templates, int capacity)
    : m_templates(std::move(templates))
{
    // The last template sets the room, so templates must come in growing order of slots;
    // templateFor() relies on this too.
    const int room = m_templates.isEmpty() ? 0 : m_templates.back().slotCount();
    m_capacity = capacity > 0 ? std::min(capacity, room) : room;
}

const EditTemplate &MaskedText::templateFor(qsizetype length) const
{
    static const EditTemplate none;
    if (m_templates.isEmpty())
        return none;
    for (const EditTemplate &t : m_templates)
        if (t.slotCount() >= length)
            return t;
    return m_templates.back();
}

const EditTemplate &MaskedText::currentTemplate() const
{
    return templateFor(m_content.size());
}

QString MaskedText::stored() const
{
    QString value = m_content;
    while (!value.isEmpty() && value.back() == u' ')
        value.chop(1);
    return value;
}

QString MaskedText::shown() const
{
    return currentTemplate().shown(m_content);
}

int MaskedText::indexAt(int textPos) const
{
    const EditTemplate &t = currentTemplate();
    int index = t.slotsBefore(textPos);
    if (textPos > t.layout().size()) // inside characters beyond the layout
        index += textPos - int(t.layout().size());
    // A position among blanks not yet filled falls back to the end of the content.
    return std::min<int>(index, int(m_content.size()));
}

int MaskedText::positionAfter(int index) const
{
    const EditTemplate &t = currentTemplate();
    if (index < t.slotCount())
        return t.positionOfSlot(index);
    // Past the last position: right after it (or inside characters beyond the layout).
    const int last = t.slotCount() == 0 ? 0 : t.positionOfSlot(t.slotCount() - 1) + 1;
    // With "(99) 9999-9999" the last slot is at 13, so index 10 gives 14 and index 12 gives 16.
    return last + (index - t.slotCount());
}

bool MaskedText::fits(const QString &content) const
{
    if (content.size() > m_capacity)
        return false;
    const EditTemplate &t = templateFor(content.size());
    for (int i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        // A space passes in any slot as untyped; a lower-case letter fails in a letter slot,
        // because accept() returns it in upper case.
        if (c != u' ' && t.accept(i, c) != c)
            return false;
    }
    return true;
}

int MaskedText::insert(int index, QStringView input)
{
    index = std::clamp<int>(index, 0, int(m_content.size()));
    for (QChar typed : input) {
        // The template is chosen for the length after insertion: an eleventh telephone digit is
        // already judged by the longer layout.
        const QChar c = templateFor(m_content.size() + 1).accept(index, typed);
        if (c.isNull())
            continue;
        QString candidate = m_content;
        candidate.insert(index, c);
        // Inserting shifts the later characters into other slots, so the whole candidate is
        // checked again.
        if (!fits(candidate))
            continue;
        m_content = candidate;
        ++index;
    }
    return index;
}

void MaskedText::remove(int from, int to)
{
    from = std::clamp<int>(from, 0, int(m_content.size()));
    // Clamping against from makes a reversed range remove nothing.
    to = std::clamp<int>(to, from, int(m_content.size()));
    m_content.remove(from, to - from);
}

QList<EditTemplate> telephoneTemplates()
{
    // Ten slots come before eleven, so the shorter layout is used until it is full.
    return { EditTemplate(u"(99) 9999-9999;0; "), EditTemplate(u"(99) 99999-9999;0; ") };
}

/*
 * Keeps the text of a line edit in step with a MaskedText, which holds the content while the line
 * edit only displays it. Keys become inserts and removals on m_text, after which refresh()
 * rewrites the display and places the cursor; an edit that reaches the line edit another way is
 * parsed back into m_text first. Cursor positions count the punctuation and content indexes do
 * not, so indexAt() and positionAfter() translate between the two. Without a template m_text is
 * bypassed.
 */
#include "maskededit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalBlocker>

MaskedLineEdit::MaskedLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Edits that bypass the keys (a drop, the context menu's paste or undo) are read back
    // through the template, so the content always fits it.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (hasTemplate())
            reparse(text);
        // By now the signal blocker inside refresh() is gone, and value() already gives the new
        // content.
        emit valueEdited();
    });
}

void MaskedLineEdit::setEditTemplate(QStringView editTemplate, int capacity)
{
    setEditTemplates({ EditTemplate(editTemplate) }, capacity);
}

void MaskedLineEdit::setEditTemplates(QList<EditTemplate> templates, int capacity)
{
    // Read before m_text is replaced, because value() takes the content from the old templates.
    const QString kept = value();
    m_text = MaskedText(std::move(templates), capacity);
    // The capacity bounds m_text alone; a tight limit on the line edit would count the punctuation
    // too and cut the shown text.
    setMaxLength(32767);
    setValue(kept);
}

QString MaskedLineEdit::value() const
{
    return hasTemplate() ? m_text.stored() : text();
}

void MaskedLineEdit::setValue(const QString &value)
{
    const QSignalBlocker blocker(this);
    if (!hasTemplate()) {
        setText(value);
        return;
    }
    m_text.setStored(value);
    refresh(0);
}

void MaskedLineEdit::refresh(int index)
{
    const QSignalBlocker blocker(this);
    setText(m_text.shown());
    setCursorPosition(m_text.positionAfter(index));
}

void MaskedLineEdit::replaceSelection(QStringView input)
{
    int index = m_text.indexAt(cursorPosition());
    if (hasSelectedText()) {
        const int from = m_text.indexAt(selectionStart());
        const int to = m_text.indexAt(selectionEnd());
        m_text.remove(from, to);
        // The cursor may stand at the end of the selection, an index that is stale after the
        // removal, so the insert goes where the selection began.
        index = from;
    }
    index = m_text.insert(index, input);
    refresh(index);
}

void MaskedLineEdit::reparse(const QString &text)
{
    // Keep what a position takes, in order; the punctuation and blanks of the layout go.
    const int cursor = cursorPosition();
    const QString layout = m_text.currentTemplate().layout();
    QString typed;
    // Counts the kept characters left of the cursor. With "/" as punctuation, "12/3" and the
    // cursor at 3 give typed "123" and before 2.
    int before = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u' ' || c == m_text.currentTemplate().blank()
            || (layout.contains(c) && !EditTemplate::isSlotCharacter(c)))
            continue;
        typed.append(c);
        if (i < cursor)
            ++before;
    }
    m_text.setStored(QString());
    // Inserting the part left of the cursor on its own yields the index where the cursor belongs,
    // even when some characters are discarded.
    const int inserted = m_text.insert(0, QStringView(typed).left(before));
    const int end = m_text.insert(inserted, QStringView(typed).mid(before));
    Q_UNUSED(end);
    refresh(inserted);
}

void MaskedLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (!hasTemplate() || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString before = m_text.content();
    if (event == QKeySequence::Paste) {
        replaceSelection(QGuiApplication::clipboard()->text());
    } else if (event == QKeySequence::Cut) {
        if (hasSelectedText()) {
            copy();
            replaceSelection({});
        }
    } else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (hasSelectedText()) {
            replaceSelection({});
        } else {
            const int index = m_text.indexAt(cursorPosition());
            // At index 3 Backspace removes character 2 and Delete removes character 3. Backspace
            // at index 0 gives -1, which the range check turns into no change.
            const int at = event->key() == Qt::Key_Backspace ? index - 1 : index;
            if (at >= 0 && at < m_text.content().size()) {
                m_text.remove(at, at + 1);
                refresh(at);
            }
        }
    } else if (!event->text().isEmpty() && event->text().front().isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        replaceSelection(event->text());
    } else {
        QLineEdit::keyPressEvent(event); // moves, selection, copy, Tab, Enter
        return;
    }
    event->accept();
    // refresh() blocks the line edit's signals, so the change is reported here. A key whose
    // character was discarded leaves the content equal and emits nothing.
    if (m_text.content() != before)
        emit valueEdited();
}

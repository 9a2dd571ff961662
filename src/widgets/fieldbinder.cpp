/*
 * Keeps editor widgets in step with the fields of a Dataset's current row. An adapter turns an
 * editor's content into a QVariant and reports what the user does; a Binding ties it to a field
 * name. Dataset signals lead to show(), which refills the editor and records the value in m_shown.
 * A user's change marks the binding dirty and puts a browsing dataset into edit; commit() writes
 * the value when the focus leaves, the adapter reports a commit or flush() is called. m_editing
 * shields the binding being typed into from refills while edit() runs.
 */
#include "fieldbinder.h"

#include "data/messenger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <algorithm>

// --- adapters ------------------------------------------------------------------------------

FieldEditorAdapter::FieldEditorAdapter(QWidget *editor)
    : QObject(editor)
    , m_editor(editor)
{ }

// Fits an editor made of one widget. An adapter whose focus lands elsewhere overrides it, since
// the binder filters and recolours just the widgets listed here.
QList<QWidget *> FieldEditorAdapter::widgets() const
{
    return { m_editor };
}

namespace {

// What a read-only editor that keeps its focus still lets through: moving the focus on.
bool passesReadOnly(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        switch (static_cast<const QKeyEvent *>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
        }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return false;
    // Events not listed, such as painting and focus changes, must pass: holding them back would
    // stop the editor from drawing or from noticing that it lost the focus.
    default:
        return true;
    }
}

} // namespace

void FieldEditorAdapter::setReadOnly(bool readOnly)
{
    // Without this return a second lock would record NoFocus as the policy to restore, and the
    // editor could not be focused again after unlocking.
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    if (m_keepsFocus) {
        // The widgets stay in the tab order and keep the focus; the filter refuses the rest.
        if (readOnly)
            for (QWidget *w : widgets())
                w->installEventFilter(this);
        // Unlocking does not remove the filter; eventFilter() lets everything through once
        // m_readOnly is false.
        return;
    }
    if (readOnly) {
        m_focusPolicies.clear();
        for (QWidget *w : widgets()) {
            m_focusPolicies.emplace_back(w, w->focusPolicy());
            w->setFocusPolicy(Qt::NoFocus);
            w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }
    } else {
        for (auto &[w, policy] : m_focusPolicies) {
            if (!w)
                continue;
            w->setFocusPolicy(policy);
            w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        }
        m_focusPolicies.clear();
    }
}

void FieldEditorAdapter::setKeepsFocusWhenReadOnly(bool keeps)
{
    if (keeps == m_keepsFocus)
        return;
    const bool readOnly = m_readOnly;
    // Unlocks in the old mode before switching, so that focus policies and mouse transparency are
    // put back by the branch that changed them; the lock is then applied again in the new mode.
    setReadOnly(false);
    m_keepsFocus = keeps;
    setReadOnly(readOnly);
}

bool FieldEditorAdapter::eventFilter(QObject *watched, QEvent *event)
{
    if (m_keepsFocus && m_readOnly && !passesReadOnly(event))
        return true;
    return QObject::eventFilter(watched, event);
}

namespace {

QString variantText(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

bool numeric(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

class LineEditAdapter final : public FieldEditorAdapter
{
public:
    LineEditAdapter(QLineEdit *edit, TextConverter toStored, TextConverter toShown)
        : FieldEditorAdapter(edit)
        , m_edit(edit)
        , m_toStored(std::move(toStored))
        , m_toShown(std::move(toShown))
    {
        // textEdited is emitted for typing and not for setText(), so a refill by setValue() does
        // not come back as a user's change.
        connect(edit, &QLineEdit::textEdited, this, &FieldEditorAdapter::userChanged);
        connect(edit, &QLineEdit::editingFinished, this, &FieldEditorAdapter::userCommitted);
    }
    QVariant value() const override
    {
        const QString text = m_toStored ? m_toStored(m_edit->text()) : m_edit->text();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    void setValue(const QVariant &value) override
    {
        const QString stored = variantText(value);
        m_edit->setText(m_toShown ? m_toShown(stored) : stored);
        // A long value shows from its beginning, as it reads, unless the user is in it.
        if (!m_edit->hasFocus())
            m_edit->setCursorPosition(0);
    }
    void setReadOnly(bool readOnly) override { m_edit->setReadOnly(readOnly); }

private:
    QLineEdit *m_edit;
    TextConverter m_toStored, m_toShown;
};

// A memo shows line breaks as the platform's editor does and stores them as CR LF, as the
// files hold them.
class PlainTextAdapter final : public FieldEditorAdapter
{
public:
    explicit PlainTextAdapter(QPlainTextEdit *edit)
        : FieldEditorAdapter(edit)
        , m_edit(edit)
    {
        // setPlainText replaces the text with undo switched off; typing, pasting and dropping
        // are undoable. So a text set by code is not taken for the user's.
        connect(edit, &QPlainTextEdit::textChanged, this, [this] {
            if (m_edit->document()->isUndoRedoEnabled())
                emit userChanged();
        });
    }
    QVariant value() const override
    {
        QString text = m_edit->toPlainText();
        if (text.isEmpty())
            return {};
        text.replace(u'\n', QStringLiteral("\r\n"));
        return text;
    }
    void setValue(const QVariant &value) override
    {
        QString text = variantText(value);
        // The CR LF pairs go first: if lone CRs were replaced before them, one stored line break
        // would become two.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        m_edit->setPlainText(text);
    }
    void setReadOnly(bool readOnly) override { m_edit->setReadOnly(readOnly); }

private:
    QPlainTextEdit *m_edit;
};

class CheckBoxAdapter final : public FieldEditorAdapter
{
public:
    CheckBoxAdapter(QCheckBox *box, QVariant checked, QVariant unchecked)
        : FieldEditorAdapter(box)
        , m_box(box)
        , m_checked(std::move(checked))
        , m_unchecked(std::move(unchecked))
    {
        // clicked comes from the user (mouse or space), never from setChecked.
        connect(box, &QCheckBox::clicked, this, &FieldEditorAdapter::userChanged);
    }
    QVariant value() const override { return m_box->isChecked() ? m_checked : m_unchecked; }
    void setValue(const QVariant &value) override
    {
        // A value that matches m_checked ticks the box and anything else clears it. The field is
        // not rewritten as m_unchecked for that; it takes a click to make the binding dirty.
        m_box->setChecked(sameStoredValue(value, m_checked));
    }

private:
    QCheckBox *m_box;
    QVariant m_checked, m_unchecked;
};

class ComboBoxAdapter final : public FieldEditorAdapter
{
public:
    explicit ComboBoxAdapter(QComboBox *list)
        : FieldEditorAdapter(list)
        , m_list(list)
    {
        // activated, not currentIndexChanged: only the user's pick counts.
        connect(list, &QComboBox::activated, this, [this] {
            // The order matters: commit() returns at once for a binding that userChanged has not
            // marked dirty.
            emit userChanged();
            emit userCommitted();
        });
    }
    QVariant value() const override
    {
        return m_list->currentIndex() < 0 ? QVariant() : m_list->currentData();
    }
    void setValue(const QVariant &value) override
    {
        // The first item whose data matches is taken; the item's text plays no part. A null or
        // unlisted value leaves -1, which clears the selection.
        int found = -1;
        if (value.isValid() && !value.isNull()) {
            for (int i = 0; i < m_list->count() && found < 0; ++i)
                if (sameStoredValue(m_list->itemData(i), value))
                    found = i;
        }
        m_list->setCurrentIndex(found);
    }

private:
    QComboBox *m_list;
};

// The adapter becomes a child of the widget returned: the buttons' container, or the first button
// when it has no parent. The group must have its buttons before it is bound.
QWidget *groupEditor(QButtonGroup *group)
{
    const QList<QAbstractButton *> buttons = group->buttons();
    Q_ASSERT_X(!buttons.isEmpty(), "FieldBinder::bind", "a radio group needs its buttons");
    QWidget *first = buttons.first();
    return first->parentWidget() ? first->parentWidget() : first;
}

class RadioGroupAdapter final : public FieldEditorAdapter
{
public:
    RadioGroupAdapter(QButtonGroup *group, QVariantList values)
        : FieldEditorAdapter(groupEditor(group))
        , m_group(group)
        , m_values(std::move(values))
    {
        // idClicked comes from the user (mouse, space, arrow keys), never from setChecked.
        connect(group, &QButtonGroup::idClicked, this, &FieldEditorAdapter::userChanged);
    }
    QList<QWidget *> widgets() const override
    {
        QList<QWidget *> out;
        if (m_group)
            for (QAbstractButton *b : m_group->buttons())
                out << b;
        return out;
    }
    QVariant value() const override
    {
        const int id = m_group ? m_group->checkedId() : -1;
        // Button ids are indexes into m_values: with the values A, B and C, the checked id 1 gives
        // B. With no button checked the id is -1, which reads as null.
        return id >= 0 && id < m_values.size() ? m_values.at(id) : QVariant();
    }
    void setValue(const QVariant &value) override
    {
        if (!m_group)
            return;
        const QSignalBlocker blocker(m_group);
        for (int id = 0; id < m_values.size(); ++id) {
            if (sameStoredValue(m_values.at(id), value)) {
                if (QAbstractButton *b = m_group->button(id)) {
                    b->setChecked(true);
                    return;
                }
            }
        }
        // No button holds the value: none is checked, which an exclusive group allows only
        // while it is not exclusive.
        if (QAbstractButton *checked = m_group->checkedButton()) {
            const bool exclusive = m_group->exclusive();
            m_group->setExclusive(false);
            checked->setChecked(false);
            m_group->setExclusive(exclusive);
        }
    }

private:
    QPointer<QButtonGroup> m_group;
    QVariantList m_values;
};

unsigned stateBit(DatasetState s)
{
    return 1u << unsigned(s);
}

// States numbered 1 and 3 give 2 | 8 = 10; an empty list gives 0, which matches no state.
unsigned stateMask(std::initializer_list<DatasetState> states)
{
    unsigned mask = 0;
    for (DatasetState s : states)
        mask |= stateBit(s);
    return mask;
}

} // namespace

// Null equals null and nothing else. Two numbers are compared by value, other pairs by their text,
// so the string "1.0" differs from the int 1, whose text is "1".
bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    if (numeric(a) && numeric(b))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

// --- bindings ------------------------------------------------------------------------------

FieldBinder::Binding::Binding(FieldBinder *binder, QString field, FieldEditorAdapter *adapter)
    : m_binder(binder)
    , m_field(std::move(field))
    , m_adapter(adapter)
{ }

FieldBinder::Binding &FieldBinder::Binding::onExit(std::function<void()> handler)
{
    m_onExit = std::move(handler);
    return *this;
}

FieldBinder::Binding &FieldBinder::Binding::readOnlyIn(std::initializer_list<DatasetState> states)
{
    // Replaces an earlier list rather than adding to it, and takes effect at once for the state
    // the dataset is in.
    m_readOnlyStates = stateMask(states);
    m_binder->applyState(*this);
    return *this;
}

FieldBinder::Binding &FieldBinder::Binding::enabledIn(std::initializer_list<DatasetState> states)
{
    m_enabledStates = stateMask(states);
    // Tells an empty list, which disables the editor in every state, from having no rule, where
    // applyState() leaves the enabled flag alone.
    m_enabledRule = true;
    m_binder->applyState(*this);
    return *this;
}

FieldBinder::Binding &FieldBinder::Binding::setLocked(bool locked)
{
    m_locked = locked;
    m_binder->applyState(*this);
    return *this;
}

FieldBinder::Binding &FieldBinder::Binding::keepFocusWhenReadOnly()
{
    if (m_adapter)
        m_adapter->setKeepsFocusWhenReadOnly(true);
    m_binder->applyState(*this);
    return *this;
}

FieldBinder::Binding &FieldBinder::Binding::commitOnChange(bool on)
{
    m_commitOnChange = on;
    return *this;
}

bool FieldBinder::Binding::inStates(unsigned mask) const
{
    const Dataset *ds = m_binder->m_ds;
    // Without a dataset the rules are judged as for a closed one.
    const DatasetState s = ds ? ds->state() : DatasetState::Closed;
    return (mask & stateBit(s)) != 0;
}

// --- binder --------------------------------------------------------------------------------

FieldBinder::FieldBinder(Dataset &dataset, Messenger &messenger, QObject *parent)
    : QObject(parent)
    , m_ds(&dataset)
    , m_messenger(messenger)
{
    connect(&dataset, &Dataset::currentRowChanged, this, [this] { showAll(); });
    connect(&dataset, &Dataset::stateChanged, this, [this](DatasetState s) {
        applyStates();
        // Entering edit changes no value; refilling then would only undo the keystroke that
        // started the edit.
        if (s != DatasetState::Edit)
            showAll();
    });
    connect(&dataset, &Dataset::fieldChanged, this, [this](int row, int fieldIndex) {
        if (!m_ds)
            return;
        // A row of -1 concerns the current row whichever it is; a change to another row is not on
        // show here. A negative field index refills all the editors.
        if (row != -1 && row != m_ds->recNo())
            return;
        if (fieldIndex < 0)
            showAll();
        else
            showField(fieldIndex);
    });
    connect(&dataset, &Dataset::dataReset, this, [this] {
        applyStates();
        showAll();
    });
    // Relies on m_ds reading as null by now: fieldOf() then finds no field, and the editors turn
    // blank and read-only instead of keeping the values of a dataset that is gone.
    connect(&dataset, &QObject::destroyed, this, [this] {
        applyStates();
        showAll();
    });
}

FieldBinder::~FieldBinder()
{
    for (const auto &b : m_bindings)
        for (const QPointer<QWidget> &w : b->m_widgets)
            if (w)
                w->removeEventFilter(this);
}

FieldBinder::Binding &FieldBinder::bind(
    QLineEdit *edit, const QString &field, TextConverter toStored, TextConverter toShown)
{
    return add(new LineEditAdapter(edit, std::move(toStored), std::move(toShown)), field);
}

FieldBinder::Binding &FieldBinder::bind(QPlainTextEdit *edit, const QString &field)
{
    return add(new PlainTextAdapter(edit), field);
}

FieldBinder::Binding &FieldBinder::bind(
    QCheckBox *box, const QString &field, const QVariant &checked, const QVariant &unchecked)
{
    return add(new CheckBoxAdapter(box, checked, unchecked), field);
}

FieldBinder::Binding &FieldBinder::bind(QComboBox *list, const QString &field)
{
    return add(new ComboBoxAdapter(list), field);
}

FieldBinder::Binding &FieldBinder::bind(
    QButtonGroup *group, const QString &field, const QVariantList &values)
{
    return add(new RadioGroupAdapter(group, values), field);
}

FieldBinder::Binding &FieldBinder::bind(FieldEditorAdapter *adapter, const QString &field)
{
    return add(adapter, field);
}

FieldBinder::Binding &FieldBinder::add(FieldEditorAdapter *adapter, const QString &field)
{
    // Held on the heap because the lambdas below capture the reference and the caller receives it;
    // the Binding stays where it is while m_bindings grows.
    auto owned = std::unique_ptr<Binding>(new Binding(this, field, adapter));
    Binding &b = *owned;
    m_bindings.push_back(std::move(owned));
    // The widgets are listed once, so a radio button added to its group after bind() is not
    // watched. m_types is filled in step with m_widgets, as live() compares the two by index.
    for (QWidget *w : adapter->widgets()) {
        b.m_widgets.emplace_back(w);
        b.m_types.push_back(w->metaObject());
        w->installEventFilter(this);
    }
    connect(adapter, &FieldEditorAdapter::userChanged, this, [this, &b] { userChanged(b); });
    connect(adapter, &FieldEditorAdapter::userCommitted, this, [this, &b] { commit(b); });
    applyState(b);
    show(b);
    return b;
}

FieldBinder::Binding *FieldBinder::bindingFor(const QWidget *widget) const
{
    if (!widget)
        return nullptr;
    // An inner child counts as its editor, since the focus can sit inside a composite widget.
    for (const auto &b : m_bindings)
        for (const QPointer<QWidget> &w : b->m_widgets)
            if (w && (w == widget || w->isAncestorOf(widget)))
                return b.get();
    return nullptr;
}

QWidget *FieldBinder::editorOf(const QString &field) const
{
    QWidget *first = nullptr;
    for (const auto &b : m_bindings) {
        if (b->m_field.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        for (const QPointer<QWidget> &w : b->m_widgets) {
            if (!w)
                continue;
            // A checked button wins over the first living widget, so that focusing a radio group
            // lands on its current choice.
            if (auto *button = qobject_cast<QAbstractButton *>(w.data());
                button && button->isChecked())
                return w;
            if (!first)
                first = w;
        }
    }
    return first;
}

// A widget whose destruction has begun answers with a base class's meta-object: such a
// binding is never read again.
bool FieldBinder::live(const Binding &b) const
{
    if (!b.m_adapter || b.m_widgets.empty())
        return false;
    for (std::size_t i = 0; i < b.m_widgets.size(); ++i)
        if (!b.m_widgets[i] || b.m_widgets[i]->metaObject() != b.m_types[i])
            return false;
    return true;
}

Field *FieldBinder::fieldOf(const Binding &b) const
{
    if (!m_ds || !m_ds->isActive())
        return nullptr;
    // Looked up afresh on each call, so no Field pointer is kept across a reopening of the
    // dataset. The name passes through Latin-1, so a character outside that set would not survive.
    return m_ds->findField(b.m_field.toLatin1().toStdString());
}

void FieldBinder::show(Binding &b)
{
    // m_editing is the binding whose change is opening the edit; refilling it now would wipe what
    // was just typed.
    if (&b == m_editing || !live(b))
        return;
    // Stays null when there is no field, which shows the editor empty.
    QVariant value;
    if (const Field *f = fieldOf(b))
        value = f->asVariant();
    {
        // Both levels are silenced: a widget's signal would reach the adapter and the adapter's
        // would reach userChanged(), so that a refill would count as typing.
        const QSignalBlocker adapterBlocker(b.m_adapter.data());
        std::vector<QSignalBlocker> blockers;
        blockers.reserve(b.m_widgets.size());
        for (const QPointer<QWidget> &w : b.m_widgets)
            blockers.emplace_back(w.data());
        b.m_adapter->setValue(value);
    }
    // This is the value commit() compares with. A refill also drops a change still pending, since
    // clearing m_dirty leaves nothing to write.
    b.m_shown = value;
    b.m_dirty = false;
}

void FieldBinder::showAll()
{
    for (const auto &b : m_bindings)
        show(*b);
}

void FieldBinder::showField(int fieldIndex)
{
    for (const auto &b : m_bindings) {
        // Two editors bound to one field both match, so a value written from one appears in the
        // other.
        const Field *f = fieldOf(*b);
        if (f && f->index() == fieldIndex)
            show(*b);
    }
}

void FieldBinder::applyState(Binding &b)
{
    if (!live(b))
        return;
    // One reason is enough: a lock, no field to write to, or a state on the read-only list.
    const bool readOnly = b.m_locked || !fieldOf(b) || b.inStates(b.m_readOnlyStates);
    b.m_readOnly = readOnly;
    b.m_adapter->setReadOnly(readOnly);
    // A locked editor looks locked: the window's colour behind its text instead of the
    // editable white, the rest of its palette (the navy text) kept.
    for (const QPointer<QWidget> &w : b.m_widgets) {
        if (!w)
            continue;
        QPalette p = w->palette();
        // Read from the application and not from p, whose Base may already be the locked colour.
        const QPalette standard = QApplication::palette(w);
        p.setBrush(QPalette::Base,
            readOnly ? standard.brush(QPalette::Window) : standard.brush(QPalette::Base));
        w->setPalette(p);
    }
    if (b.m_enabledRule) {
        const bool enabled = b.inStates(b.m_enabledStates);
        for (const QPointer<QWidget> &w : b.m_widgets)
            w->setEnabled(enabled);
    }
}

void FieldBinder::applyStates()
{
    for (const auto &b : m_bindings)
        applyState(*b);
}

void FieldBinder::refresh()
{
    applyStates();
    showAll();
}

void FieldBinder::userChanged(Binding &b)
{
    if (!live(b))
        return;
    if (b.m_readOnly || !m_ds) {
        show(b); // a change that a read-only editor let through is undone
        return;
    }
    b.m_dirty = true;
    // A dataset in another state, such as one already in edit, takes the change without a new
    // edit().
    if (m_ds->state() == DatasetState::Browse) {
        m_editing = &b;
        const bool ok = guarded(m_messenger, [this] { m_ds->edit(); });
        // Must come before the show() below, which skips the binding that m_editing points to.
        m_editing = nullptr;
        if (!ok) {
            show(b); // refused (an insert hook said no): the keystroke is dropped
            return;
        }
    }
    if (b.m_commitOnChange)
        commit(b);
}

bool FieldBinder::commit(Binding &b)
{
    // True means that nothing stands in the way, not that something was written. A failed write
    // does not clear m_dirty itself, so unless a refill comes in between, the next commit() tries
    // again.
    if (!b.m_dirty || !live(b) || !m_ds)
        return true;
    if (b.m_readOnly) {
        show(b);
        return true;
    }
    const QVariant value = b.m_adapter->value();
    // A user who changes 10 to 12 and back to 10 ends here: the dirty mark goes, and neither
    // edit() nor the field is touched.
    if (sameStoredValue(value, b.m_shown)) {
        b.m_dirty = false;
        return true;
    }
    const bool ok = guarded(m_messenger, [&] {
        if (m_ds->state() == DatasetState::Browse) {
            m_editing = &b;
            // Clears m_editing even if edit() throws, and before setAsVariant() runs, so that the
            // field's change event can refill this editor with what the field really holds.
            struct Reset
            {
                const Binding *&p;
                ~Reset() { p = nullptr; }
            } reset { m_editing };
            m_ds->edit();
        }
        Field *f = fieldOf(b);
        // Leaving without a field counts as success; m_dirty is still set then, so the show()
        // below empties the editor.
        if (!f)
            return;
        f->setAsVariant(value);
    });
    if (ok && b.m_dirty)
        show(b); // the field's change event normally refills it; make sure it shows the field
    return ok;
}

bool FieldBinder::flush()
{
    bool ok = true;
    auto commitOne = [&](Binding &b) {
        if (!commit(b)) {
            ok = false;
            if (live(b) && !b.m_widgets.front()->hasFocus())
                b.m_widgets.front()->setFocus(Qt::OtherFocusReason);
        }
    };
    // The focused editor goes first, then the others in the order they were bound. The first
    // failure ends the run and gets the focus; editors after it keep their pending changes.
    if (Binding *focused = bindingFor(QApplication::focusWidget()))
        commitOne(*focused);
    for (const auto &b : m_bindings) {
        if (!ok)
            break;
        commitOne(*b);
    }
    return ok;
}

bool FieldBinder::moveFocus(QWidget *to)
{
    // Reset first, to forget an earlier failure. setFocus() delivers the old editor's FocusOut
    // before it returns, so eventFilter() has already set this to false if the commit or the exit
    // handler failed.
    m_exitOk = true;
    if (to)
        to->setFocus(Qt::OtherFocusReason);
    return m_exitOk;
}

bool FieldBinder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const auto reason = static_cast<QFocusEvent *>(event)->reason();
    // A window switch, a message box or a list's own pop-up does not leave the editor.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    // When FocusOut arrives the application already names the new focus widget, which the radio
    // group test below relies on.
    Binding *b = bindingFor(qobject_cast<QWidget *>(watched));
    if (!b || !live(*b))
        return false;
    // Moving between the buttons of one radio group does not leave it.
    if (bindingFor(QApplication::focusWidget()) == b)
        return false;

    if (!commit(*b)) {
        // Keep the user in the editor with what was typed, as before the focus moved.
        m_exitOk = false;
        if (live(*b))
            b->m_widgets.front()->setFocus(Qt::OtherFocusReason);
        // Swallowing the event keeps the editor from its own focus-out work, such as a line edit's
        // editingFinished, which would try the failed commit again.
        return true;
    }
    // Runs after the commit, so the handler finds the field already written. Its failure is
    // reported through moveFocus() but does not bring the focus back.
    if (b->m_onExit && !guarded(m_messenger, b->m_onExit))
        m_exitOk = false;
    // The editor now handles the event itself; a line edit's editingFinished then finds the
    // binding clean, so nothing is written twice.
    return false;
}

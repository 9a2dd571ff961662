#pragma once

#include "data/dataset.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class Messenger;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// What the binder needs of an editor: its value in the stored form, a way to show a stored
// value, and word of the user's own changes. The built-in editors have one each; a page binds
// an editor of its own (a date editor that can be empty, a currency editor) by deriving.
// An adapter is a child of its editor and lives as long as it.
class FieldEditorAdapter : public QObject
{
    Q_OBJECT
public:
    explicit FieldEditorAdapter(QWidget *editor);

    QWidget *editor() const { return m_editor; }
    // Every widget that belongs to the editor: leaving the editor means the focus goes to a
    // widget outside this list.
    virtual QList<QWidget *> widgets() const;
    // The value the user has put in, in the field's terms; an invalid QVariant for null.
    virtual QVariant value() const = 0;
    // Shows a stored value (an invalid QVariant for null). Called with the editor's and the
    // adapter's signals blocked.
    virtual void setValue(const QVariant &value) = 0;
    // Default: the widgets ignore the mouse and take no focus; or, when they keep the focus
    // (setKeepsFocusWhenReadOnly), they stay in the tab order and take no click, key or wheel
    // but those that move the focus on, as a read-only text editor does.
    virtual void setReadOnly(bool readOnly);
    void setKeepsFocusWhenReadOnly(bool keeps);

signals:
    void userChanged();   // the user changed the value; it is written when the editor is left
    void userCommitted(); // the user finished a change (Enter, a pick from a list): write now

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_editor;
    bool m_readOnly = false;
    bool m_keepsFocus = false;
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> m_focusPolicies;
};

// Converts between the text an editor shows and the text the field stores: a masked number
// shows "12.345.678/0001-95" and stores "12345678000195".
using TextConverter = std::function<QString(const QString &)>;

// Stored values compare as numbers when both are numbers, booleans counted as 0 and 1 (a float
// field's 1.0 matches an item's 1, a boolean true matches 1); otherwise as texts. Null
// matches null only.
bool sameStoredValue(const QVariant &a, const QVariant &b);

// Ties a page's editors to the fields of one dataset, in the manner of data-aware controls.
//
// Dataset to editor: every editor shows its field of the current row (the edit buffer while
// editing) and is refilled on a row change, a state change, a change of its field and a
// reset, with its signals blocked, so that filling never reads as the user's doing.
//
// Editor to dataset: only the user's own changes count (typing, a pick from a list, a click).
// The first one puts the dataset in edit state (an empty dataset inserts a row). The value
// is written when the editor is left (focus-out: Qt withholds editingFinished while a masked
// input is incomplete), on the user's commit signal (editingFinished of a line edit,
// activated of a list), or when flush() runs; a check box or a radio group writes on the
// click itself only when asked to. A write that fails shows its message, keeps what the user
// typed and puts the focus back. After the write on focus-out the binding's exit handler
// runs. Every write and exit handler runs inside guarded().
//
// Either side may go first: widgets are held by QPointer, the dataset likewise, and a widget
// in the middle of its destruction is never read.
class FieldBinder final : public QObject
{
    Q_OBJECT
public:
    class Binding final
    {
    public:
        const QString &fieldName() const { return m_field; }
        FieldEditorAdapter *adapter() const { return m_adapter; }

        // Runs after the write on focus-out, inside guarded(); may throw SilentAbort.
        Binding &onExit(std::function<void()> handler);
        // Read-only while the dataset is in one of these states (always while it is closed,
        // or when the field does not exist).
        Binding &readOnlyIn(std::initializer_list<DatasetState> states);
        // Enabled only in these states; without a call the binder leaves enabled alone.
        Binding &enabledIn(std::initializer_list<DatasetState> states);
        // Read-only whatever the state, until unlocked.
        Binding &setLocked(bool locked);
        bool isReadOnly() const { return m_readOnly; }
        // Read-only, the editor keeps its place in the tab order and its focus (a list, a radio
        // group), rather than being passed over.
        Binding &keepFocusWhenReadOnly();
        // Writes on the user's change itself, not only when the editor is left.
        Binding &commitOnChange(bool on = true);

    private:
        friend class FieldBinder;
        Binding(FieldBinder *binder, QString field, FieldEditorAdapter *adapter);
        bool inStates(unsigned mask) const;

        FieldBinder *m_binder;
        QString m_field;
        QPointer<FieldEditorAdapter> m_adapter;
        std::vector<QPointer<QWidget>> m_widgets;
        std::vector<const QMetaObject *> m_types; // each widget's own class at binding time
        std::function<void()> m_onExit;
        unsigned m_readOnlyStates = 0;
        unsigned m_enabledStates = 0;
        bool m_enabledRule = false;
        bool m_locked = false;
        bool m_readOnly = false;
        bool m_commitOnChange = false;
        bool m_dirty = false;
        QVariant m_shown; // the field value last shown: a write is needed only past it
    };

    FieldBinder(Dataset &dataset, Messenger &messenger, QObject *parent = nullptr);
    ~FieldBinder() override;

    Dataset *dataset() const { return m_ds; }

    // A line edit showing the field's text. With converters, the field stores toStored(text)
    // and the editor shows toShown(stored); an empty stored text is null.
    Binding &bind(QLineEdit *edit, const QString &field, TextConverter toStored = {},
        TextConverter toShown = {});
    Binding &bind(QPlainTextEdit *edit, const QString &field);
    // Ticked stores `checked`, unticked stores `unchecked`; any other value shows unticked.
    Binding &bind(
        QCheckBox *box, const QString &field, const QVariant &checked, const QVariant &unchecked);
    // The items' data are the stored values; a value no item holds shows no item.
    Binding &bind(QComboBox *list, const QString &field);
    // The button with id i stores values[i]; a value no button holds checks none.
    Binding &bind(QButtonGroup *group, const QString &field, const QVariantList &values);
    // Any other editor; the adapter must be a child of its editor.
    Binding &bind(FieldEditorAdapter *adapter, const QString &field);

    Binding *bindingFor(const QWidget *widget) const;
    // The widget that stands for the field's editor (letter case ignored): of a radio group
    // its checked button, else the first bound widget; null when no editor shows the field.
    QWidget *editorOf(const QString &field) const;

    // Writes every user change not yet written, the focused editor's first, before a command
    // that saves, prints or checks. No exit handler runs. False when a write failed (its
    // message was shown and the focus put back into that editor).
    bool flush();
    // Moves the focus as a step of a command: the editor left writes and runs its exit
    // handler as on any focus-out. False when that write or exit handler failed or aborted,
    // so that the command stops there as it would have.
    bool moveFocus(QWidget *to);

    // Shows the dataset's values again and re-applies the read-only and enabled rules.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Binding &add(FieldEditorAdapter *adapter, const QString &field);
    void show(Binding &b);
    void showAll();
    void showField(int fieldIndex);
    void applyState(Binding &b);
    void applyStates();
    void userChanged(Binding &b);
    bool commit(Binding &b);
    bool live(const Binding &b) const;
    Field *fieldOf(const Binding &b) const;

    QPointer<Dataset> m_ds;
    Messenger &m_messenger;
    std::vector<std::unique_ptr<Binding>> m_bindings;
    const Binding *m_editing = nullptr; // the binding whose user change is starting an edit
    bool m_exitOk = true;
};

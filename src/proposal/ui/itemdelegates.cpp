/*
 * Supplies the cell editors of the item grid: offer, brand text and validity date, plus a wrapped,
 * read-only style of painting for descriptions. A shared base marks an editor when it is created
 * and filters its keys and focus changes, deciding when a value is committed and when the editor
 * closes. The derived classes create the editor, move values between it and the model, and say
 * whether its text is a value. Tab, Enter and loss of focus ask acceptable() before they commit;
 * setModelData() then writes only a real change, since a write leads to a save.
 */
#include "itemdelegates.h"

#include "proposal/gridfigures.h"
#include "widgets/currencyedit.h"
#include "widgets/dateedit.h"
#include "widgets/maskededit.h"

#include "data/codepage.h"
#include "data/messenger.h"
#include "proposal/priceimport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace {

// Names of the dynamic properties that adopt() sets: the first lets editorOf() recognise an
// editor, the second tells isOpen() which cell it belongs to.
const char *const EditorMark = "itemGridEditor";
const char *const EditorIndex = "itemGridEditorIndex";

// The data files are Windows-1252: a character they cannot hold is refused as it is typed.
// What the item file can hold, on one line of visible text.
class BrandValidator final : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Invalid, rather than Intermediate, makes the line edit drop the keystroke or paste at
        // once. That is why TextDelegate has no acceptable() of its own.
        return codepage::canEncode(input) && !hasControlCharacters(input) ? Acceptable : Invalid;
    }
};

// A key that one of the window's commands carries.
bool isWindowCommand(const QWidget *editor, const QKeyEvent &key)
{
    const QKeySequence pressed(key.keyCombination());
    const QWidget *window = editor->window();
    // Looks at the actions added to the window itself and at their primary shortcut. A disabled
    // action does not claim its key, which then stays with the editor.
    for (const QAction *action : window->actions())
        if (action->isEnabled() && action->shortcut() == pressed)
            return true;
    return false;
}

} // namespace

GridDelegate::GridDelegate(Messenger &messenger, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_messenger(messenger)
{ }

// Every createEditor() here must return through this method, or the event filter will not know the
// editor. The view installs the delegate as filter on the editor itself; a composite editor passes
// as keys the inner widget that really gets the keystrokes. The index is kept as a persistent one,
// so it follows its row when rows are inserted or removed. The cast is needed because
// createEditor() is const.
QWidget *GridDelegate::adopt(const QModelIndex &index, QWidget *editor, QWidget *keys) const
{
    editor->setProperty(EditorMark, true);
    editor->setProperty(EditorIndex, QVariant::fromValue(QPersistentModelIndex(index)));
    if (keys && keys != editor)
        keys->installEventFilter(const_cast<GridDelegate *>(this));
    return editor;
}

// Climbs to the enclosing view and asks whether it still holds this editor for the remembered
// cell. A removed row makes the persistent index invalid, which counts as closed.
bool GridDelegate::isOpen(QWidget *editor) const
{
    for (QWidget *w = editor->parentWidget(); w; w = w->parentWidget())
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            const QModelIndex index = editor->property(EditorIndex).value<QPersistentModelIndex>();
            return index.isValid() && view->indexWidget(index) == editor;
        }
    return false;
}

// An event may come from a child of the editor, such as the line edit inside a DateEdit, so this
// climbs to the marked widget. The search ends at a window, whose parents are no part of the
// editor. The cast relies on adopt() putting the mark on widgets only.
QWidget *GridDelegate::editorOf(QObject *object) const
{
    for (QObject *o = object; o; o = o->parent()) {
        if (o->property(EditorMark).toBool())
            return static_cast<QWidget *>(o);
        if (o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            break;
    }
    return nullptr;
}

// By default any text is a value. An override must cope with a null reason pointer, which the
// focus-out path passes because it shows no message.
bool GridDelegate::acceptable(QWidget *, QString *) const
{
    return true;
}

// On false the user has been told the reason and nothing was sent to the model; the caller must
// then leave the editor open, so that the text can be corrected.
bool GridDelegate::commit(QWidget *editor)
{
    QString why;
    if (!acceptable(editor, &why)) {
        m_messenger.notice(why);
        return false;
    }
    emit commitData(editor);
    return true;
}

// Returning true consumes the event, false lets the editor handle it. Events of an adopted editor
// do not reach the base class's filter, so its own commit and close rules do not run beside these.
bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    QWidget *editor = editorOf(object);
    if (!editor)
        return QStyledItemDelegate::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Left unaccepted, the window's command takes the key.
        if (isWindowCommand(editor, *static_cast<QKeyEvent *>(event))) {
            event->ignore();
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            // Shift+Tab can arrive as Backtab or as Tab with Shift held; both go to the previous
            // cell.
            const bool back
                = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            if (commit(editor))
                emit closeEditor(editor, back ? EditPreviousItem : EditNextItem);
            // Consumed even when the text was refused, or Tab would carry the focus out of the
            // editor that has to be corrected.
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (commit(editor))
                emit closeEditor(editor, NoHint);
            return true;
        case Qt::Key_Escape:
            // Closes without commitData(), so what was typed is dropped and the model keeps its
            // value.
            emit closeEditor(editor, RevertModelCache);
            return true;
        default:
            return false;
        }
    }
    case QEvent::FocusOut: {
        // Into a pop-up of the editor (the calendar), or back into the editor: still editing.
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (w == editor)
                return false;
        if (QApplication::activePopupWidget())
            return false;
        // The view lets go of an editor before it moves the focus away from it: that focus
        // change is no end of editing, the editing has already ended.
        if (!isOpen(editor))
            return false;
        // A text that is no value stays in the open editor; the commands say why.
        if (acceptable(editor, nullptr)) {
            emit commitData(editor);
            emit closeEditor(editor, NoHint);
        }
        return false;
    }
    default:
        return false;
    }
}

// --- offer -------------------------------------------------------------------------------

OfferDelegate::OfferDelegate(Messenger &messenger, QObject *parent)
    : GridDelegate(messenger, parent)
{ }

QWidget *OfferDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *edit = new CurrencyEdit(m_decimals, parent);
    edit->setObjectName(QStringLiteral("offerEditor"));
    edit->setFrame(false);
    edit->setAccessibleName(QStringLiteral("Valor"));
    return adopt(index, edit);
}

// An empty cell opens as an empty editor, while a stored 0 opens as the value 0; the two must not
// be mixed up.
void OfferDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant v = index.data(Qt::EditRole);
    static_cast<CurrencyEdit *>(editor)->setValue(
        v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt);
}

void OfferDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const auto *edit = static_cast<CurrencyEdit *>(editor);
    const std::optional<double> typed = edit->value();
    const QVariant now = index.data(Qt::EditRole);
    // Leaving a cell unchanged posts nothing, and so saves nothing.
    if (!typed && !now.isValid())
        return;
    if (typed && now.isValid() && now.toDouble() == *typed)
        return;
    // A 0 typed into an empty cell is a change and is written as 0; clearing a cell that held 12.5
    // passes an invalid QVariant instead.
    model->setData(index, typed ? QVariant(*typed) : QVariant(), Qt::EditRole);
}

bool OfferDelegate::acceptable(QWidget *editor, QString *why) const
{
    const auto *edit = static_cast<CurrencyEdit *>(editor);
    if (edit->hasValidText())
        return true;
    if (why)
        *why = edit->refusal();
    return false;
}

// Gives the warning text for an offer measured against the maximum in the same row, or an empty
// string for none. Painting and tooltip both ask here, so a red cell is one that has a hint. A
// negative maximum column switches the check off, and a missing offer or maximum gives no hint.
QString OfferDelegate::slipHint(const QModelIndex &index) const
{
    if (m_maximumColumn < 0 || !index.isValid())
        return {};
    const QVariant offer = index.data(Qt::EditRole);
    const QVariant maximum = index.siblingAtColumn(m_maximumColumn).data(Qt::EditRole);
    if (!offer.isValid() || !maximum.isValid())
        return {};
    return gridfigures::aboveMaximumHint(offer.toDouble(), maximum.toDouble());
}

void OfferDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class fills font and palette from the model first; called later, it could overwrite
    // the warning colours. Selected cells get a lighter red of their own, as they are drawn with
    // the highlighted text colour.
    GridDelegate::initStyleOption(option, index);
    if (!slipHint(index).isEmpty()) {
        option->palette.setColor(QPalette::Text, QColor(220, 0, 0));
        option->palette.setColor(QPalette::HighlightedText, QColor(255, 170, 170));
        option->font.setBold(true);
    }
}

bool OfferDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        const QString hint = slipHint(index);
        if (!hint.isEmpty()) {
            // Passing the cell's rectangle makes the tooltip vanish once the mouse leaves that
            // cell.
            QToolTip::showText(event->globalPos(), hint, view->viewport(), view->visualRect(index));
            return true;
        }
    }
    return GridDelegate::helpEvent(event, view, option, index);
}

// --- brand (OBSPROPOSTA) --------------------------------------------------------------------

TextDelegate::TextDelegate(Messenger &messenger, int maxLength, QObject *parent)
    : GridDelegate(messenger, parent)
    , m_maxLength(maxLength)
{ }

QWidget *TextDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("brandEditor"));
    edit->setFrame(false);
    // A length of 0 or less sets no limit, leaving the line edit's own default.
    if (m_maxLength > 0)
        edit->setMaxLength(m_maxLength);
    edit->setValidator(new BrandValidator(edit));
    edit->setAccessibleName(QStringLiteral("Marca/Especificação"));
    return adopt(index, edit);
}

void TextDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
}

void TextDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QString typed = static_cast<QLineEdit *>(editor)->text();
    const QVariant now = index.data(Qt::EditRole);
    // A null cell reads as an empty string, so an untouched empty editor writes nothing, whether
    // the cell holds null or an empty text.
    if (typed == now.toString() && (now.isValid() || typed.isEmpty()))
        return;
    // An emptied editor leaves the field null, as the entity's files leave empty values out.
    model->setData(index, typed.isEmpty() ? QVariant() : QVariant(typed), Qt::EditRole);
}

// --- validity date ------------------------------------------------------------------------

QWidget *DateDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *edit = new DateEdit(parent);
    edit->setObjectName(QStringLiteral("dateEditor"));
    edit->lineEdit()->setFrame(false);
    edit->setAccessibleName(QStringLiteral("Dt. Validade"));
    edit->lineEdit()->setAccessibleName(QStringLiteral("Dt. Validade"));
    // A day picked from the calendar is a finished change: posted at once, the cell stays.
    auto *self = const_cast<DateDelegate *>(this);
    // The editor may already have been let go by the view when the pick arrives, hence the
    // isOpen() test. No closeEditor() follows, so editing goes on after the commit.
    connect(edit, &DateEdit::datePicked, self, [self, edit] {
        if (self->isOpen(edit))
            emit self->commitData(edit);
    });
    // The inner line edit has the keyboard focus, so it needs the filter as well for Tab, Enter
    // and Escape to work.
    return adopt(index, edit, edit->lineEdit());
}

void DateDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<DateEdit *>(editor)->setDate(index.data(Qt::EditRole).toDate());
}

void DateDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QDate typed = static_cast<DateEdit *>(editor)->date();
    const QDate now = index.data(Qt::EditRole).toDate();
    // Two null dates compare equal, so leaving an empty cell empty writes nothing.
    if (typed == now)
        return;
    model->setData(index, typed.isValid() ? QVariant(typed) : QVariant(), Qt::EditRole);
}

bool DateDelegate::acceptable(QWidget *editor, QString *why) const
{
    const auto *edit = static_cast<DateEdit *>(editor);
    if (edit->hasValidText())
        return true;
    if (why)
        *why = QStringLiteral("Data inválida: %1").arg(edit->lineEdit()->text());
    return false;
}

void DateDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // One line high at the top of a tall row, at least wide enough for the whole date.
    QRect r = option.rect;
    // With a size hint of 110 by 24, a cell 60 wide and 90 high gets an editor of 110 by 24; in a
    // row only 20 high it stays 20 high.
    r.setHeight(std::min(r.height(), editor->sizeHint().height()));
    r.setWidth(std::max(r.width(), editor->sizeHint().width()));
    editor->setGeometry(r);
}

// --- description ----------------------------------------------------------------------------

void DescriptionDelegate::initStyleOption(
    QStyleOptionViewItem *option, const QModelIndex &index) const
{
    GridDelegate::initStyleOption(option, index);
    // Wrapping and top-left alignment must match the flags in heightFor(), or the painted text
    // would not fit the height measured there.
    option->features |= QStyleOptionViewItem::WrapText;
    option->textElideMode = Qt::ElideNone;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
}

// Measures the wrapped text for a column of the given width; the font must be the one the cell is
// painted with. For a width of 200 the text wraps at 192, and a measured height of 48 gives a row
// of 54. The lower bound of 1 keeps the width positive in columns of 8 pixels or less, and the
// huge rectangle height leaves room for any number of lines.
int DescriptionDelegate::heightFor(const QModelIndex &index, int width, const QFont &font) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(font);
    // The style's text margins on both sides, and a little air under the last line.
    const int margin = 4;
    const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(width - 2 * margin, 1), 1 << 20),
        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return bounds.height() + 6;
}

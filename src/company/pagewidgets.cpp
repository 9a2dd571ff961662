#include "pagewidgets.h"

#include "app/pictures.h"
#include "data/codepage.h"
#include "data/messenger.h"
#include "proposal/dateedit.h"
#include "proposal/maskededit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>

namespace company {

QIcon commandIcon(Command command)
{
    // Saving and cancelling look as they do on the window's tool bar.
    switch (command) {
    case Command::Novo:
        return pictures::toolIcon(pictures::Tool::Novo);
    case Command::Editar:
        return pictures::toolIcon(pictures::Tool::Editar);
    case Command::Cancelar:
        return pictures::toolIcon(pictures::Tool::Cancelar);
    case Command::Gravar:
        return pictures::toolIcon(pictures::Tool::Gravar);
    case Command::Excluir:
        return pictures::toolIcon(pictures::Tool::Excluir);
    }
    return QIcon();
}

QToolButton *commandButton(QWidget *parent, const char *name, Command command, const QString &hint,
    int left, Messenger &messenger, std::function<void()> run)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    // A button that took the focus would commit the focused editor as a side effect; the
    // commands commit it themselves.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, 10, 30, 28);
    button->setIcon(commandIcon(command));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    QObject::connect(button, &QToolButton::clicked, parent,
        [&messenger, run = std::move(run)] { guarded(messenger, run); });
    return button;
}

QLabel *caption(
    QWidget *parent, const char *name, const QString &text, int left, int top, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    label->setBuddy(buddy);
    return label;
}

QLineEdit *textEditor(QWidget *parent, const char *name, int width, const QRect &geometry)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    edit->setMaxLength(width);
    edit->setValidator(new Cp1252Validator(edit));
    return edit;
}

void setUpList(QTableView *view)
{
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
}

QValidator::State Cp1252Validator::validate(QString &input, int &) const
{
    return codepage::canEncode(input) ? Acceptable : Invalid;
}

namespace {

// What a read-only list or radio button still lets through: moving the focus on.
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
    default:
        return true;
    }
}

// Stored values compare as numbers when both are numbers (a float field's 1.0 is an item's
// 1), otherwise as texts.
bool sameStored(const QVariant &a, const QVariant &b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    if (aNumber && bNumber && a.metaType().id() != QMetaType::QString
        && b.metaType().id() != QMetaType::QString)
        return x == y;
    return a.toString() == b.toString();
}

} // namespace

ListAdapter::ListAdapter(QComboBox *list)
    : FieldEditorAdapter(list)
    , m_list(list)
{
    // activated, not currentIndexChanged: only the user's pick counts.
    connect(list, &QComboBox::activated, this, [this] {
        emit userChanged();
        emit userCommitted();
    });
    list->installEventFilter(this);
}

QVariant ListAdapter::value() const
{
    return m_list->currentIndex() < 0 ? QVariant() : m_list->currentData();
}

void ListAdapter::setValue(const QVariant &value)
{
    int found = -1;
    for (int i = 0; i < m_list->count() && found < 0; ++i)
        if (!value.isNull() && value.isValid() && sameStored(m_list->itemData(i), value))
            found = i;
    m_list->setCurrentIndex(found);
}

void ListAdapter::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

bool ListAdapter::eventFilter(QObject *, QEvent *event)
{
    return m_readOnly && !passesReadOnly(event);
}

RadioAdapter::RadioAdapter(QButtonGroup *group, QVariantList values)
    : FieldEditorAdapter(group->buttons().first()->parentWidget())
    , m_group(group)
    , m_values(std::move(values))
{
    // idClicked comes from the user (mouse, space, arrow keys), never from setChecked.
    connect(group, &QButtonGroup::idClicked, this, &FieldEditorAdapter::userChanged);
    for (QAbstractButton *b : group->buttons())
        b->installEventFilter(this);
}

QList<QWidget *> RadioAdapter::widgets() const
{
    QList<QWidget *> out;
    for (QAbstractButton *b : m_group->buttons())
        out << b;
    return out;
}

QVariant RadioAdapter::value() const
{
    const int id = m_group->checkedId();
    return id >= 0 && id < m_values.size() ? m_values.at(id) : QVariant();
}

void RadioAdapter::setValue(const QVariant &value)
{
    const QSignalBlocker blocker(m_group);
    for (int id = 0; id < m_values.size(); ++id) {
        if (sameStored(m_values.at(id), value)) {
            if (QAbstractButton *b = m_group->button(id)) {
                b->setChecked(true);
                return;
            }
        }
    }
    // No button holds the value: none is checked, which an exclusive group allows only while
    // it is not exclusive.
    if (QAbstractButton *checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

void RadioAdapter::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

bool RadioAdapter::eventFilter(QObject *, QEvent *event)
{
    return m_readOnly && !passesReadOnly(event);
}

} // namespace company

/*
 * Creates the controls of a company page and applies page and dataset states to them. The
 * functions keep no state of their own: widgets belong to the parent they are given, and the
 * messenger and binder are the caller's. A page makes its widgets first, then calls followState()
 * and lockEditors() as its states change. refuse() ends a failed check by throwing, so nothing
 * after it in the caller runs.
 */
#include "pagewidgets.h"

#include "data/codepage.h"
#include "data/messenger.h"
#include "widgets/dateedit.h"
#include "widgets/maskededit.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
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
    // Reached only by a value outside the enumeration, since each named command returns above.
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
    // The messenger is held by reference, so it must outlive the button. With the parent as
    // context, the connection ends when the parent is destroyed.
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
    // A Windows-1252 character takes one byte, so with the validator below a limit in characters
    // is a limit in bytes too.
    edit->setMaxLength(width);
    // setValidator() takes no ownership; the editor as parent is what deletes the validator.
    edit->setValidator(new Cp1252Validator(edit));
    return edit;
}

void setUpList(QTableView *view)
{
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    // Rows as high as their text: the page's room shows as many as it can.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
}

void refuse(Messenger &messenger, const QString &message, QWidget *focus)
{
    messenger.warning(message);
    if (focus && focus->isEnabled() && focus->focusPolicy() != Qt::NoFocus)
        focus->setFocus(Qt::OtherFocusReason);
    throw SilentAbort {};
}

void makeInCreationFont(QWidget &page, const std::function<void()> &make)
{
    // WA_SetFont tells whether the page was given a font of its own; such a font is left alone.
    // Otherwise the font set here is temporary, and the empty QFont at the end makes the page
    // inherit from its window again.
    const bool ownFont = page.testAttribute(Qt::WA_SetFont);
    if (!ownFont)
        page.setFont(QApplication::font(&page));
    make();
    if (!ownFont)
        page.setFont(QFont());
}

void showMadeLate(QWidget &page, std::initializer_list<QWidget *> children)
{
    // In a page's show event Qt already counts it as visible and has shown the children it had, so
    // new ones would stay hidden. On a hidden page they appear with it.
    if (!page.isVisible())
        return;
    for (QWidget *child : children)
        child->show();
    page.layout()->activate();
}

void lockEditors(FieldBinder &binder, const QWidget &panel, bool locked)
{
    for (QWidget *w : panel.findChildren<QWidget *>())
        if (FieldBinder::Binding *b = binder.bindingFor(w))
            b->setLocked(locked);
}

void followState(const CommandButtons &buttons, bool usable, DatasetState state, bool rows)
{
    // Cancel does not depend on `usable`, so an edit can still be dropped when the file may not be
    // changed. With `usable` true, Browse and no rows, only New is enabled.
    const bool browse = usable && state == DatasetState::Browse;
    const bool editing = state == DatasetState::Insert || state == DatasetState::Edit;
    buttons.novo->setEnabled(browse);
    buttons.editar->setEnabled(browse && rows);
    buttons.gravar->setEnabled(usable && editing);
    buttons.excluir->setEnabled(browse && rows);
    buttons.cancelar->setEnabled(editing);
}

QValidator::State Cp1252Validator::validate(QString &input, int &) const
{
    // Intermediate is never returned: a paste with one character that cannot be encoded is refused
    // whole.
    return codepage::canEncode(input) ? Acceptable : Invalid;
}

} // namespace company

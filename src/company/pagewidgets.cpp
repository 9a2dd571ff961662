#include "pagewidgets.h"

#include "app/pictures.h"
#include "data/codepage.h"
#include "data/messenger.h"
#include "proposal/dateedit.h"
#include "proposal/maskededit.h"

#include <QHeaderView>
#include <QLabel>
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

} // namespace company

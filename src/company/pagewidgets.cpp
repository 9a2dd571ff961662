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
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>

namespace company {

namespace {

constexpr int kGrid = 20; // the pictures are drawn on a 20 x 20 grid

void drawNovo(QPainter &p)
{
    // A sheet with a green plus.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    QPainterPath sheet;
    sheet.moveTo(3.5, 2.5);
    sheet.lineTo(11.5, 2.5);
    sheet.lineTo(14.5, 5.5);
    sheet.lineTo(14.5, 17.5);
    sheet.lineTo(3.5, 17.5);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.setPen(QPen(QColor(30, 140, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 10.5), QPointF(15, 17.5));
    p.drawLine(QPointF(11.5, 14), QPointF(18.5, 14));
}

void drawEditar(QPainter &p)
{
    // A pencil over a sheet.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 11, 15));
    p.translate(11, 10);
    p.rotate(45);
    p.setPen(QPen(QColor(120, 80, 20), 1));
    p.setBrush(QColor(240, 190, 60));
    p.drawRect(QRectF(-2, -9, 4, 13));
    p.setBrush(QColor(230, 200, 160));
    QPainterPath tip;
    tip.moveTo(-2, 4);
    tip.lineTo(2, 4);
    tip.lineTo(0, 8);
    tip.closeSubpath();
    p.drawPath(tip);
}

void drawCancelar(QPainter &p)
{
    // A red cross: the change is dropped.
    p.setPen(QPen(QColor(190, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(15, 15));
    p.drawLine(QPointF(15, 5), QPointF(5, 15));
}

void drawExcluir(QPainter &p)
{
    // A waste bin.
    p.setPen(QPen(QColor(70, 70, 80), 1));
    p.setBrush(QColor(190, 195, 205));
    p.drawRect(QRectF(4.5, 6.5, 11, 11));
    p.drawRect(QRectF(3, 4, 14, 2.5));
    p.drawRect(QRectF(8, 2, 4, 2));
    p.setPen(QPen(QColor(90, 90, 100), 1));
    for (qreal x : { 7.5, 10.0, 12.5 })
        p.drawLine(QPointF(x, 8.5), QPointF(x, 15.5));
}

QPixmap commandPixmap(Command command, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(qreal(size) / kGrid, qreal(size) / kGrid);
    switch (command) {
    case Command::Novo:
        drawNovo(p);
        break;
    case Command::Editar:
        drawEditar(p);
        break;
    case Command::Cancelar:
        drawCancelar(p);
        break;
    case Command::Excluir:
        drawExcluir(p);
        break;
    case Command::Gravar:
        break;
    }
    return pixmap;
}

} // namespace

QIcon commandIcon(Command command)
{
    // Saving looks as it does on the window's tool bar.
    if (command == Command::Gravar)
        return pictures::toolIcon(pictures::Tool::Gravar);
    QIcon icon;
    for (int size : { 16, 20, 40 })
        icon.addPixmap(commandPixmap(command, size));
    return icon;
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

#include "pagewidgets.h"

#include "app/pictures.h"
#include "data/codepage.h"
#include "data/messenger.h"
#include "proposal/dateedit.h"
#include "proposal/maskededit.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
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

QToolButton *commandButton(QWidget *parent, const char *name, Command command,
    const QString &hint, int left, Messenger &messenger, std::function<void()> run)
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

QLabel *caption(QWidget *parent, const char *name, const QString &text, int left, int top,
    QWidget *buddy)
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

MaskedEditAdapter::MaskedEditAdapter(MaskedLineEdit *edit, TextConverter toShown)
    : FieldEditorAdapter(edit)
    , m_edit(edit)
    , m_toShown(std::move(toShown))
{
    connect(edit, &MaskedLineEdit::valueEdited, this, &FieldEditorAdapter::userChanged);
    connect(edit, &QLineEdit::editingFinished, this, &FieldEditorAdapter::userCommitted);
}

QVariant MaskedEditAdapter::value() const
{
    const QString v = m_edit->value();
    return v.isEmpty() ? QVariant() : QVariant(v);
}

void MaskedEditAdapter::setValue(const QVariant &value)
{
    const QString stored = value.isValid() && !value.isNull() ? value.toString() : QString();
    m_edit->setValue(m_toShown ? m_toShown(stored) : stored);
}

void MaskedEditAdapter::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

DateEditAdapter::DateEditAdapter(DateEdit *edit)
    : FieldEditorAdapter(edit)
    , m_edit(edit)
{
    connect(edit, &DateEdit::dateEdited, this, &FieldEditorAdapter::userChanged);
    connect(edit, &DateEdit::datePicked, this, &FieldEditorAdapter::userCommitted);
}

QList<QWidget *> DateEditAdapter::widgets() const
{
    return { m_edit->lineEdit() };
}

QVariant DateEditAdapter::value() const
{
    if (!m_edit->hasValidText())
        return m_shown;
    const QDate d = m_edit->date();
    if (!d.isValid())
        return {};
    if (m_shown.isValid() && m_shown.toDate() == d)
        return m_shown;
    return QVariant(d);
}

void DateEditAdapter::setValue(const QVariant &value)
{
    m_shown = value;
    m_edit->setDate(value.isValid() && !value.isNull() ? value.toDate() : QDate());
}

void DateEditAdapter::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

} // namespace company

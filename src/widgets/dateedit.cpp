/*
 * Joins a masked line edit and a pop-up calendar into one editor whose date is held solely as the
 * masked editor's digits: date() parses them anew and setDate() writes them. Typing leads to
 * dateEdited(), a pick in the calendar to dateEdited() and then datePicked(). The event filter
 * swaps the blank text and the typing layout as the focus comes and goes.
 */
#include "dateedit.h"

#include "maskededit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QToolButton>

namespace {

// "ddmmyyyy" as typed (the stored value of the dd/mm/aaaa template).
QDate parseDigits(const QString &digits)
{
    if (digits.size() != 8)
        return {};
    // toInt() ignores a space around a number, so "1 032024" would pass for 1 March without this
    // test. QDate refuses the rest: "31022024" is eight digits but gives an invalid date.
    for (QChar c : digits)
        if (!c.isDigit())
            return {};
    return QDate(digits.mid(4, 4).toInt(), digits.mid(2, 2).toInt(), digits.left(2).toInt());
}

} // namespace

DateEdit::DateEdit(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new MaskedLineEdit(this);
    m_edit->setObjectName(QStringLiteral("dateText"));
    m_edit->setEditTemplate(u"99/99/9999;0; ");
    m_edit->installEventFilter(this);
    showBlankWhenIdle();
    layout->addWidget(m_edit);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("dateDropDown"));
    m_button->setArrowType(Qt::DownArrow);
    // A click on the arrow leaves the focus in the text; with the proxy set below, focusing the
    // whole DateEdit lands there too.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("Calendário"));
    m_button->setAccessibleName(QStringLiteral("Calendário"));
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);

    connect(m_edit, &MaskedLineEdit::valueEdited, this, &DateEdit::dateEdited);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::showCalendar);
}

// Built when first asked for: most editors never open it, and a window holds several.
namespace {
// The drop-down calendar's own frame, in pixels.
constexpr int FrameWidth = 1;
} // namespace

QCalendarWidget *DateEdit::calendar()
{
    if (m_calendar)
        return m_calendar;
    m_calendar = new QCalendarWidget(this);
    m_calendar->setWindowFlags(Qt::Popup);
    // A frame of its own, so that the drop-down does not merge with the grid beneath it.
    m_calendar->setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
    m_calendar->installEventFilter(this);
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QTextCharFormat weekend;
    weekend.setForeground(Qt::red);
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    m_calendar->hide();
    // setDate() comes before the signals because their receivers read date(). dateEdited() must
    // precede datePicked(): the first marks the field's binding as changed, and a commit without
    // that mark writes nothing.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate picked) {
        m_calendar->hide();
        setDate(picked);
        m_edit->setFocus();
        emit dateEdited();
        emit datePicked();
    });
    return m_calendar;
}

QDate DateEdit::date() const
{
    return parseDigits(m_edit->value());
}

void DateEdit::setDate(QDate date)
{
    m_edit->setValue(date.isValid() ? date.toString(QStringLiteral("ddMMyyyy")) : QString());
    showBlankWhenIdle();
}

void DateEdit::showBlankWhenIdle()
{
    // A half-typed date is not empty, so it stays visible for the user to mend.
    if (m_edit->hasFocus() || !isEmpty() || m_edit->text().isEmpty())
        return;
    // Only the shown text goes: the editor's value is empty already.
    const QSignalBlocker blocker(m_edit);
    m_edit->QLineEdit::setText(QString());
}

bool DateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_calendar && event->type() == QEvent::Paint) {
        // Runs ahead of the calendar's own painting, which returning false lets follow. Moving the
        // edges in by half the pen keeps the line whole inside the widget: with width 1, a 200 by
        // 150 rectangle is drawn from 0.5 to 199.5 and 149.5.
        QPainter p(m_calendar);
        p.setPen(QPen(m_calendar->palette().color(QPalette::Shadow), FrameWidth));
        p.setBrush(Qt::NoBrush);
        const qreal half = FrameWidth / 2.0;
        p.drawRect(QRectF(m_calendar->rect()).adjusted(half, half, -half, -half));
        return false;
    }
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn && m_edit->text().isEmpty())
            m_edit->setValue(m_edit->value()); // the layout to type into
        else if (event->type() == QEvent::FocusOut)
            showBlankWhenIdle();
    }
    return QWidget::eventFilter(watched, event);
}

bool DateEdit::isEmpty() const
{
    return m_edit->value().trimmed().isEmpty();
}

bool DateEdit::hasValidText() const
{
    return isEmpty() || date().isValid();
}

void DateEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    m_button->setEnabled(!readOnly);
}

bool DateEdit::isCalendarOpen() const
{
    return m_calendar && m_calendar->isVisible();
}

void DateEdit::showCalendar()
{
    if (m_readOnly)
        return;
    QCalendarWidget *days = calendar();
    const QDate shown = date();
    // Selecting a date here emits no clicked(), so opening the calendar on today leaves an empty
    // editor empty until a day is picked.
    days->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    days->adjustSize();
    // The pop-up is a window of its own, so it is placed in screen coordinates, at the editor's
    // lower left corner.
    days->move(mapToGlobal(QPoint(0, height())));
    days->show();
    days->setFocus();
}

#pragma once

#include <QDate>
#include <QWidget>

class MaskedLineEdit;
class QCalendarWidget;
class QToolButton;

// A date editor that can be empty: the date is typed as dd/mm/aaaa or picked from a
// drop-down calendar (weeks from Sunday, Saturday and Sunday marked). An empty editor holds
// the null date. The text typed is only a date when it names a real day; hasValidText()
// tells the binder whether it may write it. An empty date shows blank while the editor is
// not being typed into.
class DateEdit final : public QWidget
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    // The date shown: null when the editor is empty or its text names no day.
    QDate date() const;
    // Shows a date (null: empty) without emitting dateEdited().
    void setDate(QDate date);
    // Empty, or a whole date that exists.
    bool hasValidText() const;
    bool isEmpty() const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    MaskedLineEdit *lineEdit() const { return m_edit; }
    // The drop-down calendar, built on first use (the first showCalendar()).
    QCalendarWidget *calendar();
    bool hasCalendar() const { return m_calendar != nullptr; }
    QToolButton *dropDownButton() const { return m_button; }
    bool isCalendarOpen() const;
    void showCalendar();

signals:
    // The user typed, cleared or picked a date.
    void dateEdited();
    // A date was picked from the calendar; the binder writes it at once.
    void datePicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBlankWhenIdle();

    MaskedLineEdit *m_edit = nullptr;
    QToolButton *m_button = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    bool m_readOnly = false;
};

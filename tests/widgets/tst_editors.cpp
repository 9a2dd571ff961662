/*
 * Checks the input widgets for masked text, dates, digits and decimal amounts by sending them keys
 * and clicks and reading back what they show and hold. Tests that type build their editor through
 * Shown, which puts it in an active window; the currency test only sets text on a bare editor. The
 * masked tests follow two strings: text(), with punctuation and blanks, and value(), with the
 * content alone. Signal spies tell changes by the user from values set by code. Tests share
 * nothing but process-wide state such as the clipboard and the default locale.
 */
#include "proposal/cnpjcpf.h"
#include "widgets/currencyedit.h"
#include "widgets/dateedit.h"
#include "widgets/digitsedit.h"
#include "widgets/maskededit.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QSignalSpy>
#include <QTextCharFormat>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// An editor alone in a shown, active window, with the focus.
template <class W>
struct Shown
{
    // The window is declared before the editor because members are built in that order, and the
    // editor's initializer already asks window.get() for its parent. As parent, the window owns
    // the editor, so the plain pointer is not deleted here.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    W *editor;
    template <class... A>
    explicit Shown(A &&...args)
        : editor(new W(std::forward<A>(args)..., window.get()))
    { }
    // A failed QVERIFY leaves only the function it is written in, so the outcome is handed back
    // and the test wraps this call in a QVERIFY of its own.
    bool show()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        // Focus comes after the wait: in a window that is not active, setFocus only notes which
        // widget is to get it later.
        editor->setFocus();
        return true;
    }
};

} // namespace

// QtTest runs the private slots as tests, except those ending in _data, which fill the row table
// for the slot they are named after.
class TstEditors : public QObject
{
    Q_OBJECT
private slots:
    void maskedTyping_data();
    void maskedTyping();
    void backspaceAcrossPunctuation();
    void selectionIsReplaced();
    void pasteKeepsWhatFits();
    void setValueIsNoUserChange();
    void readOnlyTakesNothing();
    void plainWithoutTemplate();

    void dateEditEmptyAndTyped();
    void dateEditReadOnly();
    void dateEditBlankWhenEmptyAndIdle();
    void dateEditCalendarBuiltWhenFirstShown();
    void digitsOnly();
    void calendarHasAFrame();
    void currencyRefusalNamesTheForm_data();
    void currencyRefusalNamesTheForm();
};

void TstEditors::maskedTyping_data()
{
    QTest::addColumn<QString>("editTemplate");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("value");
    // Fourteen characters go in and come back in upper case. The template supplies the dots, slash
    // and hyphen, which stay out of value().
    QTest::newRow("cnpj lower case") << cnpjEditTemplate.toString() << "12abc34501de35"
                                     << "12.ABC.345/01DE-35"
                                     << "12ABC34501DE35";
    // Four of the 18 keys are separators the template has already placed. They neither shift the
    // content nor count as edits, so 14 characters remain.
    QTest::newRow("cnpj typed punctuation ignored")
        << cnpjEditTemplate.toString() << "11.444.777/0001-61"
        << "11.444.777/0001-61"
        << "11444777000161";
    // The x fits no digit place and is dropped without using one up: 5, 2 and 9 fill the first
    // group and the other places stay blank.
    QTest::newRow("cpf refuses letters") << cpfTemplate.toString() << "52x9"
                                         << "529.   .   -  "
                                         << "529";
    QTest::newRow("partial") << cnpjEditTemplate.toString() << "1144"
                             << "11.44 .   /    -  "
                             << "1144";
}

void TstEditors::maskedTyping()
{
    QFETCH(QString, editTemplate);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QString, value);
    Shown<MaskedLineEdit> s;
    s.editor->setEditTemplate(editTemplate, 20);
    QVERIFY(s.show());
    QSignalSpy edited(s.editor, &MaskedLineEdit::valueEdited);
    QTest::keyClicks(s.editor, keys);
    QCOMPARE(s.editor->text(), shown);
    QCOMPARE(s.editor->value(), value);
    // One signal comes for each accepted character and none for a refused one: "52x9" is four keys
    // but three signals.
    QCOMPARE(edited.count(), value.size());
}

void TstEditors::backspaceAcrossPunctuation()
{
    Shown<MaskedLineEdit> s;
    s.editor->setEditTemplate(cpfTemplate);
    QVERIFY(s.show());
    // The editor now shows "529.9  .   -  ", so position 4 lies between the dot and the fourth
    // digit.
    QTest::keyClicks(s.editor, "5299");
    // The cursor sits after the dot that follows the third digit: backspace takes the digit
    // before it, not the punctuation.
    s.editor->setCursorPosition(4);
    QTest::keyClick(s.editor, Qt::Key_Backspace);
    QCOMPARE(s.editor->value(), QStringLiteral("529"));
    // Both nines look alike, so the value does not tell which one was removed. The cursor does: it
    // stands at 2, where the third digit was, and the fourth has moved back across the dot.
    QCOMPARE(s.editor->cursorPosition(), 2);
    QTest::keyClick(s.editor, Qt::Key_Backspace);
    QCOMPARE(s.editor->value(), QStringLiteral("59"));
    QCOMPARE(s.editor->text(), QStringLiteral("59 .   .   -  "));
    s.editor->setCursorPosition(0);
    // Delete takes the character after the cursor, the 5, and the 9 closes up to the front. The 7
    // typed next is inserted before it and overwrites nothing, which gives "79".
    QTest::keyClick(s.editor, Qt::Key_Delete);
    QCOMPARE(s.editor->value(), QStringLiteral("9"));
    QTest::keyClicks(s.editor, "7");
    QCOMPARE(s.editor->value(), QStringLiteral("79"));
}

void TstEditors::selectionIsReplaced()
{
    Shown<MaskedLineEdit> s;
    s.editor->setEditTemplate(cnpjEditTemplate);
    s.editor->setValue(QStringLiteral("11444777000161"));
    QVERIFY(s.show());
    s.editor->setSelection(3, 7); // "444.777": content 2 to 8
    QTest::keyClicks(s.editor, "9");
    // The six selected digits give way to the single 9 and the tail closes up: 11, 9, 000161.
    QCOMPARE(s.editor->value(), QStringLiteral("119000161"));
    s.editor->selectAll();
    QTest::keyClick(s.editor, Qt::Key_Backspace);
    QCOMPARE(s.editor->value(), QString());
    QCOMPARE(s.editor->text(), QStringLiteral("  .   .   /    -  "));
}

void TstEditors::pasteKeepsWhatFits()
{
    Shown<MaskedLineEdit> s;
    s.editor->setEditTemplate(cpfTemplate);
    QVERIFY(s.show());
    QGuiApplication::clipboard()->setText(QStringLiteral(" 529.982.247-25 extra"));
    if (QGuiApplication::clipboard()->text().isEmpty())
        QSKIP("no clipboard on this platform");
    QTest::keyClick(s.editor, Qt::Key_V, Qt::ControlModifier);
    // The eleven digits fill the eleven places. The leading space, the punctuation and the word at
    // the end fit nowhere and are left out.
    QCOMPARE(s.editor->value(), QStringLiteral("52998224725"));
}

void TstEditors::setValueIsNoUserChange()
{
    Shown<MaskedLineEdit> s;
    s.editor->setEditTemplates(telephoneTemplates(), 20);
    QSignalSpy edited(s.editor, &MaskedLineEdit::valueEdited);
    QSignalSpy textEdited(s.editor, &QLineEdit::textEdited);
    // The layout follows the length of the value: eleven digits take the form with five before the
    // hyphen, ten the form with four.
    s.editor->setValue(QStringLiteral("94991234567"));
    QCOMPARE(s.editor->text(), QStringLiteral("(94) 99123-4567"));
    s.editor->setValue(QStringLiteral("9433211234"));
    QCOMPARE(s.editor->text(), QStringLiteral("(94) 3321-1234"));
    // Filling by code sends neither signal, so a listener can take both as a sign that the user
    // typed.
    QCOMPARE(edited.count(), 0);
    QCOMPARE(textEdited.count(), 0);
    // Changing the template keeps the value.
    s.editor->setEditTemplate(u"99999999999999;0; ");
    QCOMPARE(s.editor->value(), QStringLiteral("9433211234"));
}

void TstEditors::readOnlyTakesNothing()
{
    Shown<MaskedLineEdit> s;
    s.editor->setEditTemplate(cpfTemplate);
    s.editor->setValue(QStringLiteral("52998224725"));
    s.editor->setReadOnly(true);
    QVERIFY(s.show());
    // Removing and adding are both tried, on a value set beforehand, so that either kind of change
    // would show.
    QTest::keyClick(s.editor, Qt::Key_Backspace);
    QTest::keyClicks(s.editor, "1");
    QCOMPARE(s.editor->value(), QStringLiteral("52998224725"));
}

void TstEditors::plainWithoutTemplate()
{
    Shown<MaskedLineEdit> s;
    QVERIFY(s.show());
    // With no template nothing counts as punctuation, so the dot belongs to the value.
    QTest::keyClicks(s.editor, "a.b");
    QCOMPARE(s.editor->value(), QStringLiteral("a.b"));
}

void TstEditors::dateEditEmptyAndTyped()
{
    Shown<DateEdit> s;
    QVERIFY(s.show());
    QVERIFY(s.editor->isEmpty());
    // An empty editor counts as valid text although its date is null. Code that needs a date has
    // to check isEmpty() or date() as well.
    QVERIFY(s.editor->hasValidText());
    QVERIFY(s.editor->date().isNull());
    QCOMPARE(s.editor->lineEdit()->text(), QStringLiteral("  /  /    "));
    QSignalSpy edited(s.editor, &DateEdit::dateEdited);
    // Seven digits leave the year at 202, which is not a whole date. The eighth completes
    // "07/03/2025", read day first as 7 March.
    QTest::keyClicks(s.editor->lineEdit(), "0703202");
    QVERIFY(!s.editor->hasValidText());
    QTest::keyClicks(s.editor->lineEdit(), "5");
    QCOMPARE(s.editor->date(), QDate(2025, 3, 7));
    // The signal comes once per key, unfinished text included, so a receiver must be ready for
    // text that is not yet a date. The setDate below adds none.
    QCOMPARE(edited.count(), 8);
    s.editor->setDate(QDate());
    QVERIFY(s.editor->isEmpty());
    QCOMPARE(edited.count(), 8);
    s.editor->setDate(QDate(2024, 2, 29));
    QCOMPARE(s.editor->lineEdit()->text(), QStringLiteral("29/02/2024"));
    // A day that does not exist is no date.
    s.editor->lineEdit()->selectAll();
    // The first key replaces the selection. The text ends up complete, but 2023 has no 29
    // February, unlike the leap year 2024 above, so the date is null.
    QTest::keyClicks(s.editor->lineEdit(), "29022023");
    QVERIFY(!s.editor->hasValidText());
    QVERIFY(s.editor->date().isNull());
}

void TstEditors::dateEditReadOnly()
{
    Shown<DateEdit> s;
    s.editor->setDate(QDate(2024, 1, 2));
    s.editor->setReadOnly(true);
    QVERIFY(s.show());
    QVERIFY(!s.editor->dropDownButton()->isEnabled());
    // Disabling the button does not stop a direct call, so showCalendar() has to refuse by itself
    // when the editor is read-only.
    s.editor->showCalendar();
    QVERIFY(!s.editor->isCalendarOpen());
    QTest::keyClicks(s.editor->lineEdit(), "1");
    QCOMPARE(s.editor->date(), QDate(2024, 1, 2));
}

// The calendar is made on the first drop-down, once, and then as it always was: weeks from
// Sunday, the day shown selected, a click picking the day.
void TstEditors::dateEditCalendarBuiltWhenFirstShown()
{
    Shown<DateEdit> s;
    s.editor->setDate(QDate(2024, 5, 17));
    QVERIFY(s.show());
    QVERIFY(!s.editor->hasCalendar());
    QVERIFY(!s.editor->isCalendarOpen());

    QTest::mouseClick(s.editor->dropDownButton(), Qt::LeftButton);
    QTRY_VERIFY(s.editor->isCalendarOpen());
    QCalendarWidget *days = s.editor->calendar();
    QCOMPARE(days->firstDayOfWeek(), Qt::Sunday);
    QCOMPARE(days->selectedDate(), QDate(2024, 5, 17));
    QCOMPARE(days->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(Qt::red));
    QSignalSpy picked(s.editor, &DateEdit::datePicked);
    // Emitting the signal spares finding the pixel position of a day cell. The checks below do not
    // wait, so the editor must have closed the calendar and taken the date by the time emit
    // returns.
    emit days->clicked(QDate(2024, 5, 20));
    QVERIFY(!s.editor->isCalendarOpen());
    QCOMPARE(picked.size(), 1);
    QCOMPARE(s.editor->date(), QDate(2024, 5, 20));

    s.editor->showCalendar();
    QVERIFY(s.editor->isCalendarOpen());
    // The same pointer and a single child show that the second opening reuses the widget instead
    // of building another one beside it.
    QCOMPARE(s.editor->calendar(), days);
    QCOMPARE(s.editor->findChildren<QCalendarWidget *>().size(), 1);
    days->hide();
}

// An empty date shows nothing until it is typed into; a date, or what is being typed, shows
// in its dd/mm/aaaa layout.
void TstEditors::dateEditBlankWhenEmptyAndIdle()
{
    Shown<DateEdit> s;
    auto *other = new QLineEdit(s.window.get());
    // The window has no layout, so both editors would otherwise lie on top of each other in its
    // top left corner.
    other->move(0, 40);
    QVERIFY(s.show());
    QLineEdit *text = s.editor->lineEdit();
    QCOMPARE(text->text(), QStringLiteral("  /  /    "));
    other->setFocus();
    // Leaving an editor without digits removes even the slashes, so code reading the line edit
    // must expect an empty string here and not the bare layout.
    QCOMPARE(text->text(), QString());
    QVERIFY(s.editor->isEmpty());
    QVERIFY(s.editor->date().isNull());
    // Never focused: blank from the start.
    DateEdit fresh(s.window.get());
    QCOMPARE(fresh.lineEdit()->text(), QString());
    // Typed into, left with a part of a date: kept as typed.
    text->setFocus();
    QTest::keyClicks(text, "0703");
    other->setFocus();
    // A partial date keeps its blanks and stays on show, so that the user can finish it, but it
    // does not pass as valid.
    QCOMPARE(text->text(), QStringLiteral("07/03/    "));
    QVERIFY(!s.editor->hasValidText());
    // A whole date, then emptied and left: blank again, and null.
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, "07032025");
    other->setFocus();
    QCOMPARE(text->text(), QStringLiteral("07/03/2025"));
    text->setFocus();
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Delete);
    other->setFocus();
    QCOMPARE(text->text(), QString());
    QVERIFY(s.editor->date().isNull());
    // Set from outside while idle: a date shows, the null date shows blank.
    s.editor->setDate(QDate(2024, 2, 29));
    QCOMPARE(text->text(), QStringLiteral("29/02/2024"));
    s.editor->setDate(QDate());
    QCOMPARE(text->text(), QString());
    // Typing starts in the layout.
    text->setFocus();
    // The layout is back as soon as the focus arrives, before the first key, so the digits have
    // their places to fall into.
    QCOMPARE(text->text(), QStringLiteral("  /  /    "));
    QTest::keyClicks(text, "31122025");
    QCOMPARE(s.editor->date(), QDate(2025, 12, 31));
}

void TstEditors::digitsOnly()
{
    // Shown passes the 3 on ahead of the parent. It caps the length: of the digits 1, 2, 3 and 4
    // typed below, the last is refused.
    Shown<DigitsLineEdit> s(3);
    QVERIFY(s.show());
    QTest::keyClicks(s.editor, "1a-2 .x34");
    QCOMPARE(s.editor->text(), QStringLiteral("123"));
    // A letter typed over a selection keeps the selected digits.
    s.editor->selectAll();
    QTest::keyClicks(s.editor, "z");
    QCOMPARE(s.editor->text(), QStringLiteral("123"));
}

// The drop-down calendar is framed, apart from what lies beneath it.
void TstEditors::calendarHasAFrame()
{
    Shown<DateEdit> s;
    QVERIFY(s.show());
    s.editor->showCalendar();
    QCalendarWidget *calendar = s.editor->calendar();
    QTRY_VERIFY(calendar->isVisible());
    // The sample points come from the size of the image and not of the widget, because a grab is
    // in device pixels and is larger than the widget on a scaled screen.
    const QImage image = calendar->grab().toImage();
    const QColor frame = calendar->palette().color(QPalette::Shadow);
    for (const QPoint &edge :
        { QPoint(0, image.height() / 2), QPoint(image.width() - 1, image.height() / 2),
            QPoint(image.width() / 2, 0), QPoint(image.width() / 2, image.height() - 1) })
        QCOMPARE(image.pixelColor(edge).rgb(), frame.rgb());
    // Inside the frame the days are drawn as before.
    QVERIFY(image.pixelColor(image.width() / 2, image.height() / 2).rgb() != frame.rgb());
    calendar->hide();
}

void TstEditors::currencyRefusalNamesTheForm_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    // The point is taken for a mistyped decimal comma, and the message offers the user's own
    // number corrected: 6.40 becomes 6,40.
    QTest::newRow("point for the comma")
        << 4 << "6.40"
        << QStringLiteral("Valor inválido: 6.40. Use vírgula para os decimais: 6,40.");
    // Only the last point is swapped. The earlier one stays as the thousands separator, so 1.234.5
    // is offered as 1.234,5.
    QTest::newRow("grouped, then a point")
        << 4 << "1.234.5"
        << QStringLiteral("Valor inválido: 1.234.5. Use vírgula para os decimais: 1.234,5.");
    QTest::newRow("percentage") << 2 << "12.5"
                                << QStringLiteral(
                                       "Valor inválido: 12.5. Use vírgula para os decimais: 12,5.");
    // When a comma would not make a number either, the example shows the whole form.
    QTest::newRow("too many decimals after the point") << 2 << "1.234" << QString();
    // There is no point to swap here, so no corrected number can be offered and the message falls
    // back on a fixed example.
    QTest::newRow("two commas") << 4 << "1,2,3"
                                << QStringLiteral("Valor inválido: 1,2,3. Informe um número com "
                                                  "vírgula para os decimais, como 1.234,56.");
    QTest::newRow("a number") << 4 << "12,5" << QString();
}

// A refused offer says which form is wanted.
void TstEditors::currencyRefusalNamesTheForm()
{
    // Brazilian Portuguese uses the comma for decimals and the point for grouping, which the rows
    // rely on. The default is set before the editor is built, since a widget without a parent
    // takes its locale from it, and it stays in force for the whole process.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QFETCH(int, decimals);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    CurrencyEdit edit(decimals);
    edit.setText(typed);
    QCOMPARE(edit.refusal(), refusal);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it, or the meta-object code would be missing at link time.
QTEST_MAIN(TstEditors)
#include "tst_editors.moc"

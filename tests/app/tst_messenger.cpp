/*
 * Puts real message boxes on the screen through a QtMessenger and checks what they show, what they
 * answer and where the focus ends up. A messenger call blocks until its box closes, so each test
 * arms whenModalOpens() first; the probe then runs inside the box's own event loop, copies what it
 * needs into locals of the test and closes the box. The comparisons come after the call has
 * returned. initTestCase() has to install the translations before any of this, because the
 * expected button texts are Portuguese.
 */
#include "app/qtmessenger.h"
#include "app/qttranslations.h"
#include "modalprobe.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Picks the messenger call made by show() and boxAsWideAsItsTitle(). confirmDestructive() and
// ask() have no value here; the tests for them call the messenger directly.
enum class Kind { Warning, Notice, Confirm, Information, Error };

// What a probe copied from the box while it was open, since the box can no longer be asked once
// the messenger call has returned.
struct Shown
{
    // Stays false when the modal window was no QMessageBox. Tests check it before the other
    // members, which would otherwise be compared at their defaults.
    bool seen = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Collects captions in the fixed order Yes, No, Ok, Cancel, not in the order the platform lays the
// buttons out, so one expected list fits any style. The mnemonic mark goes too: "&Sim" is compared
// as "Sim". A button outside these four would not appear in the list.
QStringList buttonTexts(const QMessageBox *box)
{
    QStringList texts;
    for (QMessageBox::StandardButton b :
        { QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel })
        if (QAbstractButton *button = box->button(b))
            texts << button->text().remove(QLatin1Char('&'));
    return texts;
}

// Shows one message through the messenger, records the box and presses `answer`.
Shown show(QObject *owner, QtMessenger &messenger, Kind kind, const QString &text,
    QMessageBox::StandardButton answer = QMessageBox::Ok, bool *confirmed = nullptr)
{
    Shown shown;
    // The probe writes to `shown` by reference. That works because the messenger call in the
    // switch below does not return before the box is closed, so this frame is still there when the
    // probe runs.
    whenModalOpens(owner, [&shown, answer](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return;
        shown.seen = true;
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.buttons = buttonTexts(box);
        // A box without the `answer` button is rejected instead. confirmAnswers() uses this: the
        // confirmation offers Yes and No alone, so asking for Cancel finds no button and closes
        // the box unanswered.
        if (QAbstractButton *b = box->button(answer))
            b->click();
        else
            box->reject();
    });
    switch (kind) {
    case Kind::Warning:
        messenger.warning(text);
        break;
    case Kind::Notice:
        messenger.notice(text);
        break;
    case Kind::Confirm: {
        const bool yes = messenger.confirm(text);
        // The result is stored in a local first because `confirmed` may be null. Kinds other than
        // Confirm leave the caller's variable as it was.
        if (confirmed)
            *confirmed = yes;
        break;
    }
    case Kind::Information:
        messenger.information(text);
        break;
    case Kind::Error:
        messenger.error(text);
        break;
    }
    return shown;
}

} // namespace

class TstMessenger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void boxes_data();
    void boxes();
    void lineBreaks_data();
    void lineBreaks();
    void confirmAnswers_data();
    void confirmAnswers();
    void enterAnswersSim();
    void defaultButtons_data();
    void defaultButtons();
    void questionAnswers_data();
    void questionAnswers();
    void boxAsWideAsItsTitle_data();
    void boxAsWideAsItsTitle();
    void focusComesBack();
};

void TstMessenger::initTestCase()
{
    // Qt's own button texts come in Portuguese, as in the program.
    QVERIFY(installQtTranslations(*qApp));
}

void TstMessenger::boxes_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QStringList>("buttons");
    // Shared by the rows whose box has a single button; the confirmation lists its own two.
    const QStringList ok { QStringLiteral("OK") };
    QTest::newRow("warning keeps the platform title")
        << Kind::Warning << "Warning" << QMessageBox::Warning << ok;
    QTest::newRow("notice has no icon") << Kind::Notice << "Aviso" << QMessageBox::NoIcon << ok;
    QTest::newRow("confirmation asks Sim or Não")
        << Kind::Confirm << "Confirmação" << QMessageBox::Question
        << QStringList { QStringLiteral("Sim"), QStringLiteral("Não") };
    QTest::newRow("information") << Kind::Information << "Informação" << QMessageBox::Information
                                 << ok;
    // The application title of this executable, "tst_messenger".
    QTest::newRow("error box takes the application title")
        << Kind::Error << "Tst_messenger" << QMessageBox::Critical << ok;
}

void TstMessenger::boxes()
{
    QFETCH(Kind, kind);
    QFETCH(QString, title);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QStringList, buttons);

    QtMessenger messenger;
    const QString text = QStringLiteral("Informações salvas com sucesso !");
    // The confirmation has no OK button, so it is answered by its No; every other kind here is
    // closed by OK.
    const Shown shown = show(
        this, messenger, kind, text, kind == Kind::Confirm ? QMessageBox::No : QMessageBox::Ok);
    QVERIFY(shown.seen);
    QCOMPARE(shown.title, title);
    QCOMPARE(shown.icon, icon);
    QCOMPARE(shown.buttons, buttons);
    QCOMPARE(shown.text, text);
}

void TstMessenger::lineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lone carriage return") << "Lote 1\rLote 2\rLote 3"
                                          << "Lote 1\nLote 2\nLote 3";
    // The pair has to be taken as one unit. Turning each of the two characters into a line feed
    // would give "Lote 1\n\nLote 2", with an empty line between the lots.
    QTest::newRow("carriage return and line feed make one break") << "Lote 1\r\nLote 2"
                                                                  << "Lote 1\nLote 2";
    QTest::newRow("line feed stays") << "Lote 1\nLote 2"
                                     << "Lote 1\nLote 2";
    // Plain text: a message that looks like markup is shown as it is.
    QTest::newRow("markup is text") << "<b>Valor</b> & <i>marca</i>"
                                    << "<b>Valor</b> & <i>marca</i>";
}

void TstMessenger::lineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QtMessenger messenger;
    const Shown box = show(this, messenger, Kind::Notice, text);
    QVERIFY(box.seen);
    QCOMPARE(box.text, shown);
}

void TstMessenger::confirmAnswers_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Sim") << QMessageBox::Yes << true;
    QTest::newRow("Não") << QMessageBox::No << false;
    QTest::newRow("closed without an answer") << QMessageBox::Cancel << false;
}

void TstMessenger::confirmAnswers()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, confirmed);
    QtMessenger messenger;
    // Starts as the opposite of the expected answer, so that a result which was never written
    // fails the comparison.
    bool result = !confirmed;
    const Shown shown = show(this, messenger, Kind::Confirm,
        QStringLiteral("Você deseja zerar todos os valores dos itens?"), answer, &result);
    QVERIFY(shown.seen);
    QCOMPARE(result, confirmed);
}

// Yes is the default button: Enter in the box answers "Sim".
void TstMessenger::enterAnswersSim()
{
    QtMessenger messenger;
    QString defaultText;
    whenModalOpens(this, [&defaultText](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return;
        // Read before the key is sent, because the key closes the box.
        if (QAbstractButton *b = box->defaultButton())
            defaultText = b->text().remove(QLatin1Char('&'));
        QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(messenger.confirm(QStringLiteral("Você deseja zerar todos os valores dos itens?")));
    QCOMPARE(defaultText, QStringLiteral("Sim"));
}

// The key pressed in the box answers by its default button, and its escape button for Esc:
// a destructive confirmation defaults to "Não"; the three-way question to "Sim".
void TstMessenger::defaultButtons_data()
{
    // A string and not a Kind, since the destructive confirmation and the three-way question are
    // not among the kinds.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<int>("answer"); // 0 Sim, 1 Não, 2 Cancelar
    const QStringList yesNo { QStringLiteral("Sim"), QStringLiteral("Não") };
    const QStringList three { QStringLiteral("Sim"), QStringLiteral("Não"),
        QStringLiteral("Cancelar") };
    QTest::newRow("confirmation, Enter answers Sim")
        << "confirm" << Qt::Key_Return << yesNo << "Sim" << 0;
    QTest::newRow("destructive confirmation, Enter answers Não")
        << "destructive" << Qt::Key_Return << yesNo << "Não" << 1;
    QTest::newRow("destructive confirmation, Esc answers Não")
        << "destructive" << Qt::Key_Escape << yesNo << "Não" << 1;
    QTest::newRow("question, Enter answers Sim") << "ask" << Qt::Key_Return << three << "Sim" << 0;
    QTest::newRow("question, Esc cancels") << "ask" << Qt::Key_Escape << three << "Sim" << 2;
}

void TstMessenger::defaultButtons()
{
    QFETCH(QString, kind);
    QFETCH(Qt::Key, key);
    QFETCH(QStringList, buttons);
    QFETCH(QString, defaultButton);
    QFETCH(int, answer);
    QtMessenger messenger;
    Shown shown;
    QString defaultText;
    whenModalOpens(this, [&, key](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return;
        shown.seen = true;
        shown.title = box->windowTitle();
        shown.icon = box->icon();
        shown.buttons = buttonTexts(box);
        if (QAbstractButton *b = box->defaultButton())
            defaultText = b->text().remove(QLatin1Char('&'));
        QTest::keyClick(box, key);
    });
    const QString text = QStringLiteral("Você deseja zerar todos os valores dos itens?");
    // No row expects -1. A confirmation maps true to 0 and false to 1; ask() gives its enum's
    // number directly, so the rows rely on Sim being 0 and Cancelar being 2 in Messenger::Answer.
    int got = -1;
    if (kind == QLatin1String("confirm"))
        got = messenger.confirm(text) ? 0 : 1;
    else if (kind == QLatin1String("destructive"))
        got = messenger.confirmDestructive(text) ? 0 : 1;
    else
        got = int(messenger.ask(text));
    QVERIFY(shown.seen);
    QCOMPARE(shown.title, QStringLiteral("Confirmação"));
    QCOMPARE(shown.icon, QMessageBox::Question);
    QCOMPARE(shown.buttons, buttons);
    QCOMPARE(defaultText, defaultButton);
    QCOMPARE(got, answer);
}

void TstMessenger::questionAnswers_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("button");
    QTest::addColumn<Messenger::Answer>("answer");
    QTest::newRow("Sim") << QMessageBox::Yes << Messenger::Answer::Sim;
    QTest::newRow("Não") << QMessageBox::No << Messenger::Answer::Nao;
    QTest::newRow("Cancelar") << QMessageBox::Cancel << Messenger::Answer::Cancelar;
}

void TstMessenger::questionAnswers()
{
    QFETCH(QMessageBox::StandardButton, button);
    QFETCH(Messenger::Answer, answer);
    QtMessenger messenger;
    whenModalOpens(this, [button](QWidget *w) {
        // The question offers all three buttons, so the one under test is clicked without the
        // fallback that show() has.
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->button(button)->click();
    });
    QCOMPARE(messenger.ask(QStringLiteral("Deseja gravar?")), answer);
}

void TstMessenger::boxAsWideAsItsTitle_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("warning") << Kind::Warning;
    QTest::newRow("notice") << Kind::Notice;
    QTest::newRow("confirmation") << Kind::Confirm;
    QTest::newRow("error") << Kind::Error;
}

// A short text must not make the box narrower than its title: the title bar would cut it.
void TstMessenger::boxAsWideAsItsTitle()
{
    QFETCH(Kind, kind);
    QtMessenger messenger(QStringLiteral("Propostas"));
    int width = 0;
    // Taken from the box and not written into the rows, so the width asked for below follows
    // whatever title each kind really shows.
    QString title;
    whenModalOpens(this, [&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return;
        // Measured while the box is on the screen, before reject() closes it.
        width = box->width();
        title = box->windowTitle();
        box->reject();
    });
    switch (kind) {
    case Kind::Warning:
        messenger.warning(QStringLiteral("Ok"));
        break;
    case Kind::Notice:
        messenger.notice(QStringLiteral("Ok"));
        break;
    case Kind::Confirm:
        messenger.confirm(QStringLiteral("Ok?"));
        break;
    default:
        messenger.error(QStringLiteral("Ok"));
        break;
    }
    QVERIFY(!title.isEmpty());
    // The title is measured in bold as the wider case for a title bar. The extra room is 3 * 24 +
    // 24 = 96 pixels, so a title 100 pixels wide needs a box of at least 196.
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The title with a title bar's icon and three buttons beside it.
    const int needed = QFontMetrics(bold).horizontalAdvance(title) + 3 * 24 + 24;
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

// After the box the focus is back in the editor the user was typing in.
void TstMessenger::focusComesBack()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QLineEdit(&window);
    // The second editor is the one being typed in, and the probe moves the focus to the first. A
    // messenger that left the focus alone would therefore end on `first` and fail.
    auto *typing = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(typing);
    window.show();
    // A widget has the application's focus only in the active window, so the window is made active
    // before setFocus() is checked.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    typing->setFocus();
    QTRY_VERIFY(typing->hasFocus());
    QtMessenger messenger;
    whenModalOpens(this, [&](QWidget *w) {
        // While the box is up another control takes the focus, as a page's handler may.
        first->setFocus();
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->accept();
    });
    messenger.notice(QStringLiteral("CNPJ Inválido!"));
    // The window's own focus is the editor, also before the window manager gives the window
    // back its activation.
    QCOMPARE(window.focusWidget(), typing);
    // QApplication::focusWidget() needs the window active again, unlike window.focusWidget()
    // above. The activation may arrive with later events, hence the waiting comparison.
    QApplication::setActiveWindow(&window);
    QTRY_COMPARE(QApplication::focusWidget(), typing);
}

QTEST_MAIN(TstMessenger)
#include "tst_messenger.moc"

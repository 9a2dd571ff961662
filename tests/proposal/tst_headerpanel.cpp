/*
 * Drives the header panel with simulated keys and clicks and compares what it shows with the
 * QCabecalho record and with the item file on disk. Each test builds its own Fixture, whose
 * start() writes the rows to a folder, loads the store and activates the window, so nothing
 * carries over between tests. Typed text passes through three places: it sits in its editor, a
 * change of focus carries it into the header field, and a post writes it to the row that sorts
 * first by LOTE and ORDEM. Messages are read back from the RecordingMessenger, and the functions
 * ending in _data supply the cases for their namesakes.
 */
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "proposal/ui/headerpanel.h"
#include "recordingmessenger.h"
#include "storestartup.h"
#include "widgets/dateedit.h"
#include "widgets/digitsedit.h"
#include "widgets/maskededit.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

const QString comercial = QStringLiteral("Comercial.xml");

// A folder with the item file, its store started as the program starts it, and the header
// panel in a window of its own, with the tool-bar editors under it, shown and active.
struct Fixture
{
    // Members are destroyed in reverse order: the window goes first, with the panel in it, while
    // the store and the messenger the panel was given still exist. Keep the window declared after
    // both.
    DataFolder dir;
    RecordingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its layout. Null until start() has built it, so the accessors
    // below must not be used before that.
    HeaderPanel *panel = nullptr;

    // Gives false when the file cannot be written, when loading reports an error on the item file,
    // or when the window does not become active. Pass false for lockFromFirstRow to leave the
    // identification open to typing, or when there is no header row to read it from.
    bool start(const QList<Row> &rows, bool lockFromFirstRow = true)
    {
        if (!dir.write(comercial, comercialPacket(rows)))
            return false;
        store = std::make_unique<ProposalStore>(dir.path());
        // The rules go in before startUp(), so that they are already in place when the data is
        // loaded.
        installProposalRules(*store);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        panel = new HeaderPanel(*store, messenger);
        layout->addWidget(panel);
        auto *toolBar = new QWidget;
        auto *row = new QHBoxLayout(toolBar);
        // The panel hands out these five widgets but the caller places them. The casts give the
        // braced list a single element type. Once in toolBar's layout they are no longer
        // descendants of the panel, so child() cannot find them and the tests reach them through
        // the panel's accessors.
        for (QWidget *w : { static_cast<QWidget *>(panel->dateCaption()),
                 static_cast<QWidget *>(panel->dateEditor()),
                 static_cast<QWidget *>(panel->validityCaption()),
                 static_cast<QWidget *>(panel->validityEditor()),
                 static_cast<QWidget *>(panel->daysLabel()) }) {
            row->addWidget(w);
            w->show();
        }
        layout->addWidget(toolBar);
        if (!startUp(*store).commercialError.isEmpty())
            return false;
        if (lockFromFirstRow) {
            // The start-up locks from the row it read; here, the first row in sort order.
            panel->BloqueiaIdentificacao(store->QCabecalho.fieldByName("TIPOPESSOA").asString(),
                store->QCabecalho.fieldByName("CNPJ_CPF").asString());
        }
        window->show();
        // Keyboard focus needs an active window. Without this, hasFocus() would stay false and
        // focusInto() would wait until it timed out.
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowActive(window.get());
    }

    // Searches below the panel by object name and type. Null when either does not match.
    template <class T>
    T *child(const char *name) const
    {
        return panel->findChild<T *>(QString::fromLatin1(name));
    }
    MaskedLineEdit *numero() const { return child<MaskedLineEdit>("DBEdit1"); }
    // The value in the header record, which may be edited and not yet posted. Compare with
    // saved(), which sees only what a post has written.
    QString header(const char *field) const
    {
        return store->QCabecalho.fieldByName(field).asString();
    }
    // The saved item file's rows, as LOTE.ORDEM -> the value of `field`.
    QMap<QString, QString> saved(std::string_view field) const
    {
        // The file is read afresh at each call, so a result taken before a post does not change
        // afterwards.
        const Packet p = readPacket(dir.read(comercial));
        QMap<QString, QString> out;
        for (int i = 0; i < liveCount(p); ++i)
            out[liveText(p, i, "LOTE") + '.' + liveText(p, i, "ORDEM")] = liveText(p, i, field);
        return out;
    }
};

// A row without the two identification attributes that itemRow() supplies. With those left in, the
// panel locks, as lockedTypeTakesNoClick shows.
Row freeItem(int lote, int ordem)
{
    return itemRow(lote, ordem).unset("TIPOPESSOA").unset("CNPJ_CPF");
}

// Items out of order: the first row in LOTE, ORDEM order (1.1) is the file's second.
QList<Row> freeItems()
{
    return { freeItem(2, 1), freeItem(1, 1), freeItem(1, 2) };
}

// Asks the accessibility interface, as a screen reader would, instead of reading the widget's own
// accessibleName property. Empty when the widget has no interface.
QString accessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Besides giving w the focus, this takes it from the previous editor, which is what makes that
// editor write its text to the header field. Tests therefore call it on some other widget before
// they read header().
void focusInto(QWidget *w)
{
    w->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w->hasFocus());
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row.
class TstHeaderPanel : public QObject
{
    Q_OBJECT
private slots:
    void lockByStoredIdentification_data();
    void lockByStoredIdentification();
    void lockedTypeTakesNoClick();
    void noTypeShowsCnpjLayout();
    void choosingTypeRelabels();

    void leavingNumberChecks_data();
    void leavingNumberChecks();
    void lockedInvalidNumberLetsFocusGo();
    void validNumberGoesToFirstItemRowOnly();
    void emptyNumberIsReplicatedWithoutCheck();
    void closingPostsNoRefusedNumber_data();
    void closingPostsNoRefusedNumber();

    void keyFilters();
    void telephoneTakesTenOrElevenDigits();
    void editorsAcceptTheirFieldWidth();
    void captionsNameTheirEditors();
    void tabOrder();
    void noteAndCheckBoxShowTheirWholeText();

    void emptyDateStaysNull();
    void typedDateAndValidity();
    void invalidDateIsRefused();
    void closedHeaderDisablesEditors();
};

// The lock needs both parts: a type the selector can show, F or J, and a number that is not blank.
// Whether the check digits are right plays no part; lockedInvalidNumberLetsFocusGo locks on a
// wrong number.
void TstHeaderPanel::lockByStoredIdentification_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<bool>("locked");
    QTest::newRow("J and a number") << "J"
                                    << "11444777000161" << true;
    QTest::newRow("F and a number") << "F"
                                    << "52998224725" << true;
    QTest::newRow("J and an alphanumeric number") << "J"
                                                  << "12ABC34501DE35" << true;
    QTest::newRow("no type") << ""
                             << "11444777000161" << false;
    // A type alone must not lock: the save could never pass its checks.
    QTest::newRow("J without a number") << "J"
                                        << "" << false;
    QTest::newRow("F with blanks only") << "F"
                                        << "   " << false;
    // "S" is a natural person for the formatter, but the selector cannot show it.
    QTest::newRow("S and a number") << "S"
                                    << "52998224725" << false;
}

void TstHeaderPanel::lockByStoredIdentification()
{
    QFETCH(QString, tipo);
    QFETCH(QString, numero);
    QFETCH(bool, locked);
    Row first = itemRow(1, 1).set("TIPOPESSOA", tipo).set("CNPJ_CPF", numero);
    // An empty column stands for an attribute absent from the row, not for one present with an
    // empty value. The case with blanks only keeps its attribute.
    if (tipo.isEmpty())
        first.unset("TIPOPESSOA");
    if (numero.isEmpty())
        first.unset("CNPJ_CPF");
    Fixture f;
    QVERIFY(f.start({ first }));
    QCOMPARE(f.panel->identificationLocked(), locked);
    QCOMPARE(f.numero()->isReadOnly(), locked);
    // QGroupBox has no readOnly property of its own. If none was ever set, the invalid QVariant
    // reads as false, which is the unlocked answer.
    QCOMPARE(f.child<QGroupBox>("DBRadioGroup1")->property("readOnly").toBool(), locked);
    // The other editors stay free either way.
    QVERIFY(!f.child<QLineEdit>("DBEdit2")->isReadOnly());
    QVERIFY(!f.child<QLineEdit>("DBEdit3")->isReadOnly());
    // A locked editor still takes the focus but drops the key. value() is the number without the
    // template's punctuation, so it can be compared with the stored text directly.
    if (locked) {
        focusInto(f.numero());
        QTest::keyClicks(f.numero(), "9");
        QCOMPARE(f.numero()->value(), numero);
    }
}

void TstHeaderPanel::lockedTypeTakesNoClick()
{
    Fixture f;
    QVERIFY(f.start({ itemRow(1, 1) }));
    auto *fisico = f.child<QRadioButton>("rbFisico");
    auto *juridico = f.child<QRadioButton>("rbJuridico");
    QVERIFY(juridico->isChecked());
    QTest::mouseClick(fisico, Qt::LeftButton);
    // Moving the focus gives a wrongly accepted click its chance to reach the field before
    // TIPOPESSOA is read.
    focusInto(f.numero());
    QVERIFY(juridico->isChecked());
    QCOMPARE(f.header("TIPOPESSOA"), QStringLiteral("J"));
}

void TstHeaderPanel::noTypeShowsCnpjLayout()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    QVERIFY(!f.panel->identificationLocked());
    QVERIFY(!f.child<QRadioButton>("rbFisico")->isChecked());
    QVERIFY(!f.child<QRadioButton>("rbJuridico")->isChecked());
    QCOMPARE(f.child<QLabel>("lblTipoPessoa")->text(), QStringLiteral("CNPJ"));
    QCOMPARE(f.child<QLabel>("Label14")->text(), QStringLiteral("Inscrição Estadual"));
    // With nothing stored, the editor shows the bare template: 2, 3, 3, 4 and 2 blanks, the
    // fourteen places of a CNPJ.
    QCOMPARE(f.numero()->text(), QStringLiteral("  .   .   /    -  "));
}

void TstHeaderPanel::choosingTypeRelabels()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    auto *fisico = f.child<QRadioButton>("rbFisico");
    QTest::mouseClick(fisico, Qt::LeftButton);
    QVERIFY(fisico->isChecked());
    // The click alone checks the button; the header is read after the focus has moved on.
    focusInto(f.numero());
    QCOMPARE(f.header("TIPOPESSOA"), QStringLiteral("F"));
    QCOMPARE(f.child<QLabel>("lblTipoPessoa")->text(), QStringLiteral("CPF"));
    QCOMPARE(f.child<QLabel>("Label14")->text(), QStringLiteral("RG"));
    QCOMPARE(accessibleName(f.numero()), QStringLiteral("CPF"));
    QCOMPARE(f.numero()->text(), QStringLiteral("   .   .   -  "));
    // The template is set on the field as well as on the editor, so both must follow the type.
    QCOMPARE(f.store->QCabecalho.fieldByName("CNPJ_CPF").editMask(),
        QStringLiteral("999.999.999-99;0; "));
    QTest::keyClicks(f.numero(), "52998224725");
    QCOMPARE(f.numero()->text(), QStringLiteral("529.982.247-25"));

    auto *juridico = f.child<QRadioButton>("rbJuridico");
    QTest::mouseClick(juridico, Qt::LeftButton);
    focusInto(f.child<QLineEdit>("DBEdit2"));
    QCOMPARE(f.header("TIPOPESSOA"), QStringLiteral("J"));
    QCOMPARE(f.child<QLabel>("lblTipoPessoa")->text(), QStringLiteral("CNPJ"));
    QCOMPARE(f.child<QLabel>("Label14")->text(), QStringLiteral("Inscrição Estadual"));
    // Changing the template does not touch the stored number.
    QCOMPARE(f.header("CNPJ_CPF"), QStringLiteral("52998224725"));
    // The eleven digits fill the longer template from the left: 52, 998, 224, then 725 with one
    // blank after it, and the last two places stay blank.
    QCOMPARE(f.numero()->text(), QStringLiteral("52.998.224/725 -  "));
}

// An empty tipo leaves the attribute out of the rows, and an empty warning means that the number
// is accepted and saved.
void TstHeaderPanel::leavingNumberChecks_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    // Eleven ones pass the check-digit arithmetic: the weighted sums are 54 and 65, both leave 10
    // when divided by 11, and 11 - 10 gives the 1 that is there. Only a separate rule against
    // repeated digits refuses them.
    QTest::newRow("cpf repeated digits") << "F"
                                         << "11111111111"
                                         << "CPF Inválido!";
    // Differs from the valid 52998224725 in the second check digit alone. The weighted sum for it
    // is 347, which leaves 6 when divided by 11, and 11 - 6 gives 5, not 6.
    QTest::newRow("cpf wrong digit") << "F"
                                     << "52998224726"
                                     << "CPF Inválido!";
    // A partly filled number is checked like a full one; only an empty number goes unchecked.
    QTest::newRow("cpf too short") << "F"
                                   << "5299822"
                                   << "CPF Inválido!";
    QTest::newRow("cnpj wrong digit") << "J"
                                      << "11444777000162"
                                      << "CNPJ Inválido!";
    // Typed in lower case on purpose: the header must hold the letters in upper case, even for a
    // refused number.
    QTest::newRow("cnpj alphanumeric wrong") << "J"
                                             << "12abc34501de36"
                                             << "CNPJ Inválido!";
    // With no type the layout is the CNPJ's, and so is the check.
    QTest::newRow("no type, invalid") << ""
                                      << "11444777000162"
                                      << "CNPJ Inválido!";
    QTest::newRow("no type, valid cnpj") << ""
                                         << "11444777000161"
                                         << "";
    QTest::newRow("cnpj valid") << "J"
                                << "11444777000161"
                                << "";
    QTest::newRow("cnpj alphanumeric valid") << "J"
                                             << "12abc34501de35"
                                             << "";
    QTest::newRow("cpf valid") << "F"
                               << "52998224725"
                               << "";
}

void TstHeaderPanel::leavingNumberChecks()
{
    QFETCH(QString, tipo);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QList<Row> rows = freeItems();
    if (!tipo.isEmpty())
        for (Row &r : rows)
            r.set("TIPOPESSOA", tipo);
    Fixture f;
    QVERIFY(f.start(rows));
    // Taken before any typing. Comparing the whole file later shows that a refusal wrote nothing
    // at all, not just that the number is missing.
    const QByteArray before = f.dir.read(comercial);
    focusInto(f.numero());
    QTest::keyClicks(f.numero(), typed);
    // A real Tab key, not focusInto(): where the focus ends is part of the result here, and a
    // refusal must bring it back to the number.
    QTest::keyClick(f.numero(), Qt::Key_Tab);
    if (warning.isEmpty()) {
        QVERIFY(f.messenger.log().isEmpty());
        QTRY_VERIFY(f.child<QLineEdit>("DBEdit2")->hasFocus());
        // The number has been posted, since the file holds it, yet the header is in Edit again,
        // ready for the next editor.
        QCOMPARE(f.store->QCabecalho.state(), DatasetState::Edit);
        QCOMPARE(f.saved("CNPJ_CPF").value("1.1"), typed.toUpper());
    } else {
        QCOMPARE(f.messenger.texts(RecordingMessenger::Kind::Warning), QStringList { warning });
        // Waits, because the focus may come back only once further events have been handled.
        QTRY_VERIFY(f.numero()->hasFocus());
        // The invalid number stays in the header; nothing was posted or saved.
        QCOMPARE(f.header("CNPJ_CPF"), typed.toUpper());
        QCOMPARE(f.dir.read(comercial), before);
    }
}

void TstHeaderPanel::lockedInvalidNumberLetsFocusGo()
{
    Fixture f;
    // itemRow()'s own type stays in the row, so the panel locks on this number although its last
    // digit should be 1.
    QVERIFY(f.start({ itemRow(1, 1).set("CNPJ_CPF", "11444777000162") }));
    QVERIFY(f.numero()->isReadOnly());
    focusInto(f.numero());
    QTest::keyClick(f.numero(), Qt::Key_Tab);
    // The warning still appears, but the number is read-only and cannot be corrected, so holding
    // the focus on it would trap the user there.
    QCOMPARE(f.messenger.texts(RecordingMessenger::Kind::Warning),
        QStringList { QStringLiteral("CNPJ Inválido!") });
    QTRY_VERIFY(f.child<QLineEdit>("DBEdit2")->hasFocus());
}

void TstHeaderPanel::validNumberGoesToFirstItemRowOnly()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    QTest::mouseClick(f.child<QRadioButton>("rbJuridico"), Qt::LeftButton);
    focusInto(f.numero());
    QTest::keyClicks(f.numero(), "12abc34501de35");
    // The letters are raised and the punctuation comes from the template: only the fourteen
    // characters were typed.
    QCOMPARE(f.numero()->text(), QStringLiteral("12.ABC.345/01DE-35"));
    QTest::keyClick(f.numero(), Qt::Key_Tab);
    QTRY_VERIFY(f.child<QLineEdit>("DBEdit2")->hasFocus());
    QVERIFY(f.messenger.log().isEmpty());
    QCOMPARE(f.header("CNPJ_CPF"), QStringLiteral("12ABC34501DE35"));
    // Row 1.1 is second in the file but first in sort order, and it alone receives the number. The
    // other two rows must stay without one.
    QCOMPARE(f.saved("CNPJ_CPF"),
        (QMap<QString, QString> { { "1.1", "12ABC34501DE35" }, { "1.2", "" }, { "2.1", "" } }));
    // The type chosen earlier goes to disk in the same post as the number.
    QCOMPARE(f.saved("TIPOPESSOA"),
        (QMap<QString, QString> { { "1.1", "J" }, { "1.2", "" }, { "2.1", "" } }));

    // A later editor's text reaches the first row at the next post.
    QTest::keyClicks(f.child<QLineEdit>("DBEdit2"), "123456");
    focusInto(f.child<QLineEdit>("DBEdit3"));
    QCOMPARE(f.header("INSC_ESTADUAL"), QStringLiteral("123456"));
    // Leaving DBEdit2 put the text in the header only. Unlike leaving the number, it does not
    // post, so the test does so before it looks at the file.
    f.store->QCabecalho.post();
    QCOMPARE(f.saved("INSC_ESTADUAL"),
        (QMap<QString, QString> { { "1.1", "123456" }, { "1.2", "" }, { "2.1", "" } }));
}

void TstHeaderPanel::emptyNumberIsReplicatedWithoutCheck()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    QTest::mouseClick(f.child<QRadioButton>("rbFisico"), Qt::LeftButton);
    focusInto(f.numero());
    // Nothing was typed. The check is skipped, but the post still takes place: the type reaches
    // row 1.1 and the header returns to Edit.
    QTest::keyClick(f.numero(), Qt::Key_Tab);
    QTRY_VERIFY(f.child<QLineEdit>("DBEdit2")->hasFocus());
    QVERIFY(f.messenger.log().isEmpty());
    QCOMPARE(f.saved("TIPOPESSOA").value("1.1"), QStringLiteral("F"));
    QCOMPARE(f.store->QCabecalho.state(), DatasetState::Edit);
}

// Closing keeps what was typed, but a number that failed its check goes back to the one
// stored when the edit began, so that the files never hold it.
void TstHeaderPanel::closingPostsNoRefusedNumber_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("onDisk");
    QTest::newRow("an invalid CNPJ over a valid one") << "11444777000161"
                                                      << "11444777000162"
                                                      << "11444777000161";
    QTest::newRow("an invalid CNPJ over none") << ""
                                               << "11444777000162"
                                               << "";
    QTest::newRow("a valid CNPJ over another is posted") << "11444777000161"
                                                         << "11222333000181"
                                                         << "11222333000181";
}

void TstHeaderPanel::closingPostsNoRefusedNumber()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, onDisk);
    QList<Row> rows = freeItems();
    for (Row &r : rows) {
        r.set("TIPOPESSOA", "J");
        if (!stored.isEmpty())
            r.set("CNPJ_CPF", stored);
    }
    Fixture f;
    // Not locked, so that the number can be typed over.
    QVERIFY(f.start(rows, false));
    // The contact is entered before the number so that the test can tell a number put back from a
    // whole edit thrown away.
    focusInto(f.child<QLineEdit>("DBEdit4"));
    QTest::keyClicks(f.child<QLineEdit>("DBEdit4"), QStringLiteral("Maria"));
    focusInto(f.numero());
    // Typing must replace the stored number. A full template refuses further characters, so
    // without the selection the new digits would be lost.
    f.numero()->selectAll();
    QTest::keyClicks(f.numero(), typed);
    // Closing right away, the number's text still in its editor.
    f.panel->postOnClose();
    // Closing ends the edit, whereas leaving a valid number puts the header back into Edit.
    QCOMPARE(f.store->QCabecalho.state(), DatasetState::Browse);
    QCOMPARE(f.header("CNPJ_CPF"), onDisk);
    QCOMPARE(f.saved("CNPJ_CPF").value("1.1"), onDisk);
    QCOMPARE(f.saved("NOME_CONTATO").value("1.1"), QStringLiteral("Maria"));
}

void TstHeaderPanel::keyFilters()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    auto *inscricao = f.child<QLineEdit>("DBEdit2");
    focusInto(inscricao);
    // Letters, blanks and punctuation are dropped one by one and the digits around them kept,
    // which leaves 123.
    QTest::keyClicks(inscricao, "12a.b -3/");
    QCOMPARE(inscricao->text(), QStringLiteral("123"));
    QTest::keyClick(inscricao, Qt::Key_Backspace);
    QCOMPARE(inscricao->text(), QStringLiteral("12"));

    // A character the data files cannot hold is refused as it is typed.
    auto *nome = f.child<QLineEdit>("DBEdit3");
    focusInto(nome);
    for (QChar c : QString::fromUtf8("Açaí Ω€")) {
        // keyClicks takes Latin-1 only: send each character with its text.
        QTest::sendKeyEvent(QTest::Press, nome, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, nome, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Only Ω is missing. The euro sign is kept although Latin-1 lacks it, so the accepted set is
    // not simply Latin-1.
    QCOMPARE(nome->text(), QString::fromUtf8("Açaí €"));

    QTest::mouseClick(f.child<QRadioButton>("rbFisico"), Qt::LeftButton);
    focusInto(f.numero());
    QTest::keyClicks(f.numero(), "5a2.9 9-8");
    QCOMPARE(f.numero()->value(), QStringLiteral("52998"));
    QCOMPARE(f.numero()->text(), QStringLiteral("529.98 .   -  "));
    // Two presses remove two digits, 52998 to 529, and typing then goes on from the fourth place
    // of the template.
    QTest::keyClick(f.numero(), Qt::Key_Backspace);
    QTest::keyClick(f.numero(), Qt::Key_Backspace);
    QCOMPARE(f.numero()->value(), QStringLiteral("529"));
    QTest::keyClicks(f.numero(), "98224725");
    QCOMPARE(f.numero()->text(), QStringLiteral("529.982.247-25"));
    // Full: a further digit is refused rather than pushing one out.
    QTest::keyClicks(f.numero(), "1");
    QCOMPARE(f.numero()->value(), QStringLiteral("52998224725"));
}

void TstHeaderPanel::telephoneTakesTenOrElevenDigits()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    auto *telefone = f.child<MaskedLineEdit>("DBEdit6");
    focusInto(telefone);
    // The template follows the count of digits: ten are split 2-4-4 and eleven 2-5-4, so the
    // hyphen moves when the eleventh arrives.
    QTest::keyClicks(telefone, "9433211234");
    QCOMPARE(telefone->text(), QStringLiteral("(94) 3321-1234"));
    focusInto(f.child<QLineEdit>("DBEdit5"));
    // The field receives the digits alone, without brackets, blank or hyphen.
    QCOMPARE(f.header("TELEFONE"), QStringLiteral("9433211234"));

    focusInto(telefone);
    telefone->selectAll();
    QTest::keyClicks(telefone, "94991234567");
    QCOMPARE(telefone->text(), QStringLiteral("(94) 99123-4567"));
    focusInto(f.child<QLineEdit>("DBEdit5"));
    QCOMPARE(f.header("TELEFONE"), QStringLiteral("94991234567"));
}

// Every plain editor must stop at the width of its field in the header, so that no typed text is
// longer than the field can hold.
void TstHeaderPanel::editorsAcceptTheirFieldWidth()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    const QList<std::pair<const char *, const char *>> editors {
        { "DBEdit2", "INSC_ESTADUAL" },
        { "DBEdit3", "NOME_FORNECEDOR" },
        { "DBEdit4", "NOME_CONTATO" },
        { "DBEdit5", "ENDERECO" },
        { "DBEdit11", "BANCO" },
        { "DBEdit7", "AGENCIA" },
        { "DBEdit8", "CONTA" },
        { "DBEdit9", "RESPONSAVEL" },
        { "DBEdit10", "CARGO" },
    };
    for (const auto &[name, field] : editors) {
        auto *edit = f.child<QLineEdit>(name);
        QVERIFY2(edit, name);
        // The limit is compared with the field itself, not with a number repeated here, so a
        // change of field width needs no change in this loop.
        QCOMPARE(edit->maxLength(), f.store->QCabecalho.fieldByName(field).width());
    }
    // Typing past the width is refused at the keyboard, not cut at the write.
    auto *agencia = f.child<QLineEdit>("DBEdit7");
    focusInto(agencia);
    // Fourteen digits are typed, and the first ten are kept.
    QTest::keyClicks(agencia, "12345678901234");
    QCOMPARE(agencia->text(), QStringLiteral("1234567890"));
    focusInto(f.child<QLineEdit>("DBEdit8"));
    QCOMPARE(f.header("AGENCIA"), QStringLiteral("1234567890"));
}

void TstHeaderPanel::captionsNameTheirEditors()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    // DBEdit1 is called CNPJ because these rows have no type; choosing F would rename it to CPF.
    const QList<std::pair<const char *, QString>> captions {
        { "DBEdit1", QStringLiteral("CNPJ") },
        { "DBEdit2", QStringLiteral("Inscrição Estadual") },
        { "DBEdit3", QStringLiteral("RazãoSocial /Nome") },
        { "DBEdit4", QStringLiteral("Contato Nome") },
        { "DBEdit6", QStringLiteral("Contato Telefone") },
        { "DBEdit5", QStringLiteral("Endereço") },
        { "DBEdit11", QStringLiteral("Banco") },
        { "DBEdit7", QStringLiteral("Agência") },
        { "DBEdit8", QStringLiteral("Conta") },
        { "DBEdit9", QStringLiteral("Responsável") },
        { "DBEdit10", QStringLiteral("Cargo") },
        { "fMicro", QStringLiteral("MicroEmpresa (EPP-ME-MEI)") },
        { "DBRadioGroup1", QStringLiteral("Tipo Fornecedor") },
    };
    for (const auto &[name, caption] : captions) {
        // Looked up as a plain QWidget, since the list mixes line edits, a check box and a group
        // box.
        QWidget *w = f.child<QWidget>(name);
        QVERIFY2(w, name);
        QCOMPARE(accessibleName(w), caption);
    }
    QCOMPARE(accessibleName(f.panel->dateEditor()), QStringLiteral("Data Proposta:"));
    QCOMPARE(accessibleName(f.panel->dateEditor()->lineEdit()), QStringLiteral("Data Proposta:"));
    QCOMPARE(accessibleName(f.panel->validityEditor()), QStringLiteral("Validade Proposta:"));
    // The captions change on a panel already shown. The date's inner line edit has to be renamed
    // along with the DateEdit around it, because the inner one takes the focus.
    f.panel->setQuotationCaptions();
    QCOMPARE(accessibleName(f.panel->dateEditor()), QStringLiteral("Data Cotação:"));
    QCOMPARE(accessibleName(f.panel->dateEditor()->lineEdit()), QStringLiteral("Data Cotação:"));
    QCOMPARE(accessibleName(f.panel->validityEditor()), QStringLiteral("Validade Cotação:"));
    QCOMPARE(f.child<QCheckBox>("fMicro")->toolTip(),
        QStringLiteral(
            "Marcar se a empresa declarou como Microempresa / Empresa de Pequeno Porte"));
    QCOMPARE(f.child<QLabel>("lblInfo")->text(),
        QStringLiteral("As informações pertinentes aos dados da empresa serão atualizadas apenas "
                       "pela entidade. "));
}

// At their stated places, the note and the check box are as large as their text needs, the
// note within the panel, both clear of their neighbours.
void TstHeaderPanel::noteAndCheckBoxShowTheirWholeText()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    auto *note = f.child<QLabel>("lblInfo");
    auto *micro = f.child<QCheckBox>("fMicro");
    // Beside the registration with a gap, not touching it.
    QCOMPARE(note->y(), 57);
    // right() is the last column inside the widget, so adding 8 leaves seven free columns: with
    // right() at 100, the note starts at 108 or later and 101 to 107 stay empty.
    QVERIFY(note->x() >= f.child<QWidget>("DBEdit2")->geometry().right() + 8);
    QCOMPARE(micro->pos(), QPoint(714, 146));
    // The height a text needs depends on the width it is given, so it is asked for at the note's
    // present width.
    QVERIFY2(note->height() >= note->heightForWidth(note->width()),
        qPrintable(QStringLiteral("%1 < %2")
                       .arg(note->height())
                       .arg(note->heightForWidth(note->width()))));
    QVERIFY(micro->width() >= micro->sizeHint().width());
    QVERIFY(micro->height() >= micro->sizeHint().height());
    QVERIFY(f.panel->rect().contains(note->geometry()));
    // The window's edge cuts neither: the panel is as wide as they need.
    QVERIFY(f.panel->minimumWidth() > micro->geometry().right());
    QVERIFY(f.panel->width() > note->geometry().right());
    for (QWidget *w : { static_cast<QWidget *>(note), static_cast<QWidget *>(micro) }) {
        // Direct children only: their geometries share the panel's coordinates, while a widget
        // nested deeper is placed relative to its own parent.
        for (QWidget *other : f.panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (other != w && other->isVisible())
                QVERIFY2(!w->geometry().intersects(other->geometry()),
                    qPrintable(w->objectName() + " / " + other->objectName()));
    }
}

void TstHeaderPanel::tabOrder()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    focusInto(f.numero());
    // The order does not follow the numbers in the names: DBEdit6 comes before DBEdit5, DBEdit11
    // before DBEdit7, and the check box sits between DBEdit8 and DBEdit9.
    const QStringList expected { "DBEdit2", "DBEdit3", "DBEdit4", "DBEdit6", "DBEdit5", "DBEdit11",
        "DBEdit7", "DBEdit8", "fMicro", "DBEdit9", "DBEdit10" };
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        // Each Tab goes to whichever widget has the focus now, so one wrong stop shifts the rest
        // of the list. The number is empty here, so leaving it raises no warning that would hold
        // the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, expected);
    // The positions of the layout.
    QCOMPARE(f.numero()->geometry(), QRect(240, 64, 171, 21));
    QCOMPARE(f.child<QWidget>("DBEdit10")->geometry().topLeft(), QPoint(509, 184));
    QCOMPARE(f.child<QWidget>("DBRadioGroup1")->geometry(), QRect(16, 48, 211, 37));
}

void TstHeaderPanel::emptyDateStaysNull()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    DateEdit *data = f.panel->dateEditor();
    QVERIFY(data->isEmpty());
    QVERIFY(!data->date().isValid());
    // Entering the empty date and leaving it again must neither warn nor write a value.
    focusInto(data->lineEdit());
    focusInto(f.panel->validityEditor());
    QVERIFY(f.store->QCabecalho.fieldByName("DATAPROPOSTA").isNull());
    f.panel->flush();
    f.store->QCabecalho.edit();
    // Another field is changed so that the post has something to write to the row; the date must
    // stay out of it.
    f.store->QCabecalho.fieldByName("NOME_CONTATO").setAsString(QStringLiteral("Ana"));
    f.store->QCabecalho.post();
    QVERIFY(f.messenger.log().isEmpty());
    // Written as absent: no attribute in the saved row.
    QCOMPARE(f.saved("NOME_CONTATO").value("1.1"), QStringLiteral("Ana"));
    // The equals sign and quote make the search match an attribute with a value, not a bare
    // mention of the field's name.
    QVERIFY(!f.dir.read(comercial).contains("DATAPROPOSTA=\""));
}

void TstHeaderPanel::typedDateAndValidity()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    DateEdit *data = f.panel->dateEditor();
    focusInto(data->lineEdit());
    // Only digits are typed, as day, month and year; the slashes come from the editor.
    QTest::keyClicks(data->lineEdit(), "25122024");
    QCOMPARE(data->lineEdit()->text(), QStringLiteral("25/12/2024"));
    DigitsLineEdit *validade = f.panel->validityEditor();
    focusInto(validade);
    // The date reaches the field when the focus moves on to the validity.
    QCOMPARE(f.store->QCabecalho.fieldByName("DATAPROPOSTA").asDate(), QDate(2024, 12, 25));
    validade->selectAll();
    QTest::keyClicks(validade, "9x0-");
    QCOMPARE(validade->text(), QStringLiteral("90"));
    focusInto(f.child<QLineEdit>("DBEdit3"));
    QCOMPARE(f.store->QCabecalho.fieldByName("VALIDADEPROPOSTA").asInteger(), 90);

    // Clearing the date makes it null again.
    focusInto(data->lineEdit());
    data->lineEdit()->selectAll();
    QTest::keyClick(data->lineEdit(), Qt::Key_Backspace);
    focusInto(validade);
    QVERIFY(f.store->QCabecalho.fieldByName("DATAPROPOSTA").isNull());

    // A day picked from the calendar is written at once.
    data->showCalendar();
    QVERIFY(data->isCalendarOpen());
    // QCalendarWidget takes its first day from the locale unless told otherwise, so Sunday has to
    // be set for it to be the same everywhere.
    QCOMPARE(data->calendar()->firstDayOfWeek(), Qt::Sunday);
    // Emitting the signal stands in for the click on a day. The focus does not move here, so the
    // handler itself must write the field, fill in the text and close the calendar.
    emit data->calendar()->clicked(QDate(2025, 3, 7));
    QVERIFY(!data->isCalendarOpen());
    QCOMPARE(f.store->QCabecalho.fieldByName("DATAPROPOSTA").asDate(), QDate(2025, 3, 7));
    QCOMPARE(data->lineEdit()->text(), QStringLiteral("07/03/2025"));
}

void TstHeaderPanel::invalidDateIsRefused()
{
    Fixture f;
    QVERIFY(f.start(freeItems()));
    DateEdit *data = f.panel->dateEditor();
    focusInto(data->lineEdit());
    // Day 31 and month 2 are each in range and all eight digits are there, so only a check against
    // the calendar can refuse this date.
    QTest::keyClicks(data->lineEdit(), "31022024");
    QTest::keyClick(data->lineEdit(), Qt::Key_Tab);
    // Our own message, not one of the listed warning dialogs: a box titled "Aviso".
    QCOMPARE(f.messenger.texts(RecordingMessenger::Kind::Notice),
        QStringList { QStringLiteral("Data inválida. Informe a data como dd/mm/aaaa.") });
    QTRY_VERIFY(data->lineEdit()->hasFocus());
    QVERIFY(f.store->QCabecalho.fieldByName("DATAPROPOSTA").isNull());
    // What was typed is kept for correcting; the save's flush refuses it too.
    QCOMPARE(data->lineEdit()->text(), QStringLiteral("31/02/2024"));
    bool aborted = false;
    // flush() signals a refusal by throwing SilentAbort, so code that saves after it does not go
    // on.
    try {
        f.panel->flush();
    } catch (const SilentAbort &) {
        aborted = true;
    }
    QVERIFY(aborted);
}

void TstHeaderPanel::closedHeaderDisablesEditors()
{
    // No item rows: no header row, and nothing to edit.
    Fixture f;
    // No lock is requested, because it would read the type and number from a header that has no
    // row.
    QVERIFY(f.start({}, false));
    QVERIFY(!f.store->QCabecalho.isActive());
    QVERIFY(!f.numero()->isEnabled());
    QVERIFY(!f.child<QWidget>("DBEdit3")->isEnabled());
    // The line edit and the drop-down button are tested one by one, as they are the parts of the
    // date editor that a user reaches.
    QVERIFY(!f.panel->dateEditor()->lineEdit()->isEnabled());
    QVERIFY(!f.panel->dateEditor()->dropDownButton()->isEnabled());
    QVERIFY(!f.panel->validityEditor()->isEnabled());
    // With the header closed, flush() must return without a message and without throwing.
    f.panel->flush();
    QVERIFY(f.messenger.log().isEmpty());
}

// Makes the QApplication that widgets need. The .moc line below is required because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TstHeaderPanel)
#include "tst_headerpanel.moc"

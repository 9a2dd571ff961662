/*
 * Drives the partner page with mouse and keyboard and compares three places after the steps: the
 * widgets, the buffer dataset QQuadroAux and the rows of the data file. New and Edit fill the
 * buffer, the editors write into it when the focus leaves or the save button is clicked, and a
 * save that passes its checks moves it into QQuadro, which the list shows, and into the file. A
 * refused save leaves the file as it was and the buffer open. Tests of the page build a fixture
 * over a fresh folder, so they share nothing and can run in any order.
 */
#include "company/partnerpage.h"
#include "company/partnerrules.h"
#include "pagefixture.h"
#include "proposal/cnpjcpf.h"
#include "widgets/dateedit.h"
#include "widgets/fieldbinder.h"
#include "widgets/maskededit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

using namespace fixture;

namespace {

// The fixture compares this name with the partner file's to decide which file it asks the store
// about; a name that differs is taken for the representative's file.
const QString quadroSocio = QStringLiteral("QuadroSocio.xml");

// Said when the number is empty. A number that is present but wrong gets the CPF or CNPJ message
// instead, by the chosen person type.
const QString msgNumero
    = QStringLiteral("CNPJ/CPF do Quadro Societário Inválido! Verifique Antes de Gravar");
const QString msgCpf
    = QStringLiteral("CPF do Quadro Societário Inválido! Verifique Antes de Gravar");
const QString msgCnpj
    = QStringLiteral("CNPJ do Quadro Societário Inválido! Verifique Antes de Gravar");
const QString msgNome
    = QStringLiteral("Nome no Quadro Societário Inválido! Verifique Antes de Gravar");
// About the registration number, not the CNPJ/CPF, although both texts speak of the partner's
// number.
const QString msgNumeroRegistro
    = QStringLiteral("Número no Quadro Societário Inválido! Verifique Antes de Gravar");
const QString msgData
    = QStringLiteral("Data do Registro no Quadro Societário Inválido! Verifique Antes de Gravar");
const QString msgFuncao
    = QStringLiteral("Função no Quadro Societário Inválido! Verifique Antes de Gravar");
const QString msgTipoRegistro
    = QStringLiteral("Tipo Registro no Quadro Societário Inválido! Verifique Antes de Gravar");
// Comes as a notice while the refusals above come as warnings, so tests look for it in notices()
// and expect warnings() to stay empty.
const QString msgExiste = QStringLiteral("CNPJ/CPF Já Existe!. Verifique. !");

// Three partners; in the list's order (by CNPJ_CPF as stored): the company, whose number the
// file holds with punctuation; a partner without date, function and registration type; and
// the one with everything.
PacketBuilder partners()
{
    // The stored text sets the order of the list: "11.444..." comes before "11144..." because the
    // point sorts before the digit 1 in the third place. List rows 0, 1 and 2 are therefore
    // sequences 2, 3 and 1, and tests that select by row number depend on it. Another partner
    // here, or other punctuation, shifts those rows.
    PacketBuilder b;
    b.columns(quadroColumns());
    // The stored number ends in a point and must still select the first function:
    // changeKeepsIdentity expects index 0 for it.
    b.row(socioRow(1, QStringLiteral("Carlos Ferreira"), QStringLiteral("52998224725"))
              .set("FUNCAO", "1."));
    b.row(
        socioRow(2, QStringLiteral("Horizonte Participações"), QStringLiteral("11.444.777/0001-61"))
            .set("TIPOPESSOA", "J")
            .set("CODIGOPESSOA", "7."));
    // These three fields are null rather than zero or blank text. changeKeepsEmptyValuesEmpty
    // needs exactly these gaps, and the name and registration number must be filled so that the
    // date is the first thing missing.
    b.row(socioRow(3, QStringLiteral("Ana Souza"), QStringLiteral("11144477735"))
              .unset("DATAREGISTRO")
              .unset("FUNCAO")
              .unset("TIPOREGISTRO"));
    return b;
}

// Adds short ways to the partner page's widgets and the typing sequences that several tests share.
// Its start hides the one of the base, so a test that needs raw bytes instead of a packet has to
// call PageFixture::start by its qualified name.
struct Fixture : PageFixture<PartnerPage>
{
    bool start(const PacketBuilder &file = partners())
    {
        return PageFixture::start(quadroSocio, file.bytes());
    }
    QTableView *list() const { return child<QTableView>("tvSocio"); }
    MaskedLineEdit *numero() const { return child<MaskedLineEdit>("edtCnpjCpfSocio"); }
    DateEdit *data() const { return child<DateEdit>("edtDataRegistroSocio"); }
    // Reads what has reached the buffer. Text still being typed in a focused editor is not seen
    // here until it is written.
    QString buffer(const char *field) const
    {
        return store->QQuadroAux.fieldByName(field).asString();
    }
    // A widget without a binding counts as read-only. A false result therefore proves two things,
    // that the widget is bound and that it accepts input.
    bool readOnly(QWidget *w) const
    {
        FieldBinder::Binding *b = page->binder().bindingFor(w);
        return !b || b->isReadOnly();
    }
    // Picks an entry of a drop-down list by keyboard, as a user tabbing through would.
    void pick(const char *list, int index) const
    {
        auto *c = child<QComboBox>(list);
        QVERIFY(c);
        c->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(c->hasFocus());
        // Home gives a fixed starting point whatever was selected before, even no entry at all.
        // Index 2 is then Home, Down, Down.
        QTest::keyClick(c, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(c, Qt::Key_Down);
        // Also catches a list that is read-only at this moment, since the keys would then leave
        // its index where it was.
        QCOMPARE(c->currentIndex(), index);
    }
    // Takes day, month and year as eight digits without separators: "14032012" is 14 March 2012
    // and reaches the file as 20120314. The focus stays in the date, so the value is still pending
    // when this returns.
    void typeDate(const QString &digits) const
    {
        // The keys go to the line edit inside the date widget, because that is the part that holds
        // the focus and the text.
        QLineEdit *e = data()->lineEdit();
        QTest::mouseClick(e, Qt::LeftButton);
        QTRY_VERIFY(e->hasFocus());
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, digits);
    }
    // The list on the screen against the file: the same partners, number and name.
    void checkScreenIsFile() const
    {
        // Both sides are cut down to bare number and name before they are compared, so
        // "11.444.777/0001-61" on the screen and "11444777000161" in the file count as equal. A
        // difference in the layout of the number is not reported here; listShowsNumbersLaidOut
        // covers that.
        QStringList inFile;
        for (const FileRow &r : saved())
            inFile << RetiraMascara(r.value("CNPJ_CPF")) + u'|' + r.value("NOME");
        // The list is ordered by number and the file keeps its own order, so both sides are sorted
        // before the comparison.
        inFile.sort();
        // The list lays the number out as its editor does; its digits are the file's.
        QStringList onScreen;
        // The first section is the number. The second call takes the rest of the line, so a name
        // that itself holds the separator stays whole.
        for (const QString &line : shown(list()))
            onScreen << RetiraMascara(line.section(u'|', 0, 0)) + u'|' + line.section(u'|', 1);
        onScreen.sort();
        QCOMPARE(onScreen, inFile);
    }
    // A whole new partner typed as a new user would, ending with the registration number
    // still being typed (its editor keeps the focus).
    void typeNewPartner(bool juridica, const QString &numero, const QString &nome)
    {
        // The person type is picked before the number is typed because the number's template
        // follows it: fourteen places for a CNPJ, eleven for a CPF.
        click("btnNovoQuadro");
        if (juridica)
            QTest::mouseClick(child<QRadioButton>("rbJuridica"), Qt::LeftButton);
        type("edtCnpjCpfSocio", numero);
        type("edtNomeSocio", nome);
        // Positions, not stored values: index 1 is function 2, and index 2 on the next line is
        // registration type 3.
        pick("edtFuncaoSocio", 1);
        pick("edtTipoRegistroSocio", 2);
        typeDate(QStringLiteral("14032012"));
        // Must stay last. A save right after this call has to pick up text that no focus change
        // has written yet, and addNaturalPerson checks that "REG 77" arrives.
        type("edtNumeroRegistroSocio", QStringLiteral("REG 77"));
    }
};

// Finds a partner by the sequence exactly as the file spells it, so "1." matches and "1" does not.
// When nothing matches it returns an empty row, which fails a comparison with a real one.
FileRow row(const QList<FileRow> &rows, const QString &seq)
{
    for (const FileRow &r : rows)
        if (r.value("SEQUENCIA") == seq)
            return r;
    return {};
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for a slot from the one of the same
// name ending in _data. numberKey works on a bare store; the other tests open the page.
class TstPartnerPage : public QObject
{
    Q_OBJECT
private slots:
    void numberKey_data();
    void numberKey();

    void startStates_data();
    void startStates();
    void commandsAndCaptions();
    void statesFollowTheBuffer();

    void checksInOrder_data();
    void checksInOrder();
    void impossibleDateIsRefused();
    void addNaturalPerson();
    void addLegalEntityAlphanumeric();
    void listShowsNumbersLaidOut();
    void duplicateNumber_data();
    void duplicateNumber();
    void duplicateTypedThenSaved();

    void changeKeepsIdentity();
    void changeShowsOwnLayout_data();
    void changeShowsOwnLayout();
    void changeKeepsEmptyValuesEmpty();
    void cancelDropsTheBuffer();
    void deleteSavesAtOnce();
    void addedThenDeletedLeavesTheFile();
    void failedSaveKeepsTheChange();
    void failedFileOffersNoChange();
};

void TstPartnerPage::numberKey_data()
{
    // "listed" is the number as the dataset holds it, "typed" the one searched for, and "same"
    // tells whether the search has to find it.
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << "52998224725"
                           << "52998224725" << true;
    QTest::newRow("punctuation in the file") << "11.444.777/0001-61"
                                             << "11444777000161" << true;
    QTest::newRow("blanks before") << " 52998224725"
                                   << "52998224725" << true;
    // The letters of an alphanumeric CNPJ match in either case, so a file with small letters still
    // counts as holding the number.
    QTest::newRow("letters in any case") << "12abc34501de35"
                                         << "12ABC34501DE35" << true;
    // The first seven digits of a listed number are not that number: the comparison is over the
    // whole text, in this direction and in the next row's.
    QTest::newRow("prefix") << "52998224725"
                            << "5299822" << false;
    QTest::newRow("longer") << "52998224725"
                            << "529982247250" << false;
    QTest::newRow("empty") << "52998224725"
                           << "" << false;
    // Without its punctuation the listed number is empty too, so a plain comparison would call the
    // two equal. An empty number must find nobody.
    QTest::newRow("punctuation only") << "./-"
                                      << "" << false;
}

void TstPartnerPage::numberKey()
{
    QFETCH(QString, listed);
    QFETCH(QString, typed);
    QFETCH(bool, same);
    // No start-up and no page: the dataset is created empty in memory and filled by hand, so only
    // the search itself is tested.
    ProposalStore store(QDir::tempPath());
    store.QQuadro.CreateDataSet();
    store.QQuadro.insert();
    // A row that must never match. With it, a search that simply returned some row would be caught
    // when the value found is compared with the listed one.
    store.QQuadro.fieldByName("CNPJ_CPF").setAsString(QStringLiteral("00000000000"));
    store.QQuadro.post();
    store.QQuadro.insert();
    store.QQuadro.fieldByName("CNPJ_CPF").setAsString(listed);
    store.QQuadro.post();
    store.QQuadro.first();
    // The result is a row index, negative when nobody has the number. The search reads the rows
    // without making any of them current, which the last check confirms.
    const int found = findPartner(store.QQuadro, typed);
    QCOMPARE(found >= 0, same);
    if (same)
        QCOMPARE(
            store.QQuadro.valueAt(found, store.QQuadro.fieldByName("CNPJ_CPF").index()).toString(),
            listed);
    QCOMPARE(store.QQuadro.recNo(), 0); // the current row did not move
}

void TstPartnerPage::startStates_data()
{
    QTest::addColumn<bool>("withPartners");
    QTest::newRow("partners") << true;
    QTest::newRow("no partner") << false;
}

// No item file: the start-up never asks the page for its states, which must be right anyway.
void TstPartnerPage::startStates()
{
    QFETCH(bool, withPartners);
    Fixture f;
    // Columns without rows: the file loads, so a partner can be added, but there is nothing to
    // edit or delete. This differs from a file that fails to load, where New is disabled as well.
    PacketBuilder empty;
    empty.columns(quadroColumns());
    QVERIFY(f.start(withPartners ? partners() : empty));
    QVERIFY(f.page->isEditable());
    QVERIFY(f.child<QToolButton>("btnNovoQuadro")->isEnabled());
    QCOMPARE(f.child<QToolButton>("btnEditarQuadro")->isEnabled(), withPartners);
    QCOMPARE(f.child<QToolButton>("btnExcluirQuadro")->isEnabled(), withPartners);
    QVERIFY(!f.child<QToolButton>("btnGravarSocio")->isEnabled());
    QVERIFY(!f.child<QToolButton>("btnCancelQuadro")->isEnabled());
    for (const char *name : { "edtCnpjCpfSocio", "edtNomeSocio", "edtFuncaoSocio",
             "edtTipoRegistroSocio", "edtNumeroRegistroSocio", "rbFisica", "rbJuridica" })
        QVERIFY2(f.readOnly(f.child(name)), name);
    // Asked apart from the loop because the date is bound through its inner line edit, not through
    // the widget that carries its name.
    QVERIFY(f.readOnly(f.data()->lineEdit()));
    QCOMPARE(f.list()->model()->rowCount(), withPartners ? 3 : 0);

    // Typing into a read-only editor, or a key or click on a read-only list or type, starts
    // nothing; each keeps its place in the tab order, so the window's chain holds them all.
    f.type("edtNomeSocio", QStringLiteral("X"));
    auto *funcao = f.child<QComboBox>("edtFuncaoSocio");
    QVERIFY(funcao->focusPolicy() & Qt::TabFocus);
    funcao->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(funcao->hasFocus());
    QTest::keyClick(funcao, Qt::Key_Down);
    // With the buffer empty no entry is selected, which is -1. A Down key that got through would
    // move it to 0.
    QCOMPARE(funcao->currentIndex(), -1);
    auto *juridica = f.child<QRadioButton>("rbJuridica");
    QVERIFY(juridica->focusPolicy() & Qt::TabFocus);
    QTest::mouseClick(juridica, Qt::LeftButton);
    QVERIFY(!juridica->isChecked());
    // An attempt that had got through would have opened an insert or left a row behind in the
    // buffer.
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Browse);
    QVERIFY(f.store->QQuadroAux.isEmpty());
    QVERIFY(f.messenger.log().isEmpty());
}

void TstPartnerPage::commandsAndCaptions()
{
    Fixture f;
    QVERIFY(f.start());
    const QList<std::pair<const char *, QString>> buttons { { "btnNovoQuadro", "Novo" },
        { "btnEditarQuadro", "Editar" }, { "btnCancelQuadro", "Cancelar" },
        { "btnGravarSocio", "Gravar (Ctrl + G)" }, { "btnExcluirQuadro", "Excluir" } };
    for (const auto &[name, hint] : buttons) {
        auto *b = f.child<QToolButton>(name);
        QVERIFY2(b, name);
        QCOMPARE(b->toolTip(), hint);
        QCOMPARE(accessibleName(b), hint);
        // A button that takes no focus leaves it in the editor when clicked. The tests that save
        // while a value is still being typed rely on this, since otherwise the click itself would
        // push the value into the buffer first.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QVERIFY(!b->icon().isNull());
    }
    const QList<std::pair<const char *, QString>> captions { { "edtCnpjCpfSocio", "CNPJ/CPF" },
        { "edtNomeSocio", "Nome" }, { "edtFuncaoSocio", "Função" },
        { "edtTipoRegistroSocio", "Tipo Registro" }, { "edtDataRegistroSocio", "Data Registro" },
        { "edtNumeroRegistroSocio", "Número Registro" }, { "edtTipoSocio", "Tipo Pessoa" } };
    for (const auto &[name, text] : captions)
        QCOMPARE(accessibleName(f.child(name)), text);
    // Tab stops at the inner line edit, so a screen reader asks that one for its name and it has
    // to carry the caption too.
    QCOMPARE(accessibleName(f.data()->lineEdit()), QStringLiteral("Data Registro"));
    // The drop-down lists show what each stored value means.
    auto *funcao = f.child<QComboBox>("edtFuncaoSocio");
    QCOMPARE(funcao->count(), 2);
    QCOMPARE(funcao->itemText(1), QStringLiteral("2 - Demais Membros do Quadro Societário"));
    // The stored value is one more than the position, here 2 at index 1. What is written is the
    // item's data, not its index.
    QCOMPARE(funcao->itemData(1).toInt(), 2);
    auto *registro = f.child<QComboBox>("edtTipoRegistroSocio");
    QCOMPARE(registro->count(), 3);
    QCOMPARE(registro->itemText(2), QStringLiteral("3 - Micro Empreendedor Individual - MEI"));
    QCOMPARE(registro->itemData(2).toInt(), 3);
    QCOMPARE(
        f.list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CNPJ/CPF"));
    QCOMPARE(f.list()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));

    // Tab order of the editors, the same in browse state (the window chains what takes the
    // focus at its start) and while a partner is typed.
    const QList<QWidget *> chain { f.numero(), f.child("edtNomeSocio"), f.child("edtFuncaoSocio"),
        f.child("edtTipoRegistroSocio"), f.data()->lineEdit(), f.child("edtNumeroRegistroSocio"),
        f.child("rbFisica") };
    // In the first pass the editors are read-only and in the second they accept input. nextTabStop
    // skips widgets without a Tab focus policy, so making an editor read-only by taking its focus
    // away would break the first pass.
    for (bool typing : { false, true }) {
        if (typing)
            f.click("btnNovoQuadro");
        for (qsizetype i = 1; i < chain.size(); ++i)
            QCOMPARE(f.nextTabStop(chain.at(i - 1)), chain.at(i));
    }
}

void TstPartnerPage::statesFollowTheBuffer()
{
    Fixture f;
    QVERIFY(f.start());
    auto enabled = [&f](const char *b) { return f.child<QToolButton>(b)->isEnabled(); };

    f.click("btnNovoQuadro");
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Insert);
    // A new partner begins as a natural person before the user chooses anything, and this default
    // decides the first template of the number.
    QCOMPARE(f.buffer("TIPOPESSOA"), QStringLiteral("F"));
    QVERIFY(f.child<QRadioButton>("rbFisica")->isChecked());
    QVERIFY(
        !enabled("btnNovoQuadro") && !enabled("btnEditarQuadro") && !enabled("btnExcluirQuadro"));
    QVERIFY(enabled("btnGravarSocio") && enabled("btnCancelQuadro"));
    QVERIFY(!f.readOnly(f.numero()) && !f.readOnly(f.child("rbJuridica")));
    QVERIFY(!f.readOnly(f.child("edtNomeSocio")) && !f.readOnly(f.data()->lineEdit()));
    // Waits, because the focus may arrive only after events have been handled.
    QTRY_VERIFY(f.numero()->hasFocus());
    // A new partner starts with the CPF layout; picking "Juridica" switches to the CNPJ's.
    QCOMPARE(f.numero()->text(), QStringLiteral("   .   .   -  "));
    QTest::mouseClick(f.child<QRadioButton>("rbJuridica"), Qt::LeftButton);
    // The choice reaches the buffer with the click, without the focus having to leave the radio
    // button.
    QCOMPARE(f.buffer("TIPOPESSOA"), QStringLiteral("J"));
    // The template grows from 3+3+3+2 = 11 places to 2+3+3+4+2 = 14. Picking the natural person
    // again must bring the shorter one back.
    QCOMPARE(f.numero()->text(), QStringLiteral("  .   .   /    -  "));
    QTest::mouseClick(f.child<QRadioButton>("rbFisica"), Qt::LeftButton);
    QCOMPARE(f.numero()->text(), QStringLiteral("   .   .   -  "));

    f.click("btnCancelQuadro");
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Browse);
    QVERIFY(enabled("btnNovoQuadro") && enabled("btnEditarQuadro") && enabled("btnExcluirQuadro"));
    QVERIFY(!enabled("btnGravarSocio") && !enabled("btnCancelQuadro"));

    f.select(f.list(), 0);
    f.click("btnEditarQuadro");
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Edit);
    // In a change the number and the person type are locked, as they identify the partner; in an
    // insert both are open. The remaining editors accept input in both states.
    QVERIFY(f.readOnly(f.numero()) && f.readOnly(f.child("rbFisica")));
    QVERIFY(!f.readOnly(f.child("edtNomeSocio")) && !f.readOnly(f.child("edtFuncaoSocio")));
    QVERIFY(enabled("btnGravarSocio") && enabled("btnCancelQuadro") && !enabled("btnNovoQuadro"));
    QVERIFY(f.messenger.log().isEmpty());
}

void TstPartnerPage::checksInOrder_data()
{
    QTest::addColumn<bool>("juridica");
    QTest::addColumn<QString>("numero");
    // The count follows the order of the checks, not the order in which the test types. A value of
    // 2 gives the name and the registration number, so the date is the first thing missing.
    QTest::addColumn<int>("filled"); // how many of name, number, date, function, type follow
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no number") << false << "" << 5 << msgNumero << "edtCnpjCpfSocio";
    QTest::newRow("bad cpf") << false << "12345678901" << 5 << msgCpf << "edtCnpjCpfSocio";
    QTest::newRow("short cpf") << false << "5299822" << 5 << msgCpf << "edtCnpjCpfSocio";
    // The listed company's number with its last digit changed from 1 to 2, so only the check
    // digits are wrong.
    QTest::newRow("bad cnpj") << true << "11444777000162" << 5 << msgCnpj << "edtCnpjCpfSocio";
    // This number is a valid CPF and passes in the rows below. The chosen type alone decides which
    // rule applies, so here it fails as a CNPJ.
    QTest::newRow("cpf under cnpj type")
        << true << "39053344705" << 5 << msgCnpj << "edtCnpjCpfSocio";
    QTest::newRow("no name") << false << "39053344705" << 0 << msgNome << "edtNomeSocio";
    QTest::newRow("no registration number")
        << false << "39053344705" << 1 << msgNumeroRegistro << "edtNumeroRegistroSocio";
    // The focus goes to the text editor inside the date widget, which has an object name of its
    // own.
    QTest::newRow("no date") << false << "39053344705" << 2 << msgData << "dateText";
    QTest::newRow("no function") << false << "39053344705" << 3 << msgFuncao << "edtFuncaoSocio";
    QTest::newRow("no registration type")
        << true << "11222333000181" << 4 << msgTipoRegistro << "edtTipoRegistroSocio";
}

// Each check in its place: everything before it is right, and the value checked is the last
// one typed, still in its focused editor when the save button is clicked.
void TstPartnerPage::checksInOrder()
{
    QFETCH(bool, juridica);
    QFETCH(QString, numero);
    QFETCH(int, filled);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Fixture f;
    QVERIFY(f.start());
    // Kept as raw bytes, so a save that rewrote the file with the same rows in another form would
    // show as well.
    const QByteArray before = f.dir.read(quadroSocio);
    f.click("btnNovoQuadro");
    if (juridica)
        QTest::mouseClick(f.child<QRadioButton>("rbJuridica"), Qt::LeftButton);
    // Each threshold is the field's place in the check order. With 3, the name, the date and the
    // registration number are given, and the save stops at the function.
    if (filled > 0)
        f.type("edtNomeSocio", QStringLiteral("Novo Sócio"));
    if (filled > 2)
        f.typeDate(QStringLiteral("01022003"));
    if (filled > 3)
        f.pick("edtFuncaoSocio", 0);
    if (filled > 4)
        f.pick("edtTipoRegistroSocio", 1);
    if (filled > 1)
        f.type("edtNumeroRegistroSocio", QStringLiteral("123"));
    // Typed last so that it is still pending when the save button is clicked. The save has to
    // write it to the buffer before it checks anything.
    f.type("edtCnpjCpfSocio", numero);
    f.click("btnGravarSocio");

    // Exactly one message: the checks stop at the first failure. In the row without a name four
    // other fields are missing too, and only the name is reported.
    QCOMPARE(f.warnings(), QStringList { message });
    QVERIFY(f.notices().isEmpty());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // Nothing saved, the buffer keeps what was typed, still being inserted.
    QCOMPARE(f.dir.read(quadroSocio), before);
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Insert);
    // The refused number is in the buffer, which shows that the focused editor was written before
    // the checks ran.
    QCOMPARE(f.buffer("CNPJ_CPF"), numero);
    QCOMPARE(f.list()->model()->rowCount(), 3);
}

// A date that names no day is neither written nor taken for the one shown before: leaving
// its editor and saving both refuse it.
void TstPartnerPage::impossibleDateIsRefused()
{
    Fixture f;
    QVERIFY(f.start());
    const QByteArray before = f.dir.read(quadroSocio);
    // List row 2 is Carlos, whose stored date is 20 March 2015.
    f.select(f.list(), 2);
    f.click("btnEditarQuadro");
    f.typeDate(QStringLiteral("31022003"));
    f.click("btnGravarSocio");
    QCOMPARE(f.warnings(), QStringList { msgData });
    QCOMPARE(QApplication::focusWidget(), f.data()->lineEdit());
    // Moving to another editor is the second way out of the date. It warns again, which makes two
    // messages, and the focus must come back.
    QTest::mouseClick(f.child("edtNomeSocio"), Qt::LeftButton);
    QCOMPARE(f.warnings(), QStringList(2, msgData));
    QTRY_COMPARE(QApplication::focusWidget(), f.data()->lineEdit());
    // The buffer still has the old date. The test would fail if 31 February were rolled over to
    // March or if the field were emptied.
    QCOMPARE(f.store->QQuadroAux.fieldByName("DATAREGISTRO").asDate(), QDate(2015, 3, 20));
    QCOMPARE(f.dir.read(quadroSocio), before);
    f.typeDate(QStringLiteral("28022003"));
    f.click("btnGravarSocio");
    // Still two: the corrected date was saved without a further warning.
    QCOMPARE(f.warnings().size(), 2);
    QCOMPARE(
        row(f.saved(), QStringLiteral("1.")).value("DATAREGISTRO"), QStringLiteral("20030228"));
}

void TstPartnerPage::addNaturalPerson()
{
    Fixture f;
    QVERIFY(f.start());
    const QList<FileRow> before = f.saved();
    f.typeNewPartner(false, QStringLiteral("39053344705"), QStringLiteral("Beatriz Lima"));
    QCOMPARE(f.numero()->text(), QStringLiteral("390.533.447-05"));
    f.click("btnGravarSocio");
    QVERIFY2(f.messenger.log().isEmpty(), qPrintable(f.warnings().join(u'\n')));

    const QList<FileRow> after = f.saved();
    QCOMPARE(after.size(), 4);
    // The partners already listed must come through the save with the same text in each field,
    // including those the page does not show.
    for (const FileRow &old : before)
        QCOMPARE(row(after, old.value("SEQUENCIA")), old);
    // Looked up by its number because a partner added here has no sequence for row() to find.
    FileRow added;
    for (const FileRow &r : after)
        if (r.value("CNPJ_CPF") == QStringLiteral("39053344705"))
            added = r;
    QCOMPARE(added.value("TIPOPESSOA"), QStringLiteral("F"));
    QCOMPARE(added.value("NOME"), QStringLiteral("Beatriz Lima"));
    // Compared as a number, since the text of a numeric field may carry a trailing point.
    QCOMPARE(added.value("FUNCAO").toDouble(), 2.0);
    QCOMPARE(added.value("TIPOREGISTRO").toDouble(), 3.0);
    QCOMPARE(added.value("DATAREGISTRO"), QStringLiteral("20120314"));
    QCOMPARE(added.value("NUMEROREGISTRO"), QStringLiteral("REG 77"));
    // Added here: none of the entity's identifiers.
    QCOMPARE(added.value("PESSOA"), QString());
    QCOMPARE(added.value("CODIGOPESSOA"), QString());
    QCOMPARE(added.value("SEQUENCIA"), QString());
    f.checkScreenIsFile();

    // The buffer is empty again and nothing is editable.
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Browse);
    QVERIFY(f.store->QQuadroAux.isEmpty());
    QVERIFY(f.readOnly(f.child("edtNomeSocio")));
    QCOMPARE(f.child<QLineEdit>("edtNomeSocio")->text(), QString());
    QVERIFY(!f.child<QToolButton>("btnGravarSocio")->isEnabled());
    // An ordinary save leaves no backup file beside the data file.
    QVERIFY(!QFile::exists(f.store->backupPath(DataFile::QuadroSocio)));
}

void TstPartnerPage::addLegalEntityAlphanumeric()
{
    Fixture f;
    QVERIFY(f.start());
    // Typed in small letters; the editor shows capitals, and capitals are what the file receives.
    f.typeNewPartner(true, QStringLiteral("12abc34501de35"), QStringLiteral("Alfa Holding"));
    QCOMPARE(f.numero()->text(), QStringLiteral("12.ABC.345/01DE-35"));
    f.click("btnGravarSocio");
    QVERIFY2(f.messenger.log().isEmpty(), qPrintable(f.warnings().join(u'\n')));
    bool found = false;
    // The partner must be there under the number in capitals and also carry the legal entity's
    // type. A wrong type leaves found false.
    for (const FileRow &r : f.saved())
        if (r.value("CNPJ_CPF") == QStringLiteral("12ABC34501DE35"))
            found = r.value("TIPOPESSOA") == QStringLiteral("J");
    QVERIFY(found);
    f.checkScreenIsFile();
}

void TstPartnerPage::duplicateNumber_data()
{
    QTest::addColumn<bool>("juridica");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<bool>("exists");
    QTest::newRow("listed cpf") << false << "52998224725" << true;
    QTest::newRow("listed with punctuation") << true << "11444777000161" << true;
    // An incomplete number raises nothing when its editor is left: only the duplicate test runs
    // there, and validity waits for the save.
    QTest::newRow("beginning of a listed number") << false << "5299822" << false;
    QTest::newRow("new number") << false << "39053344705" << false;
}

// Leaving the number of a new partner tests it against the whole numbers of the list.
void TstPartnerPage::duplicateNumber()
{
    QFETCH(bool, juridica);
    QFETCH(QString, numero);
    QFETCH(bool, exists);
    Fixture f;
    QVERIFY(f.start());
    f.click("btnNovoQuadro");
    if (juridica)
        QTest::mouseClick(f.child<QRadioButton>("rbJuridica"), Qt::LeftButton);
    f.type("edtCnpjCpfSocio", numero);
    // Clicking into the name takes the focus out of the number, which is what starts the duplicate
    // test.
    QTest::mouseClick(f.child("edtNomeSocio"), Qt::LeftButton);
    if (exists) {
        QCOMPARE(f.notices(), QStringList { msgExiste });
        QTRY_VERIFY(f.numero()->hasFocus());
        // value() is the number without the template's punctuation, so it can be compared with
        // what was typed.
        QCOMPARE(f.numero()->value(), numero); // kept for correction
    } else {
        QVERIFY(f.messenger.log().isEmpty());
        QTRY_VERIFY(f.child("edtNomeSocio")->hasFocus());
    }
    QVERIFY(f.warnings().isEmpty());
}

// A listed number typed and saved straight from its editor is refused as well, and no
// listed partner is overwritten.
void TstPartnerPage::duplicateTypedThenSaved()
{
    Fixture f;
    QVERIFY(f.start());
    const QByteArray before = f.dir.read(quadroSocio);
    f.click("btnNovoQuadro");
    f.type("edtNomeSocio", QStringLiteral("Outro Nome"));
    f.type("edtNumeroRegistroSocio", QStringLiteral("9"));
    f.typeDate(QStringLiteral("01012001"));
    f.pick("edtFuncaoSocio", 0);
    f.pick("edtTipoRegistroSocio", 0);
    // The number comes after all other fields so that its editor has not been left when save is
    // clicked. The save has to run the duplicate test itself, and the single notice below shows
    // that the user is told only once.
    f.type("edtCnpjCpfSocio", QStringLiteral("52998224725"));
    f.click("btnGravarSocio");
    QCOMPARE(f.notices(), QStringList { msgExiste });
    QVERIFY(f.warnings().isEmpty());
    QCOMPARE(f.dir.read(quadroSocio), before);
    // The insert stays open, so the number can be corrected without typing the rest again.
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Insert);
}

// A partner changed keeps its type, its number and the entity's identifiers; its number,
// read-only, is not tested against the list it comes from.
void TstPartnerPage::changeKeepsIdentity()
{
    Fixture f;
    QVERIFY(f.start());
    const QList<FileRow> before = f.saved();
    f.select(f.list(), 2); // Carlos, 52998224725
    f.click("btnEditarQuadro");
    QCOMPARE(f.child<QLineEdit>("edtNomeSocio")->text(), QStringLiteral("Carlos Ferreira"));
    QCOMPARE(f.child<QComboBox>("edtFuncaoSocio")->currentIndex(), 0);
    QCOMPARE(f.child<QComboBox>("edtTipoRegistroSocio")->currentIndex(), 0);
    QCOMPARE(f.data()->date(), QDate(2015, 3, 20));

    // Into the read-only number and out again: no message, typing changes nothing.
    QTest::mouseClick(f.numero(), Qt::LeftButton);
    // A read-only number can still take the focus, so leaving it is a real case. The duplicate
    // test must skip it, as it would find this very partner in the list.
    QTRY_VERIFY(f.numero()->hasFocus());
    QTest::keyClicks(f.numero(), QStringLiteral("1"));
    QCOMPARE(f.numero()->value(), QStringLiteral("52998224725"));
    QTest::mouseClick(f.child("edtNomeSocio"), Qt::LeftButton);
    QVERIFY(f.messenger.log().isEmpty());

    f.pick("edtTipoRegistroSocio", 1);
    f.type("edtNomeSocio", QStringLiteral("Carlos E. Ferreira"));
    f.click("btnGravarSocio"); // the name is still in its focused editor
    QVERIFY2(f.messenger.log().isEmpty(), qPrintable(f.warnings().join(u'\n')));

    const QList<FileRow> after = f.saved();
    QCOMPARE(after.size(), 3);
    // Starts from the whole row as it was and changes just the two edited fields, so a field
    // altered by accident makes the comparison fail.
    FileRow expected = row(before, QStringLiteral("1."));
    expected["NOME"] = QStringLiteral("Carlos E. Ferreira");
    // Taken from the saved row because the text of the number may differ in form. The next line
    // then checks its value, 2, on its own.
    expected["TIPOREGISTRO"] = row(after, QStringLiteral("1.")).value("TIPOREGISTRO");
    QCOMPARE(expected["TIPOREGISTRO"].toDouble(), 2.0);
    QCOMPARE(row(after, QStringLiteral("1.")), expected);
    QCOMPARE(row(after, QStringLiteral("2.")), row(before, QStringLiteral("2.")));
    QCOMPARE(row(after, QStringLiteral("3.")), row(before, QStringLiteral("3.")));
    f.checkScreenIsFile();
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Browse);
}

void TstPartnerPage::changeShowsOwnLayout_data()
{
    QTest::addColumn<int>("listRow");
    QTest::addColumn<QString>("shownNumber");
    QTest::newRow("legal entity") << 0 << "11.444.777/0001-61";
    QTest::newRow("natural person") << 2 << "529.982.247-25";
}

// The number shows in its own partner's layout, whatever the last new partner had.
void TstPartnerPage::changeShowsOwnLayout()
{
    QFETCH(int, listRow);
    QFETCH(QString, shownNumber);
    Fixture f;
    QVERIFY(f.start());
    f.click("btnNovoQuadro");
    // Leaves the editor with the other layout before the change begins. A new partner starts with
    // the CPF's, which is already the wrong one for the company in row 0; for the natural person
    // in row 2 the CNPJ's has to be chosen first.
    if (listRow == 2)
        QTest::mouseClick(f.child<QRadioButton>("rbJuridica"), Qt::LeftButton);
    f.click("btnCancelQuadro");
    f.select(f.list(), listRow);
    f.click("btnEditarQuadro");
    QCOMPARE(f.numero()->text(), shownNumber);
}

// Empty values stay empty through a change, so the checks still ask for them.
void TstPartnerPage::changeKeepsEmptyValuesEmpty()
{
    Fixture f;
    QVERIFY(f.start());
    const QByteArray before = f.dir.read(quadroSocio);
    f.select(f.list(), 1); // Ana, without date, function and registration type
    f.click("btnEditarQuadro");
    QVERIFY(f.store->QQuadroAux.fieldByName("DATAREGISTRO").isNull());
    // Null, not zero: a zero would be a value that the check for a missing function might not
    // recognise as missing.
    QVERIFY(f.store->QQuadroAux.fieldByName("FUNCAO").isNull());
    QVERIFY(f.store->QQuadroAux.fieldByName("TIPOREGISTRO").isNull());
    QVERIFY(f.data()->isEmpty());
    QCOMPARE(f.data()->lineEdit()->text(), QString()); // an empty date shows blank
    QCOMPARE(f.child<QComboBox>("edtFuncaoSocio")->currentIndex(), -1);
    f.click("btnGravarSocio");
    // The name and the registration number are present, so the date is the first gap. Each save
    // below moves one gap further: function, then registration type.
    QCOMPARE(f.warnings(), QStringList { msgData });
    f.typeDate(QStringLiteral("05062010"));
    f.click("btnGravarSocio");
    QCOMPARE(f.warnings().last(), msgFuncao);
    f.pick("edtFuncaoSocio", 1);
    f.click("btnGravarSocio");
    QCOMPARE(f.warnings().last(), msgTipoRegistro);
    QCOMPARE(f.dir.read(quadroSocio), before);
    f.pick("edtTipoRegistroSocio", 0);
    f.click("btnGravarSocio");
    // One warning for each of the three gaps and none for the last save.
    QCOMPARE(f.warnings().size(), 3);
    const FileRow ana = row(f.saved(), QStringLiteral("3."));
    QCOMPARE(ana.value("DATAREGISTRO"), QStringLiteral("20100605"));
    QCOMPARE(ana.value("FUNCAO").toDouble(), 2.0);
    QCOMPARE(ana.value("TIPOREGISTRO").toDouble(), 1.0);
}

void TstPartnerPage::cancelDropsTheBuffer()
{
    Fixture f;
    QVERIFY(f.start());
    const QByteArray before = f.dir.read(quadroSocio);
    f.select(f.list(), 2);
    f.click("btnEditarQuadro");
    f.type("edtNomeSocio", QStringLiteral("Outro"));
    // Leaving the name writes "Outro" to the buffer. Cancel then has to drop a value already
    // written and not just text in an editor.
    QTest::mouseClick(f.child("edtNumeroRegistroSocio"), Qt::LeftButton);
    f.click("btnCancelQuadro");
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Browse);
    QVERIFY(f.store->QQuadroAux.isEmpty());
    QCOMPARE(f.child<QLineEdit>("edtNomeSocio")->text(), QString());
    QCOMPARE(f.dir.read(quadroSocio), before);
    // The list's own dataset never received the change, because the editors work on the buffer.
    QCOMPARE(f.store->QQuadro.fieldByName("NOME").asString(), QStringLiteral("Carlos Ferreira"));
}

void TstPartnerPage::deleteSavesAtOnce()
{
    Fixture f;
    QVERIFY(f.start());
    const QList<FileRow> before = f.saved();
    f.select(f.list(), 0); // the company
    f.click("btnExcluirQuadro");
    QVERIFY(f.messenger.log().isEmpty()); // nothing asked
    const QList<FileRow> after = f.saved();
    QCOMPARE(after.size(), 2);
    QCOMPARE(row(after, QStringLiteral("1.")), row(before, QStringLiteral("1.")));
    QCOMPARE(row(after, QStringLiteral("3.")), row(before, QStringLiteral("3.")));
    f.checkScreenIsFile();

    // Row 0 is selected afresh before each deletion, as the rows below have moved up. The second
    // round removes the last partner.
    f.select(f.list(), 0);
    f.click("btnExcluirQuadro");
    f.select(f.list(), 0);
    f.click("btnExcluirQuadro");
    QVERIFY(f.saved().isEmpty());
    f.checkScreenIsFile();
    // With no partner left, Edit and Delete lose their row while New stays available, the same
    // states as after starting with an empty file.
    QVERIFY(!f.child<QToolButton>("btnExcluirQuadro")->isEnabled());
    QVERIFY(!f.child<QToolButton>("btnEditarQuadro")->isEnabled());
    QVERIFY(f.child<QToolButton>("btnNovoQuadro")->isEnabled());
}

// The file is the entity's: a partner added and deleted again leaves its structure and every
// other partner's fields as they came.
void TstPartnerPage::addedThenDeletedLeavesTheFile()
{
    Fixture f;
    QVERIFY(f.start());
    const QByteArray before = f.dir.read(quadroSocio);
    f.typeNewPartner(false, QStringLiteral("39053344705"), QStringLiteral("Beatriz Lima"));
    f.click("btnGravarSocio");
    QCOMPARE(f.saved().size(), 4);
    // Searched for by the line shown, since the list sorts by number and the new partner is not at
    // the end: 390... falls between 111... and 529..., which is row 2.
    const int added = f.shown(f.list()).indexOf(QStringLiteral("390.533.447-05|Beatriz Lima"));
    QVERIFY(added >= 0);
    f.select(f.list(), added);
    f.click("btnExcluirQuadro");
    QVERIFY(f.messenger.log().isEmpty());
    const QByteArray after = f.dir.read(quadroSocio);
    // Columns and rows are compared separately instead of the raw bytes, so what counts is the
    // content of the file and not how it is written out.
    QVERIFY(readPacket(after).fields == readPacket(before).fields);
    QCOMPARE(fileRows(after), fileRows(before));
    f.checkScreenIsFile();
}

// A save that fails is shown; the list keeps the partner and the page is back in browse.
void TstPartnerPage::failedSaveKeepsTheChange()
{
    Fixture f;
    QVERIFY(f.start());
    const QByteArray before = f.dir.read(quadroSocio);
    QFile file(f.dir.filePath(quadroSocio));
    // Takes the write permission from the file after the start-up has loaded it, so the page is
    // still editable and only the save fails.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    f.typeNewPartner(false, QStringLiteral("39053344705"), QStringLiteral("Beatriz Lima"));
    f.click("btnGravarSocio");
    QCOMPARE(f.errors().size(), 1);
    QVERIFY2(f.errors().first().startsWith(QStringLiteral("Não foi possível gravar o arquivo")),
        qPrintable(f.errors().first()));
    QCOMPARE(f.dir.read(quadroSocio), before);
    // The list has four partners while the file still has three. The new one is kept in memory,
    // and the buffer has been emptied into the list as after a save that worked.
    QCOMPARE(f.list()->model()->rowCount(), 4);
    QCOMPARE(f.store->QQuadroAux.state(), DatasetState::Browse);
    QVERIFY(!f.child<QToolButton>("btnGravarSocio")->isEnabled());
    QVERIFY(f.child<QToolButton>("btnNovoQuadro")->isEnabled());
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// A partner file that failed to load is never written: the page offers no change.
void TstPartnerPage::failedFileOffersNoChange()
{
    Fixture f;
    // The XML is cut short. start still returns true, because the failure arrives among the
    // start-up errors of the blocks, and the fixture then makes the page read-only since the store
    // reports the file as not writable.
    QVERIFY(f.PageFixture::start(quadroSocio, QByteArray("<DATAPACKET")));
    QCOMPARE(f.startupErrors.size(), 1);
    QVERIFY(!f.page->isEditable());
    // New is among them, unlike with an empty file: anything added could not be saved.
    for (const char *b : { "btnNovoQuadro", "btnEditarQuadro", "btnGravarSocio", "btnExcluirQuadro",
             "btnCancelQuadro" })
        QVERIFY2(!f.child<QToolButton>(b)->isEnabled(), b);
    QVERIFY(f.readOnly(f.child("edtNomeSocio")));
}

// The list shows each number as its editor lays it out, by the partner's own type, whether
// the file holds it bare or with its punctuation.
void TstPartnerPage::listShowsNumbersLaidOut()
{
    Fixture f;
    QVERIFY(f.start());
    QStringList numbers;
    for (const QString &line : f.shown(f.list()))
        numbers << line.section(u'|', 0, 0);
    // Sorted as text, so the company comes first: its third character is a point, which precedes
    // the digit in "111".
    numbers.sort();
    QCOMPARE(numbers,
        (QStringList { QStringLiteral("11.444.777/0001-61"), QStringLiteral("111.444.777-35"),
            QStringLiteral("529.982.247-25") }));
}

// The macro creates the QApplication that the widgets need. The moc file is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstPartnerPage)
#include "tst_partnerpage.moc"

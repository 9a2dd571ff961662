/*
 * Drives the representative page with simulated clicks and key strokes, then compares what the
 * editors and the list show, what the dataset in the store holds and what the XML file contains. A
 * test makes its own Fixture and starts it on a packet written for the case, so no state passes
 * from one test to the next. The start has to come before any other use of the fixture, because
 * the page and the store are read through it. After a save, checkScreenIsFile ties the list back
 * to the file; after a refusal or a cancel, the raw bytes of the file are compared instead.
 */
#include "company/representativepage.h"
#include "pagefixture.h"
#include "proposal/cnpjcpf.h"
#include "widgets/dateedit.h"
#include "widgets/fieldbinder.h"
#include "widgets/maskededit.h"

#include <QToolButton>

using namespace fixture;

namespace {

const QString representante = QStringLiteral("Representante.xml");

// The messages are compared whole with the warnings shown, so wording, accents and capitals all
// count. The first three come up on saving, msgUmSo already on asking for a new record.
const QString msgCpf
    = QStringLiteral("CPF do Representante Legal Inválido! Verifique Antes de Gravar");
const QString msgNome
    = QStringLiteral("Nome no Representante Legal Inválido! Verifique Antes de Gravar");
const QString msgTelefone
    = QStringLiteral("Informe pelo Menos um Telefone para Contato! Verifique Antes de Gravar");
const QString msgUmSo = QStringLiteral("Não é Permitido Mais de um Representante por Fornecedor!");

// Builds the file content for a start: 0 gives the columns without a row, 1 gives Carlos, 2 or
// more gives Carlos and then Ana. Carlos gets just a business telephone here and Ana just a mobile
// one; changeKeepsCpfAndOtherFields relies on this when it clears his to leave no telephone at
// all.
PacketBuilder representatives(int count)
{
    PacketBuilder b;
    b.columns(representanteColumns());
    if (count > 0)
        b.row(representanteRow(1, QStringLiteral("Carlos Ferreira"), QStringLiteral("52998224725"))
                  .set("TELEFONECOMERCIAL", "4733221100")
                  .set("RG", "4123456")
                  .set("ORGAOEMISSOR", "SSP/SC")
                  .set("EMAIL", "carlos@example.com"));
    // Ana is second in the file although her number sorts before that of Carlos, so file order and
    // number order differ.
    if (count > 1)
        b.row(representanteRow(2, QStringLiteral("Ana Souza"), QStringLiteral("11144477735"))
                  .set("TELEFONECELULAR", "47991234567"));
    return b;
}

struct Fixture : PageFixture<RepresentativePage>
{
    // Hides the base start, which takes raw bytes; a test that needs a malformed file calls
    // PageFixture::start by its qualified name.
    bool start(int count = 1)
    {
        return PageFixture::start(representante, representatives(count).bytes());
    }
    QTableView *list() const { return child<QTableView>("tvRep"); }
    MaskedLineEdit *cpf() const { return child<MaskedLineEdit>("edtCPFRep"); }
    DateEdit *data() const { return child<DateEdit>("edtDataRep"); }
    // Reads the current record of the dataset, not the editor, so it shows whether typed text has
    // reached the record.
    QString row(const char *field) const
    {
        return store->QRepresentante.fieldByName(field).asString();
    }
    // A widget without a binding counts as read-only. Only a false result therefore proves that a
    // binding exists and accepts input.
    bool readOnly(QWidget *w) const
    {
        FieldBinder::Binding *b = page->binder().bindingFor(w);
        return !b || b->isReadOnly();
    }
    bool enabled(const char *button) const { return child<QToolButton>(button)->isEnabled(); }
    // Brings both sides to the form digits|name before comparing: "52998224725" from the file and
    // "529.982.247-25|Carlos Ferreira" from the list both end as "52998224725|Carlos Ferreira".
    void checkScreenIsFile() const
    {
        QStringList inFile;
        for (const FileRow &r : saved())
            inFile << RetiraMascara(r.value("CPF")) + u'|' + r.value("NOME");
        // The list lays the number out as its editor does; its digits are the file's.
        QStringList onScreen;
        // Section 0 is the number column; everything from section 1 on is kept, so a name that
        // itself held a bar would stay whole.
        for (const QString &line : shown(list()))
            onScreen << RetiraMascara(line.section(u'|', 0, 0)) + u'|' + line.section(u'|', 1);
        // Sorting both sides leaves row order out of the comparison: the list may show the rows in
        // another order than the file.
        inFile.sort();
        onScreen.sort();
        // On a mismatch this returns from the helper alone; the calling test is marked as failed
        // but runs on.
        QCOMPARE(onScreen, inFile);
    }
};

// The order matters: commandsAndCaptions expects Tab to go from each name to the one after it,
// which makes 11 steps for the 12 names. startStates uses the same names just as a set.
const char *const editors[] = { "edtCPFRep", "edtRGRep", "edtOrgaoRep", "edtNomeRep",
    "edtTelefoneResRep", "edtTelefoneComRep", "edtTelefoneCelRep", "edtFoneFax", "edtEmailRep",
    "edtHomePageRep", "dateText", "edtCargoRep" };

} // namespace

// Qt Test runs the private slots as tests; one whose name ends in _data supplies the rows for the
// test it is named after.
class TstRepresentativePage : public QObject
{
    Q_OBJECT
private slots:
    void listShowsCpfLaidOut();
    void startStates_data();
    void startStates();
    void commandsAndCaptions();
    void oneRepresentativeAtMost_data();
    void oneRepresentativeAtMost();

    void checksInOrder_data();
    void checksInOrder();
    void addRepresentative();
    void changeKeepsCpfAndOtherFields();
    void changeActsOnTheSelectedRow();
    void cancelRestores();
    void deleteSavesAtOnce();
    void failedFileOffersNoChange();
};

void TstRepresentativePage::startStates_data()
{
    // Name and type must match the QFETCH in the test that reads the column.
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
}

// No item file: the start-up never asks the page for its states, which must be right anyway.
void TstRepresentativePage::startStates()
{
    QFETCH(int, count);
    Fixture f;
    QVERIFY(f.start(count));
    QVERIFY(f.enabled("btnNovoRep"));
    // Changing and deleting need a record to act on, while adding is offered with or without one.
    QCOMPARE(f.enabled("btnEditarRep"), count > 0);
    QCOMPARE(f.enabled("btnExcluirRep"), count > 0);
    QVERIFY(!f.enabled("btnGravarRep"));
    QVERIFY(!f.enabled("btnCancelarRep"));
    QVERIFY(f.list()->isEnabled());
    for (const char *name : editors)
        QVERIFY2(f.readOnly(f.child(name)), name);
    if (count > 0) {
        QCOMPARE(f.cpf()->text(), QStringLiteral("529.982.247-25"));
        QCOMPARE(f.child<QLineEdit>("edtTelefoneComRep")->text(), QStringLiteral("4733221100"));
        // The date is not set in representatives(), so it comes from the defaults of
        // representanteRow.
        QCOMPARE(f.data()->date(), QDate(2015, 3, 20));
    }
    // Typing in browse state must not open an edit by itself.
    f.type("edtNomeRep", QStringLiteral("X"));
    QCOMPARE(f.store->QRepresentante.state(), DatasetState::Browse);
}

void TstRepresentativePage::commandsAndCaptions()
{
    Fixture f;
    // The empty file is needed further down: with a representative present, the click on the new
    // button would be refused and no record would be open for typing.
    QVERIFY(f.start(0));
    const QList<std::pair<const char *, QString>> buttons { { "btnNovoRep", "Novo" },
        { "btnEditarRep", "Editar" }, { "btnCancelarRep", "Cancelar" },
        { "btnGravarRep", "Gravar (Ctrl + G)" }, { "btnExcluirRep", "Excluir" } };
    for (const auto &[name, hint] : buttons) {
        auto *b = f.child<QToolButton>(name);
        QVERIFY2(b, name);
        QCOMPARE(b->toolTip(), hint);
        QCOMPARE(accessibleName(b), hint);
        // Without a focus policy a click on the button leaves the focus in the editor, which is
        // the situation checksInOrder saves from.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    const QList<std::pair<const char *, QString>> captions { { "edtCPFRep", "CNPJ/CPF" },
        { "edtRGRep", "RG" }, { "edtOrgaoRep", "Órgão Emissor" }, { "edtNomeRep", "Nome" },
        { "edtCargoRep", "Cargo" }, { "edtTelefoneResRep", "Telefone Residencial" },
        { "edtTelefoneComRep", "Telefone Comercial" }, { "edtTelefoneCelRep", "Telefone Celular" },
        { "edtFoneFax", "Fax" }, { "edtEmailRep", "E-Mail" }, { "edtHomePageRep", "Home Page" },
        { "edtDataRep", "Data Junta Comercial" }, { "dateText", "Data Junta Comercial" } };
    for (const auto &[name, text] : captions)
        QCOMPARE(accessibleName(f.child(name)), text);
    QCOMPARE(f.list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CPF"));
    QCOMPARE(f.list()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));

    // The same order in browse state (the window chains what takes the focus at its start)
    // and while a representative is typed.
    for (std::size_t i = 1; i < std::size(editors); ++i)
        QCOMPARE(f.nextTabStop(f.child(editors[i - 1])), f.child(editors[i]));
    // Opening a record makes the editors writable, and the Tab order has to survive that change.
    f.click("btnNovoRep");
    for (std::size_t i = 1; i < std::size(editors); ++i)
        QCOMPARE(f.nextTabStop(f.child(editors[i - 1])), f.child(editors[i]));
}

void TstRepresentativePage::oneRepresentativeAtMost_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one") << 1;
    QTest::newRow("several from the file") << 2;
}

// The limit applies to adding, not to loading: two rows from the file are both listed. The new
// button stays enabled, and the refusal comes as a warning on the click, with no record opened.
void TstRepresentativePage::oneRepresentativeAtMost()
{
    QFETCH(int, count);
    Fixture f;
    QVERIFY(f.start(count));
    QCOMPARE(f.list()->model()->rowCount(), count);
    const QByteArray before = f.dir.read(representante);
    QVERIFY(f.enabled("btnNovoRep"));
    f.click("btnNovoRep");
    QCOMPARE(f.warnings(), QStringList { msgUmSo });
    QCOMPARE(f.store->QRepresentante.state(), DatasetState::Browse);
    QCOMPARE(f.store->QRepresentante.recordCount(), count);
    QVERIFY(f.readOnly(f.cpf()));
    // Equal bytes show that the refusal did not touch the file.
    QCOMPARE(f.dir.read(representante), before);
}

// Each refused row breaks one rule and keeps the other values good. An empty message means the
// save succeeds, and then the focus column is not used.
void TstRepresentativePage::checksInOrder_data()
{
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("telefone"); // the editor typed into last, if any
    QTest::addColumn<QString>("message");  // empty: saved
    QTest::addColumn<QString>("focus");
    QTest::newRow("no cpf") << ""
                            << "Ana"
                            << "edtTelefoneResRep" << msgCpf << "edtCPFRep";
    // Eleven digits, but the last is wrong: for 123456789 the weighted sums are 210 and 255, with
    // remainders 1 and 2 by 11, which give the check digits 0 and 9, not 0 and 1.
    QTest::newRow("bad cpf") << "12345678901"
                             << "Ana"
                             << "edtTelefoneResRep" << msgCpf << "edtCPFRep";
    QTest::newRow("short cpf") << "3905334"
                               << "Ana"
                               << "edtFoneFax" << msgCpf << "edtCPFRep";
    QTest::newRow("no name") << "39053344705"
                             << ""
                             << "edtTelefoneResRep" << msgNome << "edtNomeRep";
    // A name made of spaces alone counts as missing.
    QTest::newRow("blank name") << "39053344705"
                                << "   "
                                << "edtTelefoneResRep" << msgNome << "edtNomeRep";
    // With no telephone typed, the focus is expected in the residential editor, although any of
    // the four numbers would do, as the rows below show.
    QTest::newRow("no telephone") << "39053344705"
                                  << "Ana"
                                  << "" << msgTelefone << "edtTelefoneResRep";
    QTest::newRow("residential only") << "39053344705"
                                      << "Ana"
                                      << "edtTelefoneResRep"
                                      << ""
                                      << "";
    QTest::newRow("business only") << "39053344705"
                                   << "Ana"
                                   << "edtTelefoneComRep"
                                   << ""
                                   << "";
    QTest::newRow("mobile only") << "39053344705"
                                 << "Ana"
                                 << "edtTelefoneCelRep"
                                 << ""
                                 << "";
    QTest::newRow("fax only") << "39053344705"
                              << "Ana"
                              << "edtFoneFax"
                              << ""
                              << "";
}

// Each check in its place; the value checked last is still in its focused editor when the
// save button is clicked.
void TstRepresentativePage::checksInOrder()
{
    QFETCH(QString, cpf);
    QFETCH(QString, nome);
    QFETCH(QString, telefone);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Fixture f;
    QVERIFY(f.start(0));
    const QByteArray before = f.dir.read(representante);
    f.click("btnNovoRep");
    f.type("edtCPFRep", cpf);
    f.type("edtNomeRep", nome);
    if (!telefone.isEmpty())
        f.type(telefone.toLatin1().constData(), QStringLiteral("4733221100"));
    f.click("btnGravarRep");
    if (message.isEmpty()) {
        QVERIFY2(f.messenger.log().isEmpty(), qPrintable(f.warnings().join(u'\n')));
        QCOMPARE(f.saved().size(), 1);
        f.checkScreenIsFile();
        QCOMPARE(f.store->QRepresentante.state(), DatasetState::Browse);
        return;
    }
    // Comparing the whole list also proves that the checks stop at the first failure with a single
    // warning.
    QCOMPARE(f.warnings(), QStringList { message });
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(f.dir.read(representante), before);
    // A refused save keeps the new record open with what was typed, so the user can correct it.
    // The field holds bare digits, even for the short number "3905334".
    QCOMPARE(f.store->QRepresentante.state(), DatasetState::Insert);
    QCOMPARE(f.row("CPF"), cpf);
    QVERIFY(!f.list()->isEnabled());
}

void TstRepresentativePage::addRepresentative()
{
    Fixture f;
    QVERIFY(f.start(0));
    f.click("btnNovoRep");
    QVERIFY(!f.list()->isEnabled());
    QVERIFY(!f.readOnly(f.cpf()));
    // Retried for a while, because the focus may arrive only once pending events have been
    // handled.
    QTRY_VERIFY(f.cpf()->hasFocus());
    QVERIFY(f.enabled("btnGravarRep") && f.enabled("btnCancelarRep"));
    QVERIFY(!f.enabled("btnNovoRep") && !f.enabled("btnEditarRep") && !f.enabled("btnExcluirRep"));
    // Goes straight to the editor without a click, relying on the focus checked above; the mask
    // adds the dots and the dash.
    f.keyClicks(f.cpf(), QStringLiteral("39053344705"));
    QCOMPARE(f.cpf()->text(), QStringLiteral("390.533.447-05"));
    f.type("edtRGRep", QStringLiteral("998877"));
    f.type("edtOrgaoRep", QStringLiteral("SSP/SC"));
    f.type("edtNomeRep", QStringLiteral("José Antônio"));
    f.type("edtEmailRep", QStringLiteral("jose@example.com"));
    QLineEdit *date = f.data()->lineEdit();
    QTest::mouseClick(date, Qt::LeftButton);
    // Typed as day, month and year: 01 07 2019 is 1 July 2019, which the file holds as 20190701 at
    // the start of its value.
    QTest::keyClicks(date, QStringLiteral("01072019"));
    f.type("edtCargoRep", QStringLiteral("Diretor"));
    f.type("edtTelefoneCelRep", QStringLiteral("47999887766"));
    f.click("btnGravarRep");
    QVERIFY2(f.messenger.log().isEmpty(), qPrintable(f.warnings().join(u'\n')));

    const QList<FileRow> rows = f.saved();
    QCOMPARE(rows.size(), 1);
    const FileRow &r = rows.first();
    QCOMPARE(r.value("CPF"), QStringLiteral("39053344705"));
    QCOMPARE(r.value("RG"), QStringLiteral("998877"));
    QCOMPARE(r.value("ORGAOEMISSOR"), QStringLiteral("SSP/SC"));
    QCOMPARE(r.value("NOME"), QStringLiteral("José Antônio"));
    QCOMPARE(r.value("EMAIL"), QStringLiteral("jose@example.com"));
    QCOMPARE(r.value("CARGO"), QStringLiteral("Diretor"));
    QCOMPARE(r.value("TELEFONECELULAR"), QStringLiteral("47999887766"));
    QVERIFY(r.value("DATAJUNTACOMERCIAL").startsWith(QStringLiteral("20190701")));
    // Whatever was not typed must be saved empty, both in fields with an editor and in those
    // without one.
    for (const char *empty :
        { "PESSOA", "SEQUENCIA", "REPRESENTANTELEGAL", "REPRESENTANTE", "NACIONALIDADE",
            "TELEFONERESIDENCIAL", "TELEFONECOMERCIAL", "TELEFONEFAX", "HOMEPAGE" })
        QVERIFY2(r.value(empty).isEmpty(), empty);
    f.checkScreenIsFile();
    QVERIFY(f.list()->isEnabled());
    QVERIFY(f.readOnly(f.child("edtNomeRep")));
    QVERIFY(f.enabled("btnEditarRep") && f.enabled("btnExcluirRep"));
    // No backup of the file may remain after a successful save.
    QVERIFY(!QFile::exists(f.store->backupPath(DataFile::Representante)));
}

// The CPF is fixed once posted; every field without an editor keeps what the file held.
void TstRepresentativePage::changeKeepsCpfAndOtherFields()
{
    Fixture f;
    QVERIFY(f.start(1));
    const FileRow before = f.saved().first();
    f.click("btnEditarRep");
    QCOMPARE(f.store->QRepresentante.state(), DatasetState::Edit);
    QVERIFY(f.readOnly(f.cpf()));
    QVERIFY(!f.list()->isEnabled());
    // Tries to delete and to overwrite a digit; value() gives the number without its mask, so any
    // change would show.
    QTest::mouseClick(f.cpf(), Qt::LeftButton);
    QTest::keyClick(f.cpf(), Qt::Key_Backspace);
    QTest::keyClicks(f.cpf(), QStringLiteral("9"));
    QCOMPARE(f.cpf()->value(), QStringLiteral("52998224725"));
    f.type("edtTelefoneComRep", QString()); // the only telephone removed
    f.type("edtCargoRep", QStringLiteral("Sócio"));
    f.click("btnGravarRep");
    // The refused save leaves the edit open, so the fax number below goes into the same record.
    QCOMPARE(f.warnings(), QStringList { msgTelefone });
    f.type("edtFoneFax", QStringLiteral("4733220000"));
    f.click("btnGravarRep");
    // Warnings add up over the test: still one means that the second save raised none.
    QCOMPARE(f.warnings().size(), 1);

    // Starting from the row as it was read, with just the three changes applied, makes an
    // unintended change in any other column fail the comparison.
    FileRow expected = before;
    expected["CARGO"] = QStringLiteral("Sócio");
    expected["TELEFONECOMERCIAL"] = QString();
    expected["TELEFONEFAX"] = QStringLiteral("4733220000");
    FileRow after = f.saved().first();
    // The date-time is written in the writer's own form; it stays the same day.
    QVERIFY(after.value("DATAJUNTACOMERCIAL").startsWith(QStringLiteral("20150320")));
    after.remove("DATAJUNTACOMERCIAL");
    expected.remove("DATAJUNTACOMERCIAL");
    QCOMPARE(after, expected);
    f.checkScreenIsFile();
}

void TstRepresentativePage::changeActsOnTheSelectedRow()
{
    Fixture f;
    QVERIFY(f.start(2));
    const QList<FileRow> before = f.saved();
    // The row is found by its text, since its place in the list need not be its place in the file.
    const int ana = f.shown(f.list()).indexOf(QStringLiteral("111.444.777-35|Ana Souza"));
    QVERIFY(ana >= 0);
    f.select(f.list(), ana);
    QCOMPARE(f.cpf()->text(), QStringLiteral("111.444.777-35"));
    f.click("btnEditarRep");
    f.type("edtNomeRep", QStringLiteral("Ana Souza Lima"));
    f.click("btnGravarRep");
    QVERIFY(f.messenger.log().isEmpty());
    const QList<FileRow> after = f.saved();
    QCOMPARE(after.size(), 2);
    // The file keeps its order: Carlos stays first and untouched, and Ana is changed in second
    // place.
    QCOMPARE(after.at(0).value("NOME"), QStringLiteral("Carlos Ferreira"));
    QCOMPARE(after.at(1).value("NOME"), QStringLiteral("Ana Souza Lima"));
    QCOMPARE(after.at(1).value("CPF"), QStringLiteral("11144477735"));
    f.checkScreenIsFile();
}

void TstRepresentativePage::cancelRestores()
{
    Fixture f;
    QVERIFY(f.start(1));
    const QByteArray before = f.dir.read(representante);
    f.click("btnEditarRep");
    f.type("edtNomeRep", QStringLiteral("Outro"));
    // Leaving the name editor moves its text into the record, so the cancel has a changed field to
    // undo and not just text in an editor.
    QTest::mouseClick(f.child("edtCargoRep"), Qt::LeftButton);
    QCOMPARE(f.row("NOME"), QStringLiteral("Outro"));
    f.click("btnCancelarRep");
    QCOMPARE(f.store->QRepresentante.state(), DatasetState::Browse);
    QCOMPARE(f.row("NOME"), QStringLiteral("Carlos Ferreira"));
    QCOMPARE(f.child<QLineEdit>("edtNomeRep")->text(), QStringLiteral("Carlos Ferreira"));
    QVERIFY(f.list()->isEnabled());
    QCOMPARE(f.dir.read(representante), before);
}

void TstRepresentativePage::deleteSavesAtOnce()
{
    Fixture f;
    QVERIFY(f.start(1));
    f.click("btnExcluirRep");
    QVERIFY(f.messenger.log().isEmpty()); // nothing asked
    QVERIFY(f.saved().isEmpty());
    QCOMPARE(f.list()->model()->rowCount(), 0);
    // The buttons must follow the record count down to zero, as they do at a start on an empty
    // file.
    QVERIFY(!f.enabled("btnEditarRep") && !f.enabled("btnExcluirRep"));
    QCOMPARE(f.cpf()->value(), QString());
    // With none left, a new one may be added.
    f.click("btnNovoRep");
    QCOMPARE(f.store->QRepresentante.state(), DatasetState::Insert);
    QVERIFY(f.warnings().isEmpty());
}

void TstRepresentativePage::failedFileOffersNoChange()
{
    Fixture f;
    // The unclosed tag cannot be parsed as XML. The start still succeeds and reports one error,
    // but the page must not be editable; unlike with a valid empty file, even the new button is
    // off.
    QVERIFY(f.PageFixture::start(representante, QByteArray("<DATAPACKET")));
    QCOMPARE(f.startupErrors.size(), 1);
    QVERIFY(!f.page->isEditable());
    for (const char *b :
        { "btnNovoRep", "btnEditarRep", "btnGravarRep", "btnExcluirRep", "btnCancelarRep" })
        QVERIFY2(!f.enabled(b), b);
    QVERIFY(f.readOnly(f.child("edtNomeRep")));
}

void TstRepresentativePage::listShowsCpfLaidOut()
{
    Fixture f;
    QVERIFY(f.start(2));
    QStringList numbers;
    for (const QString &line : f.shown(f.list()))
        numbers << line.section(u'|', 0, 0);
    // Sorted because the order of the list is not under test here.
    numbers.sort();
    QCOMPARE(numbers,
        (QStringList { QStringLiteral("111.444.777-35"), QStringLiteral("529.982.247-25") }));
}

// The test class is declared in a source file, so the moc output has to be included after it.
QTEST_MAIN(TstRepresentativePage)
#include "tst_representativepage.moc"

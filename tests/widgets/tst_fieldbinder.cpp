/*
 * Checks how FieldBinder ties widgets to the current row of a Dataset, in both directions. Moves,
 * assignments and cancels in the dataset refill the editors. A user's change puts the dataset into
 * Edit or Insert at once, but a typed value reaches the field only when the editor is left, Enter
 * completes it or flush() is called; exit handlers run after the write. Tests usually call
 * makeDataset(), build a Page over the result, show it and send keys or clicks. Messages go to a
 * recording messenger, so an empty log proves a quiet path.
 */
#include "recordingmessenger.h"
#include "widgets/fieldbinder.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace {

// The enumerators serve as field indexes, so their order must stay that of the declareFields list.
// A field added in one place only would make the tests read the wrong column.
enum Column { Nome, Tipo, Micro, Funcao, Cnpj, Obs, Validade };

// Two partners, the first current.
std::unique_ptr<Dataset> makeDataset(bool withRows = true)
{
    auto ds = std::make_unique<Dataset>(QStringLiteral("QQuadroAux"));
    ds->declareFields({
        { "NOME", FieldType::String, 60, false, {}, {} },
        { "TIPOPESSOA", FieldType::String, 1, false, {}, {} },
        { "MICROPEQUENA", FieldType::String, 1, false, {}, {} },
        { "FUNCAO", FieldType::Float, 0, false, {}, {} },
        { "CNPJ_CPF", FieldType::String, 20, false, {}, {} },
        { "OBS", FieldType::String, 200, false, {}, {} },
        { "VALIDADE", FieldType::Int32, 0, false, {}, {} },
    });
    ds->CreateDataSet();
    // The dataset is open at this point but holds no row, which is the starting state for the
    // tests where typing has to insert one.
    if (!withRows)
        return ds;
    struct Row
    {
        const char *nome, *tipo, *micro;
        double funcao;
        const char *cnpj, *obs;
        int validade;
    };
    // The two rows differ in every field, so a move shows in each editor. They also cover an
    // 11-digit and a 14-digit number, and a memo with a CRLF break and an empty one.
    const Row rows[] = {
        { "Ana", "F", "S", 1, "11144477735", "linha 1\r\nlinha 2", 30 },
        { "Beta Ltda", "J", "N", 2, "11222333000181", "", 60 },
    };
    for (const Row &r : rows) {
        ds->append();
        ds->field(Nome).setAsString(QString::fromLatin1(r.nome));
        ds->field(Tipo).setAsString(QString::fromLatin1(r.tipo));
        ds->field(Micro).setAsString(QString::fromLatin1(r.micro));
        ds->field(Funcao).setAsFloat(r.funcao);
        ds->field(Cnpj).setAsString(QString::fromLatin1(r.cnpj));
        ds->field(Obs).setAsString(QString::fromLatin1(r.obs));
        ds->field(Validade).setAsInteger(r.validade);
        ds->post();
    }
    // Each append makes the new row current, so without this step the tests would start on the
    // second partner.
    ds->first();
    return ds;
}

// Turns what the masked editor shows into what the field stores: "11.222.333/0001-81" becomes
// "11222333000181".
QString digitsOnly(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

// A page with one editor of each kind bound to the dataset, and an unbound editor to move
// the focus to.
struct Page
{
    // The order counts. Adding the widgets to the layout makes the window their owner and sets the
    // order Tab follows; the list and the group then get their contents; only then are they bound,
    // because binding fills them from the current row.
    explicit Page(Dataset &ds)
    {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *w : std::initializer_list<QWidget *> {
                 nome, cnpj, micro, funcao, fisica, juridica, obs, validade, sink })
            layout->addWidget(w);
        // The row is matched with the item's data, 1 or 2, and not with its label. The field is a
        // float and the data an integer, which sameStoredValue treats as equal.
        funcao->addItem(QStringLiteral("1 - Representante Legal"), 1);
        funcao->addItem(QStringLiteral("2 - Demais Membros do Quadro Societário"), 2);
        tipo->addButton(fisica, 0);
        tipo->addButton(juridica, 1);
        cnpj->setInputMask(QStringLiteral("99.999.999/9999-99;_"));
        // A memo normally takes Tab as a character. The focus-out test leaves its editors with
        // Tab, so here the key has to move on.
        obs->setTabChangesFocus(true);

        binder = std::make_unique<FieldBinder>(ds, messenger);
        binder->bind(nome, QStringLiteral("NOME"));
        // digitsOnly works on the way to the field. On the way back the digits pass unchanged,
        // since the input mask puts the punctuation in.
        binder->bind(
            cnpj, QStringLiteral("CNPJ_CPF"), digitsOnly, [](const QString &s) { return s; });
        binder->bind(
            micro, QStringLiteral("MICROPEQUENA"), QStringLiteral("S"), QStringLiteral("N"));
        binder->bind(funcao, QStringLiteral("FUNCAO"));
        // The values stand in the order of the button ids: "F" for id 0, fisica, and "J" for id 1,
        // juridica.
        binder->bind(
            tipo, QStringLiteral("TIPOPESSOA"), { QStringLiteral("F"), QStringLiteral("J") });
        binder->bind(obs, QStringLiteral("OBS"));
        binder->bind(validade, QStringLiteral("validade")); // names match in any case
    }
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // Members are destroyed in reverse order, so the binder goes first, while the editors, the
    // window and the messenger it was given still exist. Keep it declared last.
    RecordingMessenger messenger;
    QWidget window;
    // The window owns the editors, and some tests delete one early. A QPointer turns null then,
    // where a plain pointer would dangle.
    QPointer<QLineEdit> nome = new QLineEdit;
    QPointer<QLineEdit> cnpj = new QLineEdit;
    QPointer<QCheckBox> micro = new QCheckBox(QStringLiteral("MicroEmpresa (EPP-ME-MEI)"));
    QPointer<QComboBox> funcao = new QComboBox;
    QPointer<QButtonGroup> tipo = new QButtonGroup(&window);
    QPointer<QRadioButton> fisica = new QRadioButton(QStringLiteral("Fisica"));
    QPointer<QRadioButton> juridica = new QRadioButton(QStringLiteral("Juridica"));
    QPointer<QPlainTextEdit> obs = new QPlainTextEdit;
    QPointer<QLineEdit> validade = new QLineEdit;
    QPointer<QLineEdit> sink = new QLineEdit;
    std::unique_ptr<FieldBinder> binder;
};

// On the indicator: a button stretched by its layout is hit only there and on its text.
void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// The shape of a date editor that can be empty, bound through the adapter interface: it shows
// dd/MM/yyyy, stores a QDate, and an empty text is a null date. It reports every change of its
// text, so only the binder's signal blocking keeps a refill from reading as the user's.
class DateAdapter final : public FieldEditorAdapter
{
public:
    // The adapter does not own the editor; it is the editor's deletion that takes the adapter
    // along, as editorOfItsOwn checks.
    explicit DateAdapter(QLineEdit *edit)
        : FieldEditorAdapter(edit)
        , m_edit(edit)
    {
        connect(edit, &QLineEdit::textChanged, this, &FieldEditorAdapter::userChanged);
    }
    QVariant value() const override
    {
        // Parsing fails for an empty text and for a half-typed one such as "15/04", so both are
        // reported as null.
        const QDate d = QDate::fromString(m_edit->text(), QStringLiteral("dd/MM/yyyy"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    void setValue(const QVariant &value) override
    {
        // A null value converts to an invalid QDate, whose toString() is empty, so a null field
        // shows as an empty editor.
        m_edit->setText(value.toDate().toString(QStringLiteral("dd/MM/yyyy")));
    }
    void setReadOnly(bool readOnly) override { m_edit->setReadOnly(readOnly); }

private:
    QLineEdit *m_edit;
};

// Scoped, because Column already puts the same names into this namespace. In the row table it
// selects how the change is made, while the Column index selects the field to check.
enum class Editor { Nome, Cnpj, Micro, Funcao, Tipo, Obs, Validade };

} // namespace

// Lets an Editor travel in a QVariant, as addColumn and QFETCH require. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Editor)

class TstFieldBinder final : public QObject
{
    Q_OBJECT
private slots:
    void rowChangeRefillsEditors();
    void modelChangeUpdatesEditor();
    void programmaticChangesDoNotWrite();
    void userChangeWritesOnFocusOut_data();
    void userChangeWritesOnFocusOut();
    void maskedEditorStoresDigits();
    void listWritesOnPick();
    void radioGroupIsLeftOnlyOutsideIt();
    void flushWritesTheFocusedEditor();
    void failedWriteKeepsTheUserInTheEditor();
    void exitHandlers();
    void editorOfItsOwn();
    void typingIntoAnEmptyDatasetInserts();
    void readOnlyAndEnabledFollowTheState();
    void widgetDestroyedFirst();
    void datasetDestroyedFirst();
    void binderDestroyedFirst();
    void filledEditorShowsItsBeginning();
    void storedValuesCompare_data();
    void storedValuesCompare();
    void readOnlyListKeepsItsFocus_data();
    void readOnlyListKeepsItsFocus();
};

void TstFieldBinder::rowChangeRefillsEditors()
{
    auto ds = makeDataset();
    Page page(*ds);
    QCOMPARE(page.nome->text(), QStringLiteral("Ana"));
    // The eleven digits fill the first eleven of the mask's fourteen places and three stay blank.
    // text() would leave the blanks out, so displayText() is compared.
    QCOMPARE(page.cnpj->displayText(), QStringLiteral("11.144.477/735_-__"));
    QVERIFY(page.micro->isChecked());
    QCOMPARE(page.funcao->currentIndex(), 0);
    QVERIFY(page.fisica->isChecked());
    // The field stores CRLF, while the memo separates its lines with a plain line feed.
    QCOMPARE(page.obs->toPlainText(), QStringLiteral("linha 1\nlinha 2"));
    QCOMPARE(page.validade->text(), QStringLiteral("30"));

    ds->next();
    QCOMPARE(page.nome->text(), QStringLiteral("Beta Ltda"));
    QCOMPARE(page.cnpj->text(), QStringLiteral("11.222.333/0001-81"));
    QVERIFY(!page.micro->isChecked());
    QCOMPARE(page.funcao->currentIndex(), 1);
    QVERIFY(page.juridica->isChecked());
    QCOMPARE(page.obs->toPlainText(), QString());
    QCOMPARE(page.validade->text(), QStringLiteral("60"));

    // A value no button or item holds shows none; the refill reaches no user signal.
    QSignalSpy clicked(page.tipo.data(), &QButtonGroup::idClicked);
    QSignalSpy activated(page.funcao.data(), &QComboBox::activated);
    ds->edit();
    ds->field(Tipo).setAsString(QStringLiteral("X"));
    ds->field(Funcao).setAsFloat(7);
    // In an exclusive group, a plain setChecked(false) leaves the checked button checked, so -1
    // shows that the refill really clears the group.
    QCOMPARE(page.tipo->checkedId(), -1);
    QCOMPARE(page.funcao->currentIndex(), -1);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(activated.count(), 0);
    // Cancelling discards the X and the 7, and the refill brings back the choices stored for the
    // second partner.
    ds->cancel();
    QVERIFY(page.juridica->isChecked());
    QCOMPARE(page.funcao->currentIndex(), 1);
    QVERIFY(page.messenger.log().isEmpty());
}

void TstFieldBinder::modelChangeUpdatesEditor()
{
    auto ds = makeDataset();
    Page page(*ds);
    ds->edit();
    ds->field(Nome).setAsString(QStringLiteral("Ana Maria"));
    ds->field(Micro).setAsString(QStringLiteral("N"));
    QCOMPARE(page.nome->text(), QStringLiteral("Ana Maria")); // the buffer, before the post
    QVERIFY(!page.micro->isChecked());
    ds->post();
    QCOMPARE(page.nome->text(), QStringLiteral("Ana Maria"));

    // Controls suspended: nothing moves until the resume refills everything at once.
    {
        // The suspension lasts as long as this object. Its destructor at the closing brace resumes
        // the controls, so the editor keeps the old name even after the post and changes only
        // below the block.
        ControlsSuspended suspended(*ds);
        ds->edit();
        ds->field(Nome).setAsString(QStringLiteral("Outra"));
        ds->post();
        QCOMPARE(page.nome->text(), QStringLiteral("Ana Maria"));
    }
    QCOMPARE(page.nome->text(), QStringLiteral("Outra"));

    // With the dataset closed there is no row to show or change, so the editor is emptied and
    // locked instead of keeping the last name.
    ds->close();
    QCOMPARE(page.nome->text(), QString());
    QVERIFY(page.nome->isReadOnly());
}

void TstFieldBinder::programmaticChangesDoNotWrite()
{
    auto ds = makeDataset();
    Page page(*ds);
    QVERIFY(page.showActive());
    page.nome->setFocus();
    // Setting a line edit, check box or list by code does not emit textEdited, clicked or
    // activated, which Qt keeps for the user. A memo has no such signal, only textChanged, so
    // setPlainText below is the harder case.
    page.nome->setText(QStringLiteral("por código"));
    page.micro->setChecked(false);
    page.funcao->setCurrentIndex(1);
    page.juridica->setChecked(true);
    page.obs->setPlainText(QStringLiteral("x"));
    page.sink->setFocus();
    QTRY_VERIFY(page.sink->hasFocus());
    // With nothing waiting to be written flush() succeeds, and the Browse state shows that none of
    // the changes started an edit.
    QVERIFY(page.binder->flush());
    QCOMPARE(ds->state(), DatasetState::Browse);
    QCOMPARE(ds->field(Nome).asString(), QStringLiteral("Ana"));
    QCOMPARE(ds->field(Micro).asString(), QStringLiteral("S"));
    QCOMPARE(ds->field(Funcao).asFloat(), 1.0);
    QCOMPARE(ds->field(Tipo).asString(), QStringLiteral("F"));
    QCOMPARE(ds->field(Obs).asString(), QStringLiteral("linha 1\r\nlinha 2"));
}

void TstFieldBinder::userChangeWritesOnFocusOut_data()
{
    QTest::addColumn<Editor>("editor");
    QTest::addColumn<int>("field");
    QTest::addColumn<QVariant>("expected");

    // The list has no row here because it writes on the pick and not on leaving. The masked editor
    // has a test of its own.
    QTest::newRow("line edit") << Editor::Nome << int(Nome) << QVariant(QStringLiteral("Ana Z"));
    QTest::newRow("check box") << Editor::Micro << int(Micro) << QVariant(QStringLiteral("N"));
    QTest::newRow("radio group") << Editor::Tipo << int(Tipo) << QVariant(QStringLiteral("J"));
    QTest::newRow("memo") << Editor::Obs << int(Obs)
                          << QVariant(QStringLiteral("linha 1\r\nlinha 2\r\nfim"));
    // A 5 typed after "30" gives 305, and an integer is expected: the write converts the text to
    // the type of the field.
    QTest::newRow("integer") << Editor::Validade << int(Validade) << QVariant(305);
}

void TstFieldBinder::userChangeWritesOnFocusOut()
{
    QFETCH(Editor, editor);
    QFETCH(int, field);
    QFETCH(QVariant, expected);

    auto ds = makeDataset();
    Page page(*ds);
    QVERIFY(page.showActive());
    const QVariant before = ds->field(field).asVariant();
    QSignalSpy assigned(ds.get(), &Dataset::fieldAssigned);

    switch (editor) {
    case Editor::Nome:
        page.nome->setFocus();
        // A filled editor has its cursor at 0 and setFocus() from code selects nothing, so without
        // end() the keys would land in front of the name.
        page.nome->end(false);
        QTest::keyClicks(page.nome, QStringLiteral(" Z"));
        break;
    case Editor::Micro:
        click(page.micro);
        break;
    case Editor::Tipo:
        click(page.juridica);
        break;
    case Editor::Obs:
        page.obs->setFocus();
        page.obs->moveCursor(QTextCursor::End);
        QTest::keyClick(page.obs, Qt::Key_Return);
        QTest::keyClicks(page.obs, QStringLiteral("fim"));
        break;
    case Editor::Validade:
        page.validade->setFocus();
        page.validade->end(false);
        QTest::keyClick(page.validade, Qt::Key_5);
        break;
    default:
        QFAIL("no such row");
    }
    // The user's change starts the edit; the value waits for the editor to be left.
    QCOMPARE(ds->state(), DatasetState::Edit);
    QCOMPARE(ds->field(field).asVariant(), before);
    QCOMPARE(assigned.count(), 0);

    // The key goes to whatever has the focus, which after a click is the box or button clicked, so
    // the same line serves all the cases.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The focus must have left the binding and not just the widget, since the other radio button
    // still belongs to the same field. It may be on the sink, on an unbound widget or on the
    // editor of another field.
    QTRY_VERIFY(page.sink->hasFocus() || !page.binder->bindingFor(QApplication::focusWidget())
        || page.binder->bindingFor(QApplication::focusWidget())->fieldName()
            != ds->field(field).displayName());
    QCOMPARE(ds->field(field).asVariant(), expected);
    // The whole change makes one assignment, however many keys it took: " Z" is two keys but a
    // single write.
    QCOMPARE(assigned.count(), 1);
    QVERIFY(page.messenger.log().isEmpty());
}

void TstFieldBinder::maskedEditorStoresDigits()
{
    auto ds = makeDataset(false);
    Page page(*ds);
    QVERIFY(page.showActive());
    page.cnpj->setFocus();
    page.cnpj->home(false);
    // Incomplete: Qt sends no editingFinished, the focus-out still writes.
    QTest::keyClicks(page.cnpj, QStringLiteral("112223"));
    QCOMPARE(page.cnpj->displayText(), QStringLiteral("11.222.3__/____-__"));
    page.sink->setFocus();
    QTRY_VERIFY(page.sink->hasFocus());
    QCOMPARE(ds->field(Cnpj).asString(), QStringLiteral("112223"));

    page.cnpj->setFocus();
    // Position 8 is right after "11.222.3", so the next eight digits continue the number: 112223
    // and 33000181 make 11222333000181.
    page.cnpj->setCursorPosition(8);
    QTest::keyClicks(page.cnpj, QStringLiteral("33000181"));
    QTest::keyClick(page.cnpj, Qt::Key_Return); // complete: Enter writes without leaving
    QCOMPARE(ds->field(Cnpj).asString(), QStringLiteral("11222333000181"));
    QCOMPARE(page.cnpj->text(), QStringLiteral("11.222.333/0001-81"));
}

void TstFieldBinder::listWritesOnPick()
{
    auto ds = makeDataset();
    Page page(*ds);
    QVERIFY(page.showActive());
    page.funcao->setFocus();
    QTest::keyClick(page.funcao, Qt::Key_Down); // picks the next entry: activated
    QCOMPARE(ds->state(), DatasetState::Edit);
    // The field has its value while the list still holds the focus: a pick is a finished choice
    // and does not wait for the exit. The item's integer 2 arrives as a float.
    QCOMPARE(ds->field(Funcao).asFloat(), 2.0);
    QCOMPARE(page.funcao->currentIndex(), 1);
}

void TstFieldBinder::radioGroupIsLeftOnlyOutsideIt()
{
    auto ds = makeDataset();
    Page page(*ds);
    int exits = 0;
    QString seen;
    // The group has a single binding, looked up here through one of its buttons, and the handler
    // counts exits from the group as a whole.
    page.binder->bindingFor(page.fisica)->onExit([&] {
        ++exits;
        seen = ds->field(Tipo).asString();
    });
    QVERIFY(page.showActive());
    page.fisica->setFocus();
    page.juridica->setFocus(); // inside the group: not left yet
    QCOMPARE(exits, 0);
    click(page.juridica);
    // The click has checked the other button, but the focus is still inside the group, so the
    // stored value is unchanged.
    QCOMPARE(ds->field(Tipo).asString(), QStringLiteral("F"));
    page.sink->setFocus();
    QTRY_COMPARE(exits, 1);
    QCOMPARE(seen, QStringLiteral("J")); // the exit handler runs after the write

    // A check box asked to write on the click does so at once.
    auto ds2 = makeDataset();
    Page other(*ds2);
    other.binder->bindingFor(other.micro)->commitOnChange();
    QVERIFY(other.showActive());
    click(other.micro);
    QCOMPARE(ds2->field(Micro).asString(), QStringLiteral("N"));
}

void TstFieldBinder::flushWritesTheFocusedEditor()
{
    auto ds = makeDataset();
    Page page(*ds);
    int exits = 0;
    page.binder->bindingFor(page.nome)->onExit([&] { ++exits; });
    QVERIFY(page.showActive());
    page.nome->setFocus();
    page.nome->selectAll();
    QTest::keyClicks(page.nome, QStringLiteral("Carla"));
    QCOMPARE(ds->field(Nome).asString(), QStringLiteral("Ana"));
    // A tool button takes no focus: the command flushes before it saves.
    QVERIFY(page.binder->flush());
    QCOMPARE(ds->field(Nome).asString(), QStringLiteral("Carla"));
    // Flushing is not leaving: the value is written, but the focus stays and the exit handler does
    // not run.
    QVERIFY(page.nome->hasFocus());
    QCOMPARE(exits, 0);
    ds->post();
    QCOMPARE(page.nome->text(), QStringLiteral("Carla"));
}

void TstFieldBinder::failedWriteKeepsTheUserInTheEditor()
{
    auto ds = makeDataset();
    Page page(*ds);
    int exits = 0;
    page.binder->bindingFor(page.validade)->onExit([&] { ++exits; });
    QVERIFY(page.showActive());
    page.validade->setFocus();
    page.validade->selectAll();
    QTest::keyClicks(page.validade, QStringLiteral("abc"));
    page.sink->setFocus();
    // The error is reported while setFocus() is still running, so it can be compared at once. The
    // focus may come back later, hence the retry below.
    QCOMPARE(page.messenger.texts(RecordingMessenger::Kind::Error),
        QStringList { QStringLiteral("'abc' is not a valid integer value.") });
    QTRY_VERIFY(page.validade->hasFocus());
    // The refused text stays for the user to correct, the field keeps its 30, and the exit handler
    // is skipped because the write before it failed.
    QCOMPARE(page.validade->text(), QStringLiteral("abc"));
    QCOMPARE(ds->field(Validade).asInteger(), 30);
    QCOMPARE(exits, 0);

    page.messenger.clear();
    // The bad text is still waiting, so flush() tries again, reports again and returns false. A
    // save command has to stop on that result.
    QVERIFY(!page.binder->flush());
    QCOMPARE(page.messenger.texts(RecordingMessenger::Kind::Error).size(), 1);

    page.validade->selectAll();
    QTest::keyClicks(page.validade, QStringLiteral("45"));
    QVERIFY(page.binder->flush());
    QCOMPARE(ds->field(Validade).asInteger(), 45);
}

void TstFieldBinder::exitHandlers()
{
    auto ds = makeDataset();
    Page page(*ds);
    // The shape of a CNPJ/CPF check: warn, put the focus back, end quietly.
    page.binder->bindingFor(page.cnpj)->onExit([&] {
        // The first partner's number has 11 digits, so the check fails although nothing was typed:
        // the handler runs on leaving even without a change.
        if (ds->field(Cnpj).asString().size() != 14) {
            page.messenger.warning(QStringLiteral("CNPJ Inválido!"));
            page.cnpj->setFocus();
            // The handler has already shown its own warning. SilentAbort stops the exit without
            // adding a message, which is why the log below holds one text only.
            throw SilentAbort {};
        }
    });
    page.binder->bindingFor(page.nome)->onExit([] { throw DataError(QStringLiteral("falhou")); });
    QVERIFY(page.showActive());

    page.cnpj->setFocus();
    // A command moving the focus learns that the exit handler stopped it.
    QVERIFY(!page.binder->moveFocus(page.sink));
    QTRY_VERIFY(page.cnpj->hasFocus());
    QCOMPARE(page.messenger.texts(RecordingMessenger::Kind::Warning),
        QStringList { QStringLiteral("CNPJ Inválido!") });

    page.messenger.clear();
    ds->edit();
    // Fourteen digits set by code satisfy the check, so the next move goes through.
    ds->field(Cnpj).setAsString(QStringLiteral("11222333000181"));
    QVERIFY(page.binder->moveFocus(page.nome));
    QVERIFY(page.nome->hasFocus());
    QVERIFY(page.messenger.log().isEmpty());
    // Any other error reaches the standard error box.
    QVERIFY(!page.binder->moveFocus(page.sink));
    // The DataError text is shown with a full stop added, "falhou." for "falhou", and the move
    // counts as stopped just as with SilentAbort.
    QCOMPARE(page.messenger.texts(RecordingMessenger::Kind::Error),
        QStringList { QStringLiteral("falhou.") });
}

void TstFieldBinder::editorOfItsOwn()
{
    auto ds = std::make_unique<Dataset>(QStringLiteral("QCabecalho"));
    ds->declareFields({ { "DATAPROPOSTA", FieldType::Date, 0, false, {}, {} } });
    ds->CreateDataSet();
    ds->append();
    ds->field(0).setAsDate(QDate(2025, 3, 1));
    ds->post();

    RecordingMessenger messenger;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *date = new QLineEdit;
    auto *sink = new QLineEdit;
    layout->addWidget(date);
    layout->addWidget(sink);
    // Declared after the messenger and the window, so it is destroyed before both.
    FieldBinder binder(*ds, messenger);
    QPointer<DateAdapter> adapter = new DateAdapter(date);
    FieldBinder::Binding &binding = binder.bind(adapter, QStringLiteral("DATAPROPOSTA"));
    // A binding made through an adapter is still found by the widget, and it is the very object
    // that bind() returned.
    QCOMPARE(binder.bindingFor(date), &binding);
    QCOMPARE(date->text(), QStringLiteral("01/03/2025"));
    ds->edit();
    ds->field(0).setAsDate(QDate(2025, 3, 2));
    ds->cancel(); // two refills, neither taken for a user change
    QCOMPARE(date->text(), QStringLiteral("01/03/2025"));
    QCOMPARE(ds->state(), DatasetState::Browse);

    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    date->setFocus();
    date->selectAll();
    // On the way the text passes through states the adapter reports as null. None of them is
    // stored, because the write waits until the focus leaves.
    QTest::keyClicks(date, QStringLiteral("15/04/2025"));
    sink->setFocus();
    QTRY_VERIFY(sink->hasFocus());
    QCOMPARE(ds->field(0).asDate(), QDate(2025, 4, 15));

    date->setFocus();
    date->selectAll();
    QTest::keyClick(date, Qt::Key_Backspace); // an empty date stays empty: null
    QVERIFY(binder.flush());
    QVERIFY(ds->field(0).isNull());
    QCOMPARE(date->text(), QString());

    delete date; // the adapter goes with its editor
    QVERIFY(adapter.isNull());
    // The flush left the dataset in Edit, so this cancel refills the bindings once more. The one
    // whose editor is gone has to be passed over without an error.
    ds->cancel();
    QVERIFY(messenger.log().isEmpty());
}

void TstFieldBinder::typingIntoAnEmptyDatasetInserts()
{
    auto ds = makeDataset(false);
    Page page(*ds);
    QVERIFY(page.showActive());
    page.nome->setFocus();
    QTest::keyClicks(page.nome, QStringLiteral("Novo"));
    QCOMPARE(ds->state(), DatasetState::Insert);
    QCOMPARE(page.nome->text(), QStringLiteral("Novo")); // the insert did not wipe the keystroke
    page.sink->setFocus();
    QTRY_VERIFY(page.sink->hasFocus());
    ds->post();
    QCOMPARE(ds->recordCount(), 1);
    QCOMPARE(ds->field(Nome).asString(), QStringLiteral("Novo"));

    // An insert the dataset refuses drops the keystroke quietly.
    auto refusing = makeDataset(false);
    refusing->beforeInsert = [] { throw SilentAbort {}; };
    Page other(*refusing);
    QVERIFY(other.showActive());
    other.nome->setFocus();
    QTest::keyClicks(other.nome, QStringLiteral("x"));
    // No record exists to hold the x, so the editor goes back to empty instead of showing text
    // that could not be saved.
    QCOMPARE(other.nome->text(), QString());
    QCOMPARE(refusing->state(), DatasetState::Browse);
    QVERIFY(other.messenger.log().isEmpty());
}

void TstFieldBinder::readOnlyAndEnabledFollowTheState()
{
    auto ds = makeDataset();
    Page page(*ds);
    auto &nome = *page.binder->bindingFor(page.nome);
    auto &tipo = *page.binder->bindingFor(page.fisica);
    // readOnlyIn lists the states that lock an editor, while enabledIn lists those in which it
    // works. validade gets no rule and so stays open even in Browse.
    nome.readOnlyIn({ DatasetState::Browse });
    tipo.readOnlyIn({ DatasetState::Browse, DatasetState::Edit });
    page.binder->bindingFor(page.micro)->enabledIn({ DatasetState::Edit, DatasetState::Insert });
    QVERIFY(page.nome->isReadOnly());
    QVERIFY(tipo.isReadOnly());
    QVERIFY(!page.micro->isEnabled());
    QVERIFY(!page.validade->isReadOnly());

    ds->edit();
    QVERIFY(!page.nome->isReadOnly());
    QVERIFY(tipo.isReadOnly());
    QVERIFY(page.micro->isEnabled());
    ds->cancel();
    // Insert is in neither of the two states given for the group, so only now does it open.
    ds->insert();
    QVERIFY(!tipo.isReadOnly());
    ds->cancel();

    // A locked editor stays read-only in every state; a read-only one never writes.
    page.binder->bindingFor(page.validade)->setLocked(true);
    ds->edit();
    QVERIFY(page.validade->isReadOnly());
    QVERIFY(page.showActive());
    click(page.juridica); // ignored by a read-only group
    // The dataset is in Edit, one of the group's locked states, so the click must neither move the
    // check mark nor leave anything for this flush to write.
    page.binder->flush();
    QCOMPARE(ds->field(Tipo).asString(), QStringLiteral("F"));
    QVERIFY(page.fisica->isChecked());
    // Unlocking returns the editor to what its state rule gives. It has none, so it can be edited
    // again.
    page.binder->bindingFor(page.validade)->setLocked(false);
    QVERIFY(!page.validade->isReadOnly());

    // A field the dataset lacks leaves its editor read-only and empty.
    QLineEdit orphan;
    // Binding to an unknown field does not fail; the caller still gets a binding. The editor is a
    // local declared after the page, so it is destroyed while the binder is still alive.
    QVERIFY(page.binder->bind(&orphan, QStringLiteral("NAOEXISTE")).isReadOnly());
    QVERIFY(orphan.isReadOnly());
}

void TstFieldBinder::widgetDestroyedFirst()
{
    auto ds = makeDataset();
    Page page(*ds);
    QVERIFY(page.showActive());
    // A focused editor with an unwritten change is destroyed: its focus-out is not read.
    page.nome->setFocus();
    QTest::keyClicks(page.nome, QStringLiteral("zz"));
    delete page.nome;
    QCOMPARE(ds->field(Nome).asString(), QStringLiteral("Ana"));
    delete page.fisica; // one button of the group
    delete page.tipo;
    // The typed "zz" went with its editor, so nothing is left to write and flush() succeeds.
    QVERIFY(page.binder->flush());
    ds->next();
    ds->edit();
    ds->field(Nome).setAsString(QStringLiteral("Depois"));
    ds->post();
    // The second partner's "N" has cleared the box: the remaining bindings still follow the row
    // after their neighbours are gone.
    QCOMPARE(page.micro->isChecked(), false);
    QCOMPARE(ds->field(Nome).asString(), QStringLiteral("Depois"));
    QVERIFY(page.messenger.log().isEmpty());
}

void TstFieldBinder::datasetDestroyedFirst()
{
    auto ds = makeDataset();
    Page page(*ds);
    QVERIFY(page.showActive());
    page.nome->setFocus();
    QTest::keyClicks(page.nome, QStringLiteral("zz"));
    // The dataset goes while a typed change is still waiting. From here on the binder must not
    // reach for it, and dataset() returns null.
    ds.reset();
    QVERIFY(page.nome->isReadOnly());
    // There is nothing left to write to, so flush() returns true, and leaving the editor below
    // raises no message either.
    QVERIFY(page.binder->flush());
    page.sink->setFocus();
    QTRY_VERIFY(page.sink->hasFocus());
    QCOMPARE(page.binder->dataset(), nullptr);
    QVERIFY(page.messenger.log().isEmpty());
}

void TstFieldBinder::binderDestroyedFirst()
{
    auto ds = makeDataset();
    Page page(*ds);
    QVERIFY(page.showActive());
    // Without the binder the editors are ordinary widgets that keep their text, and neither typing
    // nor a row change connects them to the dataset any more.
    page.binder.reset();
    page.nome->setFocus();
    page.nome->end(false);
    QTest::keyClicks(page.nome, QStringLiteral("zz"));
    page.sink->setFocus();
    QTRY_VERIFY(page.sink->hasFocus());
    ds->next();
    QCOMPARE(ds->state(), DatasetState::Browse);
    // The stored "Ana" with "zz" typed after it: the move to the second partner has not replaced
    // the text.
    QCOMPARE(page.nome->text(), QStringLiteral("Anazz"));
}

// A value longer than its editor reads from its first character, not from its tail.
void TstFieldBinder::filledEditorShowsItsBeginning()
{
    auto ds = makeDataset();
    Page page(*ds);
    QVERIFY(page.showActive());
    page.sink->setFocus();
    QTRY_VERIFY(page.sink->hasFocus());
    QVERIFY(!page.nome->text().isEmpty());
    // QLineEdit::setText leaves the cursor at the end and scrolls there, so 0 shows that the fill
    // puts it back to the start.
    QCOMPARE(page.nome->cursorPosition(), 0);
    ds->next();
    QCOMPARE(page.nome->cursorPosition(), 0);
}

// What every editor kind matches a stored value with: the shown item, button or tick.
void TstFieldBinder::storedValuesCompare_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("a float and an integer") << QVariant(1.0) << QVariant(1) << true;
    QTest::newRow("true and 1") << QVariant(true) << QVariant(1) << true;
    QTest::newRow("false and 0.0") << QVariant(false) << QVariant(0.0) << true;
    // A tick stands for exactly 1 and not for any number other than zero.
    QTest::newRow("true and 2") << QVariant(true) << QVariant(2) << false;
    QTest::newRow("texts") << QVariant(QStringLiteral("S")) << QVariant(QStringLiteral("S"))
                           << true;
    // Against a text the number is compared by its own text: 1 reads "1", which is not "1.0".
    QTest::newRow("a text and a number, as texts")
        << QVariant(QStringLiteral("1.0")) << QVariant(1) << false;
    QTest::newRow("letter case counts")
        << QVariant(QStringLiteral("s")) << QVariant(QStringLiteral("S")) << false;
    // The type of a null does not count, so an untyped null equals a null integer. A null is still
    // not a zero, as the next row checks.
    QTest::newRow("null and null") << QVariant() << QVariant(QMetaType::fromType<int>()) << true;
    QTest::newRow("null and 0") << QVariant() << QVariant(0) << false;
}

void TstFieldBinder::storedValuesCompare()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, same);
    QCOMPARE(sameStoredValue(a, b), same);
    // The comparison must not depend on which side holds the stored value and which the editor's.
    QCOMPARE(sameStoredValue(b, a), same);
}

// Read-only, a list is passed over, or keeps its place in the tab order and its focus but
// takes no key, click or wheel.
void TstFieldBinder::readOnlyListKeepsItsFocus_data()
{
    QTest::addColumn<bool>("keepsFocus");
    QTest::newRow("passed over") << false;
    QTest::newRow("keeps its focus") << true;
}

void TstFieldBinder::readOnlyListKeepsItsFocus()
{
    QFETCH(bool, keepsFocus);
    auto ds = makeDataset();
    Page page(*ds);
    // Read before the rule is applied, as the policy that has to be back once the list can be
    // edited again.
    const Qt::FocusPolicy policy = page.funcao->focusPolicy();
    FieldBinder::Binding &list = *page.binder->bindingFor(page.funcao);
    if (keepsFocus)
        list.keepFocusWhenReadOnly();
    list.readOnlyIn({ DatasetState::Browse });
    QVERIFY(list.isReadOnly());
    QCOMPARE(page.funcao->focusPolicy(), keepsFocus ? policy : Qt::NoFocus);
    QVERIFY(page.showActive());
    const int shown = page.funcao->currentIndex();
    QVERIFY(shown >= 0);
    if (keepsFocus) {
        page.funcao->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), page.funcao.data());
        QTest::keyClick(page.funcao, Qt::Key_Down);
        QTest::mouseClick(page.funcao, Qt::LeftButton);
        // The wheel turns towards an entry that exists: from index 0, -120 would step down to 1.
        // Turned the other way the list could not move anyway, and the check would prove nothing.
        QWheelEvent wheel(QPointF(5, 5), page.funcao->mapToGlobal(QPointF(5, 5)), QPoint(),
            QPoint(0, shown == 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
            false);
        QApplication::sendEvent(page.funcao, &wheel);
        QCOMPARE(page.funcao->currentIndex(), shown);
        // Of the keys tried Tab alone has to work, or the user could not get out of the list.
        QTest::keyClick(page.funcao, Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() != page.funcao);
    }
    // Editing lifts it, whichever way it was read-only.
    ds->edit();
    QVERIFY(!list.isReadOnly());
    QCOMPARE(page.funcao->focusPolicy(), policy);
    // A widget with this attribute lets clicks fall through to what lies behind it, so it must not
    // stay set once the list is editable.
    QVERIFY(!page.funcao->testAttribute(Qt::WA_TransparentForMouseEvents));
    page.funcao->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), page.funcao.data());
    // The direction is again chosen so that there is room to move: the first partner's entry has
    // index 0, so Down leads to 1.
    QTest::keyClick(page.funcao, shown == 0 ? Qt::Key_Down : Qt::Key_Up);
    QVERIFY(page.funcao->currentIndex() != shown);
}

QTEST_MAIN(TstFieldBinder)
#include "tst_fieldbinder.moc"

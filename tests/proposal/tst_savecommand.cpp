#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "proposal/savecommand.h"
#include "recordingmessenger.h"
#include "storestartup.h"

#include <QtTest>

#include <memory>
#include <optional>

using namespace fixture;
using Kind = RecordingMessenger::Kind;
using Editor = SaveForm::Editor;

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(std::optional<Editor>)

namespace {

const QString kComercial = QStringLiteral("Comercial.xml");
const QString kTecnica = QStringLiteral("Tecnica.xml");
const QString kSalvo = QStringLiteral("Informações salvas com sucesso !");

// The window's side as the checks see it once the editors are flushed: the editors show the
// header's fields. The number editor's text can be set apart, to reach the length check.
class FakeForm final : public SaveForm
{
public:
    explicit FakeForm(Dataset &header)
        : m_header(header)
    { }
    int supplierTypeIndex() const override
    {
        const QString tipo = m_header.fieldByName("TIPOPESSOA").asString();
        return tipo == u"F" ? 0 : tipo == u"J" ? 1 : -1;
    }
    QString editorText(Editor editor) const override
    {
        if (editor == Editor::CnpjCpf)
            return numero.value_or(m_header.fieldByName("CNPJ_CPF").asString());
        if (editor == Editor::Nome)
            return m_header.fieldByName("NOME_FORNECEDOR").asString();
        return QString();
    }
    bool commercialPageShown() const override { return commercialShown; }
    void focusEditor(Editor editor) override { focused.append(editor); }

    std::optional<QString> numero;
    bool commercialShown = true;
    QList<Editor> focused;

private:
    Dataset &m_header;
};

// A folder with its files, the store started as the program starts it, and the command.
struct Fixture
{
    DataFolder dir;
    RecordingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<FakeForm> form;
    std::unique_ptr<SaveCommand> command;

    bool start(const QList<std::pair<QString, QByteArray>> &files)
    {
        for (const auto &[name, bytes] : files)
            if (!dir.write(name, bytes))
                return false;
        store = std::make_unique<ProposalStore>(dir.path());
        installProposalRules(*store);
        const StartupResult started = startUp(*store);
        if (!started.commercialError.isEmpty() || !started.blockErrors.isEmpty())
            return false;
        form = std::make_unique<FakeForm>(store->QCabecalho);
        command = std::make_unique<SaveCommand>(*store, messenger, *form);
        return true;
    }
    bool start(const QList<Row> &rows) { return start({ { kComercial, itemFile(rows) } }); }
    static QByteArray itemFile(const QList<Row> &rows) { return comercialPacket(rows).bytes(); }

    // Runs the command as the window does: a silent abort ends it quietly.
    // Returns false when it aborted.
    bool grava(bool showSuccess)
    {
        try {
            command->GravaProposta(showSuccess);
            return true;
        } catch (const SilentAbort &) {
            return false;
        }
    }
    Packet saved() const { return readPacket(dir.read(kComercial)); }
};

// An item of lot `lote` offered at `valor` (empty: no offer) with that brand.
Row item(int lote, int ordem, const QString &valor = QString(), const QString &marca = QString())
{
    Row r = itemRow(lote, ordem);
    if (!valor.isEmpty())
        r.set("VALORPROPOSTA", valor);
    if (!marca.isEmpty())
        r.set("OBSPROPOSTA", marca);
    return r;
}

QList<Row> withRules(QList<Row> rows, bool marca, const QString &apuracao)
{
    for (Row &r : rows)
        r.set("VALIDAMARCAESP", marca ? "TRUE" : "FALSE").set("FORMAAPURACAO", apuracao);
    return rows;
}

QList<Row> pricedItems()
{
    return { item(1, 1, "10.", "Marca A"), item(1, 2, "2.5", "Marca B") };
}

// Lot 1 fully priced, lot 2 with one of three items unpriced, lot 3 with no item priced,
// lot 4 a single unpriced item.
QList<Row> lotsWithGapInTwo()
{
    return { item(1, 1, "1."), item(1, 2, "2."), item(2, 1, "3."), item(2, 2), item(2, 3, "4."),
        item(3, 1), item(3, 2, "0."), item(4, 1) };
}

} // namespace

class TstSaveCommand : public QObject
{
    Q_OBJECT
private slots:
    void checks_data();
    void checks();
    void lotCounters();
    void pendingItemEditIsSavedFirst();
    void technicalOnlyFolder();
    void noDataFileAtAll();
    void writeFailure();
};

// One row per check: the header as the user typed it (in edit, not yet posted), the items,
// and the one message the command ends with, with its form, its focus move, and whether
// the header was posted (and so replicated into the saved item file) before it.
void TstSaveCommand::checks_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<std::optional<QString>>("numeroShown");
    QTest::addColumn<bool>("commercialShown");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<Editor>>("focus");
    QTest::addColumn<bool>("headerPosted");

    const QString cnpj = QStringLiteral("11444777000161");
    const QString cpf = QStringLiteral("52998224725");
    const QString nome = QStringLiteral("Nova Razão Social");
    const std::optional<QString> shown;
    const std::optional<Editor> none;
    const QString cpfInvalido = QStringLiteral("CPF inválido! Verifique antes de gravar");
    const QString cnpjInvalido = QStringLiteral("CNPJ inválido! Verifique antes de gravar");
    const QString informeTipo = QStringLiteral("Informe o Tipo do Fornecedor !");
    const QString informeNumero = QStringLiteral("Informe o CNPJ ou CPF !");
    const QString informeNome = QStringLiteral("Informe o Nome ou Razão Social !");
    const QString missingBrand = QStringLiteral("Itens Sem Marca/Especificação. !");
    auto lotes = [](const char *list) {
        return QStringLiteral("No(s) Lote(s) ") + QLatin1String(list)
            + QStringLiteral(" Existem Item(s) Sem Valor Preenchido(s). Verifique. !");
    };
    const QList<Row> priced = pricedItems();

    // The stored number is checked before the header is posted.
    QTest::newRow("CPF with bad check digits")
        << priced << "F"
        << "11111111111" << nome << shown << true << Kind::Warning << cpfInvalido << none << false;
    QTest::newRow("CNPJ with bad check digits") << priced << "J"
                                                << "11444777000162" << nome << shown << true
                                                << Kind::Warning << cnpjInvalido << none << false;
    QTest::newRow("CNPJ with a symbol among its weighted digits: refused, no error")
        << priced << "J"
        << "11444#77000161" << nome << shown << true << Kind::Warning << cnpjInvalido << none
        << false;
    QTest::newRow("a CPF under the type J is checked as a CNPJ")
        << priced << "J" << cpf << nome << shown << true << Kind::Warning << cnpjInvalido << none
        << false;
    QTest::newRow("an empty number under the type F")
        << priced << "F" << QString() << nome << shown << true << Kind::Warning << cpfInvalido
        << none << false;
    // Other types skip the digit checks; the header is posted, then the type is asked for.
    QTest::newRow("no type: no digit check, then the type")
        << priced << QString() << "123" << nome << shown << true << Kind::Notice << informeTipo
        << std::optional(Editor::TipoFornecedor) << true;
    QTest::newRow("type S, which the selector cannot show")
        << priced << "S"
        << "11111111111" << nome << shown << true << Kind::Notice << informeTipo
        << std::optional(Editor::TipoFornecedor) << true;
    QTest::newRow("no type and no name: the type is asked first")
        << priced << QString() << cnpj << QString() << shown << true << Kind::Notice << informeTipo
        << std::optional(Editor::TipoFornecedor) << true;
    // The number editor's text is read, trimmed.
    QTest::newRow("seven characters in the number editor")
        << priced << "J" << cnpj << nome << std::optional(QStringLiteral(" 1234567 ")) << true
        << Kind::Notice << informeNumero << std::optional(Editor::CnpjCpf) << true;
    QTest::newRow("blanks only in the number editor")
        << priced << "J" << cnpj << nome << std::optional(QStringLiteral("          ")) << true
        << Kind::Notice << informeNumero << std::optional(Editor::CnpjCpf) << true;
    QTest::newRow("no name") << priced << "J" << cnpj << QString() << shown << true << Kind::Notice
                             << informeNome << std::optional(Editor::Nome) << true;
    QTest::newRow("blanks for a name, natural person")
        << priced << "F" << cpf << "   " << shown << true << Kind::Notice << informeNome
        << std::optional(Editor::Nome) << true;
    QTest::newRow("the name before the item rules")
        << withRules({ item(1, 1, "10."), item(1, 2) }, true, "G") << "J" << cnpj << QString()
        << shown << true << Kind::Notice << informeNome << std::optional(Editor::Nome) << true;

    // The brand (OBSPROPOSTA), when the first item row asks for it.
    QTest::newRow("a priced item whose brand is blanks only")
        << withRules({ item(1, 1, "10.", "Marca A"), item(1, 2, "10.", "   ") }, true, "I") << "J"
        << cnpj << nome << shown << true << Kind::Notice << missingBrand << none << true;
    QTest::newRow("a priced item without brand")
        << withRules({ item(1, 1, "0.01"), item(1, 2) }, true, "I") << "J" << cnpj << nome << shown
        << true << Kind::Notice << missingBrand << none << true;
    QTest::newRow("unpriced and negative items need no brand") << withRules(
        { item(1, 1, "10.", "Marca A"), item(1, 2, "0."), item(1, 3, "-5."), item(1, 4) }, true,
        "I") << "J" << cnpj << nome << shown << true << Kind::Information
                                                               << kSalvo << none << true;
    QTest::newRow("the brand rule is off")
        << withRules({ item(1, 1, "10.") }, false, "I") << "J" << cnpj << nome << shown << true
        << Kind::Information << kSalvo << none << true;
    {
        QList<Row> rows = withRules({ item(1, 1, "10.", "Marca"), item(1, 2, "10.") }, true, "I");
        rows[0].set("VALIDAMARCAESP", "FALSE");
        QTest::newRow("only the first item row switches the brand rule on")
            << rows << "J" << cnpj << nome << shown << true << Kind::Information << kSalvo << none
            << true;
    }

    // Lot completeness, when the purchase is judged per lot.
    QTest::newRow("lots: only the partly priced lot 2")
        << withRules(lotsWithGapInTwo(), false, "G") << "J" << cnpj << nome << shown << true
        << Kind::Notice << lotes("2,") << none << true;
    QTest::newRow("lots 2 and 5, the comma after the last stays")
        << withRules({ item(1, 1, "1."), item(2, 1, "1."), item(2, 2), item(5, 1), item(5, 2, "3."),
                         item(5, 3, "3.") },
               false, "G")
        << "J" << cnpj << nome << shown << true << Kind::Notice << lotes("2,5,") << none << true;
    QTest::newRow("a negative offer counts as unpriced")
        << withRules({ item(1, 1, "10."), item(1, 2, "-1.") }, false, "G") << "J" << cnpj << nome
        << shown << true << Kind::Notice << lotes("1,") << none << true;
    QTest::newRow("whole lots unpriced and one-item lots pass")
        << withRules({ item(1, 1, "1."), item(1, 2, "1."), item(2, 1), item(2, 2), item(3, 1) },
               false, "G")
        << "J" << cnpj << nome << shown << true << Kind::Information << kSalvo << none << true;
    QTest::newRow("judged per item: no lot rule")
        << withRules(lotsWithGapInTwo(), false, "I") << "J" << cnpj << nome << shown << true
        << Kind::Information << kSalvo << none << true;
    QTest::newRow("the brand before the lots")
        << withRules({ item(1, 1, "10."), item(1, 2) }, true, "G") << "J" << cnpj << nome << shown
        << true << Kind::Notice << missingBrand << none << true;
    QTest::newRow("without the commercial page no item rule runs")
        << withRules({ item(1, 1, "10."), item(1, 2) }, true, "G") << "J" << cnpj << nome << shown
        << false << Kind::Information << kSalvo << none << true;

    QTest::newRow("all well, natural person") << priced << "F" << cpf << nome << shown << true
                                              << Kind::Information << kSalvo << none << true;
}

void TstSaveCommand::checks()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, tipo);
    QFETCH(QString, numero);
    QFETCH(QString, nome);
    QFETCH(std::optional<QString>, numeroShown);
    QFETCH(bool, commercialShown);
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(std::optional<Editor>, focus);
    QFETCH(bool, headerPosted);

    Fixture f;
    QVERIFY(f.start(rows));
    f.form->numero = numeroShown;
    f.form->commercialShown = commercialShown;
    const QByteArray before = f.dir.read(kComercial);
    Dataset &header = f.store->QCabecalho;
    header.edit();
    header.fieldByName("TIPOPESSOA").setAsString(tipo);
    header.fieldByName("CNPJ_CPF").setAsString(numero);
    header.fieldByName("NOME_FORNECEDOR").setAsString(nome);

    const bool done = f.grava(true);

    QCOMPARE(done, kind == Kind::Information);
    QCOMPARE(f.messenger.log().size(), 1);
    QCOMPARE(f.messenger.log().front().kind, kind);
    QCOMPARE(f.messenger.log().front().text, text);
    QCOMPARE(f.form->focused, focus ? QList<Editor> { *focus } : QList<Editor> {});
    QCOMPARE(header.state(), headerPosted ? DatasetState::Browse : DatasetState::Edit);
    if (headerPosted) {
        // Replicated into the first item row, and so saved, whatever check came next.
        QCOMPARE(liveText(f.saved(), 0, "NOME_FORNECEDOR"), nome.trimmed());
        QCOMPARE(liveText(f.saved(), 0, "TIPOPESSOA"), tipo);
    } else {
        QCOMPARE(f.dir.read(kComercial), before);
    }
    // The walks end on the first item row.
    QCOMPARE(f.store->QComercial.recNo(), 0);
    QCOMPARE(f.store->QComercial.state(), DatasetState::Browse);
}

// qAux holds one row per lot, rebuilt at every check.
void TstSaveCommand::lotCounters()
{
    Fixture f;
    QVERIFY(f.start(withRules(lotsWithGapInTwo(), false, "G")));
    for (int run = 0; run < 2; ++run) {
        QVERIFY(!f.grava(false));
        QList<QList<QString>> counted;
        Dataset &aux = f.store->qAux;
        for (aux.first(); !aux.eof() && aux.recNo() >= 0; aux.next())
            counted.append({ aux.fieldByName("LOTE").asString(), aux.fieldByName("QTDE").asString(),
                aux.fieldByName("QTDE_INVALIDO").asString() });
        // A lot without an unpriced item keeps its counter empty.
        const QList<QList<QString>> expected { { "1", "2", "" }, { "2", "3", "1" },
            { "3", "2", "2" }, { "4", "1", "1" } };
        QCOMPARE(counted, expected);
    }
    QCOMPARE(f.messenger.texts(Kind::Notice).size(), 2);
}

// The save starts on the first item row: a price being edited elsewhere is posted and saved
// by that move, then saved again; without the flag nothing is said.
void TstSaveCommand::pendingItemEditIsSavedFirst()
{
    Fixture f;
    QVERIFY(f.start(pricedItems()));
    Dataset &items = f.store->QComercial;
    items.last();
    items.edit();
    items.fieldByName("VALORPROPOSTA").setAsFloat(7.25);

    QVERIFY(f.grava(false));

    QVERIFY(f.messenger.log().isEmpty());
    QCOMPARE(items.recNo(), 0);
    QCOMPARE(items.state(), DatasetState::Browse);
    QCOMPARE(liveText(f.saved(), 1, "VALORPROPOSTA"), QStringLiteral("7.25"));
}

// Without an item file there is no header: the technical answers are saved and confirmed.
void TstSaveCommand::technicalOnlyFolder()
{
    Fixture f;
    QVERIFY(
        f.start({ { kTecnica, tecnicaPacket({ tecnicaRow(1, 1), tecnicaRow(1, 2) }).bytes() } }));
    QVERIFY(!f.store->QComercial.isActive());
    QVERIFY(!f.store->QCabecalho.isActive());
    Dataset &tecnica = f.store->QTecnica;
    tecnica.first();
    tecnica.edit();
    tecnica.fieldByName("MARCADA").setAsString(QStringLiteral("S"));
    tecnica.post();

    QVERIFY(f.grava(true));

    QCOMPARE(f.messenger.texts(Kind::Information), QStringList { kSalvo });
    QCOMPARE(f.messenger.log().size(), 1);
    QVERIFY(f.form->focused.isEmpty());
    Dataset check(QStringLiteral("check"));
    check.LoadFromFile(f.dir.filePath(kTecnica));
    QVERIFY(check.locate(QStringLiteral("MARCADA"), { QStringLiteral("S") }));
    QVERIFY(!f.dir.exists(kComercial));
}

// With no data file the command has nothing to save and says so as the dataset layer does.
void TstSaveCommand::noDataFileAtAll()
{
    Fixture f;
    QVERIFY(f.start(QList<std::pair<QString, QByteArray>> {}));
    QVERIFY_THROWS_EXCEPTION(DataError, f.grava(true));
    QVERIFY(f.messenger.log().isEmpty());
    QVERIFY(f.dir.entries().isEmpty());
}

// A file that cannot be written: the program's own error, the platform's text after a lone
// carriage return; the values stay in memory.
void TstSaveCommand::writeFailure()
{
    Fixture f;
    QVERIFY(f.start(pricedItems()));
    QVERIFY(f.dir.setReadOnly(kComercial));
    QString platformText;
    try {
        f.store->SalvarArquivo();
    } catch (const DataError &e) {
        platformText = e.message();
    }
    QVERIFY(platformText.startsWith(QStringLiteral("Não foi possível gravar o arquivo")));

    QString shown;
    try {
        f.grava(true);
    } catch (const EVaskException &e) {
        shown = e.message();
    }
    QCOMPARE(shown, QStringLiteral("Erro ao salvar arquivo físico") + QChar(13) + platformText);
    QVERIFY(f.messenger.log().isEmpty());
    QCOMPARE(f.store->QComercial.fieldByName("OBSPROPOSTA").asString(), QStringLiteral("Marca A"));
}

QTEST_GUILESS_MAIN(TstSaveCommand)
#include "tst_savecommand.moc"

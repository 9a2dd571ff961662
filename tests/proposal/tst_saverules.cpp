/*
 * Holds the rules a save applies to a proposal against the rules of the full check, so that the
 * two cannot drift apart. One table feeds short texts straight to the blank, name, brand and trim
 * functions. The other builds item rows, writes them as a commercial file into a data folder,
 * loads that through a store and then asks both sides about the same loaded data. The check yields
 * a list of errors, the save either returns or throws, and the test compares the two outcomes.
 */
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalcheck.h"
#include "proposal/proposalrules.h"
#include "proposal/savecommand.h"
#include "proposal/saverules.h"
#include "recordingmessenger.h"
#include "storestartup.h"

#include <QtTest>

using namespace fixture;

namespace {

const QString comercial = QStringLiteral("Comercial.xml");
const QString nbsp = QString(QChar(0x00A0));

// The editors show what the header holds, as they do once flushed.
class StoredForm final : public SaveForm
{
public:
    explicit StoredForm(Dataset &header)
        : m_header(header)
    { }
    int supplierTypeIndex() const override
    {
        const QString type = m_header.fieldByName("TIPOPESSOA").asString();
        // The letters are compared exactly: "F" gives 0, "J" gives 1, and an empty field, "S" or a
        // lone blank all give -1, meaning no type chosen.
        return type == u"F" ? 0 : type == u"J" ? 1 : -1;
    }
    QString editorText(Editor editor) const override
    {
        if (editor == Editor::CnpjCpf)
            return m_header.fieldByName("CNPJ_CPF").asString();
        if (editor == Editor::Nome)
            return m_header.fieldByName("NOME_FORNECEDOR").asString();
        // Editors other than the two above read as empty, whatever the header holds.
        return QString();
    }
    bool commercialPageShown() const override { return true; }
    void focusEditor(Editor) override { }

private:
    Dataset &m_header;
};

// Puts the brands on consecutive items of lot 1, all priced and all with VALIDAMARCAESP on, so the
// brand is what differs between them. Two brands give items (1,1) and (1,2).
QList<Row> withBrands(const QStringList &brands)
{
    QList<Row> rows;
    int order = 0;
    for (const QString &brand : brands)
        rows << itemRow(1, ++order)
                    .set("VALORPROPOSTA", "10.")
                    .set("OBSPROPOSTA", brand)
                    .set("VALIDAMARCAESP", "TRUE");
    return rows;
}

// A header value travels on the item row: the store's header is built from the rows, and the form
// above reads it back from there. The item is priced.
QList<Row> withHeader(const char *field, const QString &value)
{
    return { itemRow(1, 1).set("VALORPROPOSTA", "10.").set(field, value) };
}

} // namespace

class TstSaveRules : public QObject
{
    Q_OBJECT
private slots:
    void blanks_data();
    void blanks();
    void saveAndCheckAgree_data();
    void saveAndCheckAgree();
};

void TstSaveRules::blanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("empty") << QString() << true << QString();
    QTest::newRow("spaces") << "   " << true << QString();
    QTest::newRow("tabs and line breaks") << "\t\r\n\t" << true << QString();
    QTest::newRow("a control character") << QStringLiteral("\x01") << true << QString();
    QTest::newRow("a NUL byte") << QString(QChar(0)) << true << QString();
    QTest::newRow("a no-break space is a character") << nbsp << false << nbsp;
    QTest::newRow("inner blanks stay") << " \tAcme  Ltda\t" << false << "Acme  Ltda";
}

void TstSaveRules::blanks()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QFETCH(QString, trimmed);
    QCOMPARE(saverules::isBlank(text), blank);
    QCOMPARE(saverules::nameMissing(text), blank);
    QCOMPARE(saverules::brandMissing(10, text), blank);
    // With 0 as the first argument no brand is asked for, so even an empty text is not reported;
    // with 10, above, the answer follows the blank test.
    QVERIFY(!saverules::brandMissing(0, text));
    QCOMPARE(saverules::trimBlanks(text), trimmed);
}

// Every row goes through the save command and through the check of the whole proposal: the
// save refuses exactly what the check reports as an error, and a header refusal carries the
// check's first message.
void TstSaveRules::saveAndCheckAgree_data()
{
    QTest::addColumn<QList<Row>>("rows");

    QTest::newRow("all well") << withHeader("NOME_FORNECEDOR", QStringLiteral("Acme"));
    QTest::newRow("name: blanks") << withHeader("NOME_FORNECEDOR", QStringLiteral("   "));
    QTest::newRow("name: tabs") << withHeader("NOME_FORNECEDOR", QStringLiteral("\t\t"));
    QTest::newRow("name: a no-break space") << withHeader("NOME_FORNECEDOR", nbsp);
    QTest::newRow("name: inside no-break spaces")
        << withHeader("NOME_FORNECEDOR", nbsp + QStringLiteral("Acme") + nbsp);
    QTest::newRow("type: none") << withHeader("TIPOPESSOA", QString());
    QTest::newRow("type: S") << withHeader("TIPOPESSOA", QStringLiteral("S"));
    QTest::newRow("type: a blank") << withHeader("TIPOPESSOA", QStringLiteral(" "));
    QTest::newRow("number: CNPJ check digits")
        << withHeader("CNPJ_CPF", QStringLiteral("11444777000162"));
    QTest::newRow("number: a CNPJ in blanks")
        << withHeader("CNPJ_CPF", QStringLiteral("\t11444777000161 "));
    QTest::newRow("number: blanks") << withHeader("CNPJ_CPF", QStringLiteral("              "));
    QTest::newRow("brand: blanks") << withBrands({ QStringLiteral("Acme"), QStringLiteral("  ") });
    QTest::newRow("brand: tabs") << withBrands({ QStringLiteral("\t") });
    QTest::newRow("brand: a no-break space") << withBrands({ nbsp });
    QTest::newRow("brand: no-break spaces around") << withBrands({ nbsp + "Acme" + nbsp });
    QTest::newRow("brand: all given")
        << withBrands({ QStringLiteral("Acme"), QStringLiteral("B") });
    {
        // Two lots of two items, all set to "G" below. At first only item (1,1) has a value, so
        // lot 1 is partly priced while lot 2 has no price at all.
        QList<Row> lots { itemRow(1, 1).set("VALORPROPOSTA", "1."), itemRow(1, 2), itemRow(2, 1),
            itemRow(2, 2) };
        for (Row &r : lots)
            r.set("FORMAAPURACAO", "G");
        QTest::newRow("lots: one partly priced") << lots;
        // The table has already taken its own copy of the rows, so this affects the next case
        // alone: lot 1 is now fully priced and lot 2 still empty.
        lots[1].set("VALORPROPOSTA", "2.");
        QTest::newRow("lots: whole or none") << lots;
    }
}

void TstSaveRules::saveAndCheckAgree()
{
    QFETCH(QList<Row>, rows);
    // Declared before the store, so the folder is destroyed after it.
    DataFolder dir;
    QVERIFY(dir.write(comercial, comercialPacket(rows)));
    ProposalStore store(dir.path());
    installProposalRules(store);
    QVERIFY(startUp(store).commercialError.isEmpty());

    QStringList errors;
    // The date is fixed, which keeps the result the same on whatever day the test runs. Warnings
    // are skipped, because they do not stop a save.
    for (const Problem &p : checkProposal(store, QDate(2025, 6, 1)))
        if (p.severity == Problem::Severity::Error)
            errors << p.message;

    RecordingMessenger messenger;
    StoredForm form(store.QCabecalho);
    SaveCommand save(store, messenger, form);
    bool saved = true;
    try {
        // A refusal arrives as SilentAbort; a normal return counts as saved. An exception of
        // another type is not caught here and fails the test.
        save.GravaProposta(false);
    } catch (const SilentAbort &) {
        saved = false;
    }

    QCOMPARE(saved, errors.isEmpty());
    // Other refusals need not carry the check's wording, so texts are compared just for these two
    // kinds. The front of the errors exists here: the comparison above has already ended the test
    // if the save was refused with no error reported.
    if (!saved && !messenger.log().isEmpty()) {
        const QString refusal = messenger.log().front().text;
        if (refusal.startsWith(u"Informe") || refusal.contains(u"inválido!"))
            QCOMPARE(errors.front(), refusal);
    }
}

QTEST_GUILESS_MAIN(TstSaveRules)
#include "tst_saverules.moc"

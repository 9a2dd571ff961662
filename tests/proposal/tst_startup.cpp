/*
 * Runs the program's start-up against folders of small generated files and compares the exact
 * order of its steps, its messages and the supplier number it returns. A recorder stands in for
 * the main window: it notes the steps as they are called and can throw from a chosen one, which
 * shows how far a failure reaches. The start has two halves that share the store's loading flag:
 * runStartup loads the files and leaves the flag on, finishStartup runs the steps of the first
 * show and turns it off. A last test runs the first half twice, with and without parsing ahead,
 * and expects equal results.
 */
#include "data/errors.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "proposal/startup.h"
#include "recordingmessenger.h"

#include <QtTest>

using namespace fixture;

namespace {

const QString kComercial = QStringLiteral("Comercial.xml");
const QString kCotacao = QStringLiteral("Cotação.xml");
const QString kTecnica = QStringLiteral("Tecnica.xml");
const QString kQuadro = QStringLiteral("QuadroSocio.xml");
const QString kRepresentante = QStringLiteral("Representante.xml");

using Files = QList<std::pair<QString, QByteArray>>;

QString pageName(StartupPage p)
{
    switch (p) {
    case StartupPage::Items:
        return QStringLiteral("items");
    case StartupPage::Technical:
        return QStringLiteral("technical");
    case StartupPage::Partners:
        return QStringLiteral("partners");
    case StartupPage::Representative:
        return QStringLiteral("representative");
    }
    // Reached only by a value outside the four pages; the switch has no default, so a compiler can
    // warn about a page added later.
    return QString();
}

// Writes down every step as it comes, with what the step may rely on at that moment, and
// throws from the step named in `failAt`.
class RecordingSteps final : public StartupSteps
{
public:
    // An empty failAt means that no step throws. The store is kept by reference and must outlive
    // the recorder.
    RecordingSteps(ProposalStore &store, QString failAt = {})
        : m_store(store)
        , m_failAt(std::move(failAt))
    { }
    QStringList trace;

    void setBanner(const QString &text) override
    {
        // The banner is several lines separated by carriage returns; only the fourth is noted, so
        // "a\rb\rc\rd" would be recorded as "banner d". The expected traces show the supplier's
        // number and name there.
        step(text.isEmpty() ? QStringLiteral("banner empty")
                            : QStringLiteral("banner ") + text.section(QChar(13), 3, 3));
    }
    void hidePage(StartupPage p) override { step(QStringLiteral("hide ") + pageName(p)); }
    void showPage(StartupPage p, bool makeCurrent) override
    {
        step(QStringLiteral("show ") + pageName(p) + (makeCurrent ? " current" : ""));
    }
    void setPrintVisible(bool visible) override
    {
        step(visible ? QStringLiteral("print shown") : QStringLiteral("print hidden"));
    }
    void technicalLoaded() override
    {
        // The row count is read at the moment of the call, so "2 rows" in a trace proves that the
        // questionnaire was already loaded when the step came.
        step(QStringLiteral("technicalLoaded, %1 rows").arg(m_store.QTecnica.recordCount()));
    }
    void representativesCreated() override
    {
        step(QStringLiteral("representativesCreated, %1")
                 .arg(m_store.QRepresentante.isActive() ? "open" : "closed"));
    }
    void BloqueiaIdentificacao(const QString &tipoPessoa, const QString &cnpjCpf) override
    {
        // Both values may be empty; the entry then ends in two spaces, which the expected trace
        // has to repeat.
        step(QStringLiteral("BloqueiaIdentificacao %1 %2").arg(tipoPessoa, cnpjCpf));
    }
    void EstadoQuadroSocio() override { step(QStringLiteral("EstadoQuadroSocio")); }
    void EstadoRepresentante() override { step(QStringLiteral("EstadoRepresentante")); }
    void FormatarCPFCNPJ() override { step(QStringLiteral("FormatarCPFCNPJ")); }
    void showAsQuotation() override { step(QStringLiteral("showAsQuotation")); }
    void setUpPricing() override
    {
        // Notes the loading flag as this step sees it, since it is turned off once the show is
        // over.
        step(QStringLiteral("setUpPricing, loading %1")
                 .arg(m_store.FCarregamentoInicial ? "on" : "off"));
    }

private:
    void step(const QString &what)
    {
        // The entry is written before the throw, so a failing step is still the last one in its
        // own trace. The name is matched as a prefix: "technicalLoaded" also meets
        // "technicalLoaded, 2 rows". The test for empty is needed because every text starts with
        // an empty one.
        trace << what;
        if (!m_failAt.isEmpty() && what.startsWith(m_failAt))
            throw EVaskException(QStringLiteral("falhou"));
    }
    ProposalStore &m_store;
    QString m_failAt;
};

QByteArray items()
{
    return comercialPacket({ itemRow(1, 1), itemRow(1, 2) }).bytes();
}

// Names another supplier, a person, so that the banner and the lock show which row they
// came from.
QByteArray questionnaire()
{
    QList<Row> rows { tecnicaRow(1, 1), tecnicaRow(1, 2) };
    for (Row &r : rows)
        r.set("CNPJ_CPF", QStringLiteral("52998224725"))
            .set("NOME_FORNECEDOR", QStringLiteral("Técnica"))
            .set("TIPOPESSOA", "F");
    return tecnicaPacket(rows).bytes();
}

QByteArray partners()
{
    return PacketBuilder()
        .columns(quadroColumns())
        .row(socioRow(1, QStringLiteral("Ana Souza"), "52998224725"))
        .bytes();
}

QByteArray representative()
{
    return PacketBuilder()
        .columns(representanteColumns())
        .row(representanteRow(1, QStringLiteral("Carla Dias"), "52998224725"))
        .bytes();
}

// The steps that come before any file is loaded. A start stopped by a damaged item file shows
// exactly these and no more.
const QStringList kOpening { "banner empty", "hide items", "hide technical", "hide partners",
    "hide representative" };
const QString kItemsNumber = QStringLiteral("11.444.777/0001-61");
// The questionnaire's 52998224725 as it is shown, with its punctuation. Traces and returned
// numbers use this form, not the stored digits.
const QString kTechnicalNumber = QStringLiteral("529.982.247-25");

} // namespace

class TstStartup : public QObject
{
    Q_OBJECT
private slots:
    void creation_data();
    void creation();
    void show_data();
    void show();
    void parsedAhead_data();
    void parsedAhead();
};

void TstStartup::creation_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("cnpjCpf");

    const Files all { { kComercial, items() }, { kTecnica, questionnaire() },
        { kQuadro, partners() }, { kRepresentante, representative() } };
    // The item file is handled first and the questionnaire then overrides it: the banner is set a
    // second time with the other supplier, and printing is shown and hidden again. The lock and
    // the returned number therefore follow the questionnaire.
    const QStringList fullRun = kOpening
        + QStringList { "show items current", "print shown",
              "banner " + kItemsNumber + "  -  Construções Silva Ltda", "show technical current",
              "print hidden", "banner " + kTechnicalNumber + "  -  Técnica",
              "technicalLoaded, 2 rows", "show partners", "representativesCreated, open",
              "show representative", "BloqueiaIdentificacao F " + kTechnicalNumber,
              "EstadoQuadroSocio", "EstadoRepresentante" };
    QTest::newRow("all four files: every step, in order")
        << all << QString() << fullRun << QStringList() << QStringList() << kTechnicalNumber;
    // No item rows: no header, so neither state step runs.
    QTest::newRow("no file: the pages stay hidden, the mask is still set")
        << Files {} << QString()
        << kOpening + QStringList { "representativesCreated, open", "BloqueiaIdentificacao  " }
        << QStringList() << QStringList() << QString();
    // The questionnaire is intact, yet it is not reached: the trace has no step for it and the
    // returned number is empty.
    QTest::newRow("damaged item file: the sequence ends at the loader")
        << Files { { kComercial, "Comercial" }, { kTecnica, questionnaire() } } << QString()
        << kOpening << QStringList() << QStringList { "Mismatch in datapacket." } << QString();
    // A step's error counts as its block's: the technical block ends (it was its last step),
    // the others run.
    QTest::newRow("the technical step fails: a notice, the start goes on")
        << all << QString("technicalLoaded") << fullRun
        << QStringList { "Falha ao carregar a Proposta Técnica. Erro: falhou" } << QStringList()
        << kTechnicalNumber;
    // The expected trace is the full run cut just after the lock, with 1 added so that the failing
    // step itself stays in. Neither state step follows. This failure is reported as an error,
    // unlike the technical one above, which is a notice.
    QTest::newRow("the lock fails: the header is not built")
        << all << QString("BloqueiaIdentificacao")
        << fullRun.mid(0, fullRun.indexOf("BloqueiaIdentificacao F " + kTechnicalNumber) + 1)
        << QStringList() << QStringList { "falhou." } << kTechnicalNumber;
}

void TstStartup::creation()
{
    QFETCH(Files, files);
    QFETCH(QString, failAt);
    QFETCH(QStringList, trace);
    QFETCH(QStringList, notices);
    QFETCH(QStringList, errors);
    QFETCH(QString, cnpjCpf);

    DataFolder dir;
    for (const auto &[name, bytes] : files)
        QVERIFY(dir.write(name, bytes));
    // The files must be in the folder before the start-up below, which loads them from this path.
    ProposalStore store(dir.path());
    installProposalRules(store);
    RecordingMessenger messenger;
    RecordingSteps steps(store, failAt);

    // The returned number is compared first, but the call also fills the trace and the messages
    // checked after it.
    QCOMPARE(runStartup(store, messenger, steps), cnpjCpf);
    QCOMPARE(steps.trace, trace);
    QCOMPARE(messenger.texts(RecordingMessenger::Kind::Notice), notices);
    QCOMPARE(messenger.texts(RecordingMessenger::Kind::Error), errors);
    // The loading phase lasts until the show.
    QVERIFY(store.FCarregamentoInicial);
}

void TstStartup::show_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("bidding") << "0" << QString()
                             << QStringList { "FormatarCPFCNPJ", "setUpPricing, loading on" }
                             << QStringList();
    QTest::newRow("quotation") << "1" << QString()
                               << QStringList { "FormatarCPFCNPJ", "showAsQuotation",
                                      "setUpPricing, loading on" }
                               << QStringList();
    // The loading phase ends even when the show fails halfway.
    QTest::newRow("a failing step ends the show")
        << "1" << QString("showAsQuotation") << QStringList { "FormatarCPFCNPJ", "showAsQuotation" }
        << QStringList { "falhou." };
}

void TstStartup::show()
{
    QFETCH(QString, tipo);
    QFETCH(QString, failAt);
    QFETCH(QStringList, trace);
    QFETCH(QStringList, errors);

    DataFolder dir;
    // Both rows get the same TIPO, so the result does not depend on which row the header is built
    // from.
    QVERIFY(dir.write(kComercial,
        comercialPacket({ itemRow(1, 1).set("TIPO", tipo), itemRow(1, 2).set("TIPO", tipo) })));
    ProposalStore store(dir.path());
    installProposalRules(store);
    RecordingMessenger messenger;
    // The base class is used as it is, so the first half of the start leaves nothing in the trace
    // compared below.
    StartupSteps quiet;
    runStartup(store, messenger, quiet);
    // With a clean first half, the errors compared later can come only from finishing the start.
    QVERIFY(messenger.log().isEmpty());

    RecordingSteps steps(store, failAt);
    finishStartup(store, messenger, steps);
    QCOMPARE(steps.trace, trace);
    QCOMPARE(messenger.texts(RecordingMessenger::Kind::Error), errors);
    // Holds in the failing case too, where the trace stops before pricing is set up.
    QVERIFY(!store.FCarregamentoInicial);
}

// The files parsed ahead on a worker thread give the start-up exactly what reading them in
// its loaders gives: the same steps, messages and supplier, and the same bytes written.
void TstStartup::parsedAhead_data()
{
    QTest::addColumn<Files>("files");
    // A file rewritten between the parse and its load, with the content it then has.
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QByteArray>("changedTo");

    const Files all { { kComercial, items() }, { kTecnica, questionnaire() },
        { kQuadro, partners() }, { kRepresentante, representative() } };
    QTest::newRow("all four files") << all << QString() << QByteArray();
    QTest::newRow("a quotation beside the commercial file: the quotation is read") << Files {
        { kCotacao, comercialPacket({ itemRow(2, 1) }).bytes() }, { kComercial, items() }
    } << QString() << QByteArray();
    // The text breaks off inside a tag, so parsing ahead cannot succeed. The message must still be
    // the one given when the loader reads the file itself.
    QTest::newRow("damaged item file: the loader's own error") << Files {
        { kComercial, "<DATAPACKET Version=\"2.0\"><METADATA" }, { kTecnica, questionnaire() }
    } << QString() << QByteArray();
    QTest::newRow("empty item file")
        << Files { { kComercial, QByteArray() } } << QString() << QByteArray();
    // Parsed without fault, refused when bound to the declared fields.
    QTest::newRow("questionnaire without a declared field: the binding's notice")
        << Files { { kComercial, items() },
               { kTecnica,
                   PacketBuilder()
                       .columns({ { "LOTE", "i4" }, { "ORDEM", "i4" } })
                       .row(Row { { "LOTE", "1" }, { "ORDEM", "1" } })
                       .bytes() } }
        << QString() << QByteArray();
    // The new content has a third item, in lot 2. The original rows are all in lot 1, which is
    // what the last check of the test relies on.
    QTest::newRow("item file rewritten after the parse: the new rows are loaded")
        << all << kComercial
        << comercialPacket({ itemRow(1, 1), itemRow(1, 2), itemRow(2, 1) }).bytes();
    QTest::newRow("questionnaire damaged after the parse")
        << all << kTecnica << QByteArray("Tecnica");
}

void TstStartup::parsedAhead()
{
    QFETCH(Files, files);
    QFETCH(QString, changed);
    QFETCH(QByteArray, changedTo);

    // What one run leaves behind: steps, messages, supplier number and the contents of the files
    // afterwards.
    struct Outcome
    {
        QStringList trace, messages;
        QString cnpjCpf;
        Files written;
    };
    // Each run gets a folder and a store of its own, so the second cannot see what the first has
    // written. If a file cannot be written, the outcome is returned empty.
    auto start = [&](bool ahead) {
        Outcome out;
        DataFolder dir;
        for (const auto &[name, bytes] : files)
            if (!dir.write(name, bytes))
                return out;
        ProposalStore store(dir.path());
        // Exists only in the run that parses ahead. Declared after the store, so it is destroyed
        // before it.
        std::optional<StartupPrefetch> prefetch;
        if (ahead) {
            prefetch.emplace(store);
            prefetch->install(store);
        }
        if (!changed.isEmpty()) {
            // The name matches no file of the test; the call is made for the wait alone. If the
            // file were rewritten earlier, the worker might already read the new content, and the
            // case of an outdated parse would not arise.
            if (prefetch)
                prefetch->take(QStringLiteral("(none)")); // waits for the parse
            // Read before the file is opened below, because truncating it changes this time.
            const QDateTime was = QFileInfo(dir.filePath(changed)).lastModified();
            // Closed at the end of this block, which flushes the new content to disk before the
            // loaders look at it.
            QFile f(dir.filePath(changed));
            if (!f.open(QIODevice::ReadWrite | QIODevice::Truncate) || f.write(changedTo) < 0)
                return out;
            f.setFileTime(was.addSecs(2), QFileDevice::FileModificationTime);
        }
        installProposalRules(store);
        RecordingMessenger messenger;
        RecordingSteps steps(store);
        out.cnpjCpf = runStartup(store, messenger, steps);
        // Empties the store's packet source while the prefetch is still alive, before the local
        // objects are destroyed.
        store.setPacketSource({});
        out.trace = steps.trace;
        // The kind goes in front of the text, so a message that turned from a notice into an error
        // counts as a difference even when its wording is the same.
        for (const auto &entry : messenger.log())
            out.messages << QString::number(int(entry.kind)) + QLatin1Char(' ') + entry.text;
        // The order is fixed: the last check of the test picks the commercial file by its
        // position, 1.
        for (const QString &name : { kCotacao, kComercial, kTecnica, kQuadro, kRepresentante })
            out.written.push_back({ name, dir.read(name) });
        return out;
    };
    const Outcome read = start(false);
    const Outcome ahead = start(true);
    // A run that could not prepare its files has an empty trace. Without this check, two such runs
    // would compare as equal and the test would pass without testing anything.
    QVERIFY(!read.trace.isEmpty());
    QCOMPARE(ahead.trace, read.trace);
    QCOMPARE(ahead.messages, read.messages);
    QCOMPARE(ahead.cnpjCpf, read.cnpjCpf);
    QCOMPARE(ahead.written, read.written);
    // Equal outcomes alone would not show which content was loaded. Lot 2 exists only in the
    // rewritten file, so finding it in the file after the run rules out the rows parsed earlier.
    if (changed == kComercial)
        QVERIFY(ahead.written.at(1).second.contains("LOTE=\"2\""));
}

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"

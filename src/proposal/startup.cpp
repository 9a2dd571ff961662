#include "startup.h"

#include "header.h"
#include "proposalrules.h"

#include "data/messenger.h"
#include "data/packetrowparser.h"
#include "data/platformfs.h"
#include "data/proposalstore.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString messageOf(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromLocal8Bit(e.what());
}

// Who the files say the supplier is: FCNPJ_CPF and the type it was formatted by.
struct Supplier
{
    QString tipoPessoa;
    QString cnpjCpf;
    void readFrom(Dataset &row)
    {
        const Field *tipo = row.findField("TIPOPESSOA");
        tipoPessoa = tipo ? tipo->asString() : QString();
        cnpjCpf = startupCnpjCpf(row);
    }
};

// One of the start-up's guarded blocks: its error becomes a notice and the start goes on.
template <class F>
void guardedLoad(Messenger &messenger, const QString &prefix, F &&block)
{
    try {
        block();
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        messenger.notice(prefix + messageOf(e));
    }
}

// The loaders of the store also switch the change logging off once their copy is done.
void loadCommercial(ProposalStore &store, StartupSteps &steps, Supplier &supplier)
{
    if (!store.CarregaComercial())
        return;
    steps.showPage(StartupPage::Items, true);
    steps.setPrintVisible(true);
    // The current row is the last one copied.
    supplier.readFrom(store.QComercial);
    steps.setBanner(bannerText(store.QComercial, supplier.cnpjCpf));
}

void loadTechnical(ProposalStore &store, StartupSteps &steps, Supplier &supplier)
{
    if (!store.present(DataFile::Tecnica))
        return;
    steps.showPage(StartupPage::Technical, true);
    steps.setPrintVisible(false);
    store.CarregaTecnica();
    // The technical file's first row names the supplier when both files are present.
    supplier.readFrom(store.QTecnica);
    steps.setBanner(bannerText(store.QTecnica, supplier.cnpjCpf));
    steps.technicalLoaded();
}

void loadPartners(ProposalStore &store, StartupSteps &steps)
{
    store.QQuadroAux.CreateDataSet();
    store.QQuadro.CreateDataSet();
    if (!store.present(DataFile::QuadroSocio))
        return;
    steps.showPage(StartupPage::Partners, false);
    store.CarregaQuadroSocio();
}

void loadRepresentative(ProposalStore &store, StartupSteps &steps)
{
    store.QRepresentante.CreateDataSet();
    steps.representativesCreated();
    if (!store.present(DataFile::Representante))
        return;
    steps.showPage(StartupPage::Representative, false);
    store.CarregaRepresentante();
}

} // namespace

QString runStartup(ProposalStore &store, Messenger &messenger, StartupSteps &steps)
{
    Supplier supplier;
    guarded(messenger, [&] {
        store.FCarregamentoInicial = true;
        // Asked before the loaders, whose start-up save would be the first write refused.
        store.checkWriteAccess();
        steps.setBanner(QString());
        steps.hidePage(StartupPage::Items);
        steps.hidePage(StartupPage::Technical);
        store.qAux.CreateDataSet();
        steps.hidePage(StartupPage::Partners);
        steps.hidePage(StartupPage::Representative);

        // The item copy and the header's replication into the first row each save the item
        // files: written once, at the end, as the second save would have left them.
        ProposalStore::SavesHeld held(store);
        loadCommercial(store, steps, supplier);
        guardedLoad(messenger, QStringLiteral("Falha ao carregar a Proposta Técnica. Erro: "),
            [&] { loadTechnical(store, steps, supplier); });
        guardedLoad(messenger, QStringLiteral("Falha ao carregar o Quadro de Sócios. Erro: "),
            [&] { loadPartners(store, steps); });
        guardedLoad(messenger, QStringLiteral("Falha ao carregar os Representantes. Erro: "),
            [&] { loadRepresentative(store, steps); });

        steps.BloqueiaIdentificacao(supplier.tipoPessoa, supplier.cnpjCpf);
        CarregaCabecalho(
            store, [&steps] { steps.EstadoQuadroSocio(); },
            [&steps] { steps.EstadoRepresentante(); });
        held.finish();
    });
    return supplier.cnpjCpf;
}

void finishStartup(ProposalStore &store, Messenger &messenger, StartupSteps &steps)
{
    guarded(messenger, [&] {
        Dataset &items = store.QComercial;
        // Putting an empty dataset in edit would insert a row that no file holds. A read-only
        // purchase is shown as its files hold it, with no edit left pending.
        if (items.isActive() && !items.isEmpty() && !store.readOnly()
            && items.fieldByName("TIPOPESSOA").isNull()) {
            if (items.state() == DatasetState::Browse)
                items.edit();
            if (items.state() == DatasetState::Edit || items.state() == DatasetState::Insert)
                items.fieldByName("TIPOPESSOA").setAsString(QStringLiteral("J"));
        }
        steps.FormatarCPFCNPJ();
        if (items.fieldByName("TIPO").asInteger() == 1)
            steps.showAsQuotation();
        steps.setUpPricing();
    });
    // No item row may be inserted once the start-up is over, even when it failed.
    store.FCarregamentoInicial = false;
}

namespace {

// The start-up's messages without a window: the first one is the failure.
class FirstMessage final : public Messenger
{
public:
    QString text;
    void warning(const QString &t) override { keep(t); }
    void notice(const QString &t) override { keep(t); }
    bool confirm(const QString &t) override
    {
        keep(t);
        return false;
    }
    void information(const QString &) override { }
    void error(const QString &t) override { keep(t); }

private:
    void keep(const QString &t)
    {
        if (text.isEmpty())
            text = t;
    }
};

} // namespace

void startUpWithoutWindow(ProposalStore &store)
{
    installProposalRules(store);
    FirstMessage failure;
    StartupSteps noWindow;
    runStartup(store, failure, noWindow);
    finishStartup(store, failure, noWindow);
    if (!failure.text.isEmpty())
        throw DataError(failure.text);
}

StartupPrefetch::StartupPrefetch(const ProposalStore &store)
{
    // The paths as the loaders will ask for them, and the commercial file they will choose.
    const DataFile commercial
        = store.present(DataFile::Cotacao) ? DataFile::Cotacao : DataFile::Comercial;
    for (DataFile f :
        { commercial, DataFile::Tecnica, DataFile::QuadroSocio, DataFile::Representante }) {
        if (store.present(f))
            m_files.push_back({ store.path(f), -1, {}, std::nullopt });
    }
    m_worker = std::thread([this] {
        for (Parsed &file : m_files) {
            try {
                // Taken before the read, so that a change made while it runs shows.
                const QFileInfo before(file.path);
                file.size = before.size();
                file.modified = before.lastModified();
                QFile in(file.path);
                if (!in.open(QIODevice::ReadOnly) || in.size() <= 0)
                    continue;
                const uchar *mapped = in.map(0, in.size());
                if (!mapped)
                    continue;
                // The pages the rows have been read from leave the process as the reading
                // goes on: mapped and kept, the whole file would be held until the last row.
                const auto *text = reinterpret_cast<const char *>(mapped);
                const auto size = std::size_t(in.size());
                file.packet = packet::readPassing(
                    std::string_view(text, size), [text, size](const char *from, const char *to) {
                        platformfs::letGoOfMappedPages(text, size, from, to);
                    });
            } catch (...) {
                // Read again by the loader, which reports what went wrong.
                file.packet.reset();
            }
        }
    });
}

StartupPrefetch::~StartupPrefetch()
{
    join();
}

void StartupPrefetch::join()
{
    if (m_worker.joinable())
        m_worker.join();
}

void StartupPrefetch::install(ProposalStore &store)
{
    store.setPacketSource([this](const QString &path) { return take(path); });
}

std::optional<Packet> StartupPrefetch::take(const QString &path)
{
    join();
    for (Parsed &file : m_files) {
        if (file.path != path || !file.packet)
            continue;
        std::optional<Packet> packet = std::move(file.packet);
        file.packet.reset();
        const QFileInfo now(path);
        if (now.size() != file.size || now.lastModified() != file.modified)
            return std::nullopt;
        return packet;
    }
    return std::nullopt;
}

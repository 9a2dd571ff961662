#pragma once

#include "data/packet.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <thread>
#include <vector>

class Messenger;
class ProposalStore;

// The tab pages, one per data file, that the start-up shows and hides.
enum class StartupPage { Items, Technical, Partners, Representative };

// The places where whoever shows the start-up plugs into it: the window and its pages. Each
// step does nothing by default, which is what a start-up without a window needs. A step may
// throw; the sequence treats its error as it treats the loader's around it.
class StartupSteps
{
public:
    virtual ~StartupSteps() = default;

    // --- creation (runStartup) ----------------------------------------------------------
    virtual void setBanner(const QString &) { }
    virtual void hidePage(StartupPage) { }
    virtual void showPage(StartupPage, bool /*makeCurrent*/) { }
    virtual void setPrintVisible(bool) { }
    // The technical file was loaded: Lote, then the change handler of ComboBox1.
    virtual void technicalLoaded() { }
    // QRepresentante was created empty: MascaraRepresentante.
    virtual void representativesCreated() { }
    // The type and the formatted number of the row the supplier was read from (the last
    // copied item row, or the technical file's first row); both empty without such a row.
    virtual void BloqueiaIdentificacao(const QString & /*tipoPessoa*/, const QString & /*cnpjCpf*/)
    { }
    // Run by CarregaCabecalho once the header dataset exists.
    virtual void EstadoQuadroSocio() { }
    virtual void EstadoRepresentante() { }

    // --- show (finishStartup) -----------------------------------------------------------
    virtual void FormatarCPFCNPJ() { }
    // The items are a price quotation (TIPO 1): no maximum price, no technical page, the
    // quotation's captions.
    virtual void showAsQuotation() { }
    // The pricing set-up of the item grid.
    virtual void setUpPricing() { }
};

// The creation of the window (FormCreate), in its order:
//   FCarregamentoInicial = true; the write access of the files asked (checkWriteAccess: a
//   read-only purchase loads as any other, but no save writes anything); the banner emptied;
//   the four pages hidden and qAux created;
//   the commercial file loaded (its page shown and current, the print button shown, the
//   banner and the supplier's number from its last copied row);
//   three guarded blocks, each showing its error as a notice prefixed "Falha ao carregar a
//   Proposta Técnica. Erro: ", "... o Quadro de Sócios. ..." or "... os Representantes. ..."
//   and going on: the technical file (its page shown and current, the print button hidden,
//   banner and number from its first row, technicalLoaded), the partner file (QQuadroAux
//   and QQuadro created first; its page shown), the representative file (QRepresentante
//   created and representativesCreated first; its page shown);
//   BloqueiaIdentificacao with that row's type and number; CarregaCabecalho with the two
//   state steps. The saves that the item copy and the header ask for are held from the
//   commercial file to the header and made once, at the end (each file written once).
// An error outside the three blocks ends the sequence there and is shown in the standard
// error box. Returns FCNPJ_CPF as far as it was set. FCarregamentoInicial stays true: the
// show ends the loading phase. Throws nothing.
QString runStartup(ProposalStore &store, Messenger &messenger, StartupSteps &steps);

// The show of the window (FormShow), after runStartup: the supplier type of the current item
// row defaults to "J" (put in edit, not posted; only on a row that exists, and not in a
// read-only purchase), FormatarCPFCNPJ, showAsQuotation when TIPO is 1, setUpPricing, each
// error shown in the standard error box and ending the sequence there; then
// FCarregamentoInicial = false in every case. Throws nothing.
void finishStartup(ProposalStore &store, Messenger &messenger, StartupSteps &steps);

// The program's start-up without a window, for the command-line tools: the proposal rules
// installed, runStartup and finishStartup run; the first warning, notice, question or error
// they would show ends it. Throws DataError with that message.
void startUpWithoutWindow(ProposalStore &store);

// The purchase's data files parsed on a worker thread from the moment it is made, so that the
// parse runs while the window is being built; the start-up's loaders then bind the packets
// instead of reading the files again. Only the commercial file the loader will choose is
// parsed. What could not be read or parsed is left to the loader, which reads it itself and
// fails as it always does; so is a file that changed since it was parsed (size or time of
// modification). Plugged into the store's loaders by install(); the store must drop it
// (setPacketSource({})) before it is destroyed. Joins its worker on destruction.
class StartupPrefetch final
{
public:
    explicit StartupPrefetch(const ProposalStore &store);
    ~StartupPrefetch();
    StartupPrefetch(const StartupPrefetch &) = delete;
    StartupPrefetch &operator=(const StartupPrefetch &) = delete;

    void install(ProposalStore &store);
    // The packet parsed from `path`, handed out once; waits for the worker.
    std::optional<Packet> take(const QString &path);

private:
    struct Parsed
    {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        std::optional<Packet> packet;
    };
    void join();

    std::vector<Parsed> m_files;
    std::thread m_worker;
};

#pragma once

#include "dataset.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>

class Messenger;

// The five data files that may lie beside the executable.
enum class DataFile { Cotacao, Comercial, Tecnica, QuadroSocio, Representante };

// "Cotação.xml", "Comercial.xml", "Tecnica.xml", "QuadroSocio.xml", "Representante.xml".
QString dataFileName(DataFile f);

// Refuses a file about to be written for the user (a PDF, a spreadsheet) when it is, links
// resolved, one of the data files of the purchase in `folder` or the backup of one: writing
// it would destroy the proposal. Names are compared as the file system does (without regard
// to case on Windows), and a second name of the same file counts as well. Throws DataError
// ("O arquivo "<path>" é um arquivo de dados da compra e não pode ser substituído. Escolha
// outro nome.").
void refuseDataFileAsOutput(const QString &output, const QString &folder);

// Copies those of `files` that `from` holds into the folder `to`, through the checked file
// writer, so that a command can open a purchase without writing into its folder (the start-up
// rewrites the item file it loads). The copies are writable whatever the originals are.
// Returns the files copied. Throws DataError when one cannot be read or written.
QList<DataFile> copyDataFiles(
    const QString &from, const QString &to, std::initializer_list<DataFile> files);

// Owns the eight proposal datasets, declared with their fields and sort orders, and every
// read and write of the data files in one folder. The proposal's rules on the datasets (the
// item insert gate, the item total, the saves after a post, the header's replication) are
// not the data layer's: they are installed from outside (installProposalRules).
//
// Files are written only when they were loaded in this run and still exist; each write goes
// through a "bkp" copy made before and removed after, and replaces the file atomically. A
// file whose load failed in this run is never written again during the run.
//
// The start-up drives the loaders in this order (runStartup): qAux.CreateDataSet();
// CarregaComercial(); CarregaTecnica(); QQuadroAux and QQuadro created, CarregaQuadroSocio();
// QRepresentante created, CarregaRepresentante(); then the header row.
class ProposalStore final
{
public:
    explicit ProposalStore(QString folder);
    ~ProposalStore();
    ProposalStore(const ProposalStore &) = delete;
    ProposalStore &operator=(const ProposalStore &) = delete;

    Dataset QComercial { QStringLiteral("QComercial") };
    Dataset QCabecalho { QStringLiteral("QCabecalho") };
    Dataset QTecnica { QStringLiteral("QTecnica") };
    Dataset QQuadro { QStringLiteral("QQuadro") };
    Dataset QQuadroAux { QStringLiteral("QQuadroAux") };
    Dataset QRepresentante { QStringLiteral("QRepresentante") };
    Dataset qAux { QStringLiteral("qAux") };
    Dataset qAuxDados { QStringLiteral("qAuxDados") };

    const QString &folder() const { return m_folder; }
    QString path(DataFile f) const;       // the folder joined with the platform separator
    QString backupPath(DataFile f) const; // "bkp" + the file name, in the same folder
    bool present(DataFile f) const;       // a file of that name exists now

    // True from the start of the window's creation to the end of its show: only then may
    // rows be inserted into QComercial (the insert gate reads it).
    bool FCarregamentoInicial = false;

    // Loaders. Each returns false, touching nothing, when its file is absent; otherwise it
    // loads the file and returns true, or throws the dataset layer's error (DataError, or
    // SilentAbort from a refused insert) and marks the file as failed, so that it is never
    // written in this run.
    //
    // CarregaComercial creates QComercial from its declared fields and copies "Cotação.xml"
    // (else "Comercial.xml") into it row by row through qAuxDados, field by field by name.
    // The row-by-row saves are held back: at the end, when a row was posted, the item files
    // are written once, as the last of those saves would have left them (every row logged as
    // inserted); then logging is switched off. Inside a SavesHeld the write is the hold's.
    // A failure writes nothing and leaves no row being inserted (the rows copied before it
    // stay). Needs FCarregamentoInicial.
    bool CarregaComercial();
    // Loads Tecnica.xml into QTecnica, binding the declared fields, then stops logging.
    bool CarregaTecnica();
    // Copy QuadroSocio.xml into QQuadro and Representante.xml into QRepresentante, field by
    // field, then stop logging. The targets are created empty first if they are closed.
    bool CarregaQuadroSocio();
    bool CarregaRepresentante();
    // Where the loaders above take a file's packet from before reading the file themselves:
    // a reader that parsed the files ahead (the start-up's, while the window is built) gives
    // the packet read from that path, or std::nullopt to have the file read as usual. Unset,
    // every file is read by its loader.
    using PacketSource = std::function<std::optional<Packet>(const QString &path)>;
    void setPacketSource(PacketSource source) { m_packetSource = std::move(source); }

    // Asks, before anything is loaded, whether every data file present can be written. When
    // one cannot (a CD, a read-only share, a write-protected pen drive, a file marked
    // read-only), the purchase is read-only for the whole run: it loads as usual, writable()
    // is false for every file and so no save writes anything. runStartup calls it first.
    void checkWriteAccess();
    // Why the files cannot be written, in the user's words; std::nullopt when they can.
    const std::optional<QString> &readOnlyReason() const { return m_readOnlyReason; }
    bool readOnly() const { return m_readOnlyReason.has_value(); }

    // The commercial file chosen at start; std::nullopt when none was present.
    std::optional<DataFile> commercialFile() const { return m_commercial; }
    // True when the file was loaded in this run and no load of it failed: only such files
    // are ever written. With both commercial files present at start, both are loaded by
    // CarregaComercial (the chosen one is read) and a failure locks both.
    // A read-only purchase has no writable file.
    bool writable(DataFile f) const;
    // Loaded in this run and no load of it failed: its rows are all there to be shown,
    // exported and printed, whether or not the file may be written.
    bool readable(DataFile f) const;

    // Saves; each throws DataError naming the file when a write fails (a file without write
    // permission included), or when a file that was loaded has vanished since
    // ("O arquivo "<path>" não foi encontrado."). The first failed write ends the save: later
    // files are not written and the failed file's backup stays. A vanished file stops only
    // its own save: the others are written, then it is reported. Files that are not
    // writable() are skipped silently. A closed dataset writes nothing.
    void SalvarArquivo(); // Cotação.xml, then Comercial.xml (QComercial), then Tecnica.xml
    // Called after every SalvarArquivo that wrote without a failure (the supplier's catalogue
    // remembers the prices saved). It must not throw.
    void setItemsSaved(std::function<void()> observer) { m_itemsSaved = std::move(observer); }
    // Tecnica.xml alone: an answer of the questionnaire leaves the item files as they are.
    void SalvaTecnica();
    void SalvaQuadroSocio();
    void SalvaRepresentante();
    // Puts `bytes` back as the whole content of f, through the same backup and atomic
    // replacement as the saves (undoing a bulk change). Skips a file that is not writable();
    // throws DataError as the saves do.
    void writeFileBytes(DataFile f, const QByteArray &bytes);
    // What a post of an item row does to the files: SalvarArquivo at once; while
    // CarregaComercial copies, the save is held back and done once at its end. Throws what
    // SalvarArquivo throws.
    void saveAfterItemPost();

    // Holds the saves after item posts for a block of posts (a walk over many rows), and
    // writes once at its end, when a post asked for a save: the files then hold what the
    // last of those saves would have left. finish() ends the hold and throws what
    // SalvarArquivo throws: a block calls it at its normal end. A block left by an exception
    // writes, from the destructor, what was posted before it (as the per-row saves would
    // have); a failure of that write gives way to the exception on its way out. Holds nest:
    // only the outermost writes. A SalvarArquivo inside the hold satisfies the saves asked
    // before it.
    class SavesHeld final
    {
    public:
        explicit SavesHeld(ProposalStore &store);
        // Without finish(): writes what was held, and throws nothing.
        ~SavesHeld();
        SavesHeld(const SavesHeld &) = delete;
        SavesHeld &operator=(const SavesHeld &) = delete;
        void finish();

    private:
        ProposalStore &m_store;
        bool m_done = false;
    };
    // The reload of the cancel command: the commercial file chosen at start, then
    // Tecnica.xml, each only when it is writable and exists, are read again into QComercial
    // and QTecnica (pending edits and logged changes dropped, declared fields bound, logging
    // on). Throws EVaskException "Problemas ao cancelar. " followed by the error's message;
    // the dataset whose load failed stays closed and its file is locked.
    void reload();

private:
    void declareDatasets();                     // proposaldatasets.cpp
    void copyInto(Dataset &target, DataFile f); // the field-by-field copy through qAuxDados
    bool loadCopied(Dataset &target, DataFile f);
    void reloadInto(Dataset &ds, DataFile f);
    void loadFile(Dataset &ds, DataFile f); // through the packet source, else from the file
    void safeWrite(Dataset &ds, DataFile f, DataFormat format);
    template <class Write>
    void writeThroughBackup(DataFile f, Write &&write);
    void markFailed(DataFile f);

    QString m_folder;
    std::optional<DataFile> m_commercial;
    std::optional<QString> m_readOnlyReason;
    std::array<bool, 5> m_failed {};
    std::array<bool, 5> m_loaded {};
    bool m_deferSaves = false;
    bool m_savePending = false;
    int m_holds = 0; // open SavesHeld
    bool m_heldSavePending = false;
    std::function<void()> m_itemsSaved;
    PacketSource m_packetSource;
};

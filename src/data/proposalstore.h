#pragma once

#include "dataset.h"

#include <QString>

#include <array>

class Messenger;

// The five data files that may lie beside the executable.
enum class DataFile { Cotacao, Comercial, Tecnica, QuadroSocio, Representante };

// "Cotação.xml", "Comercial.xml", "Tecnica.xml", "QuadroSocio.xml", "Representante.xml".
QString dataFileName(DataFile f);

// Owns the eight proposal datasets, declared with their fields, sort orders and hooks, and
// every read and write of the data files in one folder.
//
// Files are written only when they exist; each write goes through a "bkp" copy made before
// and removed after, and replaces the file atomically. A file whose load failed in this run
// is never written again during the run.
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
    QString path(DataFile f) const; // the folder joined with the platform separator
    bool present(DataFile f) const;

    // True from the start of the window's creation to the end of its show: only then may
    // rows be inserted into QComercial.
    bool FCarregamentoInicial = false;

    // Loaders; each throws the dataset layer's error. A failure marks the file as failed.
    // The commercial loader copies "Cotação.xml" (else "Comercial.xml") row by row into
    // QComercial and writes the item files once at its end when a row was posted.
    void CarregaComercial();
    void CarregaTecnica(); // loads Tecnica.xml into QTecnica, then stops logging
    void CarregaQuadroSocio();
    void CarregaRepresentante();

    // The commercial file chosen at start; std::nullopt when none is present.
    std::optional<DataFile> commercialFile() const { return m_commercial; }
    // False when the file's load failed in this run: its page must offer no change.
    bool writable(DataFile f) const;

    // Saves; each throws DataError naming the file when a write fails, or when a file that
    // was loaded has vanished since.
    void SalvarArquivo();
    void SalvaQuadroSocio();
    void SalvaRepresentante();
    // The reload of the cancel command: the item and technical files are read again. Throws
    // EVaskException "Problemas ao cancelar. " followed by the error's message.
    void recarregar();

private:
    void safeWrite(Dataset &ds, DataFile f);
    void markFailed(DataFile f);

    QString m_folder;
    std::optional<DataFile> m_commercial;
    std::array<bool, 5> m_failed {};
    std::array<bool, 5> m_loaded {};
    bool m_deferSaves = false;
    bool m_savePending = false;
};

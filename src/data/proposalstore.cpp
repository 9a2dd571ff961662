#include "proposalstore.h"

#include "errors.h"
#include "filewriter.h"
#include "platformfs.h"
#include "writeaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t slot(DataFile f)
{
    return static_cast<std::size_t>(f);
}

QString messageOf(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

QString dataFileName(DataFile f)
{
    switch (f) {
    case DataFile::Cotacao:
        return QStringLiteral("Cotação.xml");
    case DataFile::Comercial:
        return QStringLiteral("Comercial.xml");
    case DataFile::Tecnica:
        return QStringLiteral("Tecnica.xml");
    case DataFile::QuadroSocio:
        return QStringLiteral("QuadroSocio.xml");
    case DataFile::Representante:
        return QStringLiteral("Representante.xml");
    }
    return QString();
}

ProposalStore::ProposalStore(QString folder)
    : m_folder(std::move(folder))
{
    declareDatasets();
}

ProposalStore::~ProposalStore()
{
    // Installed hooks may reach back into the store; none may run while its members go away.
    for (Dataset *ds : { &QComercial, &QCabecalho, &QTecnica, &QQuadro, &QQuadroAux,
             &QRepresentante, &qAux, &qAuxDados }) {
        ds->beforeInsert = nullptr;
        ds->beforeDelete = nullptr;
        ds->afterPost = nullptr;
        ds->onCalcFields = nullptr;
    }
}

namespace {

// The file a path names once symbolic links are followed, also where it does not exist yet.
QString resolvedPath(const QString &path, int depth = 0)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    if (info.isSymLink() && depth < 32)
        return resolvedPath(info.symLinkTarget(), depth + 1);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

} // namespace

QList<DataFile> copyDataFiles(
    const QString &from, const QString &to, std::initializer_list<DataFile> files)
{
    QList<DataFile> copied;
    for (const DataFile f : files) {
        const QString source = QDir(from).filePath(dataFileName(f));
        if (!QFile::exists(source))
            continue;
        QFile in(source);
        QByteArray bytes;
        if (in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
        if (!in.isOpen() || in.error() != QFileDevice::NoError)
            throw DataError(QStringLiteral("Não foi possível ler o arquivo \"%1\".")
                                .arg(QDir::toNativeSeparators(source)));
        writeFileAtomically(QDir(to).filePath(dataFileName(f)),
            std::string_view(bytes.constData(), std::size_t(bytes.size())));
        copied.append(f);
    }
    return copied;
}

void refuseDataFileAsOutput(const QString &output, const QString &folder)
{
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity names = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    const QString target = resolvedPath(output);
    const bool targetExists = QFileInfo::exists(output);
    for (const DataFile f : { DataFile::Cotacao, DataFile::Comercial, DataFile::Tecnica,
             DataFile::QuadroSocio, DataFile::Representante }) {
        for (const QString &name : { dataFileName(f), QStringLiteral("bkp") + dataFileName(f) }) {
            const QString file = QDir(folder).filePath(name);
            if (resolvedPath(file).compare(target, names) == 0
                || (targetExists && platformfs::sameFile(file, output)))
                throw DataError(QStringLiteral("O arquivo \"%1\" é um arquivo de dados da compra e "
                                               "não pode ser substituído. Escolha outro nome.")
                                    .arg(QDir::toNativeSeparators(output)));
        }
    }
}

QString ProposalStore::path(DataFile f) const
{
    return QDir::toNativeSeparators(m_folder + QDir::separator() + dataFileName(f));
}

QString ProposalStore::backupPath(DataFile f) const
{
    return QDir::toNativeSeparators(
        m_folder + QDir::separator() + QStringLiteral("bkp") + dataFileName(f));
}

bool ProposalStore::present(DataFile f) const
{
    return QFile::exists(path(f));
}

bool ProposalStore::readable(DataFile f) const
{
    return m_loaded[slot(f)] && !m_failed[slot(f)];
}

bool ProposalStore::writable(DataFile f) const
{
    return readable(f) && !readOnly();
}

void ProposalStore::checkWriteAccess()
{
    QStringList files;
    for (DataFile f : { DataFile::Cotacao, DataFile::Comercial, DataFile::Tecnica,
             DataFile::QuadroSocio, DataFile::Representante })
        files << path(f);
    m_readOnlyReason = writeaccess::whyNotWritable(files);
}

void ProposalStore::markFailed(DataFile f)
{
    m_failed[slot(f)] = true;
    // Both commercial files hold the same items: a failed read of one locks the other too.
    if (f == DataFile::Cotacao || f == DataFile::Comercial) {
        m_failed[slot(DataFile::Cotacao)] = true;
        m_failed[slot(DataFile::Comercial)] = true;
    }
}

// --- loading ----------------------------------------------------------------------------

void ProposalStore::loadFile(Dataset &ds, DataFile f)
{
    if (m_packetSource) {
        if (std::optional<Packet> read = m_packetSource(path(f))) {
            ds.loadPacket(std::move(*read));
            return;
        }
    }
    ds.LoadFromFile(path(f));
}

void ProposalStore::copyInto(Dataset &target, DataFile f)
{
    qAuxDados.clearFieldDefs();
    loadFile(qAuxDados, f);
    // The file's rows leave qAuxDados, and each is let go as soon as it is copied: the rows are
    // held once, not twice, and what a copied row frees its successor's copy takes again.
    Packet source = qAuxDados.takePacket();
    // The name match is the same for every row: resolve it once.
    std::vector<std::pair<std::size_t, Field *>> pairs;
    for (std::size_t i = 0; i < source.fields.size(); ++i) {
        Field *field = target.findField(source.fields[i].name);
        // A calculated field is computed at the post; a value copied into it is lost.
        if (field && !field->isCalculated())
            pairs.emplace_back(i, field);
    }
    for (PacketRecord &record : source.records) {
        // Versions a later change replaced and deleted rows are no rows of the file.
        if (!RowState::isLive(record.state))
            continue;
        target.insert();
        try {
            for (const auto &[column, field] : pairs)
                field->setValue(record.values[column]);
            target.post();
        } catch (...) {
            // A row that did not convert is not left half-filled in the insert buffer.
            if (target.state() == DatasetState::Insert)
                target.cancel();
            throw;
        }
        std::vector<Value>().swap(record.values);
    }
}

bool ProposalStore::CarregaComercial()
{
    const bool quotationPresent = present(DataFile::Cotacao);
    const bool commercialPresent = present(DataFile::Comercial);
    if (!quotationPresent && !commercialPresent)
        return false;
    const DataFile chosen = quotationPresent ? DataFile::Cotacao : DataFile::Comercial;
    m_commercial = chosen;

    m_deferSaves = true;
    m_savePending = false;
    try {
        QComercial.CreateDataSet();
        const ControlsSuspended suspended(QComercial);
        copyInto(QComercial, chosen);
    } catch (...) {
        m_deferSaves = false;
        m_savePending = false;
        markFailed(chosen);
        throw;
    }
    m_deferSaves = false;
    m_loaded[slot(DataFile::Cotacao)] = quotationPresent;
    m_loaded[slot(DataFile::Comercial)] = commercialPresent;

    // One write in place of one per copied row, with the same result: every row logged as
    // inserted. Logging goes off afterwards, as it would after the last of those writes. Under
    // a hold (the start-up's) the write joins the hold's one write.
    try {
        if (m_savePending) {
            m_savePending = false;
            saveAfterItemPost();
        }
    } catch (...) {
        QComercial.setLogChanges(false);
        throw;
    }
    QComercial.setLogChanges(false);
    return true;
}

bool ProposalStore::CarregaTecnica()
{
    if (!present(DataFile::Tecnica))
        return false;
    try {
        loadFile(QTecnica, DataFile::Tecnica);
    } catch (...) {
        markFailed(DataFile::Tecnica);
        throw;
    }
    m_loaded[slot(DataFile::Tecnica)] = true;
    QTecnica.setLogChanges(false);
    return true;
}

bool ProposalStore::loadCopied(Dataset &target, DataFile f)
{
    if (!present(f))
        return false;
    try {
        if (!target.isActive())
            target.CreateDataSet();
        copyInto(target, f);
    } catch (...) {
        markFailed(f);
        throw;
    }
    m_loaded[slot(f)] = true;
    target.setLogChanges(false);
    return true;
}

bool ProposalStore::CarregaQuadroSocio()
{
    return loadCopied(QQuadro, DataFile::QuadroSocio);
}

bool ProposalStore::CarregaRepresentante()
{
    return loadCopied(QRepresentante, DataFile::Representante);
}

// --- saving -----------------------------------------------------------------------------

void ProposalStore::saveAfterItemPost()
{
    if (m_deferSaves)
        m_savePending = true;
    else if (m_holds > 0)
        m_heldSavePending = true;
    else
        SalvarArquivo();
}

ProposalStore::SavesHeld::SavesHeld(ProposalStore &store)
    : m_store(store)
{
    ++m_store.m_holds;
}

ProposalStore::SavesHeld::~SavesHeld()
{
    // Reached without finish() only while an error leaves the block: the rows posted before
    // it are written, and a failure of that write gives way to that error.
    try {
        finish();
    } catch (...) { }
}

void ProposalStore::SavesHeld::finish()
{
    if (m_done)
        return;
    m_done = true;
    if (--m_store.m_holds > 0 || !m_store.m_heldSavePending)
        return;
    m_store.m_heldSavePending = false;
    m_store.SalvarArquivo();
}

template <class Write>
void ProposalStore::writeThroughBackup(DataFile f, Write &&write)
{
    if (!writable(f))
        return;
    const QString file = path(f);
    if (!QFile::exists(file))
        throw DataError(QStringLiteral("O arquivo \"%1\" não foi encontrado.").arg(file));

    // The backup is for whoever inspects the folder after a failed write; the program itself
    // never reads it. Failures to make or remove it do not stop the save.
    const QString backup = backupPath(f);
    platformfs::makeBackup(file, backup);
    write(file);
    platformfs::removeFile(backup);
}

void ProposalStore::safeWrite(Dataset &ds, DataFile f, DataFormat format)
{
    writeThroughBackup(f, [&](const QString &file) { ds.SaveToFile(file, format); });
}

void ProposalStore::writeFileBytes(DataFile f, const QByteArray &bytes)
{
    writeThroughBackup(f, [&](const QString &file) {
        writeFileAtomically(file, std::string_view(bytes.constData(), size_t(bytes.size())));
    });
}

void ProposalStore::SalvarArquivo()
{
    // A file removed while the program runs stops only its own saves: the others are still
    // written, and its absence is reported once they are.
    std::optional<DataError> missing;
    for (DataFile f : { DataFile::Cotacao, DataFile::Comercial, DataFile::Tecnica }) {
        if (writable(f) && !present(f)) {
            if (!missing)
                missing.emplace(
                    QStringLiteral("O arquivo \"%1\" não foi encontrado.").arg(path(f)));
            continue;
        }
        if (f == DataFile::Tecnica)
            SalvaTecnica();
        else
            safeWrite(QComercial, f, DataFormat::dfXML);
    }
    if (missing)
        throw *missing;
    if (m_itemsSaved)
        m_itemsSaved();
}

void ProposalStore::SalvaTecnica()
{
    safeWrite(QTecnica, DataFile::Tecnica, DataFormat::dfBinary);
    // What the held saves would write is written.
    m_heldSavePending = false;
}

void ProposalStore::SalvaQuadroSocio()
{
    safeWrite(QQuadro, DataFile::QuadroSocio, DataFormat::dfBinary);
}

void ProposalStore::SalvaRepresentante()
{
    safeWrite(QRepresentante, DataFile::Representante, DataFormat::dfBinary);
}

// --- reload -----------------------------------------------------------------------------

void ProposalStore::reloadInto(Dataset &ds, DataFile f)
{
    if (!writable(f) || !present(f))
        return;
    try {
        if (ds.isActive())
            ds.cancelUpdates();
        ds.LoadFromFile(path(f));
    } catch (...) {
        if (ds.isActive())
            ds.close();
        markFailed(f);
        throw;
    }
    ds.setLogChanges(true);
}

void ProposalStore::reload()
{
    try {
        if (m_commercial)
            reloadInto(QComercial, *m_commercial);
        reloadInto(QTecnica, DataFile::Tecnica);
    } catch (const std::exception &e) {
        throw EVaskException(QStringLiteral("Problemas ao cancelar. ") + messageOf(e));
    }
}

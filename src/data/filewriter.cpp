#include "filewriter.h"

#include "errors.h"
#include "platformfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

namespace {

std::atomic<const filewriter::Fault *> injected { nullptr };

[[noreturn]] void refuse(const QString &path, const QString &reason)
{
    throw DataError(writeFailureMessage(path, reason));
}

} // namespace

QString writeFailureMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\". %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

struct FileWriter::Private
{
    enum class Mode { Replace, InPlace, Through };

    QString path;      // as the caller named it, for the messages
    QString target;    // the file that takes the content, links followed
    QString temporary; // Replace: the new content until the commit
    Mode mode = Mode::Replace;
    int handle = -1;
    long long written = 0;
    long long reserved = 0; // InPlace: room already set aside
    QByteArray old;         // InPlace: what goes back on failure
    const filewriter::Fault *fault = nullptr;

    bool open() const { return handle >= 0; }

    // Gives the new content up and throws the reason.
    [[noreturn]] void fail(int error)
    {
        discard();
        refuse(path, platformfs::reasonText(error));
    }

    void discard() noexcept
    {
        if (!open())
            return;
        const int h = std::exchange(handle, -1);
        switch (mode) {
        case Mode::Replace:
            platformfs::closeHandle(h);
            QFile::remove(temporary);
            break;
        case Mode::InPlace:
            // Whatever could not be written, the old content goes back, if the disk lets it.
            if (platformfs::seekTo(h, 0) == 0
                && platformfs::writeAll(h, old.constData(), old.size()) == 0
                && platformfs::truncateTo(h, old.size()) == 0)
                platformfs::flushToDisk(h);
            platformfs::closeHandle(h);
            break;
        case Mode::Through:
            platformfs::closeHandle(h);
            break;
        }
    }

    int flush()
    {
        if (fault && fault->at == filewriter::Fault::At::Flush)
            return fault->error;
        return platformfs::flushToDisk(handle);
    }

    bool createTemporary(int *error)
    {
        const QFileInfo t(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary = t.absoluteDir().filePath(
                QStringLiteral(".%1.%2")
                    .arg(t.fileName())
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            *error = platformfs::createNew(temporary, &handle);
            if (*error != EEXIST)
                return *error == 0;
        }
        return false;
    }
};

FileWriter::FileWriter(const QString &path, long long sizeHint)
    : d(std::make_unique<Private>())
{
    d->path = path;
    d->target = path;
    const filewriter::Fault *fault = injected.load();
    if (fault && (fault->fileName.isEmpty() || QFileInfo(path).fileName() == fault->fileName))
        d->fault = fault;

    const QFileInfo info(path); // follows symbolic links
    const bool exists = info.exists();
    if (exists) {
        if (info.isDir())
            refuse(path, platformfs::reasonText(EISDIR));
        constexpr auto writeBits
            = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!(info.permissions() & writeBits))
            refuse(path, QStringLiteral("O arquivo é somente leitura"));
        if (!info.isWritable())
            refuse(path, platformfs::reasonText(EACCES));
        if (!info.isFile()) {
            // A pipe or a device takes the bytes as they come; renaming over it would put a
            // regular file where the system expects the special one.
            d->mode = Private::Mode::Through;
            if (const int error = platformfs::openExisting(path, false, &d->handle))
                refuse(path, platformfs::reasonText(error));
            return;
        }
    }
    if (info.isSymLink())
        d->target = exists ? info.canonicalFilePath() : info.symLinkTarget();

    int error = 0;
    if (d->createTemporary(&error)) {
        if (exists)
            platformfs::applyOwnership(d->handle, platformfs::ownershipOf(d->target));
        return;
    }
    if (!exists)
        refuse(path, platformfs::reasonText(error));

    // No temporary file beside it, but the file itself is writable: overwritten in place,
    // never truncated first, so that until the new content is complete the file is as long
    // as the longer of the two.
    d->mode = Private::Mode::InPlace;
    if ((error = platformfs::openExisting(d->target, true, &d->handle)))
        refuse(path, platformfs::reasonText(error));
    if ((error = platformfs::readToEnd(d->handle, &d->old)))
        d->fail(error);
    if ((error = platformfs::reserve(d->handle, std::max(sizeHint, 0LL))))
        d->fail(error);
    d->reserved = std::max(sizeHint, 0LL);
    if ((error = platformfs::seekTo(d->handle, 0)))
        d->fail(error);
}

FileWriter::~FileWriter()
{
    d->discard();
}

bool FileWriter::isOpen() const
{
    return d->open();
}

const QString &FileWriter::path() const
{
    return d->path;
}

void FileWriter::write(std::string_view chunk)
{
    if (!d->open())
        refuse(d->path, platformfs::reasonText(EBADF));
    auto size = static_cast<long long>(chunk.size());
    int injectedError = 0;
    if (d->fault && d->fault->at == filewriter::Fault::At::Write
        && d->written + size > d->fault->afterBytes) {
        size = std::max(0LL, d->fault->afterBytes - d->written);
        injectedError = d->fault->error;
    }
    int error = 0;
    if (d->mode == Private::Mode::InPlace && d->written + size > d->reserved) {
        if ((error = platformfs::reserve(d->handle, d->written + size)))
            d->fail(error);
        d->reserved = d->written + size;
    }
    if ((error = platformfs::writeAll(d->handle, chunk.data(), size)))
        d->fail(error);
    d->written += size;
    if (injectedError)
        d->fail(injectedError);
}

void FileWriter::commit()
{
    if (!d->open())
        refuse(d->path, platformfs::reasonText(EBADF));
    int error = 0;
    if (d->mode == Private::Mode::InPlace
        && (error = platformfs::truncateTo(d->handle, d->written)))
        d->fail(error);
    if ((error = d->flush()))
        d->fail(error);
    if (d->mode != Private::Mode::Replace) {
        error = platformfs::closeHandle(std::exchange(d->handle, -1));
        if (error)
            refuse(d->path, platformfs::reasonText(error));
        return;
    }
    // Closed before the rename: some systems report a failed write only here.
    error = platformfs::closeHandle(std::exchange(d->handle, -1));
    if (!error)
        error = platformfs::replaceFile(d->temporary, d->target);
    if (error) {
        QFile::remove(d->temporary);
        refuse(d->path, platformfs::reasonText(error));
    }
}

void FileWriter::abandon() noexcept
{
    d->discard();
}

void writeFileAtomically(const QString &path, std::string_view bytes)
{
    FileWriter file(path, static_cast<long long>(bytes.size()));
    file.write(bytes);
    file.commit();
}

namespace filewriter {

InjectedFault::InjectedFault(Fault fault)
    : m_fault(std::move(fault))
    , m_previous(injected.exchange(&m_fault))
{ }

InjectedFault::~InjectedFault()
{
    injected.store(m_previous);
}

} // namespace filewriter

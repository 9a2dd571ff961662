#include "filewriter.h"

#include "errors.h"
#include "platformfs.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

[[noreturn]] void refuse(const QString &path, const QString &reason)
{
    throw DataError(QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(path), reason));
}

bool writeAll(QFileDevice &file, std::string_view bytes)
{
    const auto size = static_cast<qint64>(bytes.size());
    return file.write(bytes.data(), size) == size;
}

// A pipe or a device takes the bytes as they come; renaming over it would put a regular file
// where the system expects the special one.
void writeThrough(const QString &path, std::string_view bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        refuse(path, file.errorString());
    if (!writeAll(file, bytes))
        refuse(path, file.errorString());
}

// Overwrites the file's own content, for a folder where no temporary file can be made. Never
// truncated first: until the new content is complete, the file is as long as the longer of
// the two.
void writeInPlace(const QString &path, std::string_view bytes)
{
    QFile file(path);
    // ReadWrite leaves the content alone until it is overwritten.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        refuse(path, file.errorString());
    const QByteArray old = file.readAll();
    QString reason;
    if (file.error() != QFileDevice::NoError)
        refuse(path, file.errorString());
    if (!platformfs::reserveSpace(file.handle(), static_cast<long long>(bytes.size()), &reason))
        refuse(path, reason);

    const auto size = static_cast<qint64>(bytes.size());
    bool ok = file.seek(0) && writeAll(file, bytes) && file.resize(size);
    if (!ok)
        reason = file.errorString();
    else
        ok = platformfs::syncToDisk(file.handle(), &reason);
    if (ok)
        return;
    // Whatever could not be written, the old content goes back, if the disk lets it.
    QString ignored;
    if (file.seek(0) && writeAll(file, std::string_view(old.constData(), std::size_t(old.size())))
        && file.resize(old.size()))
        platformfs::syncToDisk(file.handle(), &ignored);
    refuse(path, reason);
}

} // namespace

void writeFileAtomically(const QString &path, std::string_view bytes)
{
    const QFileInfo info(path); // follows symbolic links
    const bool exists = info.exists();
    if (exists) {
        constexpr auto writeBits
            = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!(info.permissions() & writeBits) || !info.isWritable())
            refuse(path, QStringLiteral("Access is denied"));
        if (info.isDir())
            refuse(path, QStringLiteral("Is a directory"));
        if (!info.isFile()) {
            writeThrough(path, bytes);
            return;
        }
    }
    const platformfs::Ownership ownership
        = exists ? platformfs::ownershipOf(path) : platformfs::Ownership {};

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // No temporary file beside it, but the file itself is writable.
        if (exists) {
            writeInPlace(path, bytes);
            return;
        }
        refuse(path, file.errorString());
    }
    platformfs::applyOwnership(int(file.handle()), ownership);
    if (!writeAll(file, bytes)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        refuse(path, reason);
    }
    if (!file.commit())
        refuse(path, file.errorString());
}

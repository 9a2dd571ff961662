#include "filewriter.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

[[noreturn]] void refuse(const QString &path, const QString &reason)
{
    throw DataError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

void writeFileAtomically(const QString &path, std::string_view bytes)
{
    const QFileInfo info(path);
    if (info.exists()) {
        constexpr auto writeBits =
                QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!(info.permissions() & writeBits) || !info.isWritable())
            refuse(path, QStringLiteral("Access is denied"));
        if (info.isDir())
            refuse(path, QStringLiteral("Is a directory"));
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        refuse(path, file.errorString());
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        const QString reason = file.errorString();
        file.cancelWriting();
        refuse(path, reason);
    }
    if (!file.commit())
        refuse(path, file.errorString());
}

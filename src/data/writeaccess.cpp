#include "writeaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace writeaccess {

namespace {

QString quoted(const QFileInfo &info)
{
    return QStringLiteral("\"%1\"").arg(info.fileName());
}

// What the system says of writing the file, or std::nullopt when it allows it. The path is
// taken as given: a folder whose name is no UTF-8 is reached as "." and has no absolute name.
std::optional<QString> systemRefusal(const QString &file, const QFileInfo &info)
{
#ifdef Q_OS_WIN
    const QString path = QDir::toNativeSeparators(file);
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return std::nullopt;
    }
    switch (const DWORD error = GetLastError()) {
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("a mídia em que estão está protegida contra gravação");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("o sistema negou a gravação do arquivo %1").arg(quoted(info));
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        // Another program holds the file for now: a passing state, not a read-only medium.
        return std::nullopt;
    default:
        return QStringLiteral("o sistema recusou a gravação do arquivo %1 (erro %2)")
            .arg(quoted(info))
            .arg(error);
    }
#else
    // Asked, not opened: an open for writing, even one that writes nothing, is reported to
    // whatever watches the folder as a write.
    if (::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), W_OK, AT_EACCESS) == 0)
        return std::nullopt;
    switch (const int error = errno) {
    case EROFS:
        return QStringLiteral("a mídia em que estão só permite leitura");
    case EACCES:
    case EPERM:
        return QStringLiteral("o sistema negou a gravação do arquivo %1").arg(quoted(info));
    default:
        return QStringLiteral("o sistema recusou a gravação do arquivo %1 (erro %2)")
            .arg(quoted(info))
            .arg(error);
    }
#endif
}

} // namespace

std::optional<QString> whyNotWritable(const QStringList &files)
{
    for (const QString &file : files) {
        const QFileInfo info(file); // follows symbolic links, as the writer does
        if (!info.exists() || !info.isFile())
            continue;
        constexpr auto writeBits
            = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!(info.permissions() & writeBits))
            return QStringLiteral("o arquivo %1 está marcado como somente leitura")
                .arg(quoted(info));
        if (auto refusal = systemRefusal(file, info))
            return refusal;
    }
    return std::nullopt;
}

} // namespace writeaccess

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

// What the open for writing says, or std::nullopt when it succeeded. The path is opened as
// given: a folder whose name is no UTF-8 is reached as "." and has no absolute name to open.
std::optional<QString> openRefusal(const QString &file, const QFileInfo &info)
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
        return QStringLiteral("o arquivo %1 está aberto em outro programa").arg(quoted(info));
    default:
        return QStringLiteral("o sistema recusou a gravação do arquivo %1 (erro %2)")
            .arg(quoted(info))
            .arg(error);
    }
#else
    // O_NONBLOCK: a pipe that has taken a data file's name would otherwise wait for a reader.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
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
        if (auto refusal = openRefusal(file, info))
            return refusal;
    }
    return std::nullopt;
}

} // namespace writeaccess

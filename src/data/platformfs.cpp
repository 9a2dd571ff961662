#include "platformfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platformfs {

namespace {

#ifndef Q_OS_WIN
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

bool hardLink(const QString &file, const QString &link)
{
#ifdef Q_OS_WIN
    return CreateHardLinkW(
               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(link).utf16()),
               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(file).utf16()), nullptr)
        != 0;
#else
    return ::linkat(AT_FDCWD, QFile::encodeName(file).constData(), AT_FDCWD,
               QFile::encodeName(link).constData(), AT_SYMLINK_FOLLOW)
        == 0;
#endif
}

bool sameFile(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    return QFileInfo(a).canonicalFilePath().compare(
               QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive)
        == 0;
#else
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
#endif
}

// A backup that could not be removed (the folder refuses changes to its names) but whose
// content may be: it takes the file's content in place.
bool overwriteBackup(const QString &file, const QString &backup)
{
    // A link left over from an interrupted save is the file itself: truncating it would
    // empty the data file.
    if (sameFile(file, backup))
        return false;
    QFile in(file);
    QFile out(backup);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = in.readAll();
    QString reason;
    return in.error() == QFileDevice::NoError && out.write(bytes) == bytes.size() && out.flush()
        && syncToDisk(out.handle(), &reason);
}

} // namespace

bool makeBackup(const QString &file, const QString &backup)
{
    if (!QFileInfo(file).isFile())
        return false;
    if (!QFile::remove(backup) && QFileInfo::exists(backup))
        return overwriteBackup(file, backup);
    return hardLink(file, backup) || QFile::copy(file, backup);
}

Ownership ownershipOf(const QString &file)
{
    Ownership o;
#ifndef Q_OS_WIN
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) == 0) {
        o.known = true;
        o.owner = st.st_uid;
        o.group = st.st_gid;
        o.mode = st.st_mode & 07777;
    }
#else
    Q_UNUSED(file);
#endif
    return o;
}

void applyOwnership(int handle, const Ownership &ownership)
{
#ifndef Q_OS_WIN
    if (!ownership.known)
        return;
    // Without privilege the owner cannot be given away; the group still can, to a group the
    // user belongs to. Changing either clears the set-id bits, so the mode comes last.
    const auto owner = static_cast<uid_t>(ownership.owner);
    const auto group = static_cast<gid_t>(ownership.group);
    if (::fchown(handle, owner, group) != 0)
        (void)!::fchown(handle, static_cast<uid_t>(-1), group);
    (void)!::fchmod(handle, static_cast<mode_t>(ownership.mode));
#else
    // Windows gives a new file the folder's inherited rights; the read-only attribute is
    // carried over by the caller.
    Q_UNUSED(handle);
    Q_UNUSED(ownership);
#endif
}

bool reserveSpace(int handle, long long size, QString *reason)
{
#if defined(Q_OS_LINUX)
    if (::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return true;
    const int error = errno;
    // File systems without preallocation cannot tell in advance.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
        *reason = errnoText(error);
        return false;
    }
    return true;
#else
    Q_UNUSED(handle);
    Q_UNUSED(size);
    Q_UNUSED(reason);
    return true;
#endif
}

bool syncToDisk(int handle, QString *reason)
{
#ifdef Q_OS_WIN
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(handle))))
        return true;
    *reason = QStringLiteral("The data could not be flushed to the disk");
    return false;
#else
    if (::fsync(handle) == 0)
        return true;
    // Pipes and terminals have nothing to flush.
    if (errno == EINVAL || errno == EROFS)
        return true;
    *reason = errnoText(errno);
    return false;
#endif
}

QString reachableFolder(const QByteArray &nativePath)
{
    const QString name = QFile::decodeName(nativePath);
#ifndef Q_OS_WIN
    if (QFile::encodeName(name) != nativePath && ::chdir(nativePath.constData()) == 0)
        return QStringLiteral(".");
#endif
    return name;
}

QString applicationFolder()
{
#ifdef Q_OS_LINUX
    // The kernel gives the executable's path as bytes; Qt's own answer has already decoded them.
    QByteArray exe(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), std::size_t(exe.size()));
    if (n > 0 && n < exe.size()) {
        exe.truncate(n);
        const qsizetype slash = exe.lastIndexOf('/');
        if (slash >= 0)
            return reachableFolder(slash == 0 ? QByteArray("/") : exe.left(slash));
    }
#endif
    return QCoreApplication::applicationDirPath();
}

} // namespace platformfs

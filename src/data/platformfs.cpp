/*
 * Wraps the file operations of a save for Windows and Unix: creating, writing, flushing and
 * renaming through raw descriptors, plus backups, ownership, deferred removal and memory release.
 * The descriptor functions that return int give 0 or an errno value, which reasonText() turns into
 * a message for the user, while the bool ones with a reason fill it in themselves. A backup is a
 * hard link where the file system allows one and otherwise a copy made through
 * writeFileAtomically(). Removals of large files share one process-wide count of pending closes,
 * which waitForRemovals() waits on. Where a platform lacks a facility, the function does nothing
 * or reports success, so callers need no platform checks.
 */
#include "platformfs.h"

#include "filewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <malloc.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace platformfs {

namespace {

// Gives the file a second name without copying data. Fails if the link name already exists, so
// makeBackup() removes the old backup first. On Unix a symbolic link is followed, so that the new
// name belongs to the data and not to the symbolic link.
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

bool readWhole(const QString &file, QByteArray *bytes)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    *bytes = in.readAll();
    // readAll() returns what it got even when a read fails midway, so only the error state tells a
    // whole file from a cut one.
    return in.error() == QFileDevice::NoError;
}

// The backup takes the file's content through the writer, so that a full disk gives no
// backup rather than an empty one. Where the folder refuses new names, the writer overwrites
// an older backup in place.
bool copyThroughWriter(const QString &file, const QString &backup)
{
    QByteArray bytes;
    if (!readWhole(file, &bytes))
        return false;
    try {
        writeFileAtomically(backup, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const std::exception &) {
        // The writer may have been overwriting an older backup in place, so what is left under
        // this name cannot be relied on as a backup.
        QFile::remove(backup);
        return false;
    }
    return true;
}

} // namespace

bool sameFile(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    return QFileInfo(a).canonicalFilePath().compare(
               QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive)
        == 0;
#else
    // Device and inode together identify a file, so two hard links compare equal although their
    // paths differ. If either path cannot be examined, the answer is false.
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
#endif
}

namespace {

#ifndef Q_OS_WIN
// The handles of removed files still to be closed. Never destroyed: a close may still be
// running while the process exits.
struct PendingRemovals
{
    std::mutex mutex;
    std::condition_variable settled;
    // Closes announced but not finished; guarded by mutex. settled is signalled when it falls back
    // to 0.
    int pending = 0;
};

PendingRemovals &pendingRemovals()
{
    static auto *removals = new PendingRemovals;
    return *removals;
}

constexpr off_t kFreedInBackground = 1 << 20;

// Takes over the handle, which the caller must not use again. The count goes up before the thread
// starts, so a waitForRemovals() called right after this returns cannot miss the close.
void closeInBackground(int handle)
{
    PendingRemovals &removals = pendingRemovals();
    {
        const std::lock_guard lock(removals.mutex);
        ++removals.pending;
    }
    // The handle is captured by value because the thread outlives this call; the reference stays
    // good because the shared state is never destroyed. The close runs outside the lock, so a slow
    // one does not hold up other removals.
    const auto closeAndSettle = [handle, &removals] {
        ::close(handle);
        const std::lock_guard lock(removals.mutex);
        if (--removals.pending == 0)
            removals.settled.notify_all();
    };
    try {
        std::thread(closeAndSettle).detach();
    } catch (const std::exception &) {
        closeAndSettle(); // no thread to be had: freed here, as an unlink would
    }
}
#endif

} // namespace

// The name is gone when this returns true, but the space of a large file may be freed only later,
// by the background close. Code that needs that space calls waitForRemovals() first.
bool removeFile(const QString &file)
{
#ifdef Q_OS_WIN
    return QFile::remove(file);
#else
    // Unlinking the last name of a file frees its blocks before unlink() returns (tens of
    // milliseconds for a large purchase). Held open, the file is freed by the last close.
    const QByteArray name = QFile::encodeName(file);
    // O_NOFOLLOW makes the open fail on a symbolic link, so the link itself is unlinked and its
    // target is not touched. O_NONBLOCK keeps a pipe without a writer from blocking the open. A
    // failed open is no error: unlinking depends on the folder's permissions, not on the file
    // being readable.
    int handle = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (handle >= 0) {
        struct stat st;
        // Only a large regular file with no other name takes long to free: anything else is
        // let go now, without a thread.
        if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
            || st.st_size < kFreedInBackground) {
            ::close(handle);
            handle = -1;
        }
    }
    if (::unlink(name.constData()) != 0) {
        if (handle >= 0)
            ::close(handle);
        return false;
    }
    if (handle >= 0)
        closeInBackground(handle);
    return true;
#endif
}

// Blocks until no background close is pending, including those other threads start meanwhile.
// Returns at once when there is none.
void waitForRemovals()
{
#ifndef Q_OS_WIN
    PendingRemovals &removals = pendingRemovals();
    std::unique_lock lock(removals.mutex);
    removals.settled.wait(lock, [&] { return removals.pending == 0; });
#endif
}

bool makeBackup(const QString &file, const QString &backup)
{
    // Follows symbolic links; a folder or a missing file gets no backup.
    if (!QFileInfo(file).isFile())
        return false;
    // remove() also fails when there was nothing to remove, so exists() singles out the case of an
    // old backup that could not be deleted.
    if (!QFile::remove(backup) && QFileInfo::exists(backup)) {
        // A link left over from an interrupted save is the file itself: overwriting it would
        // change the data file.
        if (sameFile(file, backup))
            return false;
        return copyThroughWriter(file, backup);
    }
    // A linked backup shares its data with the file: it keeps the old content only if the save
    // then puts a new file in place by renaming. Writing into the existing file would change both.
    return hardLink(file, backup) || copyThroughWriter(file, backup);
}

// When the file cannot be examined, known stays as the default leaves it and no other field is
// filled. The mask keeps the permission and set-id bits and drops the file type: 0100644 becomes
// 0644.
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
    // An owner of -1 means "leave as it is", so the second attempt changes the group alone.
    // Failures are ignored: ownership is carried over as far as the system permits, and a save
    // does not fail for it.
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

// Sets blocks aside without changing the file's length, so a full disk shows before any data is
// written. False, with a reason, means the space is known to be lacking; true is no guarantee,
// since other errors count as success.
bool reserveSpace(int handle, long long size, QString *reason)
{
#if defined(Q_OS_LINUX)
    if (::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return true;
    const int error = errno;
    // File systems without preallocation cannot tell in advance.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
        *reason = reasonText(error);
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

// Returns once the system reports the data flushed. On Windows any failure is reported as a
// general input/output error.
bool syncToDisk(int handle, QString *reason)
{
#ifdef Q_OS_WIN
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(handle))))
        return true;
    *reason = reasonText(EIO);
    return false;
#else
    if (::fsync(handle) == 0)
        return true;
    // Pipes and terminals have nothing to flush.
    if (errno == EINVAL || errno == EROFS)
        return true;
    *reason = reasonText(errno);
    return false;
#endif
}

#ifdef Q_OS_WIN
namespace {
const wchar_t *wide(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}
} // namespace
#endif

// O_EXCL makes the check and the creation one step: an existing name gives EEXIST and is never
// opened or overwritten. On Unix the umask narrows the 0666 permissions.
int createNew(const QString &path, int *handle)
{
#ifdef Q_OS_WIN
    // Kept in a variable because wide() returns a pointer into the string, which must live until
    // the call is done.
    const QString native = QDir::toNativeSeparators(path);
    const errno_t e = _wsopen_s(handle, wide(native), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
        _SH_DENYNO, _S_IREAD | _S_IWRITE);
    return e;
#else
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    *handle = fd;
    return 0;
#endif
}

// Neither creates nor truncates: a missing file is an error, and old content stays until
// overwritten. A shorter text therefore needs truncateTo() as well, or the old tail remains.
int openExisting(const QString &path, bool alsoRead, int *handle)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    return _wsopen_s(handle, wide(native), (alsoRead ? _O_RDWR : _O_WRONLY) | _O_BINARY, _SH_DENYNO,
        _S_IREAD | _S_IWRITE);
#else
    const int fd
        = ::open(QFile::encodeName(path).constData(), (alsoRead ? O_RDWR : O_WRONLY) | O_CLOEXEC);
    if (fd < 0)
        return errno;
    *handle = fd;
    return 0;
#endif
}

// A write may take fewer bytes than offered, so the loop goes on from where it stopped. On an
// error, part of the data may already be in the file.
int writeAll(int handle, const char *data, long long size)
{
    while (size > 0) {
#ifdef Q_OS_WIN
        // _write() takes an unsigned count and returns an int, so a piece must fit both. With the
        // limit of 1 GiB, 2.5 GiB goes out in at least three calls.
        const unsigned chunk = unsigned(std::min<long long>(size, 1 << 30));
        const int n = _write(handle, data, chunk);
#else
        const ssize_t n = ::write(handle, data, std::size_t(std::min<long long>(size, 1 << 30)));
#endif
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC; // a device that takes nothing more is full
        data += n;
        size -= n;
    }
    return 0;
}

// Reads from the handle's current position, not from the start; seekTo() comes first if the whole
// file is wanted. On an error, bytes keeps what was read until then.
int readToEnd(int handle, QByteArray *bytes)
{
    bytes->clear();
    char buf[65536];
    for (;;) {
#ifdef Q_OS_WIN
        const int n = _read(handle, buf, sizeof buf);
#else
        const ssize_t n = ::read(handle, buf, sizeof buf);
#endif
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        bytes->append(buf, qsizetype(n));
    }
}

int seekTo(int handle, long long offset)
{
#ifdef Q_OS_WIN
    return _lseeki64(handle, offset, SEEK_SET) < 0 ? errno : 0;
#else
    return ::lseek(handle, off_t(offset), SEEK_SET) < 0 ? errno : 0;
#endif
}

// Cuts or extends the file to size; the handle's position does not move, so a later write needs
// seekTo() if it was past the new end.
int truncateTo(int handle, long long size)
{
#ifdef Q_OS_WIN
    return _chsize_s(handle, size);
#else
    return ::ftruncate(handle, off_t(size)) == 0 ? 0 : errno;
#endif
}

// The counterpart of syncToDisk() that returns the error code and leaves the wording to the
// caller.
int flushToDisk(int handle)
{
#ifdef Q_OS_WIN
    return _commit(handle) == 0 ? 0 : errno;
#else
    if (::fsync(handle) == 0)
        return 0;
    // Pipes and terminals have nothing to flush.
    return errno == EINVAL || errno == EROFS ? 0 : errno;
#endif
}

// Only a hint that spreads the disk work: it asks for the range's dirty pages to be written and
// ignores failure. It makes nothing durable, so flushToDisk() is still needed.
void startWriteback(int handle, long long offset, long long size)
{
#ifdef Q_OS_LINUX
    ::sync_file_range(handle, offset, size, SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
    (void)offset;
    (void)size;
#endif
}

int closeHandle(int handle)
{
#ifdef Q_OS_WIN
    return _close(handle) == 0 ? 0 : errno;
#else
    // The descriptor is gone even when close reports an error; it must not be retried.
    return ::close(handle) == 0 || errno == EINTR ? 0 : errno;
#endif
}

// On Unix the rename is atomic: a reader of the target name finds either the old file or the new
// one. Both names must be on one file system, otherwise the result there is EXDEV.
int replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(wide(QDir::toNativeSeparators(from)), wide(QDir::toNativeSeparators(to)),
            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    // Translated to errno values, so that callers and reasonText() handle one set of codes on both
    // platforms.
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
        ? 0
        : errno;
#endif
}

// Like reserveSpace(), but returns the error code. A size of zero or less is answered here,
// because fallocate() rejects it as invalid.
int reserve(int handle, long long size)
{
#if defined(Q_OS_LINUX)
    if (size <= 0 || ::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return 0;
    const int error = errno;
    // File systems without preallocation cannot tell in advance.
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? error : 0;
#else
    Q_UNUSED(handle);
    Q_UNUSED(size);
    return 0;
#endif
}

// Expects a positive errno value. Codes without a wording of their own keep their number in the
// message, so that the cause can still be looked up.
QString reasonText(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("Não há espaço no disco");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("A cota de espaço em disco foi excedida");
#endif
    case EACCES:
    case EPERM:
        return QStringLiteral("Permissão negada");
    case EROFS:
        return QStringLiteral("O disco está protegido contra gravação");
    case ENOENT:
        return QStringLiteral("A pasta não existe");
    case ENOTDIR:
        return QStringLiteral("Uma parte do caminho não é uma pasta");
    case EISDIR:
        return QStringLiteral("O caminho é uma pasta");
    case EEXIST:
        return QStringLiteral("O arquivo já existe");
    case EFBIG:
        return QStringLiteral("O arquivo ficaria grande demais");
    case ENAMETOOLONG:
        return QStringLiteral("O nome do arquivo é longo demais");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Há arquivos demais abertos");
    case ENOMEM:
        return QStringLiteral("Memória insuficiente");
    case EIO:
        return QStringLiteral("Erro de leitura ou gravação no disco");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("O arquivo está em uso");
    case EPIPE:
        return QStringLiteral("O programa que recebia os dados fechou a conexão");
    case EINVAL:
        return QStringLiteral("O destino não aceita gravação");
    case EXDEV:
        return QStringLiteral("O arquivo temporário ficou em outro disco");
    default:
        return QStringLiteral("Erro %1 do sistema").arg(error);
    }
}

QString reachableFolder(const QByteArray &nativePath)
{
    const QString name = QFile::decodeName(nativePath);
#ifndef Q_OS_WIN
    // A path whose bytes do not survive decoding and encoding cannot be opened through a QString.
    // Making it the working directory lets "." stand for it, but this changes how the whole
    // process resolves relative paths, and the result holds only until the next change of
    // directory.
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
    // readlink() cuts a long path without an error and adds no terminator. A result that fills the
    // buffer may be cut, so it falls through to Qt's answer.
    if (n > 0 && n < exe.size()) {
        exe.truncate(n);
        // "/opt/app/prog" gives "/opt/app". For "/prog" the slash is at 0 and the folder is "/",
        // since left(0) would be empty.
        const qsizetype slash = exe.lastIndexOf('/');
        if (slash >= 0)
            return reachableFolder(slash == 0 ? QByteArray("/") : exe.left(slash));
    }
#endif
    return QCoreApplication::applicationDirPath();
}

// Drops the pages lying wholly within [from, to) and the mapping, to lower the memory in use. The
// addresses stay valid: file-backed pages are read again on the next access, but unsaved changes
// in a private mapping would be lost.
void letGoOfMappedPages(const void *mapping, std::size_t size, const char *from, const char *to)
{
#ifdef Q_OS_UNIX
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const auto page = std::uintptr_t(pageSize);
    const auto begin = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t low = std::max(begin, reinterpret_cast<std::uintptr_t>(from));
    const std::uintptr_t high = std::min(begin + size, reinterpret_cast<std::uintptr_t>(to));
    // Rounded inwards, so that bytes outside the range keep their pages. With 4096-byte pages,
    // 5000 to 13000 gives 8192 to 12288, one page; 5000 to 8000 gives 8192 to 4096, and nothing is
    // dropped.
    const std::uintptr_t first = (low + page - 1) / page * page, last = high / page * page;
    if (first < last)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
#else
    (void)mapping;
    (void)size;
    (void)from;
    (void)to;
#endif
}

// Asks glibc to return free heap memory to the system, useful after large buffers are released.
// Does nothing with other C libraries.
void trimHeap()
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace platformfs

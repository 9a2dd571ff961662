#pragma once

// A small disk of its own, to be filled up: the writes a full disk refuses, made for real. A
// mount needs root (CI runs as root); elsewhere isMounted() is false and the test skips, while
// the writer's injected faults cover the same paths.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace fixture {

class SmallDisk final
{
public:
    explicit SmallDisk(int kib = 256)
    {
#ifdef Q_OS_LINUX
        if (::geteuid() != 0 || !m_dir.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0777";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                        options.constData())
            == 0;
#else
        Q_UNUSED(kib);
#endif
    }
    ~SmallDisk()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const
    {
        return m_mounted;
    }
    QString path() const
    {
        return m_dir.path();
    }
    QString filePath(const QString &name) const
    {
        return m_dir.filePath(name);
    }

    [[nodiscard]] bool write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(filePath(name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size()
            && f.flush();
    }
    QByteArray read(const QString &name) const
    {
        QFile f(filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // Takes every free block with a file named "filler", so that the next block any write
    // asks for is refused.
    [[nodiscard]] bool fill() const
    {
#ifdef Q_OS_LINUX
        // Never the real disk: without the mount this would fill the machine's own.
        if (!m_mounted)
            return false;
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
            O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), std::size_t(block.size()));
            if (n <= 0) {
                full = n < 0 && errno == ENOSPC;
                break;
            }
        }
        // The last partial block, byte by byte.
        while (full && ::write(fd, "f", 1) == 1) { }
        ::close(fd);
        return full;
#else
        return false;
#endif
    }

    // Names on the disk, sorted, hidden files included.
    QStringList entries() const
    {
        return QDir(path()).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace fixture

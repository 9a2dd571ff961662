#pragma once

// Counts, per file name, how often the files of a folder are written, as the system reports
// it: a file replaced by a rename (the safe write) or closed after being written in place.
// Linux only (inotify); isActive() is false elsewhere and where the watch cannot be set.

#include <QFile>
#include <QMap>
#include <QString>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace fixture {

class WriteWatch final
{
public:
    explicit WriteWatch(const QString &folder)
    {
#ifdef Q_OS_LINUX
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0
            && ::inotify_add_watch(
                   m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE)
                < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
#else
        Q_UNUSED(folder);
#endif
    }
    ~WriteWatch()
    {
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    WriteWatch(const WriteWatch &) = delete;
    WriteWatch &operator=(const WriteWatch &) = delete;

    bool isActive() const
    {
        return m_fd >= 0;
    }

    // The writes seen since the watch began, by file name. A temporary file closed under a
    // name of its own counts under that name.
    QMap<QString, int> writes()
    {
#ifdef Q_OS_LINUX
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; m_fd >= 0 && (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char *p = buffer; p < buffer + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                if (e->len > 0)
                    ++m_writes[QFile::decodeName(e->name)];
                p += sizeof(inotify_event) + e->len;
            }
        }
#endif
        return m_writes;
    }

    // The writes of the named files only.
    QMap<QString, int> writesOf(const QStringList &names)
    {
        QMap<QString, int> out;
        const QMap<QString, int> all = writes();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (names.contains(it.key()))
                out.insert(it.key(), it.value());
        return out;
    }

private:
    int m_fd = -1;
    QMap<QString, int> m_writes;
};

} // namespace fixture

#pragma once

// A folder made read-only as a CD or a write-protected pen drive is: the folder is mounted
// over itself read-only, so that every write to it fails with the system's read-only error
// whoever the user is. Needs the right to mount (root on Linux); isActive() tells whether it
// took.

#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace fixture {

class ReadOnlyMount final
{
public:
    explicit ReadOnlyMount(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
#ifdef Q_OS_LINUX
        const char *f = m_folder.constData();
        if (::mount(f, f, nullptr, MS_BIND, nullptr) != 0)
            return;
        m_active = true;
        if (::mount(nullptr, f, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount2(f, MNT_DETACH);
            m_active = false;
        }
#endif
    }
    ~ReadOnlyMount()
    {
#ifdef Q_OS_LINUX
        if (m_active)
            ::umount2(m_folder.constData(), MNT_DETACH);
#endif
    }
    ReadOnlyMount(const ReadOnlyMount &) = delete;
    ReadOnlyMount &operator=(const ReadOnlyMount &) = delete;

    bool isActive() const
    {
        return m_active;
    }

private:
    QByteArray m_folder;
    bool m_active = false;
};

} // namespace fixture

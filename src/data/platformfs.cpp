#include "platformfs.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platformfs {

namespace {

bool hardLink(const QString &file, const QString &link)
{
#ifdef Q_OS_WIN
    return CreateHardLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(link).utf16()),
                           reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(file).utf16()),
                           nullptr)
        != 0;
#else
    return ::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

} // namespace

bool makeBackup(const QString &file, const QString &backup)
{
    QFile::remove(backup);
    return hardLink(file, backup) || QFile::copy(file, backup);
}

} // namespace platformfs

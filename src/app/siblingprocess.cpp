#include "siblingprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <vector>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <unistd.h>
#endif

namespace {

void cannotRun(const QByteArray &program, const char *command)
{
    std::fprintf(stderr,
        "packet-tool: não foi possível executar \"%s\", que faz o comando \"%s\"\n",
        program.constData(), command);
}

#ifndef Q_OS_WIN
// The folder of the running executable in the system's own bytes: a name that is no UTF-8
// (an old pen drive's Latin-1) must still reach the file.
QByteArray ownFolder(int argc, char **argv)
{
#ifdef Q_OS_LINUX
    std::vector<char> exe(4096);
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n > 0 && std::size_t(n) < exe.size()) {
        const QByteArray path(exe.data(), qsizetype(n));
        const qsizetype slash = path.lastIndexOf('/');
        if (slash >= 0)
            return slash == 0 ? QByteArray("/") : path.left(slash);
    }
#endif
    // Elsewhere Qt knows; its application is given argv[0] alone, so that the arguments
    // handed on stay exactly as they came.
    int appArgc = argc > 0 ? 1 : 0;
    char *appArgv[] = { argc > 0 ? argv[0] : nullptr, nullptr };
    QCoreApplication app(appArgc, appArgv);
    return QFile::encodeName(QCoreApplication::applicationDirPath());
}
#endif

} // namespace

int runSibling(const char *name, int argc, char **argv)
{
#ifdef Q_OS_WIN
    // Windows has no exec: the other executable runs as a child that inherits the console and
    // the standard handles, and its exit code becomes this one's. The arguments come from the
    // wide command line, whole.
    QCoreApplication app(argc, argv);
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QString::fromLatin1(name) + QStringLiteral(".exe"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start(program, QCoreApplication::arguments().mid(1));
    if (!child.waitForStarted(-1)) {
        cannotRun(QDir::toNativeSeparators(program).toLocal8Bit(), argc > 1 ? argv[1] : "");
        return 1;
    }
    child.waitForFinished(-1);
    return child.exitCode();
#else
    const QByteArray program = ownFolder(argc, argv) + '/' + name;
    std::vector<char *> args(argv, argv + argc);
    args.push_back(nullptr);
    args[0] = const_cast<char *>(program.constData());
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(program.constData(), args.data());
    cannotRun(program, argc > 1 ? argv[1] : "");
    return 1;
#endif
}

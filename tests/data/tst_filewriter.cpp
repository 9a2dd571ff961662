// The safe write from outside: odd folders, other users' files, pipes and devices, links, and
// folder names that are not UTF-8.

#include "data/errors.h"
#include "data/filewriter.h"
#include "data/platformfs.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "smalldisk.h"
#include "storestartup.h"

#include <QtTest>

#include <cerrno>

#include <functional>
#include <string>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace fixture;

// Lets the place of an injected fault be a table column in the fault test below.
Q_DECLARE_METATYPE(filewriter::Fault::At)

namespace {

// Serves both as the owner given to prepared files and as the identity the child process takes on.
// The two must be the same number, or the child would not own the files it is meant to write.
constexpr int kNobody = 65534;

// The view doesn't own the bytes, so the array has to outlive every use of it; callers here pass
// named arrays, not temporaries.
std::string_view view(const QByteArray &b)
{
    return std::string_view(b.constData(), std::size_t(b.size()));
}

// A failed open gives a marker text instead of an empty array, so an unreadable file can't pass
// for an empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Prepares files by a plain open that truncates, without going through the writer under test. A
// short write counts as failure.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

#ifdef Q_OS_UNIX
// System calls need the name as bytes in the file system's encoding. Callers take constData() of
// the returned temporary, which lives until the end of the full expression, long enough for the
// call.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Looks at the name itself and doesn't follow a symbolic link. If the call fails the structure
// stays zeroed, so its type bits match no file kind and the comparison fails.
struct stat lstatOf(const QString &path)
{
    struct stat st
    { };
    ::lstat(native(path).constData(), &st);
    return st;
}

// Runs `action` as a user without privilege: under root the folder permissions that the tests
// rely on do not hold, so a child process gives up root first. Returns the action's result.
bool asUnprivileged(const std::function<bool()> &action)
{
    // Without root there is nothing to give up, and the action runs in this very process. Under
    // root it runs in a forked child, so whatever it assigns to captured variables is lost to the
    // parent; only its bool comes back.
    if (::geteuid() != 0)
        return action();
    const pid_t child = ::fork();
    if (child == 0) {
        // Order matters: supplementary groups first, then the group, then the user, because after
        // setuid the right to change the others is gone. If any step fails the action isn't run
        // and the child reports failure. Leaving by _exit skips the exit handlers copied from the
        // parent.
        const bool dropped
            = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(dropped && action() ? 0 : 1);
    }
    // Only a normal exit with status 0 counts as true; a failed fork, or a child ended by a
    // signal, gives false.
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

// Reads everything written into a pipe or FIFO on a thread of its own, as another program
// would, so that a writer blocked on a full pipe goes on.
class PipeReader final
{
public:
    // The descriptor comes from a callable run on the new thread, because opening a FIFO for
    // reading blocks until some writer opens it; done in the constructor's own thread, it would
    // stop the test before the write began.
    explicit PipeReader(std::function<int()> open)
        : m_thread([this, open] {
            const int fd = open();
            char buf[65536];
            // The loop ends when read returns 0, which happens once every write end is closed, or
            // on an error. A failed open skips it and leaves the result empty.
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
                m_bytes.append(buf, n);
            if (fd >= 0)
                ::close(fd);
        })
    { }
    // Waits for the thread before touching the bytes, so no lock is needed. It has to be called
    // before the object goes, since destroying a std::thread that is still joinable ends the
    // program.
    QByteArray finish()
    {
        m_thread.join();
        return m_bytes;
    }

private:
    // Declared before the thread on purpose of order: members are initialised in this sequence, so
    // the buffer exists by the time the thread starts to append.
    QByteArray m_bytes;
    std::thread m_thread;
};
#endif

} // namespace

// Tests about permissions follow one pattern: prepare the folder, restrict it, run the write
// through asUnprivileged, put the permissions back, and only then check. A failed QVERIFY or
// QCOMPARE returns from the slot at once, and a folder left without write permission could not be
// emptied by QTemporaryDir.
class TstFileWriter final : public QObject
{
    Q_OBJECT
private slots:
    void inPlaceWhereFolderRefusesNewFiles_data();
    void inPlaceWhereFolderRefusesNewFiles();
    void refusingFolderAndReadOnlyFile();
    void startUpInFolderRefusingNewFiles();
    void keepsOwnerGroupAndMode_data();
    void keepsOwnerGroupAndMode();
    void specialFilesWrittenThrough_data();
    void specialFilesWrittenThrough();
    void deviceErrorReported();
    void linkFollowedToTheFileItNames();
    void folderNameNotUtf8_data();
    void folderNameNotUtf8();
    void fullDiskKeepsTheOldContent_data();
    void fullDiskKeepsTheOldContent();
    void injectedFaultKeepsTheOldContent_data();
    void injectedFaultKeepsTheOldContent();
    void contentInChunks_data();
    void contentInChunks();
    void refusalsNameTheReason_data();
    void refusalsNameTheReason();
    void removeFile_data();
    void removeFile();
};

void TstFileWriter::inPlaceWhereFolderRefusesNewFiles_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("fresh");
    QTest::addColumn<bool>("staleBackup");
    const QByteArray longer(300000, 'L');
    QTest::newRow("longer content") << QByteArray("old content") << longer << false;
    QTest::newRow("shorter content") << longer << QByteArray("short") << false;
    QTest::newRow("same length") << QByteArray("aaaa") << QByteArray("bbbb") << false;
    QTest::newRow("empty before") << QByteArray() << QByteArray("new") << false;
    // A folder that refuses new names still lets an existing file be overwritten, so here the
    // backup can be made, while in the other rows it can't.
    QTest::newRow("older backup overwritten") << QByteArray("old content") << longer << true;
}

void TstFileWriter::inPlaceWhereFolderRefusesNewFiles()
{
#ifndef Q_OS_UNIX
    QSKIP("folder permissions are POSIX");
#else
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, fresh);
    QFETCH(bool, staleBackup);

    QTemporaryDir tmp;
    // QTemporaryDir makes a folder open to its owner only. Others need read and execute on it, or
    // the unprivileged child could not reach the folder inside.
    QVERIFY(QFile::setPermissions(tmp.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther
            | QFile::ReadOther));
    const QString folder = tmp.filePath(QStringLiteral("pendrive"));
    QVERIFY(QDir().mkdir(folder));
    const QString file = folder + QStringLiteral("/Comercial.xml");
    const QString backup = folder + QStringLiteral("/bkpComercial.xml");
    QVERIFY(writeAll(file, old));
    if (staleBackup)
        QVERIFY(writeAll(backup, "stale"));
    // Files made by root belong to root; handing them over lets the child write their content even
    // though it can't add names to the folder.
    if (::geteuid() == 0) {
        QCOMPARE(::chown(native(file).constData(), kNobody, kNobody), 0);
        if (staleBackup)
            QCOMPARE(::chown(native(backup).constData(), kNobody, kNobody), 0);
    }
    // Without the write bit the folder accepts no new, renamed or removed names, which rules out a
    // temporary file beside the target and forces the write into the existing file.
    QCOMPARE(::chmod(native(folder).constData(), 0555), 0);

    // What the store does: the backup where one can be made, then the write.
    const bool saved = asUnprivileged([&] {
        // Success is expected exactly when the backup file was there already, since making a new
        // one would need a new name in the folder.
        const bool backedUp = platformfs::makeBackup(file, backup);
        if (backedUp != staleBackup)
            return false;
        // An exception must not leave the action, which may be running in a forked child. The text
        // goes to stderr because the child can't hand a string back.
        try {
            writeFileAtomically(file, view(fresh));
        } catch (const DataError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return false;
        }
        return true;
    });
    ::chmod(native(folder).constData(), 0755);
    QVERIFY(saved);
    // The whole content is compared, so in the shorter row the tail of the former 300000 bytes
    // must have been cut off.
    QCOMPARE(readAll(file), fresh);
    if (staleBackup)
        QCOMPARE(readAll(backup), old); // overwritten before the file, not linked to it
    QStringList expected { QStringLiteral("Comercial.xml") };
    if (staleBackup)
        expected << QStringLiteral("bkpComercial.xml");
    // An exact listing also catches a temporary file left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
#endif
}

void TstFileWriter::refusingFolderAndReadOnlyFile()
{
#ifndef Q_OS_UNIX
    QSKIP("folder permissions are POSIX");
#else
    // Neither a temporary file nor the file itself: refused, the content as it was, and the
    // message names the file.
    QTemporaryDir tmp;
    QVERIFY(QFile::setPermissions(tmp.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther
            | QFile::ReadOther));
    const QString file = tmp.filePath(QStringLiteral("Comercial.xml"));
    QVERIFY(writeAll(file, "old"));
    QCOMPARE(::chmod(native(file).constData(), 0644), 0); // root's, read-only for the others
    QCOMPARE(::chmod(native(tmp.path()).constData(), 0555), 0);
    // The message is compared inside the action, since a forked child can return no more than a
    // yes or no. Only the start is fixed; the reason that follows the file name is left open.
    const bool refusedWithMessage = asUnprivileged([&] {
        try {
            writeFileAtomically(file, "new");
        } catch (const DataError &e) {
            return e.message().startsWith(
                QStringLiteral("Não foi possível gravar o arquivo \"%1\". ").arg(file));
        }
        return false;
    });
    ::chmod(native(tmp.path()).constData(), 0755);
    // For an ordinary user the file is their own and writable with mode 0644, so the write would
    // go in place instead of being refused. The skip comes after the permissions are restored, so
    // the folder can still be removed.
    if (::geteuid() != 0)
        QSKIP("the file is the user's own: only a privileged run can make it someone else's");
    QVERIFY(refusedWithMessage);
    QCOMPARE(readAll(file), QByteArray("old"));
#endif
}

void TstFileWriter::startUpInFolderRefusingNewFiles()
{
#ifndef Q_OS_UNIX
    QSKIP("folder permissions are POSIX");
#else
    // The start-up's save of the item file goes through, and the other three files load.
    QTemporaryDir tmp;
    QVERIFY(QFile::setPermissions(tmp.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther
            | QFile::ReadOther));
    const QString folder = tmp.filePath(QStringLiteral("compartilhada"));
    QVERIFY(QDir().mkdir(folder));
    // The bytes are kept to show later that the start-up rewrote this file.
    const QByteArray items = comercialPacket({ itemRow(1, 1), itemRow(2, 1) }).bytes();
    const QList<std::pair<QString, QByteArray>> files = {
        { QStringLiteral("Comercial.xml"), items },
        { QStringLiteral("Tecnica.xml"), tecnicaPacket({ tecnicaRow(1, 1) }).bytes() },
        { QStringLiteral("QuadroSocio.xml"),
            PacketBuilder()
                .columns(quadroColumns())
                .row(socioRow(1, QStringLiteral("Ana Souza"), "52998224725"))
                .bytes() },
        { QStringLiteral("Representante.xml"),
            PacketBuilder()
                .columns(representanteColumns())
                .row(representanteRow(1, QStringLiteral("Carla Dias"), "52998224725"))
                .bytes() },
    };
    for (const auto &[name, bytes] : files) {
        const QString path = folder + u'/' + name;
        QVERIFY(writeAll(path, bytes));
        if (::geteuid() == 0)
            QCOMPARE(::chown(native(path).constData(), kNobody, kNobody), 0);
    }
    QCOMPARE(::chmod(native(folder).constData(), 0555), 0);
    // The store is built inside the action, so its loading and saving happen with the child's
    // rights and not with root's.
    const bool started = asUnprivileged([&] {
        ProposalStore store(folder);
        installProposalRules(store);
        const StartupResult result = startUp(store);
        if (!result.commercialError.isEmpty() || !result.blockErrors.isEmpty()) {
            std::fprintf(stderr, "%s\n",
                qPrintable(result.commercialError + result.blockErrors.join(u'\n')));
            return false;
        }
        // The counts mirror the rows written above: two items and one record in each of the other
        // files.
        return store.QComercial.recordCount() == 2 && store.QTecnica.recordCount() == 1
            && store.QQuadro.recordCount() == 1 && store.QRepresentante.recordCount() == 1;
    });
    ::chmod(native(folder).constData(), 0755);
    QVERIFY(started);
    const QByteArray saved = readAll(folder + QStringLiteral("/Comercial.xml"));
    // Different bytes prove that the save took place; reading them back with both records shows
    // that it wrote a complete packet. The file count then has to stay at four, with no backup or
    // temporary file added.
    QVERIFY(saved != items);
    QCOMPARE(readPacket(saved).records.size(), std::size_t(2));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), files.size());
#endif
}

void TstFileWriter::keepsOwnerGroupAndMode_data()
{
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("another user's file") << kNobody << kNobody << 0640 << false;
    // Owner and group vary separately across the rows, so carrying over just one of them is
    // noticed.
    QTest::newRow("another group only") << 0 << kNobody << 0660 << false;
    QTest::newRow("readable by all") << kNobody << 0 << 0644 << false;
    QTest::newRow("through a link") << kNobody << kNobody << 0600 << true;
}

void TstFileWriter::keepsOwnerGroupAndMode()
{
#ifndef Q_OS_UNIX
    QSKIP("owners and modes are POSIX");
#else
    QFETCH(int, owner);
    QFETCH(int, group);
    QFETCH(int, mode);
    QFETCH(bool, throughLink);
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");

    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Tecnica.xml"));
    QVERIFY(writeAll(file, "old"));
    QCOMPARE(::chown(native(file).constData(), uid_t(owner), gid_t(group)), 0);
    QCOMPARE(::chmod(native(file).constData(), mode_t(mode)), 0);
    // In the link row the write gets the link's path, while the checks below look at the file
    // behind it.
    const QString target = throughLink ? tmp.filePath(QStringLiteral("link.xml")) : file;
    if (throughLink)
        QVERIFY(QFile::link(file, target));

    writeFileAtomically(target, "new content");
    QCOMPARE(readAll(file), QByteArray("new content"));
    // The test runs as root, so content placed in a newly made file would belong to root with a
    // default mode unless the old owner, group and mode were put on it.
    const struct stat st = lstatOf(file);
    QCOMPARE(int(st.st_uid), owner);
    QCOMPARE(int(st.st_gid), group);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits, so 0640
    // is compared with 0640.
    QCOMPARE(int(st.st_mode & 07777), mode);
#endif
}

void TstFileWriter::specialFilesWrittenThrough_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("entries"); // the test folder's afterwards
    QTest::newRow("named pipe") << "fifo" << QStringList { "out.fifo" };
    QTest::newRow("link to a named pipe") << "link to fifo" << QStringList { "link", "out.fifo" };
    // The pipe has no name in the test folder, so the folder must still be empty afterwards.
    QTest::newRow("pipe named by the process's descriptor") << "descriptor" << QStringList {};
    QTest::newRow("character device") << "device" << QStringList { "out.fifo" };
}

void TstFileWriter::specialFilesWrittenThrough()
{
#ifndef Q_OS_LINUX
    QSKIP("pipes and devices by these names are Linux's");
#else
    QFETCH(QString, kind);
    QFETCH(QStringList, entries);
    QTemporaryDir tmp;
    // The spare name lives in a folder of its own, so it doesn't show up in the listing compared
    // at the end.
    QTemporaryDir spareDir;
    const QString spare = spareDir.filePath(QStringLiteral("spare"));
    const QString fifo = tmp.filePath(QStringLiteral("out.fifo"));
    // A Linux pipe holds 65536 bytes by default, so the write can finish only while the reader is
    // draining it.
    const QByteArray bytes(200000, 'x'); // more than a pipe holds
    QString target = fifo;
    int pipeEnds[2] = { -1, -1 };
    std::unique_ptr<PipeReader> reader;
    mode_t kindBits = S_IFIFO;
    QString kept = fifo; // the name that must still be the special file afterwards

    if (kind == QLatin1String("descriptor")) {
        QCOMPARE(::pipe(pipeEnds), 0);
        // Gives the writer a path that leads to the pipe's write end, as a shell does when it
        // passes a pipe as a file name.
        target = QStringLiteral("/proc/self/fd/%1").arg(pipeEnds[1]);
        const int readEnd = pipeEnds[0];
        reader = std::make_unique<PipeReader>([readEnd] { return readEnd; });
        kept.clear();
    } else if (kind == QLatin1String("device")) {
        // The null device, made in the test's own folder.
        if (::mknod(native(fifo).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("no right to make a device");
        // The null device discards what it gets, so no reader is made in this branch and only the
        // error, the file type and the listing say anything.
        kindBits = S_IFCHR;
    } else {
        QCOMPARE(::mkfifo(native(fifo).constData(), 0600), 0);
        if (kind == QLatin1String("link to fifo")) {
            target = tmp.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(fifo, target));
        }
        // A second name for the pipe, to release the reader should the pipe be replaced.
        QCOMPARE(::link(native(fifo).constData(), native(spare).constData()), 0);
        // The name is captured by value, because the thread opens the FIFO on its own and may do
        // so after this block has ended.
        const QByteArray name = native(fifo);
        reader
            = std::make_unique<PipeReader>([name] { return ::open(name.constData(), O_RDONLY); });
    }

    // The error is kept and compared only after the reader has finished: an early return here
    // would destroy a reader whose thread is still running.
    QString error;
    try {
        writeFileAtomically(target, view(bytes));
    } catch (const DataError &e) {
        error = e.message();
    }
    // The test holds a write end too, and the reader sees the end of the data only when that one
    // is closed as well.
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    // Opening without blocking succeeds if a reader is waiting on the pipe, and closing again
    // gives it the end of the data. With no reader, or no spare name in the other kinds, the open
    // fails and nothing is left to release.
    if (const int release = ::open(native(spare).constData(), O_WRONLY | O_NONBLOCK); release >= 0)
        ::close(release);
    const QByteArray received = reader ? reader->finish() : bytes;
    QCOMPARE(error, QString());
    QCOMPARE(received.size(), bytes.size());
    QVERIFY(received == bytes);
    // A writer that renamed a new file over the target would leave a regular file here.
    if (!kept.isEmpty())
        QCOMPARE(lstatOf(kept).st_mode & S_IFMT, kindBits);
    // This applies to the link row alone: the descriptor row also has another target, but its kept
    // name is empty.
    if (target != fifo && !kept.isEmpty())
        QCOMPARE(lstatOf(target).st_mode & S_IFMT, mode_t(S_IFLNK));
    // Nothing was made beside it.
    QCOMPARE(QDir(tmp.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
        entries);
#endif
}

void TstFileWriter::deviceErrorReported()
{
#ifndef Q_OS_LINUX
    QSKIP("the full device is Linux's");
#else
    // A device that refuses the bytes: its error, and the device stays.
    QTemporaryDir tmp;
    const QString full = tmp.filePath(QStringLiteral("full"));
    if (::mknod(native(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP("no right to make a device");
    // Starts empty, so a write that reports nothing fails the check on the message below.
    QString error;
    try {
        writeFileAtomically(full, "bytes");
    } catch (const DataError &e) {
        error = e.message();
    }
    QVERIFY2(
        error.startsWith(QStringLiteral("Não foi possível gravar o arquivo \"%1\". ").arg(full)),
        qPrintable(error));
    QCOMPARE(lstatOf(full).st_mode & S_IFMT, mode_t(S_IFCHR));
    // The System filter is needed for the listing to include device files at all.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        QStringList { QStringLiteral("full") });
#endif
}

void TstFileWriter::linkFollowedToTheFileItNames()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links are POSIX");
#else
    // The data file is a link into another folder: the file it names is replaced, the link
    // stays, and the backup keeps the old content (a link to the link would show the new).
    QTemporaryDir tmp;
    // The link and its file sit in different folders, which shows where the replacement happens.
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("real")));
    const QString real = tmp.filePath(QStringLiteral("real/Comercial.xml"));
    const QString link = tmp.filePath(QStringLiteral("Comercial.xml"));
    const QString backup = tmp.filePath(QStringLiteral("bkpComercial.xml"));
    QVERIFY(writeAll(real, "old"));
    // A relative target counts from the link's own folder, not from the working folder, so a
    // writer that resolves links itself has to respect that.
    QVERIFY(
        QFile::link(QStringLiteral("real/Comercial.xml"), link)); // relative, as users make them

    // The backup comes first: made after the write, it could hold only the new content.
    QVERIFY(platformfs::makeBackup(link, backup));
    writeFileAtomically(link, "new");
    QCOMPARE(lstatOf(link).st_mode & S_IFMT, mode_t(S_IFLNK));
    QCOMPARE(readAll(real), QByteArray("new"));
    QCOMPARE(readAll(backup), QByteArray("old"));
    // If a temporary file was made beside the real one, it must be gone again.
    QCOMPARE(QDir(tmp.filePath(QStringLiteral("real"))).entryList(QDir::Files),
        QStringList { QStringLiteral("Comercial.xml") });
#endif
}

void TstFileWriter::folderNameNotUtf8_data()
{
    QTest::addColumn<QByteArray>("name");
    // The bytes e7 e3 are two accented letters in Latin-1 but no valid UTF-8 sequence, so the name
    // doesn't survive a trip through QString. The last row is the same word in valid UTF-8.
    QTest::newRow("Latin-1 bytes") << QByteArray("Licita\xe7\xe3o 23");
    QTest::newRow("a lone continuation byte") << QByteArray("pasta\x80");
    QTest::newRow("valid UTF-8") << QByteArray("Licita\xc3\xa7\xc3\xa3o");
}

void TstFileWriter::folderNameNotUtf8()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows names are UTF-16");
#else
    QFETCH(QByteArray, name);
    QTemporaryDir tmp;
    // The path stays a byte array throughout, and the files are made and read with C calls that
    // take it unchanged.
    const QByteArray folder = native(tmp.path()) + '/' + name;
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const QByteArray items = comercialPacket({ itemRow(1, 1), itemRow(1, 2) }).bytes();
    const QByteArray files[][2] = {
        { "Comercial.xml", items },
        { "Tecnica.xml", tecnicaPacket({ tecnicaRow(1, 1) }).bytes() },
        { "QuadroSocio.xml",
            PacketBuilder()
                .columns(quadroColumns())
                .row(socioRow(1, QStringLiteral("Ana Souza"), "52998224725"))
                .bytes() },
        { "Representante.xml",
            PacketBuilder()
                .columns(representanteColumns())
                .row(representanteRow(1, QStringLiteral("Carla Dias"), "52998224725"))
                .bytes() },
    };
    // Qt cannot name the folder to remove it; and the working folder is put back.
    const QString before = QDir::currentPath();
    // Runs on early returns too, and before the temporary folder's own removal, because it was
    // declared later. The files go before the folder, since rmdir removes only an empty one.
    const auto cleanup = qScopeGuard([&] {
        QDir::setCurrent(before);
        for (const auto &[file, bytes] : files)
            ::unlink((folder + '/' + file).constData());
        ::rmdir(folder.constData());
    });
    for (const auto &[file, bytes] : files) {
        const QByteArray path = folder + '/' + file;
        FILE *f = std::fopen(path.constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f),
            std::size_t(bytes.size()));
        std::fclose(f);
    }

    {
        // The raw bytes are turned into a folder name the store can use. The inner block ends the
        // store's life before the working folder is put back.
        ProposalStore store(platformfs::reachableFolder(folder));
        installProposalRules(store);
        const StartupResult result = startUp(store);
        QCOMPARE(result.commercialError, QString());
        QCOMPARE(result.blockErrors, QStringList());
        QCOMPARE(store.QComercial.recordCount(), 2);
        QCOMPARE(store.QTecnica.recordCount(), 1);
        QCOMPARE(store.QQuadro.recordCount(), 1);
        QCOMPARE(store.QRepresentante.recordCount(), 1);
    }
    QDir::setCurrent(before);
    // The start-up's save went into that folder too.
    FILE *f = std::fopen((folder + "/Comercial.xml").constData(), "rb");
    QVERIFY(f);
    // Room for four times the original size, as the saved packet may be longer; the array is then
    // cut to the number of bytes actually read.
    QByteArray saved(4 * items.size(), '\0');
    saved.truncate(qsizetype(std::fread(saved.data(), 1, std::size_t(saved.size()), f)));
    std::fclose(f);
    // Changed bytes at the raw path show that the save reached this folder and not one with a
    // similar, converted name.
    QVERIFY(saved != items);
    QVERIFY(saved.contains("RowState=\"4\""));
#endif
}

void TstFileWriter::fullDiskKeepsTheOldContent_data()
{
    QTest::addColumn<QByteArray>("old"); // null: no file before
    QTest::addColumn<QByteArray>("fresh");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("content under the write buffer")
        << QByteArray(1000, 'o') << QByteArray(2000, 'n') << false;
    QTest::newRow("content over the write buffer")
        << QByteArray(1000, 'o') << QByteArray(100000, 'n') << false;
    // Five bytes in place of 20000 must be refused as well: the old content may not be given up to
    // make room.
    QTest::newRow("shorter content") << QByteArray(20000, 'o') << QByteArray("short") << false;
    QTest::newRow("through a link") << QByteArray(1000, 'o') << QByteArray(2000, 'n') << true;
    QTest::newRow("no file before") << QByteArray() << QByteArray(2000, 'n') << false;
}

void TstFileWriter::fullDiskKeepsTheOldContent()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, fresh);
    QFETCH(bool, throughLink);
    SmallDisk disk;
    if (!disk.isMounted())
        QSKIP("a small disk of its own needs root (a tmpfs mount)");
    const QString file = disk.filePath(QStringLiteral("Tecnica.xml"));
    // Null and empty differ here: a null array means that no file is made, while an empty one
    // would make an empty file.
    if (!old.isNull())
        QVERIFY(disk.write(QStringLiteral("Tecnica.xml"), old));
    const QString target = throughLink ? disk.filePath(QStringLiteral("link.xml")) : file;
    if (throughLink)
        QVERIFY(QFile::link(QStringLiteral("Tecnica.xml"), target));
    // The disk is filled last, because the old file and the link need space themselves. The
    // listing is taken afterwards, so whatever the filling added is part of the expected state.
    QVERIFY(disk.fill());
    const QStringList before = disk.entries();

    QString error;
    try {
        writeFileAtomically(target, view(fresh));
    } catch (const DataError &e) {
        error = e.message();
    }
    // The message has to name the path the caller gave, which in the link row is the link and not
    // the file behind it.
    QCOMPARE(error, writeFailureMessage(target, QStringLiteral("Não há espaço no disco")));
    if (old.isNull())
        QVERIFY(!QFile::exists(file));
    else
        QCOMPARE(disk.read(QStringLiteral("Tecnica.xml")), old);
    // Same entries as before: no partial or temporary file stays on the full disk.
    QCOMPARE(disk.entries(), before);
}

void TstFileWriter::injectedFaultKeepsTheOldContent_data()
{
    QTest::addColumn<filewriter::Fault::At>("at");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("afterBytes");
    QTest::addColumn<QByteArray>("old"); // null: no file before
    QTest::addColumn<QByteArray>("fresh");
    QTest::addColumn<bool>("inPlace"); // the folder refuses new files
    using At = filewriter::Fault::At;
    const QByteArray old(1000, 'o');
    const QByteArray small(2000, 'n');
    const QByteArray large(100000, 'n');
    QTest::newRow("first write, small content")
        << At::Write << ENOSPC << 0 << old << small << false;
    // The fault comes after 50000 of 100000 bytes, when part of the content has already gone out.
    QTest::newRow("midway, large content") << At::Write << ENOSPC << 50000 << old << large << false;
    QTest::newRow("final flush") << At::Flush << EIO << 0 << old << small << false;
#ifdef EDQUOT
    QTest::newRow("quota, no file before")
        << At::Write << EDQUOT << 10 << QByteArray() << small << false;
#endif
    // The hardest case for keeping the old content: the file itself is being overwritten, 500 of
    // 2000 bytes in, and its 1000 old bytes have to be there again afterwards.
    QTest::newRow("in place, midway") << At::Write << ENOSPC << 500 << old << small << true;
    QTest::newRow("in place, shorter content")
        << At::Write << ENOSPC << 10 << large << small << true;
    // All bytes are written when the flush fails, so the file has grown from 1000 to 100000 bytes
    // and must get both its content and its length back.
    QTest::newRow("in place, final flush") << At::Flush << EIO << 0 << old << large << true;
}

void TstFileWriter::injectedFaultKeepsTheOldContent()
{
#ifndef Q_OS_UNIX
    QSKIP("folder permissions are POSIX");
#else
    QFETCH(filewriter::Fault::At, at);
    QFETCH(int, error);
    QFETCH(int, afterBytes);
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, fresh);
    QFETCH(bool, inPlace);

    QTemporaryDir tmp;
    QVERIFY(QFile::setPermissions(tmp.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther
            | QFile::ReadOther));
    const QString folder = tmp.filePath(QStringLiteral("pasta"));
    QVERIFY(QDir().mkdir(folder));
    // Opened to everyone, so that the child can make files here, and the old file likewise gets
    // 0666 so that it can be written in place. Only the in-place rows then take the folder's write
    // permission away.
    QCOMPARE(::chmod(native(folder).constData(), 0777), 0);
    const QString file = folder + QStringLiteral("/Comercial.xml");
    if (!old.isNull()) {
        QVERIFY(writeAll(file, old));
        QCOMPARE(::chmod(native(file).constData(), 0666), 0);
    }
    if (inPlace)
        QCOMPARE(::chmod(native(folder).constData(), 0555), 0);

    // Set up before asUnprivileged is called, so a forked child has it in its copy of the memory.
    const filewriter::InjectedFault fault({ at, error, afterBytes, {} });
    QString message;
    const bool failed = asUnprivileged([&] {
        try {
            writeFileAtomically(file, view(fresh));
        } catch (const DataError &e) {
            message = e.message();
            // The expected reason is built from the same error number that was injected, so the
            // row checks that the number reaches the message unchanged.
            return message == writeFailureMessage(file, platformfs::reasonText(error));
        }
        return false;
    });
    ::chmod(native(folder).constData(), 0755);
    QVERIFY(failed);
    if (old.isNull())
        QVERIFY(!QFile::exists(file));
    else
        QCOMPARE(readAll(file), old);
    // Hidden entries are listed as well, so a temporary file with a leading dot would be noticed.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        old.isNull() ? QStringList() : QStringList { QStringLiteral("Comercial.xml") });
#endif
}

void TstFileWriter::contentInChunks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("ending"); // commit, abandon, drop
    // An empty chunk in the middle must neither end the content nor add anything to it.
    const QList<QByteArray> chunks { "<DATAPACKET>", QByteArray(70000, 'r'), "", "</DATAPACKET>" };
    QTest::newRow("committed") << chunks << "commit";
    QTest::newRow("one empty chunk") << QList<QByteArray> { "" } << "commit";
    QTest::newRow("abandoned") << chunks << "abandon";
    QTest::newRow("dropped without a commit") << chunks << "drop";
}

void TstFileWriter::contentInChunks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, ending);
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Comercial.xml"));
    QVERIFY(writeAll(file, "old"));
    {
        // The inner block makes the writer's destructor run before the final checks, which is what
        // the dropped case is about.
        FileWriter writer(file);
        for (const QByteArray &c : chunks)
            writer.write(c);
        // Nothing shows before the commit.
        QCOMPARE(readAll(file), QByteArray("old"));
        if (ending == QLatin1String("commit"))
            writer.commit();
        else if (ending == QLatin1String("abandon"))
            writer.abandon();
        // Both commit and abandon close the writer; with neither called it is still open here, and
        // its destructor has to discard the content.
        QCOMPARE(writer.isOpen(), ending == QLatin1String("drop"));
    }
    QCOMPARE(readAll(file), ending == QLatin1String("commit") ? chunks.join() : QByteArray("old"));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("Comercial.xml") });
}

void TstFileWriter::refusalsNameTheReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file") << "read-only"
                                    << "O arquivo é somente leitura";
    QTest::newRow("folder") << "folder"
                            << "O caminho é uma pasta";
    QTest::newRow("missing folder") << "missing"
                                    << "A pasta não existe";
}

void TstFileWriter::refusalsNameTheReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    QString target = tmp.filePath(QStringLiteral("Comercial.xml"));
    QVERIFY(writeAll(target, "old"));
    // This row isn't skipped under root, though root could open such a file for writing, so there
    // the refusal can't rest on a failed open.
    if (kind == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadOther));
    else if (kind == QLatin1String("folder"))
        target = tmp.path();
    else
        target = tmp.filePath(QStringLiteral("nada/Comercial.xml"));
    QString error;
    try {
        writeFileAtomically(target, "new");
    } catch (const DataError &e) {
        error = e.message();
    }
    QCOMPARE(error, writeFailureMessage(target, reason));
    // The file made at the start must be unchanged in all three cases, including those where
    // another path was the target.
    QCOMPARE(readAll(tmp.filePath(QStringLiteral("Comercial.xml"))), QByteArray("old"));
}

// What stands at the name before it is removed; the switch in the test builds each state.
enum class Removed { OnlyName, LinkedTwice, SymbolicLink, Fifo, Missing, FolderReadOnly };
Q_DECLARE_METATYPE(Removed)

void TstFileWriter::removeFile_data()
{
    QTest::addColumn<Removed>("kind");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("bytes");
    const int large = 3 << 20;
    QTest::newRow("the only name of a large file") << Removed::OnlyName << true << large;
    QTest::newRow("the only name of a small file") << Removed::OnlyName << true << 4096;
    QTest::newRow("one of two hard links") << Removed::LinkedTwice << true << large;
    QTest::newRow("a symbolic link") << Removed::SymbolicLink << true << large;
    // Opening a FIFO for reading would wait for a writer that never comes, so the removal must not
    // hang on it.
    QTest::newRow("a FIFO nobody writes to") << Removed::Fifo << true << 0;
    QTest::newRow("a name not there") << Removed::Missing << false << 0;
    QTest::newRow("in a folder refusing changes") << Removed::FolderReadOnly << false << large;
}

// The name goes at once; the blocks are freed a moment later, and no handle is left open.
void TstFileWriter::removeFile()
{
#ifndef Q_OS_LINUX
    QSKIP("Open handles and free blocks are counted through Linux interfaces");
#else
    QFETCH(Removed, kind);
    QFETCH(bool, removed);
    QFETCH(int, bytes);
    // Free space can be compared reliably only on a disk no other program writes to. Where it
    // can't be mounted, an ordinary temporary folder serves and the check on blocks is left out.
    SmallDisk disk(4096);
    QTemporaryDir plain;
    const QString folder = disk.isMounted() ? disk.path() : plain.path();
    const QString file = folder + QStringLiteral("/bkpComercial.xml");
    const QString other = folder + QStringLiteral("/Comercial.xml");
    const QByteArray content(bytes, 'x');
    // Free blocks times the fragment size gives the free space in bytes.
    const auto freeBlocks = [&] {
        struct statvfs st
        { };
        ::statvfs(native(folder).constData(), &st);
        return static_cast<long long>(st.f_bfree) * static_cast<long long>(st.f_frsize);
    };
    // The listing opens a handle of its own and counts it, but it does so both times, so the
    // comparison holds.
    const auto openHandles = [] {
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::System)
            .size();
    };

    // Measured before the file is written, so after the removal the free space must be back to at
    // least this much.
    const long long freeBefore = freeBlocks();
    switch (kind) {
    case Removed::OnlyName:
    case Removed::FolderReadOnly:
        QVERIFY(writeAll(file, content));
        break;
    case Removed::LinkedTwice:
        QVERIFY(writeAll(other, content));
        QCOMPARE(::link(native(other).constData(), native(file).constData()), 0);
        break;
    case Removed::SymbolicLink:
        QVERIFY(writeAll(other, content));
        QCOMPARE(::symlink(native(other).constData(), native(file).constData()), 0);
        break;
    case Removed::Fifo:
        QCOMPARE(::mkfifo(native(file).constData(), 0644), 0);
        break;
    case Removed::Missing:
        break;
    }
    // Counted after the setup, so a difference can come only from the removal.
    const auto handlesBefore = openHandles();

    if (kind == Removed::FolderReadOnly) {
        QCOMPARE(::chmod(native(folder).constData(), 0555), 0);
        const bool refused = asUnprivileged([&] { return !platformfs::removeFile(file); });
        ::chmod(native(folder).constData(), 0755);
        QVERIFY(refused);
        QCOMPARE(readAll(file), content);
        // The name is still there in this case, so the checks below, which expect it gone, don't
        // apply.
        return;
    }
    QCOMPARE(platformfs::removeFile(file), removed);
    // exists() follows links and says no for a dangling one, so the second test is needed to be
    // sure that no link is left at the name.
    QVERIFY(!QFileInfo::exists(file) && !QFileInfo(file).isSymLink());
    // Blocks and handles may be released after removeFile has returned; counting without this wait
    // would depend on timing.
    platformfs::waitForRemovals();
    QCOMPARE(openHandles(), handlesBefore);
    // With a second name or a link, only the one name may go; the data under the other name must
    // be whole, not shortened while freeing blocks.
    if (kind == Removed::LinkedTwice || kind == Removed::SymbolicLink)
        QCOMPARE(readAll(other), content);
    if (kind == Removed::OnlyName && disk.isMounted())
        QVERIFY2(freeBlocks() >= freeBefore, "the removed file's blocks are still taken");
#endif
}

QTEST_GUILESS_MAIN(TstFileWriter)
#include "tst_filewriter.moc"

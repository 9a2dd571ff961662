#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string_view>

// The one way every file of the program is written: data files, their backups, the
// spreadsheets and the PDF.
//
// A new content replaces the old whole or not at all where the system allows: the bytes go
// to a temporary file in the same folder, which takes the file's place only once every write
// and the final flush to the disk have succeeded. Any failure before that leaves the old
// content as it was. The new file keeps the old one's owner, group and mode as far as the
// user may set them. A symbolic link is followed: the file it names is the one replaced, and
// the link stays.
//
// Where the folder refuses new files but the file itself is writable (a shared folder, a
// read-only folder on a pen drive), the file is rewritten in place: room for the new content
// is set aside first where the system can, the content is written over the old, cut to its
// length and flushed to the disk, and the old content is put back if that fails. Only an
// interruption of the process or the machine halfway leaves a mixed file; the caller's
// backup is what recovers it.
//
// A target that exists and is not a regular file (a pipe, a device, a terminal) is written
// through as it is, never replaced.
//
// A file that exists but whose permissions grant no write access is refused, and so is one
// the current user may not write; the temporary-file swap would otherwise replace it, since
// that needs only a writable folder (and under root every file counts as writable).
//
// Errors are DataError "Não foi possível gravar o arquivo "<native path>". <reason>", the
// reason in words ("Não há espaço no disco").
class FileWriter final
{
public:
    // Opens the target. `sizeHint`, when the whole size is known, lets a rewrite in place
    // set the room aside before the first byte of the old content is overwritten.
    // Throws DataError when the target is refused or cannot be opened.
    explicit FileWriter(const QString &path, long long sizeHint = -1);
    // Abandons the new content unless it was committed.
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // Writes the next part of the content. Throws DataError when the system refuses a byte
    // of it; the writer is then abandoned, the old content kept.
    void write(std::string_view chunk);
    void write(const QByteArray &chunk)
    {
        write(std::string_view(chunk.constData(), std::size_t(chunk.size())));
    }

    // Flushes the content to the disk and puts it in the file's place. Throws DataError when
    // that fails; the old content is then kept. The writer is closed either way.
    void commit();

    // Gives the new content up: the old file stays as it was. Closed afterwards.
    void abandon() noexcept;

    bool isOpen() const;
    const QString &path() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// One-shot form: opens, writes the bytes and commits. Throws DataError as FileWriter does.
void writeFileAtomically(const QString &path, std::string_view bytes);

// The writer's message for a file that could not be written.
QString writeFailureMessage(const QString &path, const QString &reason);

namespace filewriter {

// A failure of the system, made to order for tests: while an InjectedFault lives, every file
// the writer opens (or only the one with the given file name) fails as a full or broken disk
// would make it fail. At Write, the write that would pass `afterBytes` bytes of the file's
// content writes up to there and then fails; at Flush, every write succeeds and the final
// flush to the disk fails.
struct Fault
{
    enum class At { Write, Flush };
    At at = At::Write;
    int error = 0; // the system's error number, as errno gives it
    long long afterBytes = 0;
    QString fileName; // empty: any file
};

class InjectedFault final
{
public:
    explicit InjectedFault(Fault fault);
    ~InjectedFault();
    InjectedFault(const InjectedFault &) = delete;
    InjectedFault &operator=(const InjectedFault &) = delete;

private:
    Fault m_fault;
    const Fault *m_previous;
};

} // namespace filewriter

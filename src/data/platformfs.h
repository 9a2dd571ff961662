#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// The few file-system calls that differ between Windows and the other systems.
namespace platformfs {

// Makes `backup` hold the current content of `file`, replacing an older backup. A hard link
// where the file system has them: a data file is replaced by a rename, so the link keeps the
// old content as a copy would, without copying megabytes on every save. A link to a link
// would show the new content, so a symbolic link is followed to the file it names. Where no
// link can be made (FAT sticks, shares without links) a plain copy, and where the folder
// refuses new names, an older backup is overwritten. That folder refuses the link too, so a
// file that must then be rewritten in place never shares its content with its backup. Only
// regular files are backed up. Returns false when no backup could be made.
bool makeBackup(const QString &file, const QString &backup);

// Takes `file` out of its folder at once, like QFile::remove(), but where the system allows it
// the blocks of a large file are freed by a background thread rather than before returning:
// the name is gone when the call returns, and a crash frees the blocks all the same, since an
// unlinked file lives only as long as the process holds it open. Returns false when the name
// could not be removed (or did not exist).
bool removeFile(const QString &file);

// Waits until the background thread has let go of every file removeFile() handed to it.
void waitForRemovals();

// Whether two existing paths name the same file (one may be a hard or symbolic link to the
// other). False when either does not exist.
bool sameFile(const QString &a, const QString &b);

// The owner, group and mode of an existing file, to be given to the file that replaces it.
struct Ownership
{
    bool known = false;
    long long owner = -1;
    long long group = -1;
    unsigned mode = 0;
};

// Follows symbolic links. Unknown (and nothing to keep) where the system has no such notion.
Ownership ownershipOf(const QString &file);

// Gives the open file `handle` the owner, group and mode, as far as the system lets the
// current user: the owner needs privilege; the group and mode are kept where allowed.
void applyOwnership(int handle, const Ownership &ownership);

// Sets aside room for `size` bytes in the open file without changing its size, so that a
// full disk refuses a rewrite before a byte of the old content is overwritten. Returns false
// with the reason when the room is not there; true where the system cannot tell.
bool reserveSpace(int handle, long long size, QString *reason);

// Flushes the open file's data to the disk. Returns false with the reason on failure.
bool syncToDisk(int handle, QString *reason);

// The writer's system calls, on a handle of the C runtime. Each returns 0 on success or the
// system's error number (errno), which reasonText() puts into words.

// Creates `path`, which must not exist yet, for writing; readable and writable as a new file
// of the user is (the process's mask applies).
int createNew(const QString &path, int *handle);
// Opens an existing file or device for writing; with `alsoRead` for reading as well. Never
// truncates: the content stays until it is overwritten.
int openExisting(const QString &path, bool alsoRead, int *handle);
// Writes every byte, resuming after interruptions and short writes.
int writeAll(int handle, const char *data, long long size);
// Reads from the current position to the end.
int readToEnd(int handle, QByteArray *bytes);
int seekTo(int handle, long long offset);
int truncateTo(int handle, long long size);
// Flushes the file's data to the disk; 0 for pipes and terminals, which hold nothing.
int flushToDisk(int handle);
// Has the system start writing the bytes from `offset` on to the disk now, without waiting for
// them, so that the flush at the end finds most of a large file written. Only a hint: nothing
// where the system has no such call.
void startWriteback(int handle, long long offset, long long size);
int closeHandle(int handle);
// Puts `from` in the place of `to` in one step, replacing it.
int replaceFile(const QString &from, const QString &to);
// Sets aside room for `size` bytes from the start of the file, keeping its size; 0 where the
// file system cannot tell in advance.
int reserve(int handle, long long size);

// Lets go of the whole pages within [from, to) of a read-only file mapping that starts at
// `mapping` and spans `size` bytes: they leave the process's memory and are read again from
// the file (the system's cache) if touched. Nothing outside the mapping is let go; a no-op
// where the system has no such call.
void letGoOfMappedPages(const void *mapping, std::size_t size, const char *from, const char *to);

// Returns the memory the allocator holds free to the system.
void trimHeap();

// Why a file operation failed, in words for the user ("Não há espaço no disco").
QString reasonText(int error);

// A folder as a path under which files can be opened. The file-name encoding of Unix systems
// is UTF-8, and a name holding other bytes (Latin-1, as an old pen drive may give) reaches no
// file once turned into a QString. Such a folder becomes the working folder, and "." is
// returned. A folder that cannot be entered gives its name as well as it decodes.
QString reachableFolder(const QByteArray &nativePath);

// The folder of the running executable, reachable as reachableFolder() makes it.
QString applicationFolder();

} // namespace platformfs

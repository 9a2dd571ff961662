#pragma once

#include <QString>

// The few file-system calls that differ between Windows and the other systems.
namespace platformfs {

// Makes `backup` hold the current content of `file`, replacing an older backup. A hard link
// where the file system has them: the data file is only ever replaced by a rename, never
// rewritten in place, so the link keeps the old content as a copy would, without copying
// megabytes on every save. Elsewhere (FAT sticks, shares without links) a plain copy.
// Returns false when neither worked.
bool makeBackup(const QString &file, const QString &backup);

} // namespace platformfs

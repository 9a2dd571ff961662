#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether data files can be written where they lie, asked before anything is written: a
// purchase on a CD, a read-only share or a write-protected pen drive is then opened for
// reading only, rather than failing at its first save.
namespace writeaccess {

// The reason, in the user's words, why the first of `files` that cannot be written cannot,
// or std::nullopt when each can. A file is asked as the writer would write it: its write
// permission (a file marked read-only is refused even to an administrator), then the system
// (a read-only medium, a file of another user). Nothing is opened for writing where the
// system can answer without it (Windows opens the file for writing and closes it). Files that
// do not exist, and files that are not regular files, are not asked. Throws nothing.
std::optional<QString> whyNotWritable(const QStringList &files);

} // namespace writeaccess

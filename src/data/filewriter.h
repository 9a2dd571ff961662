#pragma once

#include <QString>

#include <string_view>

// Replaces the file's content with the bytes, whole or not at all where the system allows:
// the bytes go to a temporary file in the same folder, which then takes the file's place, so
// that a failure at any point leaves the old content as it was. The new file keeps the old
// one's owner, group and mode as far as the user may set them. A symbolic link is followed:
// the file it names is the one replaced, and the link stays.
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
// Throws DataError "Cannot create file "<native path>". <reason>" when the file is refused or
// cannot be written.
void writeFileAtomically(const QString &path, std::string_view bytes);

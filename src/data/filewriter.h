#pragma once

#include <QString>

#include <string_view>

// Replaces the file's content with the bytes, whole or not at all: the bytes go to a
// temporary file in the same folder, which then takes the file's place, so that a failure at
// any point leaves the old content as it was.
//
// A file that exists but whose permissions grant no write access is refused, and so is one
// the current user may not write; the temporary-file swap would otherwise replace it, since
// that needs only a writable folder (and under root every file counts as writable).
//
// Throws DataError "Cannot create file "<native path>". <reason>" when the file is refused or
// cannot be written.
void writeFileAtomically(const QString &path, std::string_view bytes);

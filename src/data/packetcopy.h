#pragma once

#include <QString>

#include <string_view>

namespace packet {

// Writes into `path` the bytes that writeFile(path, read(bytes)) writes, through the same
// checked writer, without ever holding the rows: each batch of rows read is written while the
// next is being read, on a thread of its own, and forgotten. Reading and writing keep their
// rules in the reader and the writer; this only moves the rows from one to the other.
//
// Returns true once the file is committed. Returns false, `path` left as it was, for the files
// it leaves to the whole load (rows to be sorted by a default order, a change log naming a
// record the rows do not reach, a prolog that reads otherwise once the rows are cut off) and
// on any failure of the reading, the writing or the memory: the caller's load and save, which
// give every message, then run as before.
bool copyFile(std::string_view bytes, const QString &path);

} // namespace packet

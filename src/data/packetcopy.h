#pragma once

#include <QString>

#include <string_view>

namespace packet {

// Writes into `path` the bytes that writeFile(path, read(bytes)) writes, through the same
// checked writer, without ever holding the rows: they are cut into batches at guessed row
// starts, two threads read each batch's rows and write them value by value through the
// writer's own row interface, without building records, and the calling thread hands the
// batches to the file in order. The rows are read by the row parser's rules, followed step by
// step (the tests hold the two to the same bytes).
//
// Returns true once the file is committed. Returns false, `path` left as it was, for the files
// it leaves to the whole load (rows to be sorted by a default order, a change log naming a
// record the rows do not reach, a prolog that reads otherwise once the rows are cut off, a cut
// that was no row start) and on any failure of the reading, the writing or the memory: the
// caller's load and save, which give every message, then run as before.
bool copyFile(std::string_view bytes, const QString &path);

} // namespace packet

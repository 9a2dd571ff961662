#pragma once

#include "sheet.h"

// Spreadsheet files by their extension: the CSV and XLSX formats behind one pair of calls.

// Writes a sheet in the format that the name's extension asks for, ".xlsx" or ".csv" (any
// case), through the program's file writer: the file is replaced only once it is written
// whole. Throws DataError with a message for the user when the extension is neither or the
// file cannot be written.
void writeSheet(const QString &path, const SheetOut &sheet);

// Reads the first sheet of an ".xlsx" file or a ".csv" file: the rows that hold a value, each
// up to its last value. Throws DataError with a message for the user when the file cannot be
// read, is not of its extension's format, or is larger than the limits of sheet.h.
Sheet readSheet(const QString &path);

#pragma once

#include "sheet.h"

#include <QByteArray>

// CSV as spreadsheet programs in Brazil write and expect it.

// ";"-separated, UTF-8 with a byte-order mark, CRLF line ends; numbers with a decimal comma
// and no grouping, dates as "dd/mm/aaaa"; a field holding the separator, a quote, a line
// break or blanks at its ends is quoted. A text that a spreadsheet program would run as a
// formula (beginning with "=", "+", "-", "@", a tab or a carriage return) is written behind an
// apostrophe, which parseCsv() takes off again.
QByteArray csvBytes(const SheetOut &sheet);

// Reads UTF-8 (with or without a byte-order mark), UTF-16 with a byte-order mark or, when
// the bytes are none of these, Windows-1252. Throws DataError, naming the line, for a quote
// that is never closed. The separator is ";" when the first line holds one, else a tab when
// it holds one, else ","; a first line "sep=X" names it and is skipped. Quoted fields may hold
// separators, doubled quotes and line breaks. Every non-empty field is a text cell; lines are
// counted as records from 1.
// Only rows that hold a value are kept, each up to its last value; more than MaxSheetCells
// cells is refused with a DataError.
Sheet parseCsv(const QByteArray &bytes);

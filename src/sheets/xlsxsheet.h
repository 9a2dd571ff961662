#pragma once

#include "sheet.h"

// XLSX workbooks of one sheet.

// Writes the sheet with libxlsxwriter: a bold caption row that stays in view, numbers as
// numbers and dates as dates, each with its column's display format, numbers with a decimal
// point whatever the process's locale. The workbook is made in a private folder and goes to
// its place through the program's file writer. Throws DataError on failure.
void writeXlsx(const QString &path, const SheetOut &sheet);

// Reads the first sheet of a workbook: shared strings, inline strings, formula results,
// numbers, and numbers whose cell style is a date format (1900 or 1904 date system) as dates.
// Throws DataError when the file is no workbook or a part is malformed.
Sheet readXlsx(const QString &path);

// Workbook texts carry characters XML cannot hold as "_xHHHH_" (libxlsxwriter writes control
// characters so), and a literal "_x" that would read as such an escape as "_x005F_x".
// escapeXlsxText() protects the literal ones, the writer does the rest; unescapeXlsxText()
// reads both back.
QString escapeXlsxText(const QString &text);
QString unescapeXlsxText(const QString &text);

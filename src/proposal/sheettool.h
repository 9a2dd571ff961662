#pragma once

// packet-tool export FOLDER OUT.xlsx|OUT.csv
//   Writes the items of a purchase folder to a spreadsheet, as "Exportar planilha" does,
//   without changing any file of the folder.
// packet-tool import FOLDER SHEET [--aplicar]
//   Prints what importing SHEET would change (every change with its old and new values, every
//   refused value with its line and column, the rows that match no item, the notes), as the
//   import's summary shows it, in tab-separated lines; changes nothing. With --aplicar it then
//   applies the changes as "Importar" does, the item file written once.
// `argv[1]` is "export" or "import". Returns the exit code, as the tool's other commands: 0 on
// success, 1 with a message (or the usage) on stderr.
int sheetToolCommand(int argc, char **argv);

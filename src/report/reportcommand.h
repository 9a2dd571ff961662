#pragma once

// packet-tool report FOLDER OUT.pdf [--omitir-entidade] [--somente-com-valor]
//                    [--dados-bancarios]
// Renders the commercial proposal of a purchase folder to a PDF as the print command does,
// without a window and without changing any file of the folder; an output that is one of the
// folder's data files or backups (links resolved) is refused. `argv[1]` is "report".
// Returns the exit code: 0 on success, 1 with a message on stderr, 2 on a usage error.
int reportCommand(int argc, char **argv);

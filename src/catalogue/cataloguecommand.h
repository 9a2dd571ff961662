#pragma once

// packet-tool's catalogue commands, over the user's catalogue (CatalogueStore::defaultPath()):
//   catalogo importar CSV     entries added or updated from the CSV file
//   catalogo exportar CSV     every entry written to the CSV file
//   catalogo sugerir FOLDER   the proposals for the purchase in FOLDER, one line each (lot,
//                             order, likeness, price, brand, the catalogue's description,
//                             separated by tabs); changes nothing
//   catalogo aplicar FOLDER   every proposal applied to the purchase, in one write
// Returns the exit code: 0 on success, 1 on a failure (said on stderr), 2 on a usage error.
int catalogueCommand(int argc, char **argv);

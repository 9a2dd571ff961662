#pragma once

#include "cataloguestore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The catalogue as a CSV file in the form spreadsheet programs in Brazil read and write (";"
// between fields, decimal comma, dates "dd/mm/aaaa", UTF-8 with a byte-order mark): one line
// per entry under the captions "Descrição", "Unidade", "Marca/Especificação",
// "Valor Unitário", "Entidade", "Licitação", "Exercício", "Data".
namespace cataloguecsv {

QByteArray bytesOf(const QList<CatalogueEntry> &entries);
// Written whole or not at all; throws DataError with a message for the user. A path that is
// one of a purchase's data files or their backups is refused (refuseDataFileAsOutput()): those
// in the file's own folder, and those of `purchaseFolder`, the purchase open, when given.
void write(const QString &path, const QList<CatalogueEntry> &entries,
    const QString &purchaseFolder = QString());

struct Read
{
    QList<CatalogueEntry> entries;
    QStringList refused; // "Linha 7: ..." for each line not taken
};

// The captions may come in any order, case and accents, and any column but the description
// and the price may be missing, so that a supplier's own price sheet can seed the catalogue
// ("Item" and "Descrição", "Marca" and "Marca/Especificação", "Preço" and "Valor Unitário"
// are taken alike). Prices are read by the spreadsheet import's rule (Brazilian or plain form;
// ambiguous text refused). Throws DataError when the captions are not found.
Read parse(const QByteArray &bytes);
// Throws DataError when the file cannot be read.
Read read(const QString &path);

} // namespace cataloguecsv

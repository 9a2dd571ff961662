/*
 * Picks the CSV or XLSX code by the file name's extension and passes the sheet through it. Both
 * calls ask kindOf() first, so a wrong extension is refused before the file is touched. CSV bytes
 * are loaded and stored here, while an XLSX path goes straight to readXlsx() or writeXlsx().
 */
#include "spreadsheet.h"

#include "csvsheet.h"
#include "data/errors.h"
#include "data/filewriter.h"
#include "xlsxsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

enum class SheetKind { Xlsx, Csv };

SheetKind kindOf(const QString &path)
{
    // Only the part after the last dot counts: "a.b.CSV" gives "csv", and a name without a dot
    // ends in the exception.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return SheetKind::Xlsx;
    if (suffix == QLatin1String("csv"))
        return SheetKind::Csv;
    throw DataError(
        QStringLiteral("O arquivo \"%1\" não é uma planilha: use a extensão .xlsx ou .csv.")
            .arg(QFileInfo(path).fileName()));
}

} // namespace

void writeSheet(const QString &path, const SheetOut &sheet)
{
    if (kindOf(path) == SheetKind::Xlsx) {
        writeXlsx(path, sheet);
        return;
    }
    const QByteArray bytes = csvBytes(sheet);
    writeFileAtomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

Sheet readSheet(const QString &path)
{
    const SheetKind kind = kindOf(path);
    if (!QFileInfo::exists(path))
        throw DataError(QStringLiteral("O arquivo \"%1\" não foi encontrado.")
                            .arg(QDir::toNativeSeparators(path)));
    if (kind == SheetKind::Xlsx)
        return readXlsx(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("Não foi possível ler o arquivo \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Tested before readAll(), so an oversized file is not loaded.
    if (file.size() > MaxSheetBytes)
        throw DataError(tooLarge(path, file.size()));
    return parseCsv(file.readAll());
}

/*
 * Turns a SheetOut into an xlsx workbook with libxlsxwriter and puts it at the given path. The
 * workbook is built under a temporary name in the target's directory: captions go to row 0, the
 * data below them. Only after a successful close is it renamed over the target, so an earlier file
 * there stays intact when building fails. Failures detected along the way remove the temporary
 * file and end in a DataError carrying the path and the reason.
 */
#include "xlsxsheet.h"

#include "data/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <filesystem>

namespace {

[[noreturn]] void failWrite(const QString &path, const QString &reason)
{
    // Both values go through a single arg() call, so a path that itself contains "%2" is not taken
    // for a placeholder.
    throw DataError(QStringLiteral("Não foi possível gravar o arquivo \"%1\". %2")
                        .arg(QDir::toNativeSeparators(path), reason));
}

// Null means the column has no number format; writeXlsx then gives it a wrapping, top-aligned
// format instead.
const char *numberFormat(SheetFormat f)
{
    switch (f) {
    case SheetFormat::Integer:
        return "0";
    case SheetFormat::Decimals2:
        return "#,##0.00";
    case SheetFormat::Decimals4:
        return "#,##0.0000";
    case SheetFormat::Date:
        return "dd/mm/yyyy";
    case SheetFormat::Text:
        break;
    }
    return nullptr;
}

// Closes the workbook however the writing ends; the close is what writes the file.
struct Workbook
{
    lxw_workbook *book;
    ~Workbook()
    {
        if (book)
            workbook_close(book);
    }
    lxw_error close()
    {
        // The pointer is cleared before closing because workbook_close also frees the workbook:
        // the destructor must not close it a second time.
        lxw_workbook *b = book;
        book = nullptr;
        return workbook_close(b);
    }
};

} // namespace

void writeXlsx(const QString &path, const SheetOut &sheet)
{
    const QFileInfo target(path);
    QString temporary;
    {
        // Reserves a unique name beside the target, so that the final rename stays on one
        // file system and replaces the old file in one step.
        QTemporaryFile reserve(
            target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
        // The file has to outlive this block, so removing it falls to the failure paths below.
        reserve.setAutoRemove(false);
        if (!reserve.open())
            failWrite(path, reserve.errorString());
        temporary = reserve.fileName();
    }
    const QByteArray tempName = QFile::encodeName(temporary);
    Workbook wb { workbook_new(tempName.constData()) };
    if (!wb.book) {
        QFile::remove(temporary);
        failWrite(path, QStringLiteral("Sem memória para a planilha."));
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb.book, "Itens");
    lxw_format *bold = workbook_add_format(wb.book);
    format_set_bold(bold);
    QList<lxw_format *> formats;
    for (qsizetype c = 0; c < sheet.columns.size(); ++c) {
        const SheetColumn &col = sheet.columns[c];
        lxw_format *f = nullptr;
        if (const char *code = numberFormat(col.format)) {
            f = workbook_add_format(wb.book);
            format_set_num_format(f, code);
        } else {
            f = workbook_add_format(wb.book);
            format_set_text_wrap(f);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        }
        formats << f;
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), col.width, nullptr);
        worksheet_write_string(
            ws, 0, lxw_col_t(c), escapeXlsxText(col.caption).toUtf8().constData(), bold);
    }
    worksheet_freeze_panes(ws, 1, 0);
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        const auto row = lxw_row_t(r + 1);
        const QList<SheetCell> &cells = sheet.rows[r];
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const SheetCell &cell = cells[c];
            // A row may hold more cells than there are columns: with three columns, the cell at
            // index 3 is written without a format.
            lxw_format *f = c < formats.size() ? formats[c] : nullptr;
            const auto col = lxw_col_t(c);
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Text:
            // A formula is written as a string too, so the spreadsheet shows its text and does not
            // calculate it.
            case SheetCell::Kind::Formula:
                worksheet_write_string(
                    ws, row, col, escapeXlsxText(cell.text).toUtf8().constData(), f);
                break;
            case SheetCell::Kind::Number:
                worksheet_write_number(ws, row, col, cell.number, f);
                break;
            case SheetCell::Kind::Date: {
                lxw_datetime dt { cell.date.year(), cell.date.month(), cell.date.day(), 0, 0, 0 };
                worksheet_write_datetime(ws, row, col, &dt, f);
                break;
            }
            }
        }
    }
    // Closed here, not by the destructor, since the error code is needed and the file must be
    // complete before the rename.
    const lxw_error err = wb.close();
    if (err != LXW_NO_ERROR) {
        QFile::remove(temporary);
        failWrite(path, QString::fromUtf8(lxw_strerror(err)));
    }
    // The reserved name was made private to its owner; the workbook is an ordinary file.
    QFile::setPermissions(
        temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    std::error_code ec;
    // Unlike QFile::rename, which refuses an existing target, this one replaces it.
    std::filesystem::rename(std::filesystem::path(tempName.toStdString()),
        std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
    if (ec) {
        QFile::remove(temporary);
        failWrite(path, QString::fromLocal8Bit(ec.message()));
    }
}

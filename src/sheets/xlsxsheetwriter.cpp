#include "xlsxsheet.h"

#include "data/errors.h"
#include "data/filewriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#ifdef Q_OS_UNIX
#include <clocale>
#include <locale.h>
#endif

namespace {

[[noreturn]] void failWrite(const QString &path, const QString &reason)
{
    throw DataError(writeFailureMessage(path, reason));
}

QString reasonOf(lxw_error error)
{
    if (error == LXW_ERROR_MEMORY_MALLOC_FAILED)
        return QStringLiteral("Memória insuficiente");
    return QStringLiteral("A planilha não pôde ser montada na pasta temporária");
}

// libxlsxwriter prints numbers and column widths with printf, in the locale of the C
// library, which Qt sets from the environment: under pt_BR that gives "27,9", which no
// spreadsheet program reads as 27.9. The workbook is made under the C locale, for this
// thread only.
class CNumbers final
{
public:
#ifdef Q_OS_UNIX
    CNumbers()
        : m_c(::newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
        , m_previous(m_c ? ::uselocale(m_c) : locale_t(nullptr))
    { }
    ~CNumbers()
    {
        if (m_c) {
            ::uselocale(m_previous);
            ::freelocale(m_c);
        }
    }
#endif
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

private:
#ifdef Q_OS_UNIX
    locale_t m_c;
    locale_t m_previous;
#endif
};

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
        lxw_workbook *b = book;
        book = nullptr;
        return workbook_close(b);
    }
};

} // namespace

void writeXlsx(const QString &path, const SheetOut &sheet)
{
    // libxlsxwriter writes to a file name of its own: the workbook is made in a private
    // folder and then goes to its place through the program's file writer, which keeps the
    // old file until the new one is whole and follows the rules for every output.
    QTemporaryDir work;
    if (!work.isValid())
        failWrite(path, QStringLiteral("A pasta temporária não pôde ser criada"));
    const QString temporary = work.filePath(QStringLiteral("planilha.xlsx"));
    const QByteArray tempName = QFile::encodeName(temporary);
    const QByteArray tempDir = QFile::encodeName(work.path());
    const CNumbers cNumbers;
    lxw_workbook_options options {};
    options.tmpdir = const_cast<char *>(tempDir.constData());
    Workbook wb { workbook_new_opt(tempName.constData(), &options) };
    if (!wb.book)
        failWrite(path, QStringLiteral("Memória insuficiente"));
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
            lxw_format *f = c < formats.size() ? formats[c] : nullptr;
            const auto col = lxw_col_t(c);
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Text:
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
    const lxw_error err = wb.close();
    if (err != LXW_NO_ERROR)
        failWrite(path, reasonOf(err));
    QFile made(temporary);
    if (!made.open(QIODevice::ReadOnly))
        failWrite(path, QStringLiteral("A planilha montada não pôde ser lida"));
    const QByteArray bytes = made.readAll();
    if (made.error() != QFileDevice::NoError)
        failWrite(path, QStringLiteral("A planilha montada não pôde ser lida"));
    writeFileAtomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

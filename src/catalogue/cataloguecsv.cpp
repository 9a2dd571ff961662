#include "cataloguecsv.h"

#include "data/errors.h"
#include "data/filewriter.h"
#include "data/proposalstore.h"
#include "sheets/csvsheet.h"
#include "sheets/spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cataloguecsv {

namespace {

enum Column { Description, Unit, Brand, Price, Entity, Purchase, Year, Offered, Columns };

const char *const captions[Columns] = { "Descrição", "Unidade", "Marca/Especificação",
    "Valor Unitário", "Entidade", "Licitação", "Exercício", "Data" };

QString captionKey(const QString &text)
{
    const QString s = text.trimmed().normalized(QString::NormalizationForm_D);
    QString out;
    for (QChar c : s)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    return out.simplified();
}

int columnOf(const QString &caption)
{
    const QString k = captionKey(caption);
    for (int c = 0; c < Columns; ++c)
        if (k == captionKey(QString::fromUtf8(captions[c])))
            return c;
    // A supplier's own sheet, or the program's item sheet.
    if (k == u"item" || k == u"descricao do item" || k == u"produto")
        return Description;
    if (k == u"marca" || k == u"especificacao")
        return Brand;
    if (k == u"preco" || k == u"valor" || k == u"preco unitario")
        return Price;
    if (k == u"unid" || k == u"un")
        return Unit;
    return -1;
}

QString textOf(const SheetCell &c)
{
    switch (c.kind) {
    case SheetCell::Kind::Text:
        return c.text.trimmed();
    case SheetCell::Kind::Number:
        return QString::number(c.number, 'g', 15);
    case SheetCell::Kind::Date:
        return c.date.toString(QStringLiteral("dd/MM/yyyy"));
    case SheetCell::Kind::Empty:
    case SheetCell::Kind::Formula:
        // A formula without its result gives no value to remember.
        break;
    }
    return {};
}

} // namespace

QByteArray bytesOf(const QList<CatalogueEntry> &entries)
{
    SheetOut sheet;
    const SheetFormat formats[Columns]
        = { SheetFormat::Text, SheetFormat::Text, SheetFormat::Text, SheetFormat::Decimals4,
              SheetFormat::Text, SheetFormat::Text, SheetFormat::Integer, SheetFormat::Date };
    for (int c = 0; c < Columns; ++c)
        sheet.columns.append({ QString::fromUtf8(captions[c]), formats[c], 12 });
    sheet.rows.reserve(entries.size());
    for (const CatalogueEntry &e : entries)
        sheet.rows.append({ SheetCell::fromText(e.description), SheetCell::fromText(e.unit),
            SheetCell::fromText(e.brand), SheetCell::fromNumber(e.price),
            SheetCell::fromText(e.entity), SheetCell::fromText(e.purchase),
            e.year ? SheetCell::fromNumber(e.year) : SheetCell(), SheetCell::fromDate(e.offered) });
    return csvBytes(sheet);
}

void write(const QString &path, const QList<CatalogueEntry> &entries, const QString &purchaseFolder)
{
    // Replacing a purchase's file by the catalogue would destroy that proposal.
    refuseDataFileAsOutput(path, QFileInfo(path).absolutePath());
    if (!purchaseFolder.isEmpty())
        refuseDataFileAsOutput(path, purchaseFolder);
    const QByteArray bytes = bytesOf(entries);
    writeFileAtomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

Read parse(const QByteArray &bytes)
{
    const Sheet sheet = parseCsv(bytes);
    Read out;
    int at[Columns];
    qsizetype header = -1;
    for (qsizetype i = 0; i < std::min<qsizetype>(20, sheet.rows.size()) && header < 0; ++i) {
        std::fill(std::begin(at), std::end(at), -1);
        const QList<SheetCell> &cells = sheet.rows[i].cells;
        for (int c = 0; c < cells.size(); ++c) {
            const int col = cells[c].kind == SheetCell::Kind::Text ? columnOf(cells[c].text) : -1;
            if (col >= 0 && at[col] < 0)
                at[col] = c;
        }
        if (at[Description] >= 0 && at[Price] >= 0)
            header = i;
    }
    if (header < 0)
        throw DataError(QStringLiteral("O arquivo não tem as colunas \"Descrição\" e \"Valor "
                                       "Unitário\"."));
    auto cell = [&](const SheetRow &row, int col) -> SheetCell {
        const int c = at[col];
        return c >= 0 && c < row.cells.size() ? row.cells[c] : SheetCell();
    };
    for (qsizetype i = header + 1; i < sheet.rows.size(); ++i) {
        const SheetRow &row = sheet.rows[i];
        if (std::all_of(row.cells.begin(), row.cells.end(),
                [](const SheetCell &c) { return c.isEmpty() || c.text.trimmed().isEmpty(); }))
            continue;
        CatalogueEntry e;
        e.description = textOf(cell(row, Description));
        const QString price = textOf(cell(row, Price));
        if (e.description.isEmpty()) {
            out.refused << QStringLiteral("Linha %1: sem descrição.").arg(row.line);
            continue;
        }
        const ParsedNumber n = parseSheetNumber(price);
        if (n.reading != NumberReading::Ok || !(n.value > 0)) {
            out.refused << QStringLiteral("Linha %1: o valor \"%2\" não é um preço legível.")
                               .arg(row.line)
                               .arg(price);
            continue;
        }
        e.price = n.value;
        e.unit = textOf(cell(row, Unit));
        e.brand = textOf(cell(row, Brand));
        e.entity = textOf(cell(row, Entity));
        e.purchase = textOf(cell(row, Purchase));
        e.year = textOf(cell(row, Year)).toInt();
        const QString date = textOf(cell(row, Offered));
        if (!date.isEmpty()) {
            e.offered = parseSheetDate(date);
            if (!e.offered.isValid()) {
                out.refused << QStringLiteral("Linha %1: a data \"%2\" não é uma data "
                                              "(use dd/mm/aaaa).")
                                   .arg(row.line)
                                   .arg(date);
                continue;
            }
        }
        out.entries.append(std::move(e));
    }
    return out;
}

Read read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("O arquivo \"%1\" não pôde ser lido: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    return parse(file.readAll());
}

} // namespace cataloguecsv

/*
 * Shows the catalogue in a table that can be searched, edited, trimmed, and filled from or written
 * to CSV. Each search text runs a new store query through refresh(), which rebuilds the table;
 * deletions and imports write to the store first and then refresh too. Cells carry their entry's
 * id, which is how an edit or a deletion finds its row in the store. Qt signals a cell change
 * whether the user or the program made it, so m_filling is set while the program writes cells and
 * edited() ignores those signals.
 */
#include "cataloguewindow.h"

#include "cataloguecsv.h"
#include "data/errors.h"
#include "data/messenger.h"
#include "sheets/spreadsheet.h"
#include "suppliercatalogue.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

// Entries shown at most: the search narrows the rest.
constexpr int shownAtMost = 5000;

// The id travels with the cell, so it does not depend on the row's position in the table.
const int IdRole = Qt::UserRole + 1;

} // namespace

CatalogueWindow::CatalogueWindow(
    SupplierCatalogue &catalogue, Messenger &messenger, QWidget *parent)
    : QDialog(parent)
    , m_catalogue(catalogue)
    , m_messenger(messenger)
{
    setWindowTitle(QStringLiteral("Catálogo"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("&Procurar:"));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("edtProcurar"));
    m_search->setAccessibleName(QStringLiteral("Procurar no catálogo"));
    m_search->setClearButtonEnabled(true);
    // Makes the caption's shortcut, Alt+P, move the focus to the search box.
    caption->setBuddy(m_search);
    top->addWidget(caption);
    top->addWidget(m_search, 1);
    m_count = new QLabel;
    top->addWidget(m_count);
    layout->addLayout(top);

    m_table = new QTableWidget(0, Columns);
    m_table->setObjectName(QStringLiteral("grdCatalogo"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("Descrição"), QStringLiteral("Unidade"),
        QStringLiteral("Marca/Especificação"), QStringLiteral("Valor Unitário"),
        QStringLiteral("Entidade"), QStringLiteral("Licitação"), QStringLiteral("Exercício"),
        QStringLiteral("Data") });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Typing over a selected cell starts editing as well; refresh() decides which columns allow
    // it.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->setColumnWidth(Description, 320);
    m_table->setColumnWidth(Unit, 60);
    m_table->setColumnWidth(Brand, 150);
    layout->addWidget(m_table, 1);

    auto *buttons = new QHBoxLayout;
    m_delete = new QPushButton(QStringLiteral("&Excluir"));
    m_delete->setObjectName(QStringLiteral("btnExcluir"));
    auto *import = new QPushButton(QStringLiteral("&Importar CSV"));
    import->setObjectName(QStringLiteral("btnImportarCsv"));
    auto *exportButton = new QPushButton(QStringLiteral("E&xportar CSV"));
    exportButton->setObjectName(QStringLiteral("btnExportarCsv"));
    auto *close = new QPushButton(QStringLiteral("&Fechar"));
    // Enter in the search box must not press a button (least of all "Excluir").
    for (QPushButton *b : { m_delete, import, exportButton, close })
        b->setAutoDefault(false);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(import);
    buttons->addWidget(exportButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Runs for each change of the text, the clear button included, so the table follows the
    // typing. The store treats the last word as a prefix, so a half-typed word already finds
    // entries.
    connect(m_search, &QLineEdit::textChanged, this,
        [this] { guarded(m_messenger, [this] { refresh(); }); });
    connect(m_table, &QTableWidget::itemChanged, this, &CatalogueWindow::edited);
    connect(m_delete, &QPushButton::clicked, this, &CatalogueWindow::deleteSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(import, &QPushButton::clicked, this, [this] {
        guarded(m_messenger, [this] {
            const QString path = QFileDialog::getOpenFileName(this,
                QStringLiteral("Importar catálogo"), QString(), QStringLiteral("CSV (*.csv)"));
            if (!path.isEmpty())
                importFrom(path);
        });
    });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        guarded(m_messenger, [this] {
            // A cancelled dialog gives an empty path, which must be tested before the suffix is
            // added, or it would become a file named just ".csv".
            QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar catálogo"),
                QStringLiteral("catalogo.csv"), QStringLiteral("CSV (*.csv)"));
            if (path.isEmpty())
                return;
            // A typed name "lista" becomes "lista.csv", while "lista.CSV" stays as it is.
            if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
                path += QStringLiteral(".csv");
            exportTo(path);
        });
    });
    resize(900, 520);
    // The first filling: the search box is still empty, so the entries come by description, up to
    // the limit.
    guarded(m_messenger, [this] { refresh(); });
}

// The query comes before anything is touched, so if it throws, the old rows stay and m_filling is
// not left set.
void CatalogueWindow::refresh()
{
    const QList<CatalogueEntry> entries = m_catalogue.store().search(m_search->text(), shownAtMost);
    const QLocale locale;
    // Setting an item emits itemChanged. Without the flag each price and brand cell filled here
    // would be taken for an edit and written back to the store.
    m_filling = true;
    // Going through zero rows discards the old items and their selection, so a row selected before
    // is not carried over to another entry.
    m_table->setRowCount(0);
    m_table->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r) {
        const CatalogueEntry &e = entries[r];
        // The order must follow the column enumeration, since c indexes both. A price of 12.5
        // shows with four decimals, as 12,5000 in a Brazilian locale. A year of 0 and an invalid
        // date show as blanks.
        const QString texts[Columns]
            = { e.description, e.unit, e.brand, locale.toString(e.price, 'f', 4), e.entity,
                  e.purchase, e.year ? QString::number(e.year) : QString(),
                  locale.toString(e.offered, QStringLiteral("dd/MM/yyyy")) };
        for (int c = 0; c < Columns; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            // Only what the store's update() can change is editable. Description, unit, entity,
            // purchase and year together identify an entry in the catalogue.
            if (c != Brand && c != Price)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == Price)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setData(IdRole, e.id);
            m_table->setItem(r, c, item);
        }
    }
    m_filling = false;
    // With exactly 5000 entries it cannot be told whether more were cut off, so the text then
    // speaks of the first ones.
    m_count->setText(entries.size() >= shownAtMost
            ? QStringLiteral("%1 primeiras entradas").arg(entries.size())
            : QStringLiteral("%1 entrada(s)").arg(entries.size()));
}

// A price or brand typed into the table goes to the catalogue at once; a price that does not
// read is said and the old one shown again.
void CatalogueWindow::edited(QTableWidgetItem *item)
{
    // Stops the signals caused by refresh() and by the reformatting below.
    if (m_filling)
        return;
    guarded(m_messenger, [&] {
        const int row = item->row();
        const qint64 id = item->data(IdRole).toLongLong();
        // Both cells of the row are read whichever was edited, because update() writes price and
        // brand together.
        const QString priceText = m_table->item(row, Price)->text();
        const ParsedNumber price = parseSheetNumber(priceText);
        const QString brand = m_table->item(row, Brand)->text().trimmed();
        if (price.reading != NumberReading::Ok || !(price.value > 0)) {
            m_messenger.notice(
                QStringLiteral("\"%1\" não é um preço válido.").arg(priceText.trimmed()));
            refresh();
            return;
        }
        m_catalogue.store().update(id, price.value, brand);
        // The accepted price is shown in the table's usual form, so that a typed 3,5 becomes
        // 3,5000 where the comma is the decimal sign. This changes the cell again, and without the
        // flag edited() would call itself.
        m_filling = true;
        m_table->item(row, Price)->setText(QLocale().toString(price.value, 'f', 4));
        m_filling = false;
    });
}

void CatalogueWindow::deleteSelected()
{
    guarded(m_messenger, [this] {
        QList<qint64> ids;
        // selectedRows() gives one index per selected row, so each id is collected once however
        // many columns the row has.
        for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
            ids << m_table->item(index.row(), Description)->data(IdRole).toLongLong();
        if (ids.isEmpty())
            return;
        if (!m_messenger.confirm(QStringLiteral("Excluir do catálogo %1 entrada(s) selecionada(s)?")
                                     .arg(ids.size())))
            return;
        m_catalogue.store().remove(ids);
        // Searches again with the current text, so with a long catalogue entries beyond the limit
        // move up into the freed places.
        refresh();
    });
}

void CatalogueWindow::importFrom(const QString &path)
{
    guarded(m_messenger, [&] {
        // The file is read in full before anything is recorded, so an error thrown while reading
        // leaves the catalogue as it was.
        const cataloguecsv::Read read = cataloguecsv::read(path);
        // Lower than the number read when entries are already there with the same price and brand:
        // 100 read with 90 unchanged gives 10.
        const int changed = m_catalogue.store().record(read.entries);
        refresh();
        QString text = QStringLiteral("%1 entrada(s) lida(s), %2 gravada(s) no catálogo.")
                           .arg(read.entries.size())
                           .arg(changed);
        // The count covers the refused lines in full, but only the first ten are quoted, to keep
        // the message short.
        if (!read.refused.isEmpty())
            text += QStringLiteral("\r%1 linha(s) recusada(s):\r").arg(read.refused.size())
                + read.refused.mid(0, 10).join(u'\r');
        m_messenger.information(text);
    });
}

void CatalogueWindow::exportTo(const QString &path)
{
    guarded(m_messenger, [&] {
        // An empty text with the highest limit fetches the whole catalogue, ordered by
        // description, whatever the search box holds and without the table's limit of 5000.
        const QList<CatalogueEntry> entries = m_catalogue.store().search(QString(), INT_MAX);
        cataloguecsv::write(path, entries, m_purchaseFolder);
        m_messenger.information(QStringLiteral("%1 entrada(s) gravada(s) em:\r%2")
                                    .arg(entries.size())
                                    .arg(QDir::toNativeSeparators(path)));
    });
}

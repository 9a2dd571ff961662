#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class Messenger;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class SupplierCatalogue;

// "Catálogo": the supplier's catalogue, searched by its words as they are typed. The price and
// the brand of an entry are edited in place; "Excluir" deletes the selected entries after
// asking; "Importar CSV" and "Exportar CSV" take the catalogue from and to a CSV file in the
// spreadsheet's Brazilian form.
class CatalogueWindow final : public QDialog
{
    Q_OBJECT
public:
    CatalogueWindow(SupplierCatalogue &catalogue, Messenger &messenger, QWidget *parent = nullptr);

    enum Column { Description, Unit, Brand, Price, Entity, Purchase, Year, Offered, Columns };

    QLineEdit *searchBox() const { return m_search; }
    QTableWidget *table() const { return m_table; }
    QPushButton *deleteButton() const { return m_delete; }

    // The entries whose words hold every word of the search box's text (all without one).
    void refresh();
    void importFrom(const QString &path);
    void exportTo(const QString &path);
    // The purchase open, whose data files an export must never replace.
    void setPurchaseFolder(const QString &folder) { m_purchaseFolder = folder; }
    void deleteSelected();

private:
    void edited(QTableWidgetItem *item);

    SupplierCatalogue &m_catalogue;
    Messenger &m_messenger;
    QLineEdit *m_search = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_delete = nullptr;
    bool m_filling = false;
    QString m_purchaseFolder;
};

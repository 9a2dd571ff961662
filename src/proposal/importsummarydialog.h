#pragma once

#include "priceimport.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

// What an import will do, before anything changes: the items that change, every refused
// value with its line and column, the rows that match no item, and the offers above the
// maximum in red. "Importar" accepts (only when something changes), "Cancelar" rejects.
class ImportSummaryDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ImportSummaryDialog(const ImportPlan &plan, QWidget *parent = nullptr);

    QPushButton *importButton() const { return m_import; }
    QTreeWidget *refusedList() const { return m_refused; }
    QTreeWidget *overMaximumList() const { return m_overMaximum; }
    QTreeWidget *unmatchedList() const { return m_unmatched; }

private:
    QPushButton *m_import = nullptr;
    QTreeWidget *m_refused = nullptr;
    QTreeWidget *m_overMaximum = nullptr;
    QTreeWidget *m_unmatched = nullptr;
};

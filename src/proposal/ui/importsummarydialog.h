#pragma once

#include "proposal/proposedchanges.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class QTreeWidget;

// What a bulk change will do, before anything changes: every item that changes with its old
// and new values (each line can be unticked), every refused value with its line and column,
// the rows that match no item, and the offers above the maximum in red. A click on a line's
// box or Space on it unticks it, "Marcar todos" and "Desmarcar todos" take every line. The
// accept button
// (its text is the caller's: "Importar" for a sheet) is enabled while a line is ticked;
// "Cancelar" rejects. changes() gives the lines as the user left them.
class ImportSummaryDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ImportSummaryDialog(const ProposedChanges &changes, QWidget *parent = nullptr,
        const QString &acceptText = QStringLiteral("Importar"));

    const ProposedChanges &changes() const;

    QPushButton *importButton() const { return m_import; }
    QTableView *changesView() const { return m_changes; }
    ProposedChangesModel *changesModel() const { return m_model; }
    QTreeWidget *refusedList() const { return m_refused; }
    QTreeWidget *overMaximumList() const { return m_overMaximum; }
    QTreeWidget *unmatchedList() const { return m_unmatched; }

private:
    void showCount(int ticked);

    ProposedChangesModel *m_model = nullptr;
    QStringList m_notes;
    QLabel *m_header = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_cancel = nullptr;
    QTableView *m_changes = nullptr;
    QTreeWidget *m_refused = nullptr;
    QTreeWidget *m_overMaximum = nullptr;
    QTreeWidget *m_unmatched = nullptr;
};

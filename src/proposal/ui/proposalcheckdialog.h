#pragma once

#include "proposal/proposalcheck.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

Q_DECLARE_METATYPE(ProblemPlace)

// The problems of "Conferir proposta", one line each (kind, place, text), errors in red.
// A double click (or Enter) on a line emits its place; the window takes the user there.
class ProposalCheckDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ProposalCheckDialog(const QList<Problem> &problems, QWidget *parent = nullptr);

    QTreeWidget *problemList() const { return m_list; }
    // The list of a check run again, in place.
    void setProblems(const QList<Problem> &problems);
    // The proposal changed since the list was made; the next setProblems() clears it.
    void setOutOfDate(bool outOfDate);
    bool isOutOfDate() const;

signals:
    void placeActivated(const ProblemPlace &place);
    // "Conferir novamente".
    void recheckRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activate(QTreeWidgetItem *item);

    QList<Problem> m_problems;
    QTreeWidget *m_list = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_stale = nullptr;
    QPushButton *m_recheck = nullptr;
};

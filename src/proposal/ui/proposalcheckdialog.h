#pragma once

#include "proposal/proposalcheck.h"

#include <QDialog>

class ProblemListModel;
class QLabel;
class QModelIndex;
class QPushButton;
class QTreeView;

Q_DECLARE_METATYPE(ProblemPlace)

// The problems of "Conferir proposta", one line each (kind, place, text), errors in red.
// A double click (or Enter) on a line emits its place; the window takes the user there.
// The lines are read from the list of problems as they are drawn, so that a list of 100,000
// shows as fast as one of ten.
class ProposalCheckDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ProposalCheckDialog(const QList<Problem> &problems, QWidget *parent = nullptr);

    // The lines: columns "Tipo", "Onde" and "Problema"; the text of an error in red, the
    // problem's text as the tool tip of its column.
    QTreeView *problemList() const { return m_list; }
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
    void activate(const QModelIndex &index);

    ProblemListModel *m_model = nullptr;
    QTreeView *m_list = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_stale = nullptr;
    QPushButton *m_recheck = nullptr;
};

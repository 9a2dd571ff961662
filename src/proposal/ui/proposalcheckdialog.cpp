/*
 * Shows the result of a proposal check as a summary over a flat three-column list, and reports the
 * line the user picks. The table model keeps its own list of problems and makes up each cell's
 * text or colour when the view asks. setProblems() fills both summary and list: the constructor
 * calls it once the labels, view and model exist, and it can be called again on the open dialog. A
 * double click and the Enter key both end in activate(), which turns a row number back into a
 * problem and emits its place. Running a new check is likewise only requested by a signal.
 */
#include "proposalcheckdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// The problems as the list's lines.
class ProblemListModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    const QList<Problem> &problems() const { return m_problems; }
    void setProblems(const QList<Problem> &problems)
    {
        // The view loses its current index and selection on a reset, so the dialog's setProblems()
        // notes the current row before it calls this.
        beginResetModel();
        m_problems = problems;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Only the root has lines. A valid parent gets 0, so the tree view finds no children under
        // a line.
        return parent.isValid() ? 0 : int(m_problems.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= m_problems.size())
            return {};
        const Problem &p = m_problems[index.row()];
        const bool error = p.severity == Problem::Severity::Error;
        switch (role) {
        case Qt::DisplayRole:
            return index.column() == 0 ? (error ? QStringLiteral("Erro") : QStringLiteral("Aviso"))
                : index.column() == 1  ? p.where
                                       : p.message;
        case Qt::ToolTipRole:
            return index.column() == 2 ? QVariant(p.message) : QVariant();
        case Qt::ForegroundRole:
            return error ? QVariant(QBrush(QColor(Qt::red))) : QVariant();
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QString captions[]
            = { QStringLiteral("Tipo"), QStringLiteral("Onde"), QStringLiteral("Problema") };
        return section >= 0 && section < 3 ? captions[section] : QString();
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Without ItemIsEditable a double click opens no cell editor and is left to activate().
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    QList<Problem> m_problems;
};

ProposalCheckDialog::ProposalCheckDialog(const QList<Problem> &problems, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Conferir proposta"));
    auto *layout = new QVBoxLayout(this);
    // Created without a parent: the layout belongs to the dialog, so addWidget() makes the dialog
    // its owner.
    m_summary = new QLabel;
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    // Said between a change and the check that follows it, so that a line already mended is
    // not taken for a problem still there.
    m_stale = new QLabel(QStringLiteral(
        "A lista pode estar desatualizada: a proposta mudou depois da conferência."));
    m_stale->setObjectName(QStringLiteral("lblDesatualizada"));
    m_stale->setWordWrap(true);
    QPalette warn = m_stale->palette();
    warn.setColor(QPalette::WindowText, QColor(160, 80, 0));
    m_stale->setPalette(warn);
    m_stale->hide();
    layout->addWidget(m_stale);

    auto *caption = new QLabel(QStringLiteral("Problemas"));
    m_list = new QTreeView;
    m_model = new ProblemListModel(this);
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    // Every line is one line of text: the view need not ask each one its height.
    m_list->setUniformRowHeights(true);
    m_list->setAccessibleName(caption->text());
    m_list->header()->setStretchLastSection(true);
    caption->setBuddy(m_list);
    layout->addWidget(caption);
    layout->addWidget(m_list, 1);
    // A double click, not the style's activation, which some desktops give a single click.
    connect(m_list, &QTreeView::doubleClicked, this, &ProposalCheckDialog::activate);
    // Key presses go to the list while it has the focus, so they are caught there, in
    // eventFilter(), before the view handles them.
    m_list->installEventFilter(this);

    auto *buttons = new QDialogButtonBox;
    m_recheck
        = buttons->addButton(QStringLiteral("Conferir novamente"), QDialogButtonBox::ActionRole);
    m_recheck->setObjectName(QStringLiteral("btnConferirNovamente"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then start
    // a new check.
    m_recheck->setAutoDefault(false);
    connect(m_recheck, &QPushButton::clicked, this, &ProposalCheckDialog::recheckRequested);
    buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setProblems(problems);
    resize(720, 420);
}

void ProposalCheckDialog::setProblems(const QList<Problem> &problems)
{
    const auto errors = std::count_if(problems.begin(), problems.end(),
        [](const Problem &p) { return p.severity == Problem::Severity::Error; });
    // What is not an error counts as a warning: 5 problems with 2 errors give 3 warnings.
    const qsizetype warnings = problems.size() - errors;
    m_summary->setText(problems.isEmpty()
            ? QStringLiteral("Nenhum problema encontrado.")
            : QStringLiteral("%1 erro(s), que impedem a gravação, e %2 aviso(s). Clique duas "
                             "vezes numa linha para ir até ela.")
                  .arg(errors)
                  .arg(warnings));
    // The line the user stood on stays current when it is still there.
    const int was = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
    m_model->setProblems(problems);
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
    const int lines = m_model->rowCount();
    // Kept by row number, not by problem: from row 7, a new list of 5 lines gives min(7, 4) = 4,
    // its last line. With no earlier current line, or an empty new list, none is set.
    if (was >= 0 && lines > 0)
        m_list->setCurrentIndex(m_model->index(std::min(was, lines - 1), 0));
    setOutOfDate(false);
}

void ProposalCheckDialog::setOutOfDate(bool outOfDate)
{
    m_stale->setVisible(outOfDate);
}

bool ProposalCheckDialog::isOutOfDate() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the dialog is not on screen, whatever setOutOfDate() had set.
    return !m_stale->isHidden();
}

void ProposalCheckDialog::activate(const QModelIndex &index)
{
    // Enter in a list without a current line arrives here with an invalid index; -1 then fails the
    // range test and nothing is emitted.
    const int i = index.isValid() ? index.row() : -1;
    if (i >= 0 && i < m_model->problems().size())
        emit placeActivated(m_model->problems()[i].place);
}

bool ProposalCheckDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a line goes there too, instead of closing the dialog.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            activate(m_list->currentIndex());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

#include "proposalcheckdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

ProposalCheckDialog::ProposalCheckDialog(const QList<Problem> &problems, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Conferir proposta"));
    auto *layout = new QVBoxLayout(this);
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
    m_list = new QTreeWidget;
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels(
        { QStringLiteral("Tipo"), QStringLiteral("Onde"), QStringLiteral("Problema") });
    m_list->setAccessibleName(caption->text());
    m_list->header()->setStretchLastSection(true);
    caption->setBuddy(m_list);
    layout->addWidget(caption);
    layout->addWidget(m_list, 1);
    // A double click, not the style's activation, which some desktops give a single click.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ProposalCheckDialog::activate);
    m_list->installEventFilter(this);

    auto *buttons = new QDialogButtonBox;
    m_recheck
        = buttons->addButton(QStringLiteral("Conferir novamente"), QDialogButtonBox::ActionRole);
    m_recheck->setObjectName(QStringLiteral("btnConferirNovamente"));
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
    m_problems = problems;
    const auto errors = std::count_if(problems.begin(), problems.end(),
        [](const Problem &p) { return p.severity == Problem::Severity::Error; });
    const qsizetype warnings = problems.size() - errors;
    m_summary->setText(problems.isEmpty()
            ? QStringLiteral("Nenhum problema encontrado.")
            : QStringLiteral("%1 erro(s), que impedem a gravação, e %2 aviso(s). Clique duas "
                             "vezes numa linha para ir até ela.")
                  .arg(errors)
                  .arg(warnings));
    // The line the user stood on stays current when it is still there.
    const int was = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    m_list->clear();
    for (qsizetype i = 0; i < problems.size(); ++i) {
        const Problem &p = problems[i];
        const bool error = p.severity == Problem::Severity::Error;
        auto *item = new QTreeWidgetItem(m_list,
            { error ? QStringLiteral("Erro") : QStringLiteral("Aviso"), p.where, p.message });
        item->setData(0, Qt::UserRole, int(i));
        item->setToolTip(2, p.message);
        if (error)
            for (int c = 0; c < item->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::red));
    }
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
    if (was >= 0 && m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(
            m_list->topLevelItem(std::min(was, m_list->topLevelItemCount() - 1)));
    setOutOfDate(false);
}

void ProposalCheckDialog::setOutOfDate(bool outOfDate)
{
    m_stale->setVisible(outOfDate);
}

bool ProposalCheckDialog::isOutOfDate() const
{
    return !m_stale->isHidden();
}

void ProposalCheckDialog::activate(QTreeWidgetItem *item)
{
    const int i = item ? item->data(0, Qt::UserRole).toInt() : -1;
    if (i >= 0 && i < m_problems.size())
        emit placeActivated(m_problems[i].place);
}

bool ProposalCheckDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a line goes there too, instead of closing the dialog.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            activate(m_list->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

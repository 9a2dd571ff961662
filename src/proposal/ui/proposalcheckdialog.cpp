#include "proposalcheckdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

ProposalCheckDialog::ProposalCheckDialog(const QList<Problem> &problems, QWidget *parent)
    : QDialog(parent)
    , m_problems(problems)
{
    setWindowTitle(QStringLiteral("Conferir proposta"));
    auto *layout = new QVBoxLayout(this);
    const auto errors = std::count_if(problems.begin(), problems.end(),
        [](const Problem &p) { return p.severity == Problem::Severity::Error; });
    const qsizetype warnings = problems.size() - errors;
    auto *summary = new QLabel(problems.isEmpty()
            ? QStringLiteral("Nenhum problema encontrado.")
            : QStringLiteral("%1 erro(s), que impedem a gravação, e %2 aviso(s). Clique duas "
                             "vezes numa linha para ir até ela.")
                  .arg(errors)
                  .arg(warnings));
    summary->setWordWrap(true);
    layout->addWidget(summary);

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
    // A double click, not the style's activation, which some desktops give a single click.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ProposalCheckDialog::activate);
    m_list->installEventFilter(this);

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 420);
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

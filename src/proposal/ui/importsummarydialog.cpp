/*
 * Builds the confirmation window for a bulk change from one set of proposed changes, top to bottom
 * in the constructor: a summary text, the table of changes, three lists of problem rows and the
 * buttons. The ticks live in the table's model, not in the dialog. Whatever changes them, box,
 * Space or button, goes through that model, whose tickedChanged signal runs showCount() to renew
 * the summary and the buttons. The three lists are filled once and do not follow the ticks.
 */
#include "importsummarydialog.h"

#include "sheets/spreadsheet.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Adds the caption and the list as neighbours in the layout; showWhenFilled() finds the caption by
// that position, so nothing may be put between them. Both widgets start without a parent and get
// the dialog as theirs through its layout.
QTreeWidget *listUnder(QVBoxLayout *layout, const QString &caption, const QStringList &columns)
{
    auto *label = new QLabel(caption);
    auto *list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    list->setAlternatingRowColors(true);
    list->header()->setStretchLastSection(true);
    list->setAccessibleName(caption);
    label->setBuddy(list);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    return list;
}

// The list must already be in the layout, since its caption is looked up as the item just before
// it. Hiding both keeps an empty section from leaving a lone heading.
void showWhenFilled(QWidget *list, bool filled, QVBoxLayout *layout)
{
    list->setVisible(filled);
    // The caption sits right above its list.
    if (QLayoutItem *above = layout->itemAt(layout->indexOf(list) - 1); above && above->widget())
        above->widget()->setVisible(filled);
}

} // namespace

ImportSummaryDialog::ImportSummaryDialog(
    const ProposedChanges &changes, QWidget *parent, const QString &acceptText)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importar planilha"));
    auto *layout = new QVBoxLayout(this);
    const QLocale locale;
    if (!changes.refused.isEmpty())
        m_notes << QStringLiteral("%1 valor(es) recusado(s): corrija-os na planilha e importe de "
                                  "novo.")
                       .arg(changes.refused.size());
    if (!changes.overMaximum.isEmpty())
        m_notes
            << QStringLiteral("%1 item(ns) acima do valor máximo.").arg(changes.overMaximum.size());
    if (!changes.unmatched.isEmpty())
        m_notes
            << QStringLiteral("%1 linha(s) sem item correspondente.").arg(changes.unmatched.size());
    // The counts come first, then the notes that arrived with the changes. m_notes must be
    // complete before showCount() runs, which puts it below the line on ticked items at each call.
    m_notes << changes.notes;
    m_header = new QLabel;
    m_header->setWordWrap(true);
    layout->addWidget(m_header);

    m_model = new ProposedChangesModel(changes, this);
    auto *changesLabel = new QLabel(QStringLiteral("Itens que serão alterados"));
    m_changes = new QTableView;
    m_changes->setModel(m_model);
    m_changes->setAccessibleName(changesLabel->text());
    m_changes->setAlternatingRowColors(true);
    m_changes->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_changes->setWordWrap(false);
    m_changes->verticalHeader()->hide();
    m_changes->verticalHeader()->setDefaultSectionSize(m_changes->fontMetrics().height() + 6);
    m_changes->horizontalHeader()->setStretchLastSection(true);
    // Descriptions run long: the item's column takes a fixed share, the rest fit their text.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_model->columnKind(c) == ProposedChangesModel::Column::Item
            || m_model->columnKind(c) == ProposedChangesModel::Column::SourceDescription)
            m_changes->setColumnWidth(c, 260);
        else
            m_changes->resizeColumnToContents(c);
    // Space ticks or unticks the current line, whichever of its cells is current.
    auto *toggle = new QShortcut(
        QKeySequence(Qt::Key_Space), m_changes, nullptr, nullptr, Qt::WidgetShortcut);
    // The view shows the model directly, so a view row is also an index into the list of changes;
    // a sorting proxy between them would break this. The shortcut's widget context limits it to
    // the table having the focus, so Space still presses a focused button.
    connect(toggle, &QShortcut::activated, m_model, [this] {
        const QModelIndex at = m_changes->currentIndex();
        if (at.isValid())
            m_model->setTicked(at.row(), !m_model->changes().changes[at.row()].ticked);
    });
    changesLabel->setBuddy(m_changes);
    layout->addWidget(changesLabel);
    layout->addWidget(m_changes, 3);
    showWhenFilled(m_changes, !changes.changes.isEmpty(), layout);

    m_refused = listUnder(layout, QStringLiteral("Valores recusados"),
        { QStringLiteral("Linha"), QStringLiteral("Coluna"), QStringLiteral("Valor"),
            QStringLiteral("Motivo") });
    for (const RefusedValue &r : changes.refused)
        new QTreeWidgetItem(m_refused,
            { QString::number(r.line),
                QStringLiteral("%1 (%2)").arg(columnLetters(r.column), r.caption), r.text,
                r.reason });

    m_overMaximum = listUnder(layout, QStringLiteral("Acima do valor máximo"),
        { QStringLiteral("Linha"), QStringLiteral("Lote"), QStringLiteral("Ordem"),
            QStringLiteral("Valor"), QStringLiteral("Valor Máximo"), QStringLiteral("Item") });
    // Amounts are written in the default locale with four decimals: under Brazilian settings
    // 1234.5 reads "1.234,5000". The item text is cut to 120 characters.
    for (const OverMaximum &o : changes.overMaximum) {
        auto *item = new QTreeWidgetItem(m_overMaximum,
            { QString::number(o.line), QString::number(o.lote), QString::number(o.ordem),
                locale.toString(o.offer, 'f', 4), locale.toString(o.maximum, 'f', 4),
                o.item.left(120) });
        // A tree item holds its text colour per column, so the red has to be set on every cell of
        // the row.
        for (int c = 0; c < item->columnCount(); ++c)
            item->setForeground(c, QColor(Qt::red));
    }

    m_unmatched = listUnder(layout, QStringLiteral("Linhas sem item correspondente"),
        { QStringLiteral("Linha"), QStringLiteral("Lote"), QStringLiteral("Ordem") });
    for (const UnmatchedRow &u : changes.unmatched)
        new QTreeWidgetItem(m_unmatched, { QString::number(u.line), u.lote, u.ordem });

    // Runs after the rows are in, because both the visibility and the column widths depend on
    // them. The last column is left out as the header stretches it: of three columns, 0 and 1 are
    // fitted.
    for (QTreeWidget *list : { m_refused, m_overMaximum, m_unmatched }) {
        showWhenFilled(list, list->topLevelItemCount() > 0, layout);
        for (int c = 0; c + 1 < list->columnCount(); ++c)
            list->resizeColumnToContents(c);
    }

    auto *buttons = new QDialogButtonBox;
    // With one line or none these two buttons would add nothing to the line's own box. Their
    // action role keeps a click from closing the dialog.
    if (changes.changes.size() > 1) {
        // Many lines are easier chosen from none, or all but a few.
        auto *all
            = buttons->addButton(QStringLiteral("Marcar todos"), QDialogButtonBox::ActionRole);
        auto *none
            = buttons->addButton(QStringLiteral("Desmarcar todos"), QDialogButtonBox::ActionRole);
        // Without this a focused tick button would become the dialog's default and take Enter from
        // the accept or cancel button.
        for (QPushButton *b : { all, none })
            b->setAutoDefault(false);
        connect(all, &QPushButton::clicked, m_model, [this] { m_model->setAllTicked(true); });
        connect(none, &QPushButton::clicked, m_model, [this] { m_model->setAllTicked(false); });
    }
    m_import = buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_model, &ProposedChangesModel::tickedChanged, this, &ImportSummaryDialog::showCount);
    layout->addWidget(buttons);
    // No tick has changed yet, so no signal has come: this first call sets the summary, the
    // enabled state and the default button.
    showCount(changes.tickedCount());
    resize(900, changes.changes.isEmpty() && changes.refused.isEmpty() ? 200 : 560);
}

const ProposedChanges &ImportSummaryDialog::changes() const
{
    // Read from the model, so the lines carry the ticks as they stand now, not as they were passed
    // in.
    return m_model->changes();
}

// Keeps the text and the buttons in step with the number of ticked lines. At 0 the accept button
// is disabled and Enter falls to "Cancelar"; at 1 or more the accept button becomes the default
// again. The singular has its own wording, so 1 gives "1 item será alterado." and 3 gives "3 itens
// serão alterados."
void ImportSummaryDialog::showCount(int ticked)
{
    QStringList lines { ticked == 0 ? QStringLiteral("Nenhum item será alterado.")
            : ticked == 1           ? QStringLiteral("1 item será alterado.")
                                    : QStringLiteral("%1 itens serão alterados.").arg(ticked) };
    m_header->setText((lines + m_notes).join(QLatin1Char('\n')));
    m_import->setEnabled(ticked > 0);
    m_import->setDefault(ticked > 0);
    m_cancel->setDefault(ticked == 0);
}

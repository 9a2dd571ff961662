/*
 * Shows an import plan as a summary text and up to three lists, and lets the user accept or reject
 * it. Everything is built in the constructor from the plan, which is only read and not kept. The
 * lists are filled first, then the empty ones are hidden and the columns sized, because both steps
 * depend on the rows. Accepting only closes the dialog with its result; applying the plan is left
 * to the caller.
 */
#include "importsummarydialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Adds the label directly before its list, an order labelOf() relies on. Both widgets start
// without a parent and get one when the layout takes them.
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

void hideWhenEmpty(QTreeWidget *list, QLabel *label)
{
    list->setVisible(list->topLevelItemCount() > 0);
    label->setVisible(list->topLevelItemCount() > 0);
}

// Finds the caption by position: the layout item just before `w`. It works only for a widget added
// by listUnder().
QLabel *labelOf(QWidget *w, QVBoxLayout *layout)
{
    const int at = layout->indexOf(w);
    return qobject_cast<QLabel *>(layout->itemAt(at - 1)->widget());
}

} // namespace

ImportSummaryDialog::ImportSummaryDialog(const ImportPlan &plan, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importar planilha"));
    auto *layout = new QVBoxLayout(this);
    const QLocale locale;
    // Counts the items that change, not the rows of the sheet: a row that repeats the current
    // values adds nothing here.
    const int n = int(plan.changes.size());
    QStringList summary;
    summary << (n == 0 ? QStringLiteral("Nenhum item será alterado.")
            : n == 1   ? QStringLiteral("1 item será alterado.")
                       : QStringLiteral("%1 itens serão alterados.").arg(n));
    if (!plan.refused.isEmpty())
        summary << QStringLiteral("%1 valor(es) recusado(s): corrija-os na planilha e importe de "
                                  "novo.")
                       .arg(plan.refused.size());
    if (!plan.overMaximum.isEmpty())
        summary
            << QStringLiteral("%1 item(ns) acima do valor máximo.").arg(plan.overMaximum.size());
    auto *header = new QLabel(summary.join(QLatin1Char('\n')));
    header->setWordWrap(true);
    layout->addWidget(header);

    m_refused = listUnder(layout, QStringLiteral("Valores recusados"),
        { QStringLiteral("Linha"), QStringLiteral("Coluna"), QStringLiteral("Valor"),
            QStringLiteral("Motivo") });
    for (const RefusedValue &r : plan.refused)
        new QTreeWidgetItem(m_refused,
            { QString::number(r.line),
                QStringLiteral("%1 (%2)").arg(columnLetters(r.column), r.caption), r.text,
                r.reason });

    m_overMaximum = listUnder(layout, QStringLiteral("Acima do valor máximo"),
        { QStringLiteral("Linha"), QStringLiteral("Lote"), QStringLiteral("Ordem"),
            QStringLiteral("Valor"), QStringLiteral("Valor Máximo"), QStringLiteral("Item") });
    // These are warnings, not refusals: an offer listed here may also be among the changes and
    // does not disable the import.
    for (const OverMaximum &o : plan.overMaximum) {
        auto *item = new QTreeWidgetItem(m_overMaximum,
            { QString::number(o.line), QString::number(o.lote), QString::number(o.ordem),
                locale.toString(o.offer, 'f', 4), locale.toString(o.maximum, 'f', 4),
                o.item.left(120) });
        // A tree item keeps its colour per column, so painting the whole row takes one call for
        // each column.
        for (int c = 0; c < item->columnCount(); ++c)
            item->setForeground(c, QColor(Qt::red));
    }

    m_unmatched = listUnder(layout, QStringLiteral("Linhas sem item correspondente"),
        { QStringLiteral("Linha"), QStringLiteral("Lote"), QStringLiteral("Ordem") });
    // The lot and order are put in as the plan's text, since such a cell need not match any item.
    for (const UnmatchedRow &u : plan.unmatched)
        new QTreeWidgetItem(m_unmatched, { QString::number(u.line), u.lote, u.ordem });

    for (QTreeWidget *list : { m_refused, m_overMaximum, m_unmatched }) {
        hideWhenEmpty(list, labelOf(list, layout));
        // The last column is left out because it stretches over the remaining width.
        for (int c = 0; c + 1 < list->columnCount(); ++c)
            list->resizeColumnToContents(c);
    }

    auto *buttons = new QDialogButtonBox;
    m_import = buttons->addButton(QStringLiteral("Importar"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel
        = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    m_import->setEnabled(n > 0);
    (n > 0 ? m_import : cancel)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // With all three lists hidden only the summary and the buttons remain, so 160 pixels of height
    // do; one filled list is enough for 480.
    resize(760,
        plan.refused.isEmpty() && plan.overMaximum.isEmpty() && plan.unmatched.isEmpty() ? 160
                                                                                         : 480);
}

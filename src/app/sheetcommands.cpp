#include "sheetcommands.h"

#include "proposal/bulkundo.h"

#include "data/datasettablemodel.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/priceimport.h"
#include "proposal/pricesheet.h"
#include "proposal/ui/headerpanel.h"
#include "proposal/ui/importsummarydialog.h"
#include "proposal/ui/itemgridpage.h"
#include "proposal/ui/proposalcheckdialog.h"
#include "technical/technicalpage.h"
#include "widgets/fieldbinder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMargins>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace {

const QString xlsxFilter = QStringLiteral("Planilha Excel (*.xlsx)");
const QString csvFilter = QStringLiteral("CSV (*.csv)");

const QString itemKeyFields = QStringLiteral("LOTE;ORDEM");
const QString technicalKeyFields = QStringLiteral("LOTE;ORDEM;GRUPO;ITEMTECNICA");

} // namespace

// --- building ------------------------------------------------------------------------------

SheetCommands::SheetCommands(
    QWidget &window, const Pages &pages, ProposalStore &store, Messenger &messenger)
    : QObject(&window)
    , m_window(window)
    , m_pages(pages)
    , m_store(store)
    , m_messenger(messenger)
{
    m_recheckTimer.setSingleShot(true);
    m_recheckTimer.setInterval(300);
    connect(&m_recheckTimer, &QTimer::timeout, this, &SheetCommands::recheck);
    // A reload that fails leaves the items closed.
    connect(&m_store.QComercial, &Dataset::stateChanged, this, &SheetCommands::updateState);
    connect(&m_store.QComercial, &Dataset::dataReset, this, &SheetCommands::updateState);
    // The check's list goes with the window.
    m_window.installEventFilter(this);
}

SheetCommands::~SheetCommands() = default;

QWidget *SheetCommands::createButtons(QWidget *bar)
{
    auto *strip = new QWidget(bar);
    strip->setObjectName(QStringLiteral("pnlPlanilha"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_export = button(strip, "spbExportarPlanilha", QStringLiteral("Exportar planilha"),
        pictures::Tool::ExportarPlanilha, &SheetCommands::exportSheet);
    m_import = button(strip, "spbImportarPlanilha", QStringLiteral("Importar planilha"),
        pictures::Tool::ImportarPlanilha, &SheetCommands::importSheet);
    m_check = button(strip, "spbConferirProposta", QStringLiteral("Conferir proposta"),
        pictures::Tool::ConferirProposta, &SheetCommands::checkWholeProposal);
    for (QToolButton *b : { m_export, m_import, m_check })
        row->addWidget(b);
    updateState();
    return strip;
}

QToolButton *SheetCommands::button(QWidget *strip, const char *name, const QString &hint,
    pictures::Tool picture, void (SheetCommands::*command)())
{
    auto *b = new QToolButton(strip);
    b->setObjectName(QLatin1String(name));
    b->setIcon(pictures::toolIcon(picture));
    b->setAutoRaise(true);
    // A button that took the focus would commit the focused editor as a side effect; the
    // commands commit it themselves.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(22, 28);
    b->setIconSize(QSize(20, 20));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    connect(b, &QToolButton::clicked, this, command);
    return b;
}

void SheetCommands::updateState()
{
    const std::optional<DataFile> file = m_store.commercialFile();
    const bool items = file && m_store.readable(*file) && m_store.QComercial.isActive();
    // A read-only purchase still exports what it holds; only a writable one takes prices in.
    if (m_export)
        m_export->setEnabled(items);
    if (m_import)
        m_import->setEnabled(items && m_store.writable(*file));
}

// The tool buttons take no focus: what is still being typed is written first, as the window's
// own commands write it (the grid's open cell editor, then the header's editors), so that a
// command sees what the user sees. A refused value has been said and throws SilentAbort.
void SheetCommands::commitEditors()
{
    m_pages.items.commitEditor();
    m_pages.header.flush();
}

QString SheetCommands::startFolder() const
{
    return m_lastPath.isEmpty() ? m_store.folder() : QFileInfo(m_lastPath).absolutePath();
}

// --- export and import --------------------------------------------------------------------------

QString SheetCommands::exportPath(const QString &chosen, bool csv)
{
    const QString suffix = QFileInfo(chosen).suffix();
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + (csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx"));
}

void SheetCommands::exportSheet()
{
    guarded(m_messenger, [this] {
        // What the user sees is what goes out, the editor still open included.
        commitEditors();
        QFileDialog dialog(&m_window, QStringLiteral("Exportar planilha"), startFolder());
        dialog.setObjectName(QStringLiteral("dlgExportarPlanilha"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({ xlsxFilter, csvFilter });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        exportSheetTo(exportPath(
            dialog.selectedFiles().constFirst(), dialog.selectedNameFilter() == csvFilter));
    });
}

void SheetCommands::exportSheetTo(const QString &path)
{
    guarded(m_messenger, [&] {
        exportItems(m_store, path);
        m_lastPath = path;
        m_messenger.information(
            QStringLiteral("Planilha gravada em:\r%1").arg(QDir::toNativeSeparators(path)));
    });
}

void SheetCommands::importSheet()
{
    guarded(m_messenger, [this] {
        // The import saves the item files: an edit still open is written first, as the save
        // command writes it.
        commitEditors();
        QFileDialog dialog(&m_window, QStringLiteral("Importar planilha"), startFolder());
        dialog.setObjectName(QStringLiteral("dlgImportarPlanilha"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(
            { QStringLiteral("Planilhas (*.xlsx *.csv)"), xlsxFilter, csvFilter });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        importSheetFrom(dialog.selectedFiles().constFirst());
    });
}

void SheetCommands::importSheetFrom(const QString &path)
{
    guarded(m_messenger, [&] {
        const ImportPlan plan = planImport(m_store, path);
        m_lastPath = path;
        ImportSummaryDialog summary(plan, &m_window);
        summary.setObjectName(QStringLiteral("dlgResumoImportacao"));
        if (summary.exec() != QDialog::Accepted)
            return;
        if (m_pages.undo)
            m_pages.undo->remember(m_store);
        applyImport(m_store, summary.changes());
    });
}

// --- the check ------------------------------------------------------------------------------

// Where the screen leaves room, to the right of the window, else to its left, else under it:
// the list must not hide the editor or the row a double click reaches. Without room it stays
// where the system put it.
QPoint SheetCommands::besidePosition(const QRect &window, const QSize &dialog, const QRect &screen)
{
    const int gap = 8;
    // Edges past the last pixel, so that widths add up.
    const int windowEnd = window.x() + window.width(), windowBottom = window.y() + window.height();
    const int screenEnd = screen.x() + screen.width(), screenBottom = screen.y() + screen.height();
    const int top = qMax(screen.y(), window.y());
    if (windowEnd + gap + dialog.width() <= screenEnd)
        return { windowEnd + gap, top };
    if (window.x() - gap - dialog.width() >= screen.x())
        return { window.x() - gap - dialog.width(), top };
    if (windowBottom + gap + dialog.height() <= screenBottom)
        return { qMax(screen.x(), window.x()), windowBottom + gap };
    return { -1, -1 };
}

void SheetCommands::placeBeside(QWidget &dialog, const QWidget &window)
{
    const QScreen *screen = window.screen();
    if (!screen)
        return;
    const QPoint p = besidePosition(
        window.frameGeometry(), dialog.frameGeometry().size(), screen->availableGeometry());
    if (p != QPoint(-1, -1))
        dialog.move(p);
}

void SheetCommands::checkWholeProposal()
{
    guarded(m_messenger, [this] {
        commitEditors();
        const QList<Problem> problems = checkProposal(m_store);
        if (m_checkDialog)
            m_checkDialog->close();
        // Beside the window rather than over it: the user goes from line to line, mending
        // each place; the list follows the changes by itself.
        auto *dialog = new ProposalCheckDialog(problems, &m_window);
        dialog->setObjectName(QStringLiteral("dlgConferirProposta"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &ProposalCheckDialog::placeActivated, this, &SheetCommands::goTo);
        connect(dialog, &ProposalCheckDialog::recheckRequested, this, &SheetCommands::recheck);
        // Any change the list is about marks it out of date, and the check runs again once
        // the changes pause (a walk over many rows runs it once).
        auto changed = [this, dialog] {
            dialog->setOutOfDate(true);
            m_recheckTimer.start();
        };
        for (Dataset *ds : { &m_store.QComercial, &m_store.QCabecalho, &m_store.QTecnica }) {
            connect(ds, &Dataset::fieldChanged, dialog, changed);
            connect(ds, &Dataset::dataReset, dialog, changed);
        }
        m_checkDialog = dialog;
        dialog->show();
        placeBeside(*dialog, m_window);
    });
}

void SheetCommands::recheck()
{
    m_recheckTimer.stop();
    if (!m_checkDialog)
        return;
    guarded(m_messenger, [this] {
        const QList<Problem> problems = checkProposal(m_store);
        m_checkDialog->setProblems(problems);
    });
}

ProposalCheckDialog *SheetCommands::checkDialog() const
{
    return m_checkDialog;
}

QRect SheetCommands::clearOf(const QRect &dialog, const QRect &target, const QRect &screen)
{
    const int gap = 8;
    if (!dialog.intersects(target.adjusted(-gap, -gap, gap, gap)))
        return dialog;
    const int above = target.top() - gap - screen.top();
    const int below = screen.bottom() - (target.bottom() + gap);
    // Keeps the list's left where the screen allows.
    const int x = std::clamp(
        dialog.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - dialog.width()));
    const int minimum = 120;
    if (below >= dialog.height() || (below >= above && below >= minimum)) {
        const int h = std::min(dialog.height(), below);
        return QRect(x, target.bottom() + gap + 1, dialog.width(), h);
    }
    if (above >= minimum) {
        const int h = std::min(dialog.height(), above);
        return QRect(x, target.top() - gap - h, dialog.width(), h);
    }
    return dialog;
}

void SheetCommands::keepClearOf(const QRect &target)
{
    if (!m_checkDialog || !target.isValid())
        return;
    const QScreen *screen = m_checkDialog->screen();
    if (!screen)
        return;
    const QRect frame = m_checkDialog->frameGeometry();
    const QRect place = clearOf(frame, target, screen->availableGeometry());
    if (place == frame)
        return;
    // The frame's decorations stay around the new place.
    const QMargins decorations(m_checkDialog->geometry().left() - frame.left(),
        m_checkDialog->geometry().top() - frame.top(),
        frame.right() - m_checkDialog->geometry().right(),
        frame.bottom() - m_checkDialog->geometry().bottom());
    m_checkDialog->setGeometry(place - decorations);
}

void SheetCommands::goTo(const ProblemPlace &place)
{
    guarded(m_messenger, [&] {
        switch (place.kind) {
        case ProblemPlace::Kind::Header:
            // The date and validity editors sit in the tool bar; of a radio group, the
            // checked button.
            if (QWidget *editor = m_pages.header.binder().editorOf(place.field))
                focusInWindow(editor);
            break;
        case ProblemPlace::Kind::Item: {
            ItemGridPage &page = m_pages.items;
            m_pages.tabs.setCurrentWidget(&page);
            goToRow(m_store.QComercial, itemKeyFields, place);
            // The grid follows the dataset's row; the column is the field's.
            QTableView *grid = page.grid();
            if (auto *model = qobject_cast<DatasetTableModel *>(grid->model())) {
                const int row = model->currentRow();
                const int column = model->columnOf(place.field);
                if (row >= 0 && column >= 0)
                    grid->setCurrentIndex(model->index(row, column));
            }
            focusInWindow(grid);
            grid->scrollTo(grid->currentIndex());
            const QRect cell = grid->visualRect(grid->currentIndex());
            keepClearOf(QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size()));
            break;
        }
        case ProblemPlace::Kind::Technical: {
            TechnicalPage &page = m_pages.technical;
            m_pages.tabs.setCurrentWidget(&page);
            // The criterion's lot, bid item, group and technical item, picked as the user
            // would pick them.
            QStringList codes;
            for (int i = 0; i < place.keySize; ++i)
                codes << QString::number(place.key[std::size_t(i)]);
            focusInWindow(page.showCriterion(codes));
            break;
        }
        }
    });
}

// By the row's keys when the check read them, else by its bookmark. A row that is gone, or
// that the filter in force hides, leaves the current row as it is.
void SheetCommands::goToRow(Dataset &ds, const QString &keyFields, const ProblemPlace &place)
{
    if (!ds.isActive())
        return;
    if (place.keySize > 0) {
        QVariantList key;
        for (int i = 0; i < place.keySize; ++i)
            key << QVariant::fromValue(place.key[std::size_t(i)]);
        ds.locate(keyFields, key);
    } else if (ds.bookmarkValid(place.row)) {
        ds.gotoBookmark(place.row);
    }
}

void SheetCommands::focusInWindow(QWidget *w)
{
    w->setFocus(Qt::OtherFocusReason);
    m_window.activateWindow();
    // The list must not hide the editor the user is sent to.
    if (!qobject_cast<QAbstractItemView *>(w))
        keepClearOf(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

bool SheetCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::Close && m_checkDialog)
        m_checkDialog->close();
    return QObject::eventFilter(watched, event);
}

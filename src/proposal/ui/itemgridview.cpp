#include "itemgridview.h"

#include "itemdelegates.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

ItemGridView::ItemGridView(QWidget *parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("Grid"));
    setTabKeyNavigation(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::DoubleClicked);
    // Rows as tall as their descriptions: scroll by pixels, so that a tall row can be read.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        if (logical == m_descriptionColumn)
            scheduleFit();
    });
    // The selected row keeps its colour when the focus is elsewhere (a message box, the
    // header's editors), so that the supplier still sees where the grid stands.
    QPalette p = palette();
    for (QPalette::ColorRole role : { QPalette::Highlight, QPalette::HighlightedText })
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
}

void ItemGridView::setModel(QAbstractItemModel *model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QTableView::setModel(model);
    forgetHeights();
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        forgetHeights();
        scheduleFit();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        forgetHeights();
        scheduleFit();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        forgetHeights();
        scheduleFit();
    });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] {
        forgetHeights();
        scheduleFit();
    });
    scheduleFit();
}

// --- column widths ---------------------------------------------------------------------------

void ItemGridView::setColumnBaseWidth(int column, int width)
{
    if (column < 0)
        return;
    if (std::size_t(column) >= m_baseWidths.size())
        m_baseWidths.resize(std::size_t(column) + 1, 0);
    m_baseWidths[std::size_t(column)] = width;
}

void ItemGridView::setStretchColumn(int column, int minimum)
{
    m_stretchColumn = column;
    m_stretchMinimum = minimum;
}

void ItemGridView::layoutColumns()
{
    if (!model() || m_layingOut)
        return;
    m_layingOut = true;
    QHeaderView *header = horizontalHeader();
    int used = 0;
    for (int c = 0; c < model()->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        const int base = std::size_t(c) < m_baseWidths.size() ? m_baseWidths[std::size_t(c)] : 0;
        // The caption's own need, margins and sort indicator included.
        const int width = std::max(base, header->sectionSizeHint(c));
        if (c == m_stretchColumn)
            continue;
        if (columnWidth(c) != width)
            setColumnWidth(c, width);
        used += width;
    }
    if (m_stretchColumn >= 0 && !isColumnHidden(m_stretchColumn)) {
        const int caption = header->sectionSizeHint(m_stretchColumn);
        const int left = viewport()->width() - used;
        const int width = std::max({ left, m_stretchMinimum, caption });
        if (columnWidth(m_stretchColumn) != width)
            setColumnWidth(m_stretchColumn, width);
    }
    m_layingOut = false;
}

void ItemGridView::setDescriptionColumn(int column, DescriptionDelegate *delegate)
{
    m_descriptionColumn = column;
    m_description = delegate;
    setItemDelegateForColumn(column, delegate);
    forgetHeights();
    scheduleFit();
}

// --- focus over the editable cells ---------------------------------------------------------

bool ItemGridView::isFocusable(int column) const
{
    if (!model() || column < 0 || column >= model()->columnCount() || isColumnHidden(column))
        return false;
    return model()->flags(model()->index(0, column)) & Qt::ItemIsEditable;
}

int ItemGridView::firstFocusable(bool fromLeft) const
{
    if (!model())
        return -1;
    const int n = model()->columnCount();
    // In the order the columns are shown.
    for (int i = 0; i < n; ++i) {
        const int visual = fromLeft ? i : n - 1 - i;
        const int column = horizontalHeader()->logicalIndex(visual);
        if (isFocusable(column))
            return column;
    }
    return -1;
}

QModelIndex ItemGridView::stepCell(QModelIndex from, bool forward) const
{
    if (!from.isValid() || firstFocusable(true) < 0)
        return from;
    QHeaderView *header = horizontalHeader();
    const int n = model()->columnCount();
    int row = from.row();
    int visual = header->visualIndex(from.column());
    for (int steps = 0; steps < 2 * n + 1; ++steps) {
        visual += forward ? 1 : -1;
        if (visual >= n || visual < 0) {
            // Wraps to the next or previous row; the grid's first and last cells stay put.
            const int next = row + (forward ? 1 : -1);
            if (next < 0 || next >= model()->rowCount())
                return from;
            row = next;
            visual = forward ? 0 : n - 1;
        }
        const int column = header->logicalIndex(visual);
        if (isFocusable(column))
            return model()->index(row, column);
    }
    return from;
}

QModelIndex ItemGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    switch (action) {
    case MoveNext:
        return stepCell(current, true);
    case MovePrevious:
        return stepCell(current, false);
    case MoveLeft:
    case MoveRight: {
        // Along the row, over the editable cells only, without wrapping.
        const QModelIndex next = stepCell(current, action == MoveRight);
        return next.row() == current.row() ? next : current;
    }
    case MoveHome:
    case MoveEnd:
        if (!(modifiers & Qt::ControlModifier) && current.isValid()) {
            const int column = firstFocusable(action == MoveHome);
            return column < 0 ? current : model()->index(current.row(), column);
        }
        break;
    default:
        break;
    }
    QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (next.isValid() && !isFocusable(next.column())) {
        const int column = isFocusable(current.column()) ? current.column() : firstFocusable(true);
        if (column >= 0)
            next = model()->index(next.row(), column);
    }
    return next;
}

// The current cell always lies in an editable column when there is one.
void ItemGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_adjusting || !current.isValid() || isFocusable(current.column()))
        return;
    int column = previous.isValid() && isFocusable(previous.column()) ? previous.column()
                                                                      : firstFocusable(true);
    if (column < 0)
        return;
    m_adjusting = true;
    selectionModel()->setCurrentIndex(model()->index(current.row(), column),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_adjusting = false;
}

void ItemGridView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter belongs to the grid: without an editor it does nothing, and never leaves.
        event->accept();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Past the grid's last (or before its first) editable cell, Tab leaves the grid for
        // the next control, as in any form; ignoring the key lets the focus chain take it.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            && atEdge(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier))) {
            event->ignore();
            return;
        }
        break;
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        // No row is added or removed from the keyboard; the window's Ctrl+Del command
        // reaches its action before this.
        event->accept();
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

bool ItemGridView::atEdge(bool forward) const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && stepCell(current, forward) == current;
}

// Tab or Shift+Tab out of the editor of the grid's last (or first) editable cell: the value
// is written and the focus goes on, instead of the editor opening again where it was.
void ItemGridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool forward = hint == QAbstractItemDelegate::EditNextItem;
    if ((forward || hint == QAbstractItemDelegate::EditPreviousItem) && atEdge(forward)) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        QAbstractScrollArea::focusNextPrevChild(forward);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

// --- the current cell -----------------------------------------------------------------------

void ItemGridView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    paintCurrentCell();
}

// Inside the selected row the current cell is drawn as an unselected cell in a strong frame,
// with or without the focus, so that the cell a key will reach is plain to see.
void ItemGridView::paintCurrentCell()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || isColumnHidden(current.column()) || indexWidget(current))
        return;
    const QRect rect = visualRect(current);
    if (!rect.isValid() || !viewport()->rect().intersects(rect))
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    painter.fillRect(rect, palette().brush(QPalette::Active, QPalette::Base));
    itemDelegateForIndex(current)->paint(&painter, option, current);
    const QColor frame = palette().color(QPalette::Active, QPalette::Highlight).darker(150);
    painter.setPen(QPen(frame, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
}

// The frame's look follows the focus: repaint the cell when it comes and goes.
void ItemGridView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
}

void ItemGridView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

// --- the click guard ----------------------------------------------------------------------

bool ItemGridView::clickAllowed(const QPoint &pos)
{
    if (!m_clickGuard || !indexAt(pos).isValid())
        return true;
    return m_clickGuard();
}

void ItemGridView::mousePressEvent(QMouseEvent *event)
{
    if (!clickAllowed(event->position().toPoint())) {
        m_swallowRelease = true;
        event->accept();
        return;
    }
    m_swallowRelease = false;
    m_pressedOnCurrent = indexAt(event->position().toPoint()) == currentIndex();
    // A click on a read-only column picks the row and keeps the editable column.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && !isFocusable(at.column()) && event->button() == Qt::LeftButton) {
        const int column
            = isFocusable(currentIndex().column()) ? currentIndex().column() : firstFocusable(true);
        if (column >= 0) {
            if (state() == EditingState)
                commitOpenEditor();
            setFocus(Qt::MouseFocusReason);
            selectionModel()->setCurrentIndex(model()->index(at.row(), column),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_swallowRelease = true;
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void ItemGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_swallowRelease) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
    // A click on the current cell opens its editor at once, not after the double-click
    // interval as the view's own trigger does: keys typed in that interval were lost.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (m_pressedOnCurrent && event->button() == Qt::LeftButton && at.isValid()
        && at == currentIndex() && state() != EditingState)
        edit(at);
    m_pressedOnCurrent = false;
}

void ItemGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!clickAllowed(event->position().toPoint()) || (at.isValid() && !isFocusable(at.column()))) {
        m_swallowRelease = true;
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// --- the open editor ------------------------------------------------------------------------

QWidget *ItemGridView::openEditor() const
{
    if (state() != EditingState)
        return nullptr;
    return indexWidget(currentIndex());
}

bool ItemGridView::commitOpenEditor()
{
    QWidget *editor = openEditor();
    if (!editor)
        return true;
    auto *delegate = qobject_cast<GridDelegate *>(itemDelegateForIndex(currentIndex()));
    if (delegate && !delegate->commit(editor))
        return false;
    if (!delegate)
        commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void ItemGridView::discardOpenEditor()
{
    if (QWidget *editor = openEditor())
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// --- row heights for the rows in view ----------------------------------------------------------

void ItemGridView::forgetHeights()
{
    m_heights.clear();
    m_measuredWidth = -1;
}

void ItemGridView::scheduleFit()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, &ItemGridView::fitVisibleRows);
}

void ItemGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    scheduleFit();
}

// The viewport also changes width when the vertical scroll bar comes or goes.
bool ItemGridView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        layoutColumns();
    return QTableView::viewportEvent(event);
}

void ItemGridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        scheduleFit();
}

void ItemGridView::fitVisibleRows()
{
    m_fitPending = false;
    if (!model() || !m_description || m_descriptionColumn < 0
        || isColumnHidden(m_descriptionColumn))
        return;
    const int rows = model()->rowCount();
    if (rows == 0)
        return;
    const int width = columnWidth(m_descriptionColumn);
    if (width != m_measuredWidth) {
        m_heights.assign(std::size_t(rows), -1);
        m_measuredWidth = width;
    }
    m_heights.resize(std::size_t(rows), -1);
    QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() > 0 && bar->value() == bar->maximum();
    const QModelIndex current = currentIndex();
    const bool currentInView
        = current.isValid() && viewport()->rect().intersects(visualRect(current));
    // Rows grown in view push others into it: a few passes settle the range.
    for (int pass = 0; pass < 4 && measureRowsInView(); ++pass) {
        updateGeometries();
        if (atEnd)
            bar->setValue(bar->maximum());
        else if (currentInView)
            scrollTo(current, EnsureVisible);
    }
}

bool ItemGridView::measureRowsInView()
{
    QHeaderView *header = verticalHeader();
    const int rows = model()->rowCount();
    const int minimum = header->defaultSectionSize();
    const int bottom = viewport()->height();
    const int width = m_measuredWidth;
    int row = rowAt(0);
    if (row < 0)
        row = 0;
    bool changed = false;
    for (; row < rows; ++row) {
        if (rowViewportPosition(row) >= bottom)
            break;
        int &height = m_heights[std::size_t(row)];
        if (height < 0)
            height = std::max(minimum,
                m_description->heightFor(model()->index(row, m_descriptionColumn), width, font()));
        if (header->sectionSize(row) != height) {
            header->resizeSection(row, height);
            changed = true;
        }
    }
    return changed;
}

// --- footer -------------------------------------------------------------------------------

GridFooter::GridFooter(QTableView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("footer"));
    setFixedHeight(fontMetrics().height() + 8);
    QHeaderView *header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &GridFooter::place);
    connect(header, &QHeaderView::sectionMoved, this, &GridFooter::place);
    connect(header, &QHeaderView::geometriesChanged, this, &GridFooter::place);
    connect(header, &QHeaderView::sectionCountChanged, this, &GridFooter::place);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &GridFooter::place);
}

QLabel *GridFooter::addSum(int column, const char *name)
{
    auto *label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    m_sums.push_back({ column, label });
    place();
    return label;
}

void GridFooter::place()
{
    QHeaderView *header = m_view->horizontalHeader();
    // The header's x is the viewport's; the viewport starts after the view's frame.
    const int offset = m_view->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x()
        - mapTo(parentWidget(), QPoint(0, 0)).x();
    for (const Sum &s : m_sums) {
        const bool shown = !m_view->isColumnHidden(s.column);
        s.label->setVisible(shown);
        if (!shown)
            continue;
        s.label->setGeometry(offset + header->sectionViewportPosition(s.column), 2,
            header->sectionSize(s.column), height() - 4);
    }
}

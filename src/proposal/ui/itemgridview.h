#pragma once

#include <QTableView>

#include <functional>
#include <vector>

class DescriptionDelegate;
class GridDelegate;
class QLabel;

// The item grid `Grid`: a table view whose focus visits only the editable cells (Tab and
// Shift+Tab from cell to cell and on to the next or previous row, the arrows along the row),
// that offers no way to add or remove rows, and whose rows grow to show the description
// whole. Rows are sized for the visible range only, as they come into view; no row outside
// it is ever measured, and no widget lives per row.
class ItemGridView final : public QTableView
{
    Q_OBJECT
public:
    explicit ItemGridView(QWidget *parent = nullptr);

    // The column whose text sets the rows' heights, and its delegate.
    void setDescriptionColumn(int column, DescriptionDelegate *delegate);
    // Asked before a mouse click on a cell takes effect; false swallows the click.
    void setCellClickGuard(std::function<bool()> guard) { m_clickGuard = std::move(guard); }

    // The open cell editor, if any.
    QWidget *openEditor() const;
    // Writes the open editor's text (posting the row) and closes it. False, with the
    // delegate's notice, when the text is no value; the editor then stays open.
    bool commitOpenEditor();
    // Closes the open editor without writing.
    void discardOpenEditor();

    bool isFocusable(int column) const;

    // Column widths: each shown column is at least `width` and never narrower than its
    // caption needs; the stretch column takes what the view has left (at least `minimum`),
    // so that the last column stays in view when the window grows.
    void setColumnBaseWidth(int column, int width);
    void setStretchColumn(int column, int minimum);
    void layoutColumns();

    void setModel(QAbstractItemModel *model) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QModelIndex stepCell(QModelIndex from, bool forward) const;
    int firstFocusable(bool fromLeft) const;
    bool clickAllowed(const QPoint &pos);
    // Whether Tab (or Shift+Tab) from the current cell would find no further editable cell.
    bool atEdge(bool forward) const;
    void paintCurrentCell();
    void scheduleFit();
    void fitVisibleRows();
    bool measureRowsInView(); // true when a row changed its height
    void forgetHeights();

    std::function<bool()> m_clickGuard;
    bool m_pressedOnCurrent = false;
    bool m_swallowRelease = false;
    bool m_adjusting = false;
    int m_descriptionColumn = -1;
    DescriptionDelegate *m_description = nullptr;
    std::vector<int> m_heights; // measured per row, -1 until the row was in view
    int m_measuredWidth = -1;
    bool m_fitPending = false;
    std::vector<int> m_baseWidths;
    int m_stretchColumn = -1;
    int m_stretchMinimum = 0;
    bool m_layingOut = false;
};

// The footer line under the grid: sums placed under their columns, following the columns'
// widths, order and the horizontal scroll.
class GridFooter final : public QWidget
{
    Q_OBJECT
public:
    explicit GridFooter(QTableView *view, QWidget *parent = nullptr);
    // A label under `column`, named `name`; its text is the caller's.
    QLabel *addSum(int column, const char *name);
    void place();

private:
    QTableView *m_view;
    struct Sum
    {
        int column;
        QLabel *label;
    };
    std::vector<Sum> m_sums;
};

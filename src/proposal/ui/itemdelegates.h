#pragma once

#include <QStyledItemDelegate>

#include <functional>

class Messenger;

// The cell editors of the item grid. A cell's editing ends on Tab and Shift+Tab (on to the
// next or previous editable cell), on Enter (the cell stays) and when the focus leaves the
// editor and its pop-ups; each commits the text, which posts the row. Escape gives the
// editing up. A text that is not a value (a number still badly grouped, a date that names
// no day) is never written and never lost: the editor stays open with it, and a key that
// would end the editing says why. The window's command keys (Ctrl+Del ...) pass through an
// open editor.
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridDelegate(Messenger &messenger, QObject *parent = nullptr);

    // Whether the editor's text can be written; otherwise the message that says why.
    virtual bool acceptable(QWidget *editor, QString *why) const;
    // The editor's text written into the model (the row is posted); false, with a notice,
    // when the text is not acceptable.
    bool commit(QWidget *editor);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    // Marks a new editor of that cell (and the inner widget that takes its keys) as this
    // delegate's.
    QWidget *adopt(const QModelIndex &index, QWidget *editor, QWidget *keys = nullptr) const;
    // Whether the view still holds the editor open at its cell.
    bool isOpen(QWidget *editor) const;
    Messenger &m_messenger;

private:
    QWidget *editorOf(QObject *object) const;
};

// The offer: a currency editor with the pricing mode's decimals; the display through the
// column's format. In the unit-price mode an offer above the item's maximum (when that is
// above 0) shows red, with a tooltip that names the maximum.
class OfferDelegate final : public GridDelegate
{
    Q_OBJECT
public:
    OfferDelegate(Messenger &messenger, QObject *parent = nullptr);
    void setDecimals(int decimals) { m_decimals = decimals; }
    int decimals() const { return m_decimals; }
    // The column holding the maximum; -1 switches the warning off.
    void setMaximumColumn(int column) { m_maximumColumn = column; }
    // The warning's text for that cell; empty when the offer is not above the maximum.
    QString slipHint(const QModelIndex &index) const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool acceptable(QWidget *editor, QString *why) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_decimals = 4;
    int m_maximumColumn = -1;
};

// The brand (OBSPROPOSTA): a line edit as wide as the field, refusing characters the data
// files cannot hold. An emptied editor stores null.
class TextDelegate final : public GridDelegate
{
    Q_OBJECT
public:
    TextDelegate(Messenger &messenger, int maxLength, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    int m_maxLength;
};

// The validity date: the date editor with its drop-down calendar; empty stores null.
class DateDelegate final : public GridDelegate
{
    Q_OBJECT
public:
    using GridDelegate::GridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool acceptable(QWidget *editor, QString *why) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
};

// The description: read-only, wrapped over as many lines as it needs, from the top.
class DescriptionDelegate final : public GridDelegate
{
    Q_OBJECT
public:
    using GridDelegate::GridDelegate;
    // The height that shows the whole text in a column of that width.
    int heightFor(const QModelIndex &index, int width, const QFont &font) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

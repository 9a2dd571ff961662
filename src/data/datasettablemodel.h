#pragma once

#include "dataset.h"
#include "displayformat.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>
#include <vector>

class Messenger;
class QItemSelectionModel;

// One column of a grid or list over a dataset.
struct DatasetColumn
{
    QString field;         // the field's name, in any case
    QString caption;       // the header's text
    int width = -1;        // pixels, for the view to apply; -1 for its default
    QString displayFormat; // a number picture; empty for the field's own display format
    bool editable = false; // never for a calculated field or one the dataset lacks
};

// The one table model of the program: the view rows of a dataset (sort order, past the filter)
// under a list of columns. Every grid and list shows a dataset through it.
//
// - DisplayRole: the value as the column's (or else the field's) display format shows it, in
//   the user's locale (QLocale()); TextAlignmentRole right-aligns numbers. EditRole: the raw
//   value (int, double, QDate, QDateTime, bool, QString; an invalid QVariant for null).
// - setData(EditRole) settles a pending edit of another row, then runs edit, the assignment and
//   post inside guarded(): a failure shows its message; a value that does not convert leaves
//   the row as it was (the edit is cancelled), a failing after-post hook (a save) leaves the
//   value posted. Returns whether the value reached the row.
// - Rows follow the dataset's signals one by one (inserts, removals, moves of a row whose sort
//   key changed, resets), so views keep their selection and persistent indexes. While the
//   dataset's controls are disabled the model holds still, and the resume resets it.
// - The current row follows both ways: currentRowChanged() tells the dataset's row, and
//   setCurrentRow() moves the dataset; followSelection() wires both to a view's selection.
class DatasetTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    DatasetTableModel(Dataset &dataset, std::vector<DatasetColumn> columns, Messenger &messenger,
        QObject *parent = nullptr);

    Dataset *dataset() const { return m_ds; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    const DatasetColumn &column(int column) const { return m_columns.at(std::size_t(column)); }
    int columnOf(const QString &fieldName) const; // the first column showing it, or -1
    int fieldIndex(int column) const;             // -1 when the dataset lacks the field
    // Run-time changes of a column (the pricing mode changes caption, format and editing).
    // The shown text of a column laid out for the reader (a CNPJ with its points), given the
    // view row and the text the format gives; an empty function keeps that text.
    using Layout = std::function<QString(int row, const QString &shown)>;
    void setColumnLayout(int column, Layout layout);
    void setColumnCaption(int column, const QString &caption);
    void setColumnDisplayFormat(int column, const QString &picture);
    void setColumnEditable(int column, bool editable);

    int currentRow() const; // the dataset's current row, -1 when none
    // Makes `row` the dataset's current row, settling a pending edit first (which may save),
    // inside guarded(). False when refused; currentRowChanged() then repeats the row that
    // stays current, so that a view can go back to it.
    bool setCurrentRow(int row);
    // The selection's current row follows the dataset's, and the dataset follows the user's
    // choice of a row. One selection model at a time; nullptr stops following.
    void followSelection(QItemSelectionModel *selection);

signals:
    void currentRowChanged(int row);

private:
    bool isNumeric(int column) const;
    const NumberPicture &pictureOf(int column) const;
    void resolveFields();
    int settleEditElsewhere(int row); // the row's index after a pending edit was settled
    void selectCurrent();

    QPointer<Dataset> m_ds;
    std::vector<Layout> m_layouts; // per column, empty where none
    std::vector<DatasetColumn> m_columns;
    Messenger &m_messenger;
    std::vector<int> m_fields; // per column
    struct Picture
    {
        QString text;
        NumberPicture picture;
    };
    mutable std::vector<Picture> m_pictures; // per column, parsed when the format changes
    int m_rows = 0;                          // as last announced to the views
    bool m_resetting = false;
    bool m_moving = false;
    QPointer<QItemSelectionModel> m_selection;
    QMetaObject::Connection m_selectionConnection;
    bool m_syncing = false;
};

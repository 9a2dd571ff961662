#pragma once

#include "data/dataset.h"
#include "pricingmode.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class ProposalStore;

// A value of a sheet (or another source) that will not be taken, with its place in it.
struct RefusedValue
{
    int line = 0;    // as the spreadsheet program numbers its rows, from 1
    int column = 0;  // from 0; columnLetters() gives "A", "B" ...
    QString caption; // the column's caption
    QString text;    // the value as the sheet shows it
    QString reason;
};

// A data row whose Lote and Ordem name no item of the proposal.
struct UnmatchedRow
{
    int line = 0;
    QString lote;
    QString ordem;
};

// What is proposed for one item; only items where something differs are listed. The new
// values are set where they change; the old ones are what the item holds now.
struct ItemChange
{
    Bookmark row = 0;
    int lote = 0;
    int ordem = 0;
    std::optional<double> offer;
    std::optional<QString> brand;
    std::optional<QDate> validity;

    QString item; // the item's description
    std::optional<double> oldOffer;
    QString oldBrand;
    QDate oldValidity;

    // Where a proposal comes from, when it is not a sheet of this proposal (a catalogue):
    // shown in columns of their own when any line has them.
    QString sourceDescription;
    std::optional<double> likeness; // from 0 to 1
    QDate sourceDate;
    QString sourceName;

    // Only ticked lines are applied; the summary lets the user untick a line.
    bool ticked = true;
};

// An item whose proposed offer is above its maximum (unit prices, outside quotations).
struct OverMaximum
{
    Bookmark row = 0;
    int line = 0;
    int lote = 0;
    int ordem = 0;
    QString item;
    double offer = 0;
    double maximum = 0;
};

// Everything a bulk change of the items would do, shown to the user before anything changes.
struct ProposedChanges
{
    PricingMode mode = PricingMode::UnitPrice;
    int dataRows = 0; // rows of the source that hold anything
    QList<ItemChange> changes;
    QList<UnmatchedRow> unmatched;
    QList<RefusedValue> refused;
    QList<OverMaximum> overMaximum;
    QStringList notes; // what else the user should know (columns left unread)

    int tickedCount() const;
};

// Writes the ticked changes into the items as one operation: the controls stay suspended and
// the per-post saves are held back during the walk, then the item files are saved once. The
// current row is kept; a line whose item is gone is passed over. Returns the number of items
// changed. Throws what the save throws; the values then stay in memory, as after a failed save
// of the grid. This is the one place where proposed changes reach the items.
int applyChanges(ProposalStore &store, const ProposedChanges &changes);

// The lines of a ProposedChanges as a table: a check box on the first column (Lote) that
// unticks a line, then Ordem, Item, the old and new offer, brand and validity (those that any
// line changes), and the source's columns when any line has them. In the per-lot percentage
// mode the offer lines of one lot tick and untick together, since a lot takes one percentage.
class ProposedChangesModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class Column {
        Lote,
        Ordem,
        Item,
        OldOffer,
        NewOffer,
        OldBrand,
        NewBrand,
        OldValidity,
        NewValidity,
        SourceDescription,
        Likeness,
        SourceDate,
        SourceName,
    };

    explicit ProposedChangesModel(ProposedChanges changes, QObject *parent = nullptr);

    const ProposedChanges &changes() const { return m_changes; }
    Column columnKind(int column) const { return m_columns.at(column); }
    int columnOf(Column kind) const { return int(m_columns.indexOf(kind)); } // -1 when hidden

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Ticks or unticks a line (and its lot's offer lines in the per-lot mode).
    void setTicked(int row, bool ticked);
    // Every line at once.
    void setAllTicked(bool ticked);

signals:
    void tickedChanged(int tickedCount);

private:
    QString offerText(const std::optional<double> &v) const;

    ProposedChanges m_changes;
    QList<Column> m_columns;
    QSet<Bookmark> m_overMaximum;
};

/*
 * Carries proposed item changes from a plan to the item dataset and shows that plan as a checkable
 * table. ProposedChangesModel takes a copy of the plan and decides its columns once, in the
 * constructor; ticking then alters only the `ticked` flags of that copy. What the user left ticked
 * is therefore read back through changes(), and applyChanges() posts those lines to the store.
 * Both sides identify an item by its bookmark, so a plan belongs to the dataset it was made from.
 */
#include "proposedchanges.h"

#include "data/proposalstore.h"
#include "itemrows.h"

#include <QColor>
#include <QLocale>

#include <exception>

int ProposedChanges::tickedCount() const
{
    return int(std::count_if(
        changes.cbegin(), changes.cend(), [](const ItemChange &c) { return c.ticked; }));
}

int applyChanges(ProposalStore &store, const ProposedChanges &changes)
{
    // With nothing ticked the dataset is not touched and the item files are not saved.
    if (changes.tickedCount() == 0)
        return 0;
    Dataset &items = store.QComercial;
    int changed = 0;
    std::exception_ptr failure;
    // Declared outside the inner block so that it outlives the walk: each post() runs the
    // after-post hook, which would otherwise save the files once per item. The block's own guards
    // end first, and only then does finish() save.
    ProposalStore::SavesHeld held(store);
    {
        // The views move their current row once, to where the walk ends.
        const CurrentRowHeld oneMove(items);
        AllRows rows(items);
        // Looked up once; the references stay bound to the fields and act on whichever row the
        // walk has made current.
        Field &offer = items.fieldByName("VALORPROPOSTA");
        Field &brand = items.fieldByName("OBSPROPOSTA");
        Field &validity = items.fieldByName("DATAVALIDADE");
        try {
            for (const ItemChange &c : changes.changes) {
                if (!c.ticked || !items.bookmarkValid(c.row))
                    continue;
                items.gotoBookmark(c.row);
                items.edit();
                // An unset optional means no change, so the field keeps its value. A line with
                // only a brand edits and posts the row without touching offer or validity.
                if (c.offer)
                    offer.setAsFloat(*c.offer);
                if (c.brand)
                    brand.setAsString(*c.brand);
                if (c.validity)
                    validity.setAsDate(*c.validity);
                items.post();
                // Counted after the post, so a row whose post throws is not included.
                ++changed;
            }
        } catch (...) {
            // A row that failed between edit() and post() is still open; cancelling drops its
            // half-made values, while rows posted earlier keep theirs.
            if (items.state() != DatasetState::Browse)
                items.cancel();
            // Kept instead of leaving at once, because the rows already posted must still be saved
            // by finish() before the caller learns of the failure.
            failure = std::current_exception();
        }
    }
    // After the walk: the item files once, with what was posted even when the walk failed.
    held.finish();
    if (failure)
        std::rethrow_exception(failure);
    return changed;
}

// --- the model -------------------------------------------------------------------------------

ProposedChangesModel::ProposedChangesModel(ProposedChanges changes, QObject *parent)
    : QAbstractTableModel(parent)
    , m_changes(std::move(changes))
{
    // One pass finds which kinds of value occur in any line. A plan that changes only offers thus
    // gets five columns: Lote, Ordem, Item, OldOffer and NewOffer. The flags ignore `ticked`, so
    // unticking lines never makes a column vanish.
    bool offer = false, brand = false, validity = false;
    bool description = false, likeness = false, date = false, source = false;
    for (const ItemChange &c : std::as_const(m_changes.changes)) {
        offer |= c.offer.has_value();
        brand |= c.brand.has_value();
        validity |= c.validity.has_value();
        description |= !c.sourceDescription.isEmpty();
        likeness |= c.likeness.has_value();
        date |= c.sourceDate.isValid();
        source |= !c.sourceName.isEmpty();
    }
    m_columns = { Column::Lote, Column::Ordem, Column::Item };
    if (offer)
        m_columns << Column::OldOffer << Column::NewOffer;
    if (brand)
        m_columns << Column::OldBrand << Column::NewBrand;
    if (validity)
        m_columns << Column::OldValidity << Column::NewValidity;
    if (description)
        m_columns << Column::SourceDescription;
    if (likeness)
        m_columns << Column::Likeness;
    if (date)
        m_columns << Column::SourceDate;
    if (source)
        m_columns << Column::SourceName;
    // A set of bookmarks lets data() test each offer cell for the red colour without searching the
    // list.
    for (const OverMaximum &o : std::as_const(m_changes.overMaximum))
        m_overMaximum.insert(o.row);
}

int ProposedChangesModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_changes.changes.size());
}

int ProposedChangesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString ProposedChangesModel::offerText(const std::optional<double> &v) const
{
    // The number of decimals follows the pricing mode, since an offer may be a unit price or a
    // percentage. An absent offer gives an empty cell, not a zero.
    return v ? QLocale().toString(*v, 'f', offerDecimals(m_changes.mode)) : QString();
}

QVariant ProposedChangesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ItemChange &c = m_changes.changes[index.row()];
    const Column kind = m_columns[index.column()];
    // Other columns fall through to an invalid value for this role, which is what keeps views from
    // drawing a check box there.
    if (role == Qt::CheckStateRole && kind == Column::Lote)
        return c.ticked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole) {
        switch (kind) {
        case Column::Lote:
        case Column::Ordem:
        case Column::OldOffer:
        case Column::NewOffer:
        case Column::Likeness:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole && kind == Column::NewOffer && m_overMaximum.contains(c.row))
        return QColor(Qt::red);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const QLocale locale;
    const QString dateFormat = QStringLiteral("dd/MM/yyyy");
    // A new Column needs a case here and in headerData(), and a place in the constructor's list;
    // without a case its cells come out empty.
    switch (kind) {
    case Column::Lote:
        return c.lote;
    case Column::Ordem:
        return c.ordem;
    case Column::Item:
        return c.item;
    case Column::OldOffer:
        return offerText(c.oldOffer);
    case Column::NewOffer:
        return offerText(c.offer);
    case Column::OldBrand:
        return c.oldBrand;
    case Column::NewBrand:
        return c.brand.value_or(QString());
    case Column::OldValidity:
        return locale.toString(c.oldValidity, dateFormat);
    case Column::NewValidity:
        return c.validity ? locale.toString(*c.validity, dateFormat) : QString();
    case Column::SourceDescription:
        return c.sourceDescription;
    case Column::Likeness:
        // The stored fraction is shown as a whole percentage: 0.5 becomes "50%".
        return c.likeness ? locale.toString(*c.likeness * 100, 'f', 0) + QLatin1Char('%')
                          : QString();
    case Column::SourceDate:
        return locale.toString(c.sourceDate, dateFormat);
    case Column::SourceName:
        return c.sourceName;
    }
    return {};
}

QVariant ProposedChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles go to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (m_columns[section]) {
    case Column::Lote:
        return QStringLiteral("Lote");
    case Column::Ordem:
        return QStringLiteral("Ordem");
    case Column::Item:
        return QStringLiteral("Item");
    case Column::OldOffer:
        return QStringLiteral("Valor atual");
    case Column::NewOffer:
        return QStringLiteral("Valor novo");
    case Column::OldBrand:
        return QStringLiteral("Marca atual");
    case Column::NewBrand:
        return QStringLiteral("Marca nova");
    case Column::OldValidity:
        return QStringLiteral("Validade atual");
    case Column::NewValidity:
        return QStringLiteral("Validade nova");
    case Column::SourceDescription:
        return QStringLiteral("Descrição na origem");
    case Column::Likeness:
        return QStringLiteral("Semelhança");
    case Column::SourceDate:
        return QStringLiteral("Data");
    case Column::SourceName:
        return QStringLiteral("Origem");
    }
    return {};
}

Qt::ItemFlags ProposedChangesModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Views offer the check box for clicking only with this flag, and setData() accepts the same
    // column alone.
    if (m_columns[index.column()] == Column::Lote)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ProposedChangesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || m_columns[index.column()] != Column::Lote)
        return false;
    // Anything but Checked unticks. The signals come from setTicked(), so none are emitted here.
    setTicked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

void ProposedChangesModel::setTicked(int row, bool ticked)
{
    if (row < 0 || row >= m_changes.changes.size())
        return;
    const ItemChange &line = m_changes.changes[row];
    const bool wholeLot = m_changes.mode == PricingMode::PercentPerLot && line.offer.has_value();
    const int lote = line.lote;
    const int lot = m_columns.indexOf(Column::Lote);
    bool any = false;
    for (int r = 0; r < m_changes.changes.size(); ++r) {
        ItemChange &c = m_changes.changes[r];
        const bool linked = r == row || (wholeLot && c.lote == lote && c.offer.has_value());
        if (!linked || c.ticked == ticked)
            continue;
        c.ticked = ticked;
        any = true;
        const QModelIndex at = index(r, lot);
        emit dataChanged(at, at, { Qt::CheckStateRole });
    }
    // Sent once after the loop, when the whole lot has its new state, so listeners never get a
    // count from halfway through.
    if (any)
        emit tickedChanged(m_changes.tickedCount());
}

void ProposedChangesModel::setAllTicked(bool ticked)
{
    bool any = false;
    for (ItemChange &c : m_changes.changes) {
        // The comparison must come before the assignment, or no difference would ever be found.
        any |= c.ticked != ticked;
        c.ticked = ticked;
    }
    // Also covers an empty list, for which the index of the last row below would not exist.
    if (!any)
        return;
    const int lot = int(m_columns.indexOf(Column::Lote));
    emit dataChanged(index(0, lot), index(rowCount() - 1, lot), { Qt::CheckStateRole });
    emit tickedChanged(m_changes.tickedCount());
}

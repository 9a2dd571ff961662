/*
 * Checks DatasetTableModel, a Qt table model over a Dataset, in both directions: changes to the
 * dataset have to come out as model signals, and edits or row changes made through the model have
 * to reach the dataset. makeItems and itemColumns supply data and columns, apply makes one change
 * chosen by an enum, and Mirror shows whether the signals told enough to keep a copy up to date. A
 * RecordingMessenger collects the error messages so that tests can compare them. The tests declare
 * the dataset before the model, so the model normally goes first; one test reverses that on
 * purpose.
 */
#include "data/datasettablemodel.h"
#include "recordingmessenger.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Field numbers in the dataset, in the order of the declareFields call below.
enum Field { Lote, Ordem, Item, Quantidade, Valor, Validade, Total };
// Column numbers in the model, in the order of itemColumns. They differ from the field numbers at
// the end: Total is field 6 but column 5, Validade is field 5 but column 6, and CMissing has no
// field at all. Use these with the model and the others with the dataset.
enum ColumnNo { CLote, COrdem, CItem, CQuantidade, CValor, CTotal, CValidade, CMissing };

// Three items in lot and order sequence: Caneta (1, 1), Lápis (1, 2), Papel A4 (2, 1).
std::unique_ptr<Dataset> makeItems()
{
    auto ds = std::make_unique<Dataset>(QStringLiteral("QComercial"));
    ds->declareFields({
        { "LOTE", FieldType::Int32, 0, false, {}, {} },
        { "ORDEM", FieldType::Int32, 0, false, {}, {} },
        { "DESCITEM", FieldType::String, 4000, false, {}, {} },
        { "QUANTIDADE", FieldType::Float, 0, false, QStringLiteral(",0.00"), {} },
        { "VALORPROPOSTA", FieldType::Float, 0, false, QStringLiteral("#,####0.0000"), {} },
        { "DATAVALIDADE", FieldType::Date, 0, false, {}, {} },
        { "VALORITEM", FieldType::Float, 0, true, QStringLiteral(",0.00"), {} },
    });
    // Written in lower case although the fields are declared in upper case, so the fixture also
    // depends on field names being matched without regard to case.
    ds->setIndexFieldNames(QStringLiteral("lote;ordem"));
    // The total is never assigned by a test; it follows from quantity and price, 1000 * 0.5 = 500
    // for Lápis.
    ds->onCalcFields = [](Dataset &d) {
        d.field(Total).setAsFloat(d.field(Quantidade).asFloat() * d.field(Valor).asFloat());
    };
    ds->CreateDataSet();
    struct Row
    {
        int lote, ordem;
        const char16_t *item;
        double quantidade, valor;
        QDate validade;
    };
    // Appended in the reverse of their sorted order, so the expected sequence only comes about if
    // the index works. A price of -1 means that the field is left unset, which gives Papel A4 a
    // null price.
    const Row rows[] = {
        { 2, 1, u"Papel A4", 1234567.891, -1, {} },
        { 1, 2, u"Lápis", 1000, 0.5, {} },
        { 1, 1, u"Caneta", 2.5, 10.1234, QDate(2025, 12, 31) },
    };
    for (const Row &r : rows) {
        ds->append();
        ds->field(Lote).setAsInteger(r.lote);
        ds->field(Ordem).setAsInteger(r.ordem);
        ds->field(Item).setAsString(QString::fromUtf16(r.item));
        ds->field(Quantidade).setAsFloat(r.quantidade);
        if (r.valor >= 0)
            ds->field(Valor).setAsFloat(r.valor);
        // A default QDate is invalid and ends up as a null field, which the null date row of
        // displayFormats relies on.
        ds->field(Validade).setAsDate(r.validade);
        ds->post();
    }
    // After the last post the current row is wherever that record landed, so the start is set
    // explicitly to row 0, Caneta.
    ds->first();
    return ds;
}

std::vector<DatasetColumn> itemColumns()
{
    // The last entry asks for an editable column. VALORITEM and NAOEXISTE ask for it too, though
    // one is calculated and the other names no field, so that headersAndFlags can see both
    // refused. ValorProposta is spelled unlike the declared field to test the lookup by name.
    return {
        { QStringLiteral("LOTE"), QStringLiteral("Lote"), -1, {}, false },
        { QStringLiteral("ORDEM"), QStringLiteral("Ordem"), -1, {}, false },
        { QStringLiteral("DESCITEM"), QStringLiteral("Item"), 221, {}, false },
        { QStringLiteral("QUANTIDADE"), QStringLiteral("Quantidade"), -1, {}, false },
        { QStringLiteral("ValorProposta"), QStringLiteral("Valor Unitário"), 88, {}, true },
        { QStringLiteral("VALORITEM"), QStringLiteral("Valor Total"), 81, {}, true },
        { QStringLiteral("DATAVALIDADE"), QStringLiteral("Dt. Validade"), 80, {}, true },
        { QStringLiteral("NAOEXISTE"), QStringLiteral("Nada"), -1, {}, true },
    };
}

// A copy of the model's display texts kept up to date only through its signals: after any
// change it must equal what the model shows when asked afresh, or a signal was missing.
class Mirror final
{
public:
    // Takes a first full copy and then touches it only from the handlers. It has to be created
    // before the change under test, and it does not listen for column changes, so the number of
    // columns must stay fixed.
    explicit Mirror(QAbstractItemModel &m)
        : m_model(m)
    {
        rebuild();
        QObject::connect(&m, &QAbstractItemModel::rowsInserted,
            [this](const QModelIndex &, int first, int last) {
                // The signal comes once the rows are in the model, so they can be read here. Going
                // upwards keeps each insert position valid in the copy.
                for (int r = first; r <= last; ++r)
                    m_rows.insert(r, read(r));
            });
        QObject::connect(
            &m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
                m_rows.remove(first, last - first + 1);
            });
        QObject::connect(&m, &QAbstractItemModel::rowsMoved,
            [this](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                // Qt gives the target as the row in front of which the row lands, counted before
                // the move, while QList::move wants the final index. Moving row 0 of three to the
                // end arrives as target 3 and becomes move(0, 2). Only the first source row is
                // used, so this handles moves of a single row.
                m_rows.move(from, to > from ? to - 1 : to);
            });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { rebuild(); });
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex &tl, const QModelIndex &br) {
                // Refreshes just the cells named by the signal. A calculated total that changed
                // without being announced stays stale here and shows up against fresh().
                for (int r = tl.row(); r <= br.row(); ++r)
                    for (int c = tl.column(); c <= br.column(); ++c)
                        m_rows[r][c] = m_model.index(r, c).data().toString();
            });
    }
    // The copy as the signals left it; fresh() reads the same texts from the model again. Tests
    // compare the two.
    QList<QStringList> rows() const { return m_rows; }
    QList<QStringList> fresh() const
    {
        QList<QStringList> out;
        for (int r = 0; r < m_model.rowCount(); ++r)
            out << read(r);
        return out;
    }

private:
    QStringList read(int r) const
    {
        QStringList row;
        for (int c = 0; c < m_model.columnCount(); ++c)
            row << m_model.index(r, c).data().toString();
        return row;
    }
    void rebuild() { m_rows = fresh(); }

    QAbstractItemModel &m_model;
    QList<QStringList> m_rows;
};

QStringList column(const QAbstractItemModel &m, int c)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, c).data().toString();
    return out;
}

enum class Change {
    Append,
    InsertInTheMiddle,
    CancelInsert,
    Remove,
    MoveBySortKey,
    EditValue,
    EditUnposted,
    CancelEdit,
    Sort,
    Filter,
    Unfilter,
    Reload,
    Empty,
    SuspendedLoop,
    Close,
};

// Makes one change directly on the dataset, behind the model's back, so the model learns of it
// only through the dataset's signals. Expects the rows of makeItems in lot and order sequence,
// since some cases pick a row by number.
void apply(Dataset &ds, Change change)
{
    switch (change) {
    case Change::Append:
    case Change::InsertInTheMiddle:
        ds.append();
        // Lot 9, order 1 sorts behind everything. Lot 1, order 3 falls between Lápis (1, 2) and
        // Papel A4 (2, 1).
        ds.field(Lote).setAsInteger(change == Change::Append ? 9 : 1);
        ds.field(Ordem).setAsInteger(change == Change::Append ? 1 : 3);
        ds.field(Item).setAsString(QStringLiteral("Novo"));
        ds.field(Quantidade).setAsFloat(3);
        ds.post();
        break;
    case Change::CancelInsert:
        ds.append();
        ds.field(Item).setAsString(QStringLiteral("Desistido"));
        ds.cancel();
        break;
    case Change::Remove:
        ds.setRecNo(1);
        ds.remove();
        break;
    case Change::MoveBySortKey:
        ds.first();
        ds.edit();
        // Lot 5 is higher than Papel A4's 2, so Caneta goes from the first row to the last.
        ds.field(Lote).setAsInteger(5);
        ds.post();
        break;
    case Change::EditValue:
        ds.setRecNo(1);
        ds.edit();
        ds.field(Valor).setAsFloat(2); // the total follows
        ds.post();
        break;
    case Change::EditUnposted: // a grid shows the buffer, its total included
        ds.setRecNo(1);
        ds.edit();
        ds.field(Valor).setAsFloat(2);
        // Leaves the dataset in the edit state on purpose, so the checks that follow run with the
        // edit still open.
        break;
    case Change::CancelEdit:
        ds.setRecNo(2);
        ds.edit();
        ds.field(Item).setAsString(QStringLiteral("Outro"));
        ds.cancel();
        break;
    case Change::Sort:
        // Gives the same sequence as before, since the names happen to sort like the lots; what is
        // tested is the announcement, not a new order.
        ds.setIndexFieldNames(QStringLiteral("DESCITEM"));
        break;
    case Change::Filter:
        ds.setFilter(QStringLiteral("LOTE = 1"));
        ds.setFiltered(true);
        break;
    case Change::Unfilter:
        ds.setFilter(QStringLiteral("LOTE = 1"));
        ds.setFiltered(true);
        ds.setFiltered(false);
        break;
    case Change::Reload:
        ds.loadFromBytes(ds.saveToBytes());
        break;
    case Change::Empty:
        ds.emptyDataSet();
        break;
    case Change::SuspendedLoop: {
        // The guard lives until the end of this case, so the controls are back on when apply
        // returns. The braces are needed because a later case label may not jump past its
        // initialisation.
        ControlsSuspended suspended(ds);
        // The price is not part of the sort key, so posting moves no row and next() reaches each
        // record once.
        for (ds.first(); !ds.eof(); ds.next()) {
            ds.edit();
            ds.field(Valor).setAsFloat(1);
            ds.post();
        }
        ds.append();
        // Lot 0 sorts to the front. Its item is never set, which is why the expected list starts
        // with an empty text.
        ds.field(Lote).setAsInteger(0);
        ds.post();
        break;
    }
    case Change::Close:
        ds.close();
        break;
    }
}

} // namespace

// Lets QFETCH and addColumn carry the enum in a QVariant. The macro has to stand at global scope,
// hence outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class TstDatasetTableModel final : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The expected texts are in Brazilian form, such as 1.234.567,89
    // and 31/12/2025, so the default locale is fixed instead of being taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void followsEveryChange_data();
    void followsEveryChange();
    void displayFormats_data();
    void displayFormats();
    void headersAndFlags();
    void columnChangesAtRunTime();
    void setDataEditsSetsAndPosts();
    void setDataFailures_data();
    void setDataFailures();
    void setDataSettlesAnotherRowFirst();
    void currentRowFollowsBothWays();
    void datasetDestroyedFirst();
};

void TstDatasetTableModel::followsEveryChange_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("items"); // the Item column afterwards

    const QString caneta = QStringLiteral("Caneta"), lapis = QStringLiteral("Lápis"),
                  papel = QStringLiteral("Papel A4"), novo = QStringLiteral("Novo");
    QTest::newRow("append") << Change::Append << QStringList { caneta, lapis, papel, novo };
    QTest::newRow("insert in the middle")
        << Change::InsertInTheMiddle << QStringList { caneta, lapis, novo, papel };
    QTest::newRow("cancelled insert")
        << Change::CancelInsert << QStringList { caneta, lapis, papel };
    QTest::newRow("remove") << Change::Remove << QStringList { caneta, papel };
    QTest::newRow("move by sort key")
        << Change::MoveBySortKey << QStringList { lapis, papel, caneta };
    QTest::newRow("edit a value") << Change::EditValue << QStringList { caneta, lapis, papel };
    QTest::newRow("edit not yet posted")
        << Change::EditUnposted << QStringList { caneta, lapis, papel };
    QTest::newRow("cancelled edit") << Change::CancelEdit << QStringList { caneta, lapis, papel };
    QTest::newRow("sort") << Change::Sort << QStringList { caneta, lapis, papel };
    QTest::newRow("filter") << Change::Filter << QStringList { caneta, lapis };
    QTest::newRow("filter off") << Change::Unfilter << QStringList { caneta, lapis, papel };
    QTest::newRow("reload") << Change::Reload << QStringList { caneta, lapis, papel };
    QTest::newRow("empty") << Change::Empty << QStringList {};
    QTest::newRow("suspended loop")
        << Change::SuspendedLoop << QStringList { QString(), caneta, lapis, papel };
    QTest::newRow("close") << Change::Close << QStringList {};
}

void TstDatasetTableModel::followsEveryChange()
{
    QFETCH(Change, change);
    QFETCH(QStringList, items);

    auto ds = makeItems();
    RecordingMessenger messenger;
    DatasetTableModel model(*ds, itemColumns(), messenger);
    // Watches the model during the change and reports a broken model rule as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Mirror mirror(model);
    // A persistent index on Papel A4, as a view's current cell would be.
    const QPersistentModelIndex papel(model.index(2, CItem));

    apply(*ds, change);

    QCOMPARE(model.rowCount(), ds->recordCount());
    QCOMPARE(column(model, CItem), items);
    // The heart of the test: a missing or too narrow signal leaves the copy different from what
    // the model now shows.
    QCOMPARE(mirror.rows(), mirror.fresh());
    // The four changes left out are announced by the dataset as resets, and a model reset
    // invalidates persistent indexes. For the others the index must still point at Papel A4,
    // wherever its row went.
    if (items.contains(QStringLiteral("Papel A4")) && change != Change::Sort
        && change != Change::Reload && change != Change::SuspendedLoop
        && change != Change::Unfilter)
        QCOMPARE(papel.data().toString(), QStringLiteral("Papel A4"));
    QVERIFY(messenger.log().isEmpty());
}

void TstDatasetTableModel::displayFormats_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QVariant>("edit");

    // Rows are numbered in sorted order: 0 is Caneta, 1 Lápis, 2 Papel A4. The edit column holds
    // the full value, the display column the formatted and rounded one.
    QTest::newRow("integer") << 0 << int(CLote) << "1" << QVariant(1);
    QTest::newRow("text") << 1 << int(CItem) << "Lápis" << QVariant(QStringLiteral("Lápis"));
    QTest::newRow("quantity") << 0 << int(CQuantidade) << "2,50" << QVariant(2.5);
    QTest::newRow("quantity grouped")
        << 2 << int(CQuantidade) << "1.234.567,89" << QVariant(1234567.891);
    QTest::newRow("price") << 0 << int(CValor) << "10,1234" << QVariant(10.1234);
    QTest::newRow("price below one") << 1 << int(CValor) << "0,5000" << QVariant(0.5);
    QTest::newRow("null price") << 2 << int(CValor) << "" << QVariant();
    // 2.5 * 10.1234 is 25.3085, shown with two decimals as 25,31, while the edit role keeps the
    // unrounded product.
    QTest::newRow("total, calculated and rounded")
        << 0 << int(CTotal) << "25,31" << QVariant(2.5 * 10.1234);
    QTest::newRow("total grouped") << 1 << int(CTotal) << "500,00" << QVariant(500.0);
    QTest::newRow("date") << 0 << int(CValidade) << "31/12/2025" << QVariant(QDate(2025, 12, 31));
    QTest::newRow("null date") << 1 << int(CValidade) << "" << QVariant();
    QTest::newRow("missing field") << 0 << int(CMissing) << "" << QVariant();
}

void TstDatasetTableModel::displayFormats()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, display);
    QFETCH(QVariant, edit);

    auto ds = makeItems();
    RecordingMessenger messenger;
    DatasetTableModel model(*ds, itemColumns(), messenger);
    const QModelIndex i = model.index(row, column);
    QCOMPARE(i.data(Qt::DisplayRole).toString(), display);
    QCOMPARE(i.data(Qt::EditRole), edit);
    // Numbers are aligned right; for other columns the model must return no alignment at all. A
    // data row added for another numeric column, such as COrdem, needs an entry here too.
    const bool number
        = column == CLote || column == CQuantidade || column == CValor || column == CTotal;
    QCOMPARE(i.data(Qt::TextAlignmentRole).isValid(), number);
    if (number)
        QCOMPARE(i.data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
}

void TstDatasetTableModel::headersAndFlags()
{
    auto ds = makeItems();
    RecordingMessenger messenger;
    DatasetTableModel model(*ds, itemColumns(), messenger);
    // The column without a field counts as well: it stays in the table and shows empty cells.
    QCOMPARE(model.columnCount(), 8);
    QCOMPARE(model.headerData(CValor, Qt::Horizontal).toString(), QStringLiteral("Valor Unitário"));
    QCOMPARE(model.column(CItem).width, 221);
    // The column was set up as ValorProposta, so the lookup has to ignore case.
    QCOMPARE(model.columnOf(QStringLiteral("valorproposta")), int(CValor));
    QCOMPARE(model.fieldIndex(CMissing), -1);
    QVERIFY(model.flags(model.index(0, CValor)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(0, CItem)) & Qt::ItemIsEditable));
    // Asked to be editable, but calculated or absent: not editable.
    QVERIFY(!(model.flags(model.index(0, CTotal)) & Qt::ItemIsEditable));
    QVERIFY(!(model.flags(model.index(0, CMissing)) & Qt::ItemIsEditable));
}

void TstDatasetTableModel::columnChangesAtRunTime()
{
    auto ds = makeItems();
    RecordingMessenger messenger;
    DatasetTableModel model(*ds, itemColumns(), messenger);
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The percentage mode.
    model.setColumnCaption(CValor, QStringLiteral("Valor Percentual"));
    model.setColumnDisplayFormat(CValor, QStringLiteral("#,##0.00"));
    model.setColumnEditable(CValor, false);
    // Only the caption belongs to the header, so the other two calls must not add a header signal.
    QCOMPARE(header.count(), 1);
    QCOMPARE(
        model.headerData(CValor, Qt::Horizontal).toString(), QStringLiteral("Valor Percentual"));
    // The new format cuts 10.1234 to two decimals; the field's own format showed four.
    QCOMPARE(model.index(0, CValor).data().toString(), QStringLiteral("10,12"));
    QVERIFY(!(model.flags(model.index(0, CValor)) & Qt::ItemIsEditable));
    QCOMPARE(changed.count(), 2);
    // The second argument of dataChanged is the bottom right cell. It has to be in the last row,
    // because a new format changes the text of the whole column.
    QCOMPARE(changed.first().at(1).toModelIndex(), model.index(2, CValor));
}

void TstDatasetTableModel::setDataEditsSetsAndPosts()
{
    auto ds = makeItems();
    RecordingMessenger messenger;
    int saves = 0;
    // Set after makeItems, so the posts that fill the table are not counted.
    ds->afterPost = [&] { ++saves; };
    DatasetTableModel model(*ds, itemColumns(), messenger);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Mirror mirror(model);

    // Row 1 is not the current row at this point. setData has to go there first, then edit, assign
    // and post, which leaves the dataset browsing on row 1 after a single save.
    QVERIFY(model.setData(model.index(1, CValor), 12.5));
    QCOMPARE(saves, 1);
    QCOMPARE(ds->state(), DatasetState::Browse);
    QCOMPARE(ds->recNo(), 1);
    QCOMPARE(model.index(1, CValor).data().toString(), QStringLiteral("12,5000"));
    // The new price gives 1000 * 12.5, so the calculated column must follow the edit of another
    // cell.
    QCOMPARE(model.index(1, CTotal).data().toString(), QStringLiteral("12.500,00"));
    QCOMPARE(mirror.rows(), mirror.fresh());

    QVERIFY(model.setData(model.index(0, CValidade), QDate(2026, 1, 2)));
    QCOMPARE(model.index(0, CValidade).data().toString(), QStringLiteral("02/01/2026"));
    QVERIFY(model.setData(model.index(0, CValidade), QVariant())); // clears
    // field() reads the current record, which is row 0 because the setData above moved there.
    QVERIFY(ds->field(Validade).isNull());
    QCOMPARE(saves, 3);

    // Not editable, or not the edit role: nothing happens.
    QVERIFY(!model.setData(model.index(0, CItem), QStringLiteral("x")));
    QVERIFY(!model.setData(model.index(0, CTotal), 1.0));
    QVERIFY(!model.setData(model.index(0, CValor), 1.0, Qt::DisplayRole));
    QCOMPARE(saves, 3);
    QVERIFY(messenger.log().isEmpty());
}

void TstDatasetTableModel::setDataFailures_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    // The number selects what goes wrong in the test, stored is the expected result of setData,
    // and shown is the date displayed afterwards. A value that does not convert leaves the old
    // date in place.
    QTest::newRow("value does not convert") << 0 << false << "'abc' is not a valid date."
                                            << "31/12/2025";
    // The hook fails after the record has been posted, so the new date stays, setData still
    // returns true and the error is only reported. The full stop at the end is not in the thrown
    // text.
    QTest::newRow("save fails") << 1 << true << "Cannot create file \"x\". Access is denied."
                                << "01/02/2026";
    // SilentAbort stops the save in the same way but must not produce a message.
    QTest::newRow("save refused quietly") << 2 << true << ""
                                          << "01/02/2026";
}

void TstDatasetTableModel::setDataFailures()
{
    QFETCH(int, failure);
    QFETCH(bool, stored);
    QFETCH(QString, message);
    QFETCH(QString, shown);

    auto ds = makeItems();
    RecordingMessenger messenger;
    // The hooks are installed only now, as the posts in makeItems would already run into them.
    if (failure == 1)
        ds->afterPost
            = [] { throw DataError(QStringLiteral("Cannot create file \"x\". Access is denied")); };
    if (failure == 2)
        ds->afterPost = [] { throw SilentAbort {}; };
    DatasetTableModel model(*ds, itemColumns(), messenger);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Mirror mirror(model);

    const QVariant value
        = failure == 0 ? QVariant(QStringLiteral("abc")) : QVariant(QDate(2026, 2, 1));
    QCOMPARE(model.setData(model.index(0, CValidade), value), stored);
    QCOMPARE(messenger.texts(RecordingMessenger::Kind::Error),
        message.isEmpty() ? QStringList {} : QStringList { message });
    // No failure may leave the edit open, or the next change would start from a half-finished
    // record.
    QCOMPARE(ds->state(), DatasetState::Browse);
    QCOMPARE(model.index(0, CValidade).data().toString(), shown);
    QCOMPARE(mirror.rows(), mirror.fresh());
}

void TstDatasetTableModel::setDataSettlesAnotherRowFirst()
{
    auto ds = makeItems();
    RecordingMessenger messenger;
    DatasetTableModel model(*ds, itemColumns(), messenger);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Caneta is being edited to a later lot: its post moves it past the others, and the
    // cell the user edited (Lápis) moves up with them.
    ds->first();
    ds->edit();
    ds->field(Lote).setAsInteger(7);
    // The index says row 1, but posting Caneta first turns Lápis into row 0. The value has to
    // follow the record: written to row 1 afterwards, it would land on Papel A4.
    QVERIFY(model.setData(model.index(1, CValor), 3.0));
    QCOMPARE(column(model, CItem),
        (QStringList {
            QStringLiteral("Lápis"), QStringLiteral("Papel A4"), QStringLiteral("Caneta") }));
    QCOMPARE(model.index(0, CValor).data().toString(), QStringLiteral("3,0000"));
    // Caneta keeps its price, so the post of the pending edit saved the lot and nothing else.
    QCOMPARE(model.index(2, CValor).data().toString(), QStringLiteral("10,1234"));
    QCOMPARE(ds->recNo(), 0);
}

void TstDatasetTableModel::currentRowFollowsBothWays()
{
    auto ds = makeItems();
    RecordingMessenger messenger;
    DatasetTableModel model(*ds, itemColumns(), messenger);
    QItemSelectionModel selection(&model);
    model.followSelection(&selection);
    // Connecting a selection brings it to the dataset's current row straight away.
    QCOMPARE(selection.currentIndex().row(), 0);

    QSignalSpy current(&model, &DatasetTableModel::currentRowChanged);
    ds->setRecNo(2);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.takeFirst().at(0).toInt(), 2);
    QCOMPARE(model.currentRow(), 2);
    QCOMPARE(selection.currentIndex().row(), 2);
    QVERIFY(selection.isRowSelected(2, {}));

    // The other direction: selecting a cell moves the dataset to its row.
    selection.setCurrentIndex(model.index(1, CValor), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(ds->recNo(), 1);

    // A sort keeps the current record and the selection finds it again.
    ds->setIndexFieldNames(QStringLiteral("DESCITEM"));
    ds->setIndexFieldNames(QStringLiteral("QUANTIDADE"));
    // Quantities are 2.5, 1000 and 1234567.891, so Lápis is in the middle under both sorts.
    QCOMPARE(model.index(ds->recNo(), CItem).data().toString(), QStringLiteral("Lápis"));
    QCOMPARE(selection.currentIndex().row(), ds->recNo());

    // A pending edit whose save fails keeps the row: the selection goes back to it.
    ds->setIndexFieldNames(QStringLiteral("lote;ordem"));
    ds->setRecNo(0);
    ds->afterPost = [] { throw DataError(QStringLiteral("falhou")); };
    ds->edit();
    ds->field(Valor).setAsFloat(1);
    selection.setCurrentIndex(model.index(2, CItem), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(messenger.texts(RecordingMessenger::Kind::Error), QStringList { "falhou." });
    QCOMPARE(ds->recNo(), 0);
    QCOMPARE(selection.currentIndex().row(), 0);

    // Passing null ends the link: the dataset moves to row 1 below and the selection stays on 0.
    model.followSelection(nullptr);
    ds->afterPost = nullptr;
    ds->setRecNo(1);
    QCOMPARE(selection.currentIndex().row(), 0);
    // A row outside the table is refused with false.
    QVERIFY(!model.setCurrentRow(7));
    QVERIFY(model.setCurrentRow(2));
    QCOMPARE(ds->recNo(), 2);
}

void TstDatasetTableModel::datasetDestroyedFirst()
{
    auto ds = makeItems();
    RecordingMessenger messenger;
    DatasetTableModel model(*ds, itemColumns(), messenger);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QPersistentModelIndex cell(model.index(1, CItem));
    // Destroys the dataset while model and tester are still alive. The model has to forget it,
    // report no rows and invalidate its persistent indexes; later calls answer with null or false
    // instead of reaching for the dataset.
    ds.reset();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!cell.isValid());
    QCOMPARE(model.dataset(), nullptr);
    QVERIFY(!model.setCurrentRow(0));
}

QTEST_GUILESS_MAIN(TstDatasetTableModel)
#include "tst_datasettablemodel.moc"

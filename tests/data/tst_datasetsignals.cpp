/*
 * Checks which signals a Dataset sends to its views, in what order and how often, and that values
 * are read by reference. makeDataset builds the same small table for the tests. Recorder turns the
 * view signals into a line of tokens to compare with an expected line, and Adapter feeds them into
 * a Qt model that QAbstractItemModelTester can judge. Both are attached after the table is filled,
 * so the setup leaves no trace in what they see, and both keep a reference to the dataset.
 */
#include "data/dataset.h"

#include <QAbstractItemModelTester>
#include <QAbstractTableModel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Used as field numbers, so the order has to match the declareFields call below. The numbers also
// appear in the expected tokens: f:1.4 is row 1, DOBRO.
enum Column { Lote, Ordem, Nome, Descricao, Dobro };

// Three rows sorted by LOTE (A 1, B 3, C 5; ORDEM 3, 1, 2), the second one current.
std::unique_ptr<Dataset> makeDataset(const QString &index)
{
    auto ds = std::make_unique<Dataset>(QStringLiteral("QTeste"));
    ds->declareFields({
        { "LOTE", FieldType::Int32, 0, false, {}, {} },
        { "ORDEM", FieldType::Int32, 0, false, {}, {} },
        { "NOME", FieldType::String, 10, false, {}, {} },
        { "DESCRICAO", FieldType::String, 4000, false, {}, {} },
        { "DOBRO", FieldType::Int32, 0, true, {}, {} },
    });
    // An empty index keeps the order of appending. LOTE rises from row to row there, so the sorted
    // and the unsorted table both start as A:1 B:3 C:5.
    ds->setIndexFieldNames(index);
    ds->onCalcFields
        = [](Dataset &d) { d.field(Dobro).setAsInteger(d.field(Lote).asInteger() * 2); };
    ds->CreateDataSet();
    // Pairs of LOTE and ORDEM. ORDEM runs in another sequence, so sorting by it really rearranges
    // the rows, to B, C, A.
    const std::pair<int, int> rows[] = { { 1, 3 }, { 3, 1 }, { 5, 2 } };
    char name = 'A';
    for (const auto &[lote, ordem] : rows) {
        ds->append();
        ds->field(Lote).setAsInteger(lote);
        ds->field(Ordem).setAsInteger(ordem);
        ds->field(Nome).setAsString(QString(QChar(name++)));
        ds->post();
    }
    // Record numbers count from 0, so this is B. From the middle a row can move up as well as
    // down.
    ds->setRecNo(1);
    return ds;
}

// Writes down every view signal as a short token, and checks on each "done" signal that the
// row count moved as its "about to" signal announced.
class Recorder final
{
public:
    // Tokens are logged in the order the signals arrive. A ? marks the announcement, and the same
    // token without it marks the change as done.
    explicit Recorder(Dataset &ds)
        : m_ds(ds)
    {
        const auto add = [this](const QString &token) { m_log << token; };
        QObject::connect(&ds, &Dataset::stateChanged, [add](DatasetState s) {
            // Indexed by the numeric value of DatasetState, so the letters must keep the order of
            // its enumerators: closed, browse, edit, insert.
            static const char *names[] = { "C", "B", "E", "I" };
            add(QStringLiteral("S:") + QLatin1String(names[int(s)]));
        });
        QObject::connect(&ds, &Dataset::currentRowChanged,
            [add](int row) { add(QStringLiteral("cur:%1").arg(row)); });
        QObject::connect(&ds, &Dataset::fieldChanged,
            [add](int row, int field) { add(QStringLiteral("f:%1.%2").arg(row).arg(field)); });
        QObject::connect(&ds, &Dataset::rowsAboutToBeInserted, [this, add](int a, int b) {
            // Taken before the change and compared in the matching done handler. A dataset that
            // added its rows before announcing them would be caught too, as the count would no
            // longer grow in between.
            m_count = m_ds.recordCount();
            add(QStringLiteral("+?%1-%2").arg(a).arg(b));
        });
        QObject::connect(&ds, &Dataset::rowsInserted, [this, add](int a, int b) {
            add(QStringLiteral("+%1-%2").arg(a).arg(b));
            // Both ends are inclusive, so +2-2 is one row and a count of 3 must become 4. No
            // expected text contains !count, so a wrong count fails the comparison.
            if (m_ds.recordCount() != m_count + (b - a + 1))
                add(QStringLiteral("!count"));
        });
        QObject::connect(&ds, &Dataset::rowsAboutToBeRemoved, [this, add](int a, int b) {
            m_count = m_ds.recordCount();
            add(QStringLiteral("-?%1-%2").arg(a).arg(b));
        });
        QObject::connect(&ds, &Dataset::rowsRemoved, [this, add](int a, int b) {
            add(QStringLiteral("-%1-%2").arg(a).arg(b));
            if (m_ds.recordCount() != m_count - (b - a + 1))
                add(QStringLiteral("!count"));
        });
        // The target is the row in front of which the record lands, in row numbers from before the
        // move: m?1>3 takes row 1 of three to the end, where it becomes row 2.
        QObject::connect(&ds, &Dataset::rowsAboutToBeMoved, [this, add](int from, int to) {
            m_count = m_ds.recordCount();
            add(QStringLiteral("m?%1>%2").arg(from).arg(to));
        });
        QObject::connect(&ds, &Dataset::rowsMoved, [this, add](int from, int to) {
            add(QStringLiteral("m%1>%2").arg(from).arg(to));
            if (m_ds.recordCount() != m_count)
                add(QStringLiteral("!count"));
        });
        // A reset may change the number of rows freely, so no count is checked.
        QObject::connect(&ds, &Dataset::aboutToReset, [add] { add(QStringLiteral("reset?")); });
        QObject::connect(&ds, &Dataset::dataReset, [add] { add(QStringLiteral("reset")); });
    }

    QString text() const { return m_log.join(u' '); }
    // m_count can stay as it is, since the next announcement sets it again.
    void clear() { m_log.clear(); }

private:
    Dataset &m_ds;
    QStringList m_log;
    int m_count = 0;
};

// The rows in view order as "name:lote".
QString rowsText(const Dataset &ds)
{
    // Reads through valueAt, so the current row stays where the test left it. Null values give
    // empty text: a row with neither name nor lot is a lone colon.
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, Nome).toString() + u':' + ds.valueAt(r, Lote).toString();
    return out.join(u' ');
}

// The least model a view could put over a dataset: every signal turned into its begin/end
// call, so that Qt's own model checks see what the dataset announces.
class Adapter final : public QAbstractTableModel
{
public:
    explicit Adapter(Dataset &ds)
        : m_ds(ds)
    {
        // The begin call has to run while the dataset still has its old rows and the end call once
        // it has the new ones, so this relies on the signals coming in pairs around the change.
        connect(&ds, &Dataset::rowsAboutToBeInserted,
            [this](int a, int b) { beginInsertRows({}, a, b); });
        connect(&ds, &Dataset::rowsInserted, [this] { endInsertRows(); });
        connect(&ds, &Dataset::rowsAboutToBeRemoved,
            [this](int a, int b) { beginRemoveRows({}, a, b); });
        connect(&ds, &Dataset::rowsRemoved, [this] { endRemoveRows(); });
        // The dataset's target means the same as the one beginMoveRows expects, so it is passed on
        // unchanged. Qt returns false for a move onto the row's own place (target from or from +
        // 1), and QVERIFY reports that.
        connect(&ds, &Dataset::rowsAboutToBeMoved,
            [this](int from, int to) { QVERIFY(beginMoveRows({}, from, from, {}, to)); });
        connect(&ds, &Dataset::rowsMoved, [this] { endMoveRows(); });
        connect(&ds, &Dataset::aboutToReset, [this] { beginResetModel(); });
        connect(&ds, &Dataset::dataReset, [this] { endResetModel(); });
        connect(&ds, &Dataset::fieldChanged, [this](int row, int field) {
            // The record being inserted (-1) has no row in the model yet; rowsInserted brings it
            // in later.
            if (row < 0)
                return;
            // Field -1 stands for the whole row and becomes the range from column 0 to the last
            // one; otherwise the range is a single cell.
            emit dataChanged(index(row, field < 0 ? 0 : field),
                index(row, field < 0 ? columnCount() - 1 : field));
        });
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_ds.recordCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_ds.fieldCount();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        return m_ds.valueAt(index.row(), index.column()).toString();
    }

private:
    Dataset &m_ds;
};

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first, to fill the
// table for the slot of the same name. Each test builds its own dataset, so none depends on
// another.
class TstDatasetSignals : public QObject
{
    Q_OBJECT
private slots:
    void viewSignals_data();
    void viewSignals();
    void suspendedLoopSendsOneReset();
    void heldCurrentRowSaidOnce_data();
    void heldCurrentRowSaidOnce();
    void underModelTester();
    void readsByReference();
};

void TstDatasetSignals::viewSignals_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("rows");

    // Steps: insert, append, edit, lote=N, post, cancel, remove, filter (LOTE > 1),
    // sort (by ORDEM), reload, empty, undo (cancelUpdates), close, suspend, resume; "rec"
    // forgets what was recorded so far. Every field assignment also announces the calculated
    // field DOBRO (4) of the same row; -1 is the row being inserted.
    QTest::newRow("insert at its sorted place") << "LOTE"
                                                << "append lote=4 post"
                                                << "S:I cur:1 f:-1.0 f:-1.4 +?2-2 +2-2 S:B cur:2"
                                                << "A:1 B:3 :4 C:5";
    QTest::newRow("insert before the current row, unsorted")
        << ""
        << "insert lote=9 post"
        << "S:I cur:1 f:-1.0 f:-1.4 +?1-1 +1-1 S:B cur:1"
        << "A:1 :9 B:3 C:5";
    // No field is set, so there are no f tokens. The record gets its row 3 only at the post; until
    // then the current row is given as 1.
    QTest::newRow("append, unsorted") << ""
                                      << "append post"
                                      << "S:I cur:1 +?3-3 +3-3 S:B cur:3"
                                      << "A:1 B:3 C:5 :";
    // The record never joined the rows, so no insertion or removal is announced. The current row
    // is said again because row 1 means B once more.
    QTest::newRow("cancelled insert: nothing row-level") << "LOTE"
                                                         << "insert lote=4 cancel"
                                                         << "S:I cur:1 f:-1.0 f:-1.4 S:B cur:1"
                                                         << "A:1 B:3 C:5";
    QTest::newRow("post in place") << "LOTE"
                                   << "edit lote=4 post"
                                   << "S:E f:1.0 f:1.4 S:B f:1.-1"
                                   << "A:1 B:4 C:5";
    // 9 sorts behind C. The move names target 3 in old row numbers, while cur:2 and f:2.-1 already
    // use the new ones.
    QTest::newRow("post moves the row down") << "LOTE"
                                             << "edit lote=9 post"
                                             << "S:E f:1.0 f:1.4 m?1>3 m1>3 S:B cur:2 f:2.-1"
                                             << "A:1 C:5 B:9";
    QTest::newRow("post moves the row up") << "LOTE"
                                           << "edit lote=0 post"
                                           << "S:E f:1.0 f:1.4 m?1>0 m1>0 S:B cur:0 f:0.-1"
                                           << "B:0 A:1 C:5";
    QTest::newRow("unsorted post stays") << ""
                                         << "edit lote=9 post"
                                         << "S:E f:1.0 f:1.4 S:B f:1.-1"
                                         << "A:1 B:9 C:5";
    QTest::newRow("cancelled edit shows the stored row again") << "LOTE"
                                                               << "edit lote=9 cancel"
                                                               << "S:E f:1.0 f:1.4 S:B f:1.-1"
                                                               << "A:1 B:3 C:5";
    // The number stays 1 but now belongs to C, so it is announced although it did not change.
    QTest::newRow("remove") << "LOTE"
                            << "remove"
                            << "-?1-1 -1-1 cur:1"
                            << "A:1 C:5";
    // The edit is given up before the removal: the state returns to browse first, and the 9 is
    // never stored, so no move appears.
    QTest::newRow("remove while editing") << "LOTE"
                                          << "edit lote=9 remove"
                                          << "S:E f:1.0 f:1.4 S:B -?1-1 -1-1 cur:1"
                                          << "A:1 C:5";
    // A drops out, so B stays current but as row 0. Setting the filter text while filtering is off
    // sends nothing; the one reset comes from switching it on.
    QTest::newRow("filter change") << "LOTE"
                                   << "filter"
                                   << "reset? reset cur:0"
                                   << "B:3 C:5";
    // Under a filter a post can change which rows are visible, so it is announced as a reset and
    // not as a move. B starts as row 0 and ends behind C as row 1.
    QTest::newRow("post under a filter: reset") << "LOTE"
                                                << "filter rec edit lote=9 post"
                                                << "S:E f:0.0 f:0.4 reset? reset S:B cur:1"
                                                << "C:5 B:9";
    QTest::newRow("sort change keeps the current row") << "LOTE"
                                                       << "sort"
                                                       << "reset? reset cur:0"
                                                       << "B:3 C:5 A:1";
    // Unlike a sort, a reload does not keep the current row: it goes from 1 to the first.
    QTest::newRow("reload") << "LOTE"
                            << "reload"
                            << "reset? reset cur:0"
                            << "A:1 B:3 C:5";
    QTest::newRow("empty") << "LOTE"
                           << "empty"
                           << "reset? reset cur:-1"
                           << "";
    // The three rows are themselves pending inserts, so undoing them leaves nothing and no current
    // row.
    QTest::newRow("cancel updates") << "LOTE"
                                    << "undo"
                                    << "reset? reset cur:-1"
                                    << "";
    QTest::newRow("close") << "LOTE"
                           << "close"
                           << "reset? reset S:C cur:-1"
                           << "";
    // Suspending nests: the first resume only ends the inner one, and the second sends the reset.
    // The steps cancel each other out (a row is added, moved to the end and removed), yet the
    // reset is still due.
    QTest::newRow("suspended: one reset at the resume")
        << "LOTE"
        << "suspend insert lote=4 post edit lote=9 post remove suspend resume resume"
        << "reset? reset"
        << "A:1 B:3 C:5";
}

void TstDatasetSignals::viewSignals()
{
    QFETCH(QString, index);
    QFETCH(QString, steps);
    QFETCH(QString, expected);
    QFETCH(QString, rows);

    auto ds = makeDataset(index);
    Recorder recorder(*ds);
    // An unknown word fails the test at once, so a misspelt step cannot pass unnoticed.
    for (const QString &step : steps.split(u' ')) {
        if (step == QLatin1String("insert"))
            ds->insert();
        else if (step == QLatin1String("append"))
            ds->append();
        else if (step == QLatin1String("edit"))
            ds->edit();
        else if (step.startsWith(QLatin1String("lote=")))
            ds->field(Lote).setAsInteger(step.mid(5).toInt());
        else if (step == QLatin1String("post"))
            ds->post();
        else if (step == QLatin1String("cancel"))
            ds->cancel();
        else if (step == QLatin1String("remove"))
            ds->remove();
        else if (step == QLatin1String("filter")) {
            ds->setFilter(QStringLiteral("LOTE > 1"));
            ds->setFiltered(true);
        } else if (step == QLatin1String("sort"))
            ds->setIndexFieldNames(QStringLiteral("ORDEM"));
        else if (step == QLatin1String("reload"))
            ds->loadFromBytes(ds->saveToBytes());
        else if (step == QLatin1String("empty"))
            ds->emptyDataSet();
        else if (step == QLatin1String("undo"))
            ds->cancelUpdates();
        else if (step == QLatin1String("close"))
            ds->close();
        else if (step == QLatin1String("suspend"))
            ds->disableControls();
        else if (step == QLatin1String("resume"))
            ds->enableControls();
        else if (step == QLatin1String("rec"))
            recorder.clear();
        else
            QFAIL(qPrintable(QStringLiteral("bad step ") + step));
    }
    QCOMPARE(recorder.text(), expected);
    QCOMPARE(rowsText(*ds), rows);
}

void TstDatasetSignals::suspendedLoopSendsOneReset()
{
    auto ds = makeDataset(QStringLiteral("LOTE"));
    Recorder recorder(*ds);
    // Attached after makeDataset, so the assignments of the setup are not counted.
    QSignalSpy assigned(ds.get(), &Dataset::fieldAssigned);
    {
        // Controls resume when this guard goes out of scope, so the block has to end before the
        // recorder is read.
        const ControlsSuspended suspended(*ds);
        for (int i = 0; i < 10000; ++i) {
            ds->append();
            ds->field(Lote).setAsInteger(10000 - i); // each post lands at the front
            ds->post();
        }
        ds->first();
        ds->edit();
        ds->field(Lote).setAsInteger(20000); // and one that moves to the end
        ds->post();
    }
    QCOMPARE(recorder.text(), QStringLiteral("reset? reset"));
    // 10000 appends and one edit. DOBRO is recalculated as well but does not count as an
    // assignment here.
    QCOMPARE(assigned.count(), 10001); // the logic hook still hears every assignment
    QCOMPARE(ds->recordCount(), 10003);
    QCOMPARE(ds->valueAt(10002, Lote).intValue(), 20000);
}

void TstDatasetSignals::heldCurrentRowSaidOnce_data()
{
    QTest::addColumn<QString>("walk");
    QTest::addColumn<QString>("expected");
    // Each row edited and posted, ending on the first: the values (the calculated one too) as
    // they change, the current
    // row once, at the end. Row 1 is current at the start.
    QTest::newRow("walk over every row")
        << "walk"
        << "S:E f:0.2 f:0.4 S:B f:0.-1 S:E f:1.2 f:1.4 S:B f:1.-1 S:E f:2.2 f:2.4 S:B f:2.-1 "
           "cur:0";
    // The row goes to 2 and back to 1 under the hold. The number ends as it began, but the row was
    // moved, so one cur:1 is due.
    QTest::newRow("back where it began: still said once") << "round"
                                                          << "cur:1";
    QTest::newRow("no move: nothing said") << "none"
                                           << "";
    QTest::newRow("held twice: said by the outer hold") << "nested"
                                                        << "cur:2";
    QTest::newRow("controls suspended inside: their reset says it") << "suspended"
                                                                    << "reset? reset";
}

// While the current row is held, a walk says where it goes once, at the end.
void TstDatasetSignals::heldCurrentRowSaidOnce()
{
    QFETCH(QString, walk);
    QFETCH(QString, expected);
    auto ds = makeDataset(QStringLiteral("LOTE"));
    Recorder recorder(*ds);
    {
        const CurrentRowHeld held(*ds);
        if (walk == u"walk") {
            // Only NOME changes while the sort is by LOTE, so the posts move no row and r meets
            // each record once.
            for (int r = 0; r < ds->recordCount(); ++r) {
                ds->setRecNo(r);
                ds->edit();
                ds->field(Nome).setAsString(QStringLiteral("X"));
                ds->post();
            }
            ds->first();
        } else if (walk == u"round") {
            ds->last();
            ds->setRecNo(1);
        } else if (walk == u"nested") {
            {
                const CurrentRowHeld inner(*ds);
                ds->last();
            }
            // The inner hold has ended, but the outer one still keeps the signal back.
            QCOMPARE(recorder.text(), QString());
        } else if (walk == u"suspended") {
            // Declared after the hold and therefore released first: the reset is sent while the
            // current row is still held.
            const ControlsSuspended suspended(*ds);
            ds->first();
        }
    }
    QCOMPARE(recorder.text(), expected);
}

void TstDatasetSignals::underModelTester()
{
    auto ds = makeDataset(QStringLiteral("LOTE"));
    Adapter model(*ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Looks up the name by the row the persistent index has now, so a wrongly adjusted index would
    // show another record's name.
    const auto name = [&](const QPersistentModelIndex &i) {
        return model.index(i.row(), Nome).data().toString();
    };

    // A persistent index follows its row through a move, an insert before it and a removal.
    const QPersistentModelIndex b = model.index(1, 0);
    ds->edit();
    ds->field(Lote).setAsInteger(9);
    ds->post();
    QCOMPARE(b.row(), 2);
    QCOMPARE(name(b), QStringLiteral("B"));
    ds->first();
    ds->edit();
    ds->field(Lote).setAsInteger(7); // A moves down past C, staying before B
    ds->post();
    QCOMPARE(b.row(), 2);
    QCOMPARE(rowsText(*ds), QStringLiteral("C:5 A:7 B:9"));
    // 6 sorts between C (5) and A (7), so B is pushed from row 2 to row 3.
    ds->append();
    ds->field(Lote).setAsInteger(6);
    ds->post();
    QCOMPARE(b.row(), 3);
    QCOMPARE(name(b), QStringLiteral("B"));
    ds->first();
    ds->remove();
    QCOMPARE(b.row(), 2);
    QCOMPARE(name(b), QStringLiteral("B"));

    // From here on the changes are announced as resets, which invalidate persistent indexes. So b
    // is not used again and only row counts are checked.
    ds->setIndexFieldNames(QStringLiteral("ORDEM"));
    ds->setFilter(QStringLiteral("LOTE > 6"));
    ds->setFiltered(true);
    // LOTE is now 6, 7 and 9, and only the last two pass the filter.
    QCOMPARE(model.rowCount(), 2);
    ds->edit();
    ds->field(Lote).setAsInteger(1); // leaves the filter
    ds->post();
    QCOMPARE(model.rowCount(), 1);
    ds->setFiltered(false);
    ds->loadFromBytes(ds->saveToBytes());
    QCOMPARE(model.rowCount(), 3);
    {
        const ControlsSuspended suspended(*ds);
        ds->append();
        ds->post();
        ds->first();
        ds->remove();
    }
    QCOMPARE(model.rowCount(), 3);
    // The rows still count as pending inserts after the trip through saveToBytes and
    // loadFromBytes, so undoing leaves none.
    ds->cancelUpdates();
    QCOMPARE(model.rowCount(), 0);
    ds->close();
    QCOMPARE(model.rowCount(), 0);
}

void TstDatasetSignals::readsByReference()
{
    auto ds = makeDataset(QStringLiteral("LOTE"));
    // Exactly the declared width of DESCRICAO, so nothing may be cut off.
    const QString description(4000, u'x');
    ds->edit();
    ds->field(Descricao).setAsString(description);
    ds->post();

    // Browse: the field and the table read the same stored value.
    const Value &stored = ds->field(Descricao).valueRef();
    QCOMPARE(stored.bytes().size(), std::size_t(4000));
    // Compares addresses, not contents: an equal copy would fail here.
    QCOMPARE(&ds->valueAt(1, Descricao), &stored);
    QCOMPARE(ds->field(Descricao).value(), stored);

    // Calculated values are kept, so a second read gives the same object.
    const Value &doubled = ds->valueAt(1, Dobro);
    QCOMPARE(doubled.intValue(), 6);
    QCOMPARE(&ds->valueAt(1, Dobro), &doubled);
    QCOMPARE(&ds->field(Dobro).valueRef(), &doubled);

    // Editing: the current row shows the buffer, the others their stored values.
    ds->edit();
    ds->field(Lote).setAsInteger(4);
    QCOMPARE(&ds->valueAt(1, Lote), &ds->field(Lote).valueRef());
    // The unposted 4 already gives 8, while row 0 keeps its 2 from LOTE 1.
    QCOMPARE(ds->valueAt(1, Dobro).intValue(), 8);
    QCOMPARE(ds->valueAt(0, Dobro).intValue(), 2);

    // Out of range and closed: an empty value, not a failure.
    QVERIFY(ds->valueAt(7, Lote).isNull());
    QVERIFY(ds->valueAt(0, 99).isNull());
    ds->close();
    QVERIFY(ds->valueAt(0, Lote).isNull());
    QVERIFY(ds->field(Lote).valueRef().isNull());
}

QTEST_GUILESS_MAIN(TstDatasetSignals)
#include "tst_datasetsignals.moc"

/*
 * Exercises the in-memory table through its public calls: rows are entered by insert or append,
 * assigned, posted, and read back through the view, the stored records and the saved bytes. Tests
 * build their own dataset, mostly through the helpers at the top, so no state passes from one test
 * to the next. The view (sorted and filtered rows) and the packet (records in order of entry plus
 * a change log) are checked separately, because one edit can change them differently. Table-driven
 * slots take their rows from the function with the same name plus "_data".
 */
#include "data/dataset.h"
#include "data/errors.h"
#include "errorof.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <random>

namespace {

// The order of this list is part of the tests: rowKeys reads columns 0 and 1, other tests read
// NOME as column 2, and fieldLookup expects OBS as stored column 7. TOTAL is the calculated field
// and stands last, so the stored columns have the same numbers as the fields. A new field
// therefore goes after OBS, and the counts in fieldLookup change with it.
std::vector<FieldDecl> testFields()
{
    return {
        { "LOTE", FieldType::Int32, 0, false, {}, {} },
        { "ORDEM", FieldType::Int32, 0, false, {}, {} },
        { "NOME", FieldType::String, 10, false, {}, {} },
        { "VALOR", FieldType::Float, 0, false, QStringLiteral(",0.00"), {} },
        { "DATA", FieldType::Date, 0, false, {}, {} },
        { "ATIVO", FieldType::Boolean, 0, false, {}, {} },
        { "MOMENTO", FieldType::DateTime, 0, false, {}, {} },
        { "OBS", FieldType::String, 0, false, {}, {} }, // the default width
        { "TOTAL", FieldType::Float, 0, true, {}, {} },
    };
}

// A created dataset of the test fields, optionally sorted.
std::unique_ptr<Dataset> makeDataset(const QString &index = {})
{
    auto ds = std::make_unique<Dataset>(QStringLiteral("QTeste"));
    // Fields are declared before the sort is named and the dataset is opened, so the index names
    // can refer to known fields and the first posted row already falls into sort order.
    ds->declareFields(testFields());
    ds->setIndexFieldNames(index);
    ds->CreateDataSet();
    return ds;
}

// Appends and posts one row, leaving it current and the dataset in browse state, which is why
// callers can take its bookmark straight away. Four assignments are made even when a value is
// null; controlsSuspended counts on that number. Fields not listed here stay null.
void addRow(Dataset &ds, const QVariant &lote, const QVariant &ordem, const QVariant &nome,
    const QVariant &valor = {})
{
    ds.append();
    ds.fieldByName("LOTE").setAsVariant(lote);
    ds.fieldByName("ORDEM").setAsVariant(ordem);
    ds.fieldByName("NOME").setAsVariant(nome);
    ds.fieldByName("VALOR").setAsVariant(valor);
    ds.post();
}

// Shows null as "-", so that a null cell stays visible in a joined list instead of vanishing
// between two blanks. The filter and sort tables use the same mark.
QString cellText(const Value &v)
{
    return v.isNull() ? QStringLiteral("-") : v.toString();
}

// The rows in view order, each as "lote.ordem" (or its name), read without moving.
QString rowKeys(const Dataset &ds)
{
    // Reading through valueAt leaves the current row and a pending edit alone, so this can be
    // called between the steps of a test without changing what the next step sees.
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << cellText(ds.valueAt(r, 0)) + u'.' + cellText(ds.valueAt(r, 1));
    return out.join(u' ');
}

QString rowNames(Dataset &ds)
{
    // Looks the column up by name instead of using a fixed number. An empty view gives an empty
    // string, which is how the tables write "no rows left".
    const int nome = ds.fieldByName("NOME").index();
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << cellText(ds.valueAt(r, nome));
    return out.join(u' ');
}

// Walks the stored records rather than the view, so deleted records and superseded versions appear
// too, in the order they were added. The numbers are sums of flags, as the tables show: an
// inserted record has 4, and 6 once it is also deleted.
QString recordStates(const Dataset &ds)
{
    QStringList out;
    for (const PacketRecord &r : ds.packet().records)
        out << QString::number(r.state);
    return out.join(u' ');
}

// Flattens the log to triples of record, replaced record and kind, in the same form as the
// CHANGE_LOG attribute of the saved bytes, so both can be compared with one expected string.
// Records count from 1 and 0 means that nothing is replaced: "2 1 8" says that record 2 is a
// modification that replaces record 1.
QString logText(const Dataset &ds)
{
    QStringList out;
    for (const ChangeLogEntry &e : ds.packet().changeLog)
        out << QString::number(e.record) << QString::number(e.replaces) << QString::number(e.kind);
    return out.join(u' ');
}

// Runs a script of row operations on a dataset with a NOME column: "+A" inserts A, "~A>B"
// renames A to B, "-A" deletes A, "off"/"on" switch the change log.
void runScript(Dataset &ds, const QString &script)
{
    // Steps are separated by blanks, so a name in a script cannot contain one. Renames and
    // deletions first locate their row by name, which makes that row the current one for edit() or
    // remove(); names should be unique within a script because the first match is taken.
    for (const QString &op : script.split(u' ', Qt::SkipEmptyParts)) {
        if (op == QLatin1String("off") || op == QLatin1String("on")) {
            ds.setLogChanges(op == QLatin1String("on"));
        } else if (op.startsWith(u'+')) {
            // Uses append rather than insert so that, without an index, the rows of "+A +B" stay
            // in script order. insert() would place B before A.
            ds.append();
            ds.fieldByName("NOME").setAsString(op.mid(1));
            ds.post();
        } else if (op.startsWith(u'~')) {
            const QStringList names = op.mid(1).split(u'>');
            QVERIFY2(ds.locate(QStringLiteral("NOME"), { names[0] }), qPrintable(op));
            ds.edit();
            ds.fieldByName("NOME").setAsString(names[1]);
            ds.post();
        } else if (op.startsWith(u'-')) {
            QVERIFY2(ds.locate(QStringLiteral("NOME"), { op.mid(1) }), qPrintable(op));
            ds.remove();
        } else {
            QFAIL(qPrintable(QStringLiteral("bad script step ") + op));
        }
    }
}

} // namespace

class TstDataset : public QObject
{
    Q_OBJECT
private slots:
    void closedAndEmptyReadsAreEmpty();
    void fieldLookup();
    void closedDatasetRefuses_data();
    void closedDatasetRefuses();
    void writeNeedsEditState();

    void editOnEmptyInserts();
    void hooksMayRefuse();
    void afterPostFailureKeepsRow();
    void cancel();
    void navigationEndsPendingEdit_data();
    void navigationEndsPendingEdit();
    void walkFlags();
    void insertPositionWithoutSort();
    void emptyDataSet();

    void sortOrder_data();
    void sortOrder();
    void postMovesRowToItsSortPlace();
    void manyRowsStaySorted();

    void changeLog_data();
    void changeLog();
    void savedChangeLogFollowsTheLog_data();
    void savedChangeLogFollowsTheLog();
    void bookmarks();
    void bookmarksThroughTheChangeLog();

    void locate_data();
    void locate();
    void locateErrors();

    void filter_data();
    void filter();
    void badFilter_data();
    void badFilter();
    void filterHidesRowsFromNavigation();

    void textAssignment_data();
    void textAssignment();
    void conversions_data();
    void conversions();
    void readConversions();

    void calculatedFields();
    void controlsSuspended();
    void rowSignals();
};

// --- reads and structure -------------------------------------------------------------------

void TstDataset::closedAndEmptyReadsAreEmpty()
{
    Dataset ds(QStringLiteral("QTeste"));
    ds.declareFields(testFields());
    // The dataset is opened at the end of the loop body, so the first pass reads it closed and the
    // second reads it open and empty. A third call at the end of the second pass leaves it open
    // for the check below. Both states must give the same neutral answers without an error: null,
    // 0, empty text, an invalid date, and eof and bof both set.
    for (int pass = 0; pass < 2; ++pass) { // closed, then open without rows
        Field &f = ds.fieldByName("LOTE");
        QVERIFY(f.isNull());
        QCOMPARE(f.asInteger(), 0);
        QCOMPARE(f.asString(), QString());
        QCOMPARE(f.asFloat(), 0.0);
        QVERIFY(!f.asVariant().isValid());
        QVERIFY(!ds.fieldByName("DATA").asDate().isValid());
        QVERIFY(!ds.fieldByName("ATIVO").asBoolean());
        QVERIFY(ds.fieldByName("TOTAL").isNull());
        QCOMPARE(ds.recordCount(), 0);
        QVERIFY(ds.eof() && ds.bof());
        QCOMPARE(ds.recNo(), -1);
        QCOMPARE(ds.bookmark(), Bookmark(0));
        ds.CreateDataSet();
    }
    QVERIFY(ds.isActive());
}

void TstDataset::fieldLookup()
{
    auto ds = makeDataset();
    // Comparing addresses shows that every spelling leads to the same Field object, not merely to
    // an equal one. findField answers a missing name with null, whereas fieldByName raises an
    // error that names the dataset.
    QCOMPARE(&ds->fieldByName("nome"), &ds->fieldByName("NOME"));
    QCOMPARE(ds->findField("Nome"), &ds->fieldByName("NOME"));
    QVERIFY(!ds->findField("XPTO"));
    QCOMPARE(errorOf([&] { ds->fieldByName("XPTO"); }),
        QStringLiteral("QTeste: Field 'XPTO' not found"));
    QCOMPARE(ds->fieldCount(), 9);
    // OBS is declared with width 0, which stands for the default of 20; NOME keeps the 10 it was
    // declared with.
    QCOMPARE(ds->fieldByName("OBS").width(), 20);
    QCOMPARE(ds->fieldByName("NOME").width(), 10);
    QVERIFY(ds->fieldByName("TOTAL").isCalculated());
    QCOMPARE(ds->fieldByName("VALOR").displayFormat(), QStringLiteral(",0.00"));
    // The columns are the declared data fields in order; the calculated one is not stored.
    QCOMPARE(int(ds->packet().fields.size()), 8);
    QCOMPARE(ds->packet().fields[7].name, std::string("OBS"));
    QCOMPARE(ds->packet().fields[2].width, 10);

    // A mask set at run time survives closing and opening again.
    ds->fieldByName("NOME").setEditMask(QStringLiteral("999;0;_"));
    ds->close();
    ds->CreateDataSet();
    QCOMPARE(ds->fieldByName("NOME").editMask(), QStringLiteral("999;0;_"));
}

// Each row holds only the name of an operation; the slot turns it into the call. A name added here
// also needs a branch there, since an unknown one would run nothing and fail for lack of an error.
void TstDataset::closedDatasetRefuses_data()
{
    QTest::addColumn<QByteArray>("op");
    for (const char *name : { "first", "next", "last", "insert", "edit", "locate", "remove" })
        QTest::newRow(name) << QByteArray(name);
}

void TstDataset::closedDatasetRefuses()
{
    Dataset ds(QStringLiteral("QTeste"));
    ds.declareFields(testFields());
    QFETCH(QByteArray, op);
    // The whole chain of branches runs inside errorOf, which turns the thrown error into the text
    // to compare. The state is checked afterwards as well, because a refused call must not leave
    // the dataset half open.
    const QString error = errorOf([&] {
        if (op == "first")
            ds.first();
        else if (op == "next")
            ds.next();
        else if (op == "last")
            ds.last();
        else if (op == "insert")
            ds.insert();
        else if (op == "edit")
            ds.edit();
        else if (op == "locate")
            ds.locate(QStringLiteral("NOME"), { QStringLiteral("x") });
        else if (op == "remove")
            ds.remove();
    });
    QCOMPARE(error, QStringLiteral("QTeste: Cannot perform this operation on a closed dataset"));
    QCOMPARE(ds.state(), DatasetState::Closed);
    // Saving a closed dataset writes nothing.
    QVERIFY(ds.saveToBytes().empty());
}

// Two separate refusals: an ordinary field cannot be written while browsing, and the calculated
// TOTAL cannot be written from outside even while editing. Neither attempt may alter the row.
void TstDataset::writeNeedsEditState()
{
    auto ds = makeDataset();
    addRow(*ds, 1, 1, QStringLiteral("A"));
    QCOMPARE(errorOf([&] { ds->fieldByName("NOME").setAsString(QStringLiteral("B")); }),
        QStringLiteral("QTeste: Dataset not in edit or insert mode"));
    ds->edit();
    QVERIFY(errorOf([&] { ds->fieldByName("TOTAL").setAsFloat(1); }).startsWith("QTeste: "));
    QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("A"));
}

// --- states and events -----------------------------------------------------------------------

void TstDataset::editOnEmptyInserts()
{
    // With no row to edit, edit() becomes an insert and runs the beforeInsert hook like any other
    // insert. Once a row exists, the same call must leave the hook alone, so the counter stays at
    // 1.
    auto ds = makeDataset();
    int inserts = 0;
    ds->beforeInsert = [&] { ++inserts; };
    ds->edit();
    QCOMPARE(ds->state(), DatasetState::Insert);
    QCOMPARE(inserts, 1);
    ds->fieldByName("NOME").setAsString(QStringLiteral("J"));
    QCOMPARE(ds->recordCount(), 0); // not posted yet
    ds->post();
    QCOMPARE(ds->recordCount(), 1);

    // On a row, edit() edits it.
    ds->edit();
    QCOMPARE(ds->state(), DatasetState::Edit);
    QCOMPARE(inserts, 1);
}

void TstDataset::hooksMayRefuse()
{
    auto ds = makeDataset();
    addRow(*ds, 1, 1, QStringLiteral("A"));
    addRow(*ds, 1, 2, QStringLiteral("B"));
    ds->first();
    // The spy is created after the rows are in place, so it counts only what follows. Refused
    // calls must emit no state change, which leaves two signals: into the edit and back out
    // through cancel.
    QSignalSpy states(ds.get(), &Dataset::stateChanged);

    ds->beforeInsert = [] { throw SilentAbort {}; };
    QVERIFY_THROWS_EXCEPTION(SilentAbort, ds->insert());
    QVERIFY_THROWS_EXCEPTION(SilentAbort, ds->append());
    QCOMPARE(ds->state(), DatasetState::Browse);

    // The delete hook has to run before a pending edit is given up. Were the edit dropped first, a
    // refusal would cost the user the typed text, so the state must still be Edit after the second
    // attempt.
    ds->beforeDelete = [] { throw SilentAbort {}; };
    QVERIFY_THROWS_EXCEPTION(SilentAbort, ds->remove());
    ds->edit();
    ds->fieldByName("NOME").setAsString(QStringLiteral("X"));
    QVERIFY_THROWS_EXCEPTION(SilentAbort, ds->remove());
    QCOMPARE(ds->state(), DatasetState::Edit); // the refused delete keeps the edit
    ds->cancel();

    QCOMPARE(ds->recordCount(), 2);
    QCOMPARE(rowNames(*ds), QStringLiteral("A B"));
    QCOMPARE(ds->recNo(), 0);
    // The two entries are the inserts of A and B; a refused insert or delete must leave no trace
    // in the log.
    QCOMPARE(ds->packet().changeLog.size(), std::size_t(2));
    QCOMPARE(states.count(), 2); // only the edit and its cancel
}

void TstDataset::afterPostFailureKeepsRow()
{
    auto ds = makeDataset(QStringLiteral("LOTE"));
    addRow(*ds, 1, 1, QStringLiteral("A"));
    // The hook throws after the row has been stored, as a failed save would. The error reaches the
    // caller, yet the post stands: B with LOTE 0 is sorted before A with LOTE 1, stays current,
    // and the dataset is back in browse state. A caller must therefore not treat an error from
    // post() as proof that the row was not added.
    ds->afterPost
        = [] { throw DataError(QStringLiteral("Cannot create file \"x\". Access is denied")); };
    ds->insert();
    ds->fieldByName("LOTE").setAsInteger(0);
    ds->fieldByName("NOME").setAsString(QStringLiteral("B"));
    QCOMPARE(
        errorOf([&] { ds->post(); }), QStringLiteral("Cannot create file \"x\". Access is denied"));
    QCOMPARE(ds->state(), DatasetState::Browse);
    QCOMPARE(rowNames(*ds), QStringLiteral("B A"));
    QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("B")); // kept current
}

void TstDataset::cancel()
{
    auto ds = makeDataset();
    addRow(*ds, 1, 1, QStringLiteral("A"));
    addRow(*ds, 1, 2, QStringLiteral("B"));
    // The pending insert sits in front of A. Cancelling it must return to A, the row that was
    // current before, and not merely to whatever row is at that place.
    ds->first();

    ds->insert();
    ds->fieldByName("NOME").setAsString(QStringLiteral("C"));
    ds->cancel();
    QCOMPARE(rowNames(*ds), QStringLiteral("A B"));
    QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("A"));

    ds->edit();
    ds->fieldByName("NOME").setAsString(QStringLiteral("Z"));
    QCOMPARE(ds->valueAt(0, 2).toString(), QStringLiteral("Z")); // a grid sees the edit
    ds->cancel();
    QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("A"));
    // Still two records: an edit that is cancelled must not have created a new version, even
    // though valueAt already showed its value.
    QCOMPARE(ds->packet().records.size(), std::size_t(2));
    QCOMPARE(ds->state(), DatasetState::Browse);
}

// Each operation appears twice because the outcome depends on whether a field was assigned: a
// touched edit is posted, an untouched one is dropped without a post. Saving and changing the
// index belong to the list although they are not moves, since they too need the buffer settled
// first.
void TstDataset::navigationEndsPendingEdit_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("assigned");
    for (const char *op : { "first", "last", "next", "prior", "setRecNo", "gotoBookmark", "locate",
             "saveToBytes", "setIndexFieldNames" }) {
        QTest::addRow("%s after an assignment", op) << QString::fromLatin1(op) << true;
        QTest::addRow("%s without one", op) << QString::fromLatin1(op) << false;
    }
}

void TstDataset::navigationEndsPendingEdit()
{
    QFETCH(QString, op);
    QFETCH(bool, assigned);
    auto ds = makeDataset();
    addRow(*ds, 1, 1, QStringLiteral("A"));
    addRow(*ds, 1, 2, QStringLiteral("B"));
    int posts = 0;
    // Set after the rows are added, so the posts of addRow are not counted and the expected number
    // is just 1 or 0.
    ds->afterPost = [&] { ++posts; };
    // This is the bookmark of B, the very row being edited. Going to the row one is already on
    // must still end the edit.
    const Bookmark second = ds->bookmark();
    ds->setRecNo(1);
    ds->edit();
    if (assigned)
        ds->fieldByName("NOME").setAsString(QStringLiteral("X"));

    if (op == QLatin1String("first"))
        ds->first();
    else if (op == QLatin1String("last"))
        ds->last();
    else if (op == QLatin1String("next"))
        ds->next();
    else if (op == QLatin1String("prior"))
        ds->prior();
    else if (op == QLatin1String("setRecNo"))
        ds->setRecNo(0);
    else if (op == QLatin1String("gotoBookmark"))
        ds->gotoBookmark(second);
    else if (op == QLatin1String("locate"))
        ds->locate(QStringLiteral("NOME"), { QStringLiteral("A") });
    else if (op == QLatin1String("saveToBytes"))
        ds->saveToBytes();
    else if (op == QLatin1String("setIndexFieldNames"))
        ds->setIndexFieldNames(QStringLiteral("ORDEM"));

    QCOMPARE(ds->state(), DatasetState::Browse);
    QCOMPARE(posts, assigned ? 1 : 0);
    QCOMPARE(rowNames(*ds), assigned ? QStringLiteral("A X") : QStringLiteral("A B"));
}

void TstDataset::walkFlags()
{
    auto ds = makeDataset();
    for (int i = 1; i <= 3; ++i)
        addRow(*ds, 1, i, QString(QChar(u'A' + i - 1)));
    QStringList seen;
    // The usual loop over a dataset depends on two rules: eof is not set on reaching the last row
    // but by the next() that finds nothing after it, and first() clears it again. If eof were set
    // on arrival, C would be missing from the list. The backward walk checks the same for prior()
    // and bof.
    for (ds->first(); !ds->eof(); ds->next())
        seen << ds->fieldByName("NOME").asString();
    QCOMPARE(seen.join(u' '), QStringLiteral("A B C"));
    QCOMPARE(ds->recNo(), 2); // next() past the end stays on the last row

    seen.clear();
    for (ds->last(); !ds->bof(); ds->prior())
        seen << ds->fieldByName("NOME").asString();
    QCOMPARE(seen.join(u' '), QStringLiteral("C B A"));
    QCOMPARE(ds->recNo(), 0);
}

void TstDataset::insertPositionWithoutSort()
{
    auto ds = makeDataset();
    runScript(*ds, QStringLiteral("+A +B +C"));
    // Starting from A B C with B current, insert puts D at index 1 and gives A D B C; append then
    // ignores the current row and puts E at index 4.
    QVERIFY(ds->locate(QStringLiteral("NOME"), { QStringLiteral("B") }));
    ds->insert(); // before the current row
    ds->fieldByName("NOME").setAsString(QStringLiteral("D"));
    ds->post();
    QCOMPARE(ds->recNo(), 1);
    ds->append();
    ds->fieldByName("NOME").setAsString(QStringLiteral("E"));
    ds->post();
    QCOMPARE(rowNames(*ds), QStringLiteral("A D B C E"));
    // View order and record order differ from here on: D is the second row of the view but the
    // fourth record stored, index 3. Code that takes a view row number for a record number would
    // read C's successor in the packet instead of the right record.
    QCOMPARE(ds->recNo(), 4);
    // Records keep the order in which they were added.
    QCOMPARE(ds->packet().records[3].values[2].toString(), QStringLiteral("D"));
}

void TstDataset::emptyDataSet()
{
    auto ds = makeDataset();
    runScript(*ds, QStringLiteral("+A +B"));
    // An insert is left pending on purpose: emptying must discard it rather than post it, or C
    // would survive. The log starts anew as well, so the next row is record 1 again and its entry
    // reads "1 0 4".
    ds->insert();
    ds->fieldByName("NOME").setAsString(QStringLiteral("C"));
    ds->emptyDataSet();
    QCOMPARE(ds->state(), DatasetState::Browse);
    QCOMPARE(ds->recordCount(), 0);
    QVERIFY(ds->packet().records.empty());
    QVERIFY(ds->packet().changeLog.empty());
    runScript(*ds, QStringLiteral("+D"));
    QCOMPARE(logText(*ds), QStringLiteral("1 0 4"));
}

// --- sort order --------------------------------------------------------------------------------

void TstDataset::sortOrder_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("rows"); // lote,ordem,nome inserted in this order; "-" is null
    QTest::addColumn<QString>("expected");
    QTest::newRow("in order") << "lote;ordem"
                              << "1,1,a 1,2,b 2,1,c"
                              << "a b c";
    QTest::newRow("reversed") << "lote;ordem"
                              << "2,1,c 1,2,b 1,1,a"
                              << "a b c";
    // Null sorts before any number at each key level. The null LOTE puts n first, then z with LOTE
    // 0; within LOTE 1 the null ORDEM puts m before a.
    QTest::newRow("nulls first") << "LOTE;ORDEM"
                                 << "1,1,a -,5,n 1,-,m 0,0,z"
                                 << "n z m a";
    QTest::newRow("equal keys keep insertion order") << "lote"
                                                     << "2,1,p 1,1,q 2,0,r 1,9,s 2,5,t"
                                                     << "q s p r t";
    // Keys compare by byte value, not alphabetically: 'B' is 0x42 and 'a' is 0x61, so the capital
    // comes first. The row without a name comes before both.
    QTest::newRow("text key by bytes") << "NOME"
                                       << "1,1,b 1,2,B 1,3,- 1,4,a"
                                       << "- B a b";
    QTest::newRow("no index: a row goes before the current one") << ""
                                                                 << "2,1,a 1,1,b"
                                                                 << "b a";
}

void TstDataset::sortOrder()
{
    QFETCH(QString, index);
    QFETCH(QString, rows);
    QFETCH(QString, expected);
    auto ds = makeDataset(index);
    auto cell = [](const QString &s) { return s == QLatin1String("-") ? QVariant() : QVariant(s); };
    for (const QString &row : rows.split(u' ')) {
        const QStringList parts = row.split(u',');
        // insert() is used on purpose: with an index the place comes from the key and not from the
        // current row, so the result must be the same as for an append. Only the row without an
        // index shows the insert position itself.
        ds->insert();
        ds->fieldByName("LOTE").setAsVariant(cell(parts[0]));
        ds->fieldByName("ORDEM").setAsVariant(cell(parts[1]));
        ds->fieldByName("NOME").setAsVariant(cell(parts[2]));
        ds->post();
        // The posted row stays current.
        QCOMPARE(ds->fieldByName("NOME").asVariant(), cell(parts[2]));
    }
    QCOMPARE(rowNames(*ds), expected);

    // Sorting again after the fact gives the same order.
    ds->setIndexFieldNames(QString());
    ds->setIndexFieldNames(index);
    QCOMPARE(rowNames(*ds), expected);
}

void TstDataset::postMovesRowToItsSortPlace()
{
    auto ds = makeDataset(QStringLiteral("lote;ordem"));
    addRow(*ds, 1, 1, QStringLiteral("A"));
    addRow(*ds, 1, 2, QStringLiteral("B"));
    addRow(*ds, 2, 1, QStringLiteral("C"));
    // The two passes cover both ways of storing an edit: with logging a post adds a new record,
    // without it the old one is overwritten. Moving A from LOTE 1 to 3 gives B C A with A at index
    // 2, and moving it back restores the start for the next pass. The bookmark and the current row
    // must follow A in both.
    for (const bool logging : { true, false }) {
        ds->setLogChanges(logging);
        ds->first();
        const Bookmark a = ds->bookmark();
        ds->edit();
        ds->fieldByName("LOTE").setAsInteger(3);
        ds->post();
        QCOMPARE(rowNames(*ds), QStringLiteral("B C A"));
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("A"));
        QCOMPARE(ds->bookmark(), a);
        ds->edit();
        ds->fieldByName("LOTE").setAsInteger(1);
        ds->post();
        QCOMPARE(rowNames(*ds), QStringLiteral("A B C"));
        QCOMPARE(ds->recNo(), 0);
    }
}

void TstDataset::manyRowsStaySorted()
{
    Dataset ds(QStringLiteral("QComercial"));
    std::vector<FieldDecl> decls;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "F" + std::to_string(i);
        decls.push_back({ name,
            i % 4 == 0 ? FieldType::String : (i % 4 == 1 ? FieldType::Float : FieldType::Int32),
            100, false, {}, {} });
    }
    ds.declareFields(decls);
    ds.setIndexFieldNames(QStringLiteral("F2;F3"));
    ds.CreateDataSet();
    QSignalSpy resets(&ds, &Dataset::dataReset);
    // A fixed seed gives the same keys on each run, so a failure can be repeated. F2 takes one of
    // 50 values and repeats often over 10000 rows, which leaves the order to F3; F3 is the row
    // number and never repeats.
    std::mt19937 random(7);
    // Controls are switched off for the bulk load, so the 10000 posts are reported as a single
    // dataReset on enabling instead of one notice per row. The spy above checks exactly that.
    ds.disableControls();
    for (int row = 0; row < 10000; ++row) {
        ds.insert();
        for (int i = 0; i < 40; ++i) {
            Field &f = ds.field(i);
            if (i == 2)
                f.setAsInteger(int(random() % 50));
            else if (i == 3)
                f.setAsInteger(row);
            else if (f.type() == FieldType::String)
                f.setAsString(QStringLiteral("texto de uma descrição %1").arg(row));
            else if (f.type() == FieldType::Float)
                f.setAsFloat(row * 1.25);
            else
                f.setAsInteger(i);
        }
        ds.post();
    }
    ds.enableControls();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(ds.recordCount(), 10000);
    for (int r = 1; r < ds.recordCount(); ++r) {
        const qint64 a = ds.valueAt(r - 1, 2).intValue(), b = ds.valueAt(r, 2).intValue();
        // The comparison is strict: two neighbours with equal F2 must have rising F3. Rows are
        // inserted in random F2 order, so each post has to find its place among those already
        // there.
        QVERIFY(a < b || (a == b && ds.valueAt(r - 1, 3).intValue() < ds.valueAt(r, 3).intValue()));
    }
}

// --- change log -------------------------------------------------------------------------------

void TstDataset::changeLog_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("states");    // every record's state, in record order
    QTest::addColumn<QString>("log");       // CHANGE_LOG
    QTest::addColumn<QString>("live");      // the rows, in view order
    QTest::addColumn<QString>("written");   // RowState of every written ROW
    QTest::addColumn<QString>("cancelled"); // the rows after cancelUpdates
    QTest::addColumn<QString>("cancelledStates");

    QTest::newRow("inserted while logging") << "+A +B +C"
                                            << "4 4 4"
                                            << "1 0 4 2 0 4 3 0 4"
                                            << "A B C"
                                            << "4 4 4"
                                            << ""
                                            << "";
    // What was logged stays logged: deleting B with logging off turns its state from 4 into 6 but
    // adds no entry. D has state 0 because it was never logged. Cancelling takes back the three
    // logged inserts, B among them, and keeps D.
    QTest::newRow("one added and one deleted after logging stopped") << "+A +B +C off +D -B"
                                                                     << "4 6 4 0"
                                                                     << "1 0 4 2 0 4 3 0 4"
                                                                     << "A C D"
                                                                     << "4 6 4 0"
                                                                     << "D"
                                                                     << "0";
    QTest::newRow("modified while logging") << "off +A +B on ~A>X"
                                            << "1 0 8"
                                            << "3 1 8"
                                            << "X B"
                                            << "1 0 8"
                                            << "A B"
                                            << "0 0";
    // Each rename adds a record. The superseded ones gain 1: A goes from 4 to 5 and B from 12 to
    // 13, while the last version has 12, that is 8 for modified plus 4 for a row that began as an
    // insert. Cancelling follows the chain back to the insert, so nothing remains.
    QTest::newRow("chain that began with an insert") << "+A ~A>B ~B>C"
                                                     << "5 13 12"
                                                     << "1 0 4 2 1 8 3 2 8"
                                                     << "C"
                                                     << "5 13 12"
                                                     << ""
                                                     << "";
    QTest::newRow("deleted while logging") << "off +A +B on -A"
                                           << "2 0"
                                           << "1 0 2"
                                           << "B"
                                           << "2 0"
                                           << "A B"
                                           << "0 0";
    QTest::newRow("inserted, then deleted, while logging") << "+A +B -A"
                                                           << "6 4"
                                                           << "1 0 4 2 0 4 1 0 2"
                                                           << "B"
                                                           << "6 4"
                                                           << ""
                                                           << "";
    // The delete falls on the newest version, whose state becomes 8 + 2 = 10, while the first
    // record is marked 1 as superseded. Cancel undoes both entries and brings back A with state 0.
    QTest::newRow("modified, then deleted") << "off +A on ~A>B -B"
                                            << "1 10"
                                            << "2 1 8 2 0 2"
                                            << ""
                                            << "1 10"
                                            << "A"
                                            << "0";
    QTest::newRow("modified in place without logging") << "+A off ~A>B"
                                                       << "4"
                                                       << "1 0 4"
                                                       << "B"
                                                       << "4"
                                                       << ""
                                                       << "";
    // With an empty log the deleted record is not written: two records are held, "0 2", but one
    // ROW is saved. Where a log exists its entries refer to records by number, and the deleted
    // ones are written as well.
    QTest::newRow("nothing logged") << "off +A +B ~A>C -B"
                                    << "0 2"
                                    << ""
                                    << "C"
                                    << "0"
                                    << "C"
                                    << "0 2";
    QTest::newRow("nothing logged, logging on at save") << "off +A +B on"
                                                        << "0 0"
                                                        << ""
                                                        << "A B"
                                                        << "0 0"
                                                        << "A B"
                                                        << "0 0";
}

void TstDataset::changeLog()
{
    QFETCH(QString, script);
    QFETCH(QString, states);
    QFETCH(QString, log);
    QFETCH(QString, live);
    QFETCH(QString, written);
    QFETCH(QString, cancelled);
    QFETCH(QString, cancelledStates);

    auto ds = makeDataset();
    runScript(*ds, script);
    QCOMPARE(recordStates(*ds), states);
    QCOMPARE(logText(*ds), log);
    QCOMPARE(rowNames(*ds), live);

    // What the file receives.
    const QString bytes = QString::fromLatin1(ds->saveToBytes());
    const auto logMatch
        = QRegularExpression(QStringLiteral("CHANGE_LOG=\"([^\"]*)\"")).match(bytes);
    // A file without the attribute is treated as an empty log, which is what the tables expect for
    // scripts that log nothing.
    QCOMPARE(logMatch.hasMatch() ? logMatch.captured(1) : QString(), log);
    QStringList rowStates;
    // The lookahead asks for a blank or a slash after ROW, so longer tag names that begin with it,
    // such as ROWDATA, are not counted. A row without RowState counts as 0, matching the state of
    // an unchanged record.
    auto rows = QRegularExpression(QStringLiteral("<ROW(?=[ /])( RowState=\"(\\d+)\")?"))
                    .globalMatch(bytes);
    while (rows.hasNext()) {
        const auto m = rows.next();
        rowStates << (m.hasCaptured(2) ? m.captured(2) : QStringLiteral("0"));
    }
    QCOMPARE(rowStates.join(u' '), written);

    ds->cancelUpdates();
    QCOMPARE(rowNames(*ds), cancelled);
    QCOMPARE(recordStates(*ds), cancelledStates);
    QVERIFY(ds->packet().changeLog.empty());
    QCOMPARE(ds->state(), DatasetState::Browse);
}

// A save keeps the change log's text for the next, which writes only the entries added since:
// whatever the log went through between two saves, the file holds what writing it whole gives.
void TstDataset::savedChangeLogFollowsTheLog_data()
{
    QTest::addColumn<QString>("steps"); // scripts, each followed by a save; "cancel", "empty"
    QTest::newRow("entries added between saves") << "+A +B | ~A>X | -B +C | off ~C>D | on +E";
    QTest::newRow("cancelled, then as many entries") << "+A +B | cancel | +C +D";
    // The last entry kept is found again at its place: only the cancel tells the rest apart.
    QTest::newRow("cancelled, then the same last entry") << "+A +B | cancel | off +X on -X +Y";
    QTest::newRow("emptied, then more entries") << "+A +B +C | empty | +D +E +F +G";
    // Covers a first save whose kept text is empty, followed by a log that starts, vanishes and
    // starts again.
    QTest::newRow("saved without a log, then with one") << "off +A | on ~A>B | cancel | +C";
}

void TstDataset::savedChangeLogFollowsTheLog()
{
    QFETCH(QString, steps);
    auto ds = makeDataset();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QTeste.xml"));
    for (const QString &step : steps.split(u'|')) {
        const QString s = step.trimmed();
        if (s == QLatin1String("cancel"))
            ds->cancelUpdates();
        else if (s == QLatin1String("empty"))
            ds->emptyDataSet();
        else
            runScript(*ds, s);
        // Saves to the same path after each step, because the kept text is built up from one save
        // to the next on the same dataset. Comparing after each step, not just at the end, shows
        // by its script which step went wrong.
        QVERIFY(ds->SaveToFile(path));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray whole = QByteArray::fromStdString(ds->saveToBytes());
        QVERIFY2(written.readAll() == whole, qPrintable(s));
    }
}

// A bookmark names the row, not its position. B is at index 1 under either index, but after its
// ORDEM becomes 9 it moves to index 2 and the same bookmark must find it there with the new value.
// Once the row is deleted the bookmark is refused with an error, and 0 is never a valid one.
void TstDataset::bookmarks()
{
    auto ds = makeDataset(QStringLiteral("LOTE"));
    addRow(*ds, 3, 1, QStringLiteral("A"));
    addRow(*ds, 2, 2, QStringLiteral("B"));
    addRow(*ds, 1, 3, QStringLiteral("C"));
    QVERIFY(ds->locate(QStringLiteral("NOME"), { QStringLiteral("B") }));
    const Bookmark b = ds->bookmark();

    ds->setIndexFieldNames(QStringLiteral("ORDEM"));
    QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("B")); // stays current
    ds->first();
    ds->gotoBookmark(b);
    QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("B"));
    QCOMPARE(ds->recNo(), 1);

    // A new version of the row keeps its bookmark.
    ds->edit();
    ds->fieldByName("ORDEM").setAsInteger(9);
    ds->post();
    ds->first();
    QVERIFY(ds->bookmarkValid(b));
    ds->gotoBookmark(b);
    QCOMPARE(ds->fieldByName("ORDEM").asInteger(), 9);
    QCOMPARE(ds->recNo(), 2);

    ds->remove();
    QVERIFY(!ds->bookmarkValid(b));
    QCOMPARE(errorOf([&] { ds->gotoBookmark(b); }), QStringLiteral("QTeste: Record not found"));
    QVERIFY(!ds->bookmarkValid(0));
}

// Bookmarks as the change log moves rows between records: kept by a new version, dropped with
// an inserted row that is cancelled, back for a deleted row that is restored, and never valid
// beyond the ones handed out.
void TstDataset::bookmarksThroughTheChangeLog()
{
    auto ds = makeDataset();
    // A and B are entered without logging so that they count as original rows, which cancelUpdates
    // must preserve; C is logged and will go. Logging is switched back on before the edits.
    ds->setLogChanges(false);
    addRow(*ds, 1, 1, QStringLiteral("A"));
    addRow(*ds, 1, 2, QStringLiteral("B"));
    ds->setLogChanges(true);
    ds->first();
    const Bookmark a = ds->bookmark();
    ds->next();
    const Bookmark b = ds->bookmark();
    QVERIFY(a != b);

    // Two edits in a row make a chain of three versions of B. The bookmark has to follow to the
    // newest one, and back to the first after the cancel.
    ds->edit();
    ds->fieldByName("NOME").setAsString(QStringLiteral("B2"));
    ds->post();
    ds->edit();
    ds->fieldByName("NOME").setAsString(QStringLiteral("B3"));
    ds->post();
    QCOMPARE(ds->bookmark(), b);
    addRow(*ds, 1, 3, QStringLiteral("C"));
    const Bookmark c = ds->bookmark();
    QVERIFY(c != a && c != b);
    ds->first();
    ds->remove();
    QVERIFY(!ds->bookmarkValid(a));
    ds->gotoBookmark(b);
    QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("B3"));
    // Values never handed out must be answered with false, both just past the last one and far
    // beyond 32 bits, so that a lookup by number cannot wrap round or run past its table.
    QVERIFY(!ds->bookmarkValid(c + 1));
    QVERIFY(!ds->bookmarkValid(Bookmark(1) << 40));

    ds->cancelUpdates();
    QVERIFY(ds->bookmarkValid(a));
    QVERIFY(ds->bookmarkValid(b));
    QVERIFY(!ds->bookmarkValid(c));
    ds->gotoBookmark(b);
    QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("B"));
    ds->gotoBookmark(a);
    QCOMPARE(ds->fieldByName("NOME").asString(), QStringLiteral("A"));

    // A row added after the cancel gets a bookmark of its own, never the cancelled row's.
    addRow(*ds, 1, 4, QStringLiteral("D"));
    const Bookmark d = ds->bookmark();
    QVERIFY(d != a && d != b && d != c);
    QVERIFY(!ds->bookmarkValid(c));

    ds->emptyDataSet();
    QVERIFY(!ds->bookmarkValid(a));
    QVERIFY(!ds->bookmarkValid(d));
    addRow(*ds, 2, 1, QStringLiteral("E"));
    // Emptying must not restart the numbering in a way that gives E the last bookmark handed out
    // before, or a caller that still held d would land on an unrelated row.
    QVERIFY(ds->bookmark() != d);
    QVERIFY(ds->bookmarkValid(ds->bookmark()));
}

// --- locate --------------------------------------------------------------------------------

void TstDataset::locate_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("partial");
    // Where several rows match, the first in view order is expected: "CAN" as a case-insensitive
    // prefix fits 1.1 and 1.2 and finds 1.1. Keys in numeric fields compare by value even with the
    // partial option, which applies to text; thus "2" finds LOTE 2, and "2.50" finds 2.5.
    QTest::addColumn<QString>("found"); // "lote.ordem", or empty when nothing matches

    const QString n = QStringLiteral("NOME");
    QTest::newRow("exact") << n << QVariantList { "Caneta 1" } << false << false << "1.1";
    QTest::newRow("exact, case counts") << n << QVariantList { "caneta 1" } << false << false << "";
    QTest::newRow("case-insensitive") << n << QVariantList { "CANETA 1" } << true << false << "1.1";
    QTest::newRow("accented, case-insensitive")
        << n << QVariantList { "LÁPIS" } << true << false << "2.1";
    QTest::newRow("partial") << n << QVariantList { "Can" } << false << true << "1.1";
    QTest::newRow("partial, case counts") << n << QVariantList { "can" } << false << true << "1.2";
    QTest::newRow("partial, case-insensitive")
        << n << QVariantList { "CAN" } << true << true << "1.1";
    QTest::newRow("partial needs the whole prefix")
        << n << QVariantList { "Caneta 1x" } << false << true << "";
    // An empty prefix would ordinarily fit any text, but here it finds only the row named "*".
    // Without the partial option the same empty text stands for null and finds 3.1.
    QTest::newRow("empty partial matches only an asterisk")
        << n << QVariantList { "" } << true << true << "2.2";
    QTest::newRow("empty text matches null") << n << QVariantList { "" } << false << false << "3.1";
    QTest::newRow("null") << n << QVariantList { QVariant() } << false << false << "3.1";
    QTest::newRow("integers given as text")
        << "lote;ORDEM" << QVariantList { "2", "2" } << false << true << "2.2";
    QTest::newRow("integers") << "LOTE;ORDEM" << QVariantList { 3, 1 } << false << false << "3.1";
    QTest::newRow("float by value") << "VALOR" << QVariantList { 3 } << false << false << "1.2";
    QTest::newRow("float from text")
        << "VALOR" << QVariantList { "2.50" } << false << false << "1.1";
    QTest::newRow("mixed keys") << "LOTE;NOME" << QVariantList { 1, "caneta" } << true << true
                                << "1.1";
    QTest::newRow("no match") << "LOTE" << QVariantList { 9 } << false << false << "";
}

void TstDataset::locate()
{
    QFETCH(QString, fields);
    QFETCH(QVariantList, values);
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, partial);
    QFETCH(QString, found);

    auto ds = makeDataset(QStringLiteral("LOTE;ORDEM"));
    addRow(*ds, 1, 1, QStringLiteral("Caneta 1"), 2.5);
    addRow(*ds, 1, 2, QStringLiteral("caneta 2"), 3);
    addRow(*ds, 2, 1, QStringLiteral("Lápis"));
    addRow(*ds, 2, 2, QStringLiteral("*"), 1);
    addRow(*ds, 3, 1, QVariant(), 4);
    // Starts on the last row, 3.1. A hit on an earlier row shows that the search does not begin at
    // the current row, and a miss must leave 3.1 current. Rows that expect 3.1 as a hit rely on
    // the returned flag to tell them from a miss.
    ds->setRecNo(4);

    const bool hit = ds->locate(fields, values, LocateOptions { caseInsensitive, partial });
    QCOMPARE(hit, !found.isEmpty());
    const QString at
        = ds->fieldByName("LOTE").asString() + u'.' + ds->fieldByName("ORDEM").asString();
    QCOMPARE(at, found.isEmpty() ? QStringLiteral("3.1") : found); // a miss does not move
}

// A key that cannot be compared is an error, not a miss: text that is no number for an integer
// field, an unknown field, or fewer values than fields. Returning false instead would look like
// "no such row".
void TstDataset::locateErrors()
{
    auto ds = makeDataset();
    addRow(*ds, 1, 1, QStringLiteral("A"));
    QCOMPARE(errorOf([&] { ds->locate(QStringLiteral("LOTE"), { QStringLiteral("abc") }); }),
        QStringLiteral("'abc' is not a valid integer value"));
    QCOMPARE(errorOf([&] { ds->locate(QStringLiteral("XPTO"), { 1 }); }),
        QStringLiteral("QTeste: Field 'XPTO' not found"));
    QVERIFY(
        errorOf([&] { ds->locate(QStringLiteral("LOTE;ORDEM"), { 1 }); }).startsWith("QTeste: "));
}

// --- filter --------------------------------------------------------------------------------

namespace {
// Six rows chosen so that filters can tell them apart: a null VALOR in 2.1, a null NOME in 3.1, a
// zero in 3.2, names differing in case, and a quote inside a name. Changing a row affects the
// expected lists of several filter tests.
void addFilterRows(Dataset &ds)
{
    addRow(ds, 1, 1, QStringLiteral("Caneta 1"), 2.5);
    addRow(ds, 1, 2, QStringLiteral("caneta"), 3);
    addRow(ds, 2, 1, QStringLiteral("Lápis"));
    addRow(ds, 2, 2, QStringLiteral("*"), 1);
    addRow(ds, 3, 1, QVariant(), 4);
    addRow(ds, 3, 2, QStringLiteral("D'Ávila"), 0);
}
} // namespace

void TstDataset::filter_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("rows");
    QTest::newRow("equal") << "LOTE = 1"
                           << "1.1 1.2";
    QTest::newRow("as the questionnaire builds it") << "LOTE = 2  AND ORDEM = 2 "
                                                    << "2.2";
    QTest::newRow("names and AND in any case") << "lote >= 2 and Valor > 0"
                                               << "2.2 3.1";
    // Row 2.1 has no VALOR and 3.2 has 0, so both are left out. A comparison with null fails under
    // any operator; "<>" therefore skips the row without a name too.
    QTest::newRow("nulls never pass") << "VALOR > 0"
                                      << "1.1 1.2 2.2 3.1";
    QTest::newRow("not equal skips nulls") << "NOME <> 'Caneta 1'"
                                           << "1.2 2.1 2.2 3.2";
    QTest::newRow("quoted text") << "NOME = 'Caneta 1'"
                                 << "1.1";
    QTest::newRow("escaped quote") << "NOME = 'D''Ávila'"
                                   << "3.2";
    // 'C', 'L', '*' and 'D' have byte values below 'a' (0x61) and pass; "caneta" begins with 'c'
    // (0x63) and does not, and the null name is skipped.
    QTest::newRow("text order by bytes") << "NOME < 'a'"
                                         << "1.1 2.1 2.2 3.2";
    QTest::newRow("less or equal") << "ORDEM <= 1"
                                   << "1.1 2.1 3.1";
    QTest::newRow("greater") << "ORDEM > 1"
                             << "1.2 2.2 3.2";
    QTest::newRow("less") << "VALOR < 1"
                          << "3.2";
    QTest::newRow("negative and decimal numbers") << "VALOR > -0.5  AND VALOR <= 2.5"
                                                  << "1.1 2.2 3.2";
    QTest::newRow("number in quotes") << "VALOR = '2.5'"
                                      << "1.1";
    QTest::newRow("bracketed name") << "[LOTE] = 3"
                                    << "3.1 3.2";
    QTest::newRow("blank") << "  "
                           << "1.1 1.2 2.1 2.2 3.1 3.2";
}

void TstDataset::filter()
{
    QFETCH(QString, expr);
    QFETCH(QString, rows);
    auto ds = makeDataset(QStringLiteral("LOTE;ORDEM"));
    addFilterRows(*ds);
    ds->setFilter(expr);
    // Setting the text alone changes nothing; only setFiltered puts it in force. Both halves are
    // compared so that neither a filter applied too early nor one never applied goes unnoticed.
    QCOMPARE(rowKeys(*ds), QStringLiteral("1.1 1.2 2.1 2.2 3.1 3.2")); // not yet filtered
    QCOMPARE(errorOf([&] { ds->setFiltered(true); }), QStringLiteral("<no error>"));
    QCOMPARE(rowKeys(*ds), rows);
    ds->setFiltered(false);
    QCOMPARE(ds->recordCount(), 6);
}

void TstDataset::badFilter_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("message");
    // Positions in the messages count from 1. In this text the '=' is at 6, two blanks follow, and
    // the word AND found in place of a value begins at 9.
    QTest::newRow("value missing before AND")
        << "LOTE =  AND ORDEM = 1 "
        << "QTeste: Invalid filter \"LOTE =  AND ORDEM = 1 \": a number or a quoted text was "
           "expected after \"LOTE =\" at position 9";
    QTest::newRow("OR") << "LOTE = 1 OR ORDEM = 2"
                        << "QTeste: Invalid filter \"LOTE = 1 OR ORDEM = 2\": \"AND\" was expected "
                           "at position 10";
    QTest::newRow("no operator")
        << "LOTE 1"
        << "QTeste: Invalid filter \"LOTE 1\": a comparison operator was expected after "
           "\"LOTE\" at position 6";
    QTest::newRow("no field") << "= 1"
                              << "QTeste: Invalid filter \"= 1\": a field name was expected at "
                                 "position 1";
    // The text has 12 characters, so 13 is the place just past its end, where the field name is
    // missing.
    QTest::newRow("dangling AND") << "LOTE = 1 AND"
                                  << "QTeste: Invalid filter \"LOTE = 1 AND\": a field name was "
                                     "expected at position 13";
    QTest::newRow("open quote")
        << "NOME = 'abc"
        << "QTeste: Invalid filter \"NOME = 'abc\": the text that starts at position 8 has "
           "no closing quote";
    QTest::newRow("unknown field") << "XPTO = 1"
                                   << "QTeste: Field 'XPTO' not found";
    QTest::newRow("text for a number")
        << "LOTE = 'um'"
        << "QTeste: Invalid filter \"LOTE = 'um'\": 'um' is not a valid value for field 'LOTE'";
    // The position is that of the 1 itself, not of the letters after it: digits run together with
    // a word are refused as a value altogether, not read as 1 with something left over.
    QTest::newRow("number glued to a word")
        << "LOTE = 1ORDEM"
        << "QTeste: Invalid filter \"LOTE = 1ORDEM\": a number or a quoted text was expected "
           "after \"LOTE =\" at position 8";
}

void TstDataset::badFilter()
{
    QFETCH(QString, expr);
    QFETCH(QString, message);
    auto ds = makeDataset(QStringLiteral("LOTE;ORDEM"));
    addFilterRows(*ds);

    // Errors surface at the moment the filter takes effect. After a refusal the dataset must be
    // left unfiltered with its six rows, not with an empty or half-filtered view.
    ds->setFilter(expr); // not in force: nothing is checked yet
    QCOMPARE(errorOf([&] { ds->setFiltered(true); }), message);
    QVERIFY(!ds->filtered());
    QCOMPARE(ds->recordCount(), 6);

    // Set while filtered: refused at once, the previous filter stays in force.
    ds->setFilter(QStringLiteral("LOTE = 1"));
    ds->setFiltered(true);
    QCOMPARE(errorOf([&] { ds->setFilter(expr); }), message);
    QCOMPARE(ds->filter(), QStringLiteral("LOTE = 1"));
    QCOMPARE(rowKeys(*ds), QStringLiteral("1.1 1.2"));
}

void TstDataset::filterHidesRowsFromNavigation()
{
    auto ds = makeDataset(QStringLiteral("LOTE;ORDEM"));
    addFilterRows(*ds);
    // Index 2 is row 2.1, whose VALOR is null. The filter hides it, and from then on it can be
    // reached neither by bookmark nor by locate, although it remains stored.
    ds->setRecNo(2);
    const Bookmark lapis = ds->bookmark();
    ds->setFilter(QStringLiteral("VALOR > 0"));
    ds->setFiltered(true);
    QCOMPARE(ds->recordCount(), 4);
    QVERIFY(!ds->bookmarkValid(lapis));
    QVERIFY(!ds->locate(QStringLiteral("NOME"), { QStringLiteral("Lápis") }));
    QStringList seen;
    for (ds->first(); !ds->eof(); ds->next())
        seen << ds->fieldByName("LOTE").asString() + u'.' + ds->fieldByName("ORDEM").asString();
    QCOMPARE(seen.join(u' '), QStringLiteral("1.1 1.2 2.2 3.1"));

    // A row that no longer passes after its post leaves the view.
    ds->first();
    ds->edit();
    // Clearing VALOR makes row 1.1 fail "VALOR > 0". The post removes it from the view, the next
    // row moves up, and the current index stays 0.
    ds->fieldByName("VALOR").clear();
    ds->post();
    QCOMPARE(rowKeys(*ds), QStringLiteral("1.2 2.2 3.1"));
    QCOMPARE(ds->recNo(), 0);

    // Saving writes every row, whatever the filter.
    ds->setLogChanges(false);
    const std::string bytes = ds->saveToBytes();
    // six rows and the superseded version
    QCOMPARE(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("<ROW[ /]"))), 7);
}

// --- assignment ---------------------------------------------------------------------------

void TstDataset::textAssignment_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("stored"); // Windows-1252 bytes; "<null>" for null

    const QString nome = QStringLiteral("NOME"); // width 10
    QTest::newRow("plain") << nome << "abc" << QByteArray("abc");
    QTest::newRow("trailing blanks dropped") << nome << "abc   " << QByteArray("abc");
    QTest::newRow("leading blanks kept") << nome << "  abc" << QByteArray("  abc");
    QTest::newRow("empty is null") << nome << "" << QByteArray("<null>");
    QTest::newRow("blanks alone are null") << nome << "   " << QByteArray("<null>");
    QTest::newRow("cut to the width") << nome << "0123456789AB" << QByteArray("0123456789");
    // The order of the two steps shows here: cutting to 10 bytes leaves "012345678 " with a
    // trailing blank, which is then dropped. Dropping blanks before the cut would leave one at the
    // end of the stored value.
    QTest::newRow("cut, then trailing blanks dropped")
        << nome << "012345678 X" << QByteArray("012345678");
    QTest::newRow("accents are one byte") << nome << "ação" << QByteArray("a\xE7\xE3o");
    // Twelve characters go in and ten bytes stay. The width applies to the one-byte form, so an
    // accented letter takes one place and not the two it would need in UTF-8.
    QTest::newRow("width counts bytes") << nome << "çççççççççççç" << QByteArray(10, '\xE7');
    QTest::newRow("euro sign") << nome << "€ 1" << QByteArray("\x80 1");
    QTest::newRow("outside the code page") << nome << "日本x" << QByteArray("??x");
    QTest::newRow("line break kept") << nome << "a\r\nb" << QByteArray("a\r\nb");
    QTest::newRow("default width 20") << "OBS" << QString(25, u'x') << QByteArray(20, 'x');
}

void TstDataset::textAssignment()
{
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(QByteArray, stored);
    auto ds = makeDataset();
    ds->insert();
    Field &f = ds->fieldByName(field.toStdString());
    f.setAsString(input);
    const Value v = f.value();
    if (stored == "<null>") {
        QVERIFY(v.isNull());
    } else {
        QCOMPARE(v.kind(), Value::Kind::Text);
        // Compares the raw stored bytes with their length instead of the decoded text, so a wrong
        // code page cannot be hidden by decoding it the same wrong way.
        QCOMPARE(QByteArray(v.bytes().data(), qsizetype(v.bytes().size())), stored);
    }
    // The same rules hold through a variant, and after the post.
    f.setAsVariant(input);
    ds->post();
    QCOMPARE(ds->fieldByName(field.toStdString()).value(), v);
}

void TstDataset::conversions_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected"); // asVariant() after the write
    QTest::addColumn<QString>("error");

    const QString i = QStringLiteral("LOTE"), f = QStringLiteral("VALOR"),
                  d = QStringLiteral("DATA"), b = QStringLiteral("ATIVO"),
                  s = QStringLiteral("NOME"), t = QStringLiteral("MOMENTO");
    const QString none;
    QTest::newRow("text to integer") << i << QVariant("42") << QVariant(42) << none;
    QTest::newRow("text to integer, blanks around")
        << i << QVariant(" -7 ") << QVariant(-7) << none;
    QTest::newRow("empty text to integer") << i << QVariant("") << QVariant() << none;
    QTest::newRow("word to integer")
        << i << QVariant("abc") << QVariant() << "'abc' is not a valid integer value";
    QTest::newRow("digits then letters")
        << i << QVariant("12abc") << QVariant() << "'12abc' is not a valid integer value";
    QTest::newRow("decimal text to integer")
        << i << QVariant("1.5") << QVariant() << "'1.5' is not a valid integer value";
    // Well-formed digits that do not fit get a message of their own, with the field name and the
    // allowed range, instead of the "not a valid integer" text.
    QTest::newRow("beyond 32 bits")
        << i << QVariant("99999999999") << QVariant()
        << "99999999999 is not a valid value for field 'LOTE'. The allowed range is "
           "-2147483648 to 2147483647";
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Other fractions
    // go to the nearest, as 2.6 to 3. Text with a fraction is refused rather than rounded.
    QTest::newRow("float 2.5 to integer") << i << QVariant(2.5) << QVariant(2) << none;
    QTest::newRow("float 3.5 to integer") << i << QVariant(3.5) << QVariant(4) << none;
    QTest::newRow("float -2.5 to integer") << i << QVariant(-2.5) << QVariant(-2) << none;
    QTest::newRow("float 2.6 to integer") << i << QVariant(2.6) << QVariant(3) << none;
    QTest::newRow("date to integer") << i << QVariant(QDate(2024, 1, 1)) << QVariant()
                                     << "Could not convert a value of type Date into type Integer";

    QTest::newRow("text to float") << f << QVariant("12.5") << QVariant(12.5) << none;
    QTest::newRow("text with exponent") << f << QVariant("1e3") << QVariant(1000.0) << none;
    QTest::newRow("comma is no separator")
        << f << QVariant("12,5") << QVariant() << "'12,5' is not a valid floating point value";
    QTest::newRow("integer to float") << f << QVariant(7) << QVariant(7.0) << none;

    QTest::newRow("yyyymmdd") << d << QVariant("20240131") << QVariant(QDate(2024, 1, 31)) << none;
    QTest::newRow("ISO date") << d << QVariant("2024-01-31") << QVariant(QDate(2024, 1, 31))
                              << none;
    // The form in which asString shows a date is not accepted as input. A value written back as
    // text has to use yyyymmdd or the ISO form.
    QTest::newRow("shown date is no date text")
        << d << QVariant("31/01/2024") << QVariant() << "'31/01/2024' is not a valid date";
    QTest::newRow("no such day") << d << QVariant("20240230") << QVariant()
                                 << "'20240230' is not a valid date";
    QTest::newRow("date-time to date") << d << QVariant(QDateTime(QDate(2024, 1, 31), QTime(10, 0)))
                                       << QVariant(QDate(2024, 1, 31)) << none;

    QTest::newRow("ISO date-time")
        << t << QVariant("2024-01-31T14:30:05")
        << QVariant(QDateTime(QDate(2024, 1, 31), QTime(14, 30, 5))) << none;
    QTest::newRow("date to date-time")
        << t << QVariant(QDate(2015, 3, 20)) << QVariant(QDateTime(QDate(2015, 3, 20), QTime(0, 0)))
        << none;

    QTest::newRow("text to boolean") << b << QVariant("true") << QVariant(true) << none;
    QTest::newRow("letter to boolean") << b << QVariant("F") << QVariant(false) << none;
    QTest::newRow("integer to boolean") << b << QVariant(1) << QVariant(true) << none;
    QTest::newRow("word to boolean")
        << b << QVariant("talvez") << QVariant() << "'talvez' is not a valid boolean value";

    QTest::newRow("integer to text") << s << QVariant(7) << QVariant("7") << none;
    QTest::newRow("float to text") << s << QVariant(2.5) << QVariant("2.5") << none;
    QTest::newRow("bytes to text") << s << QVariant(QByteArray("a\xE7")) << QVariant("aç") << none;
    QTest::newRow("null clears") << s << QVariant() << QVariant() << none;
}

void TstDataset::conversions()
{
    QFETCH(QString, field);
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);
    QFETCH(QString, error);
    auto ds = makeDataset();
    ds->insert();
    Field &f = ds->fieldByName(field.toStdString());
    // A previous value, which a failed write keeps.
    if (f.type() == FieldType::Date || f.type() == FieldType::DateTime)
        f.setAsDate(QDate(2000, 1, 1));
    else
        f.setAsVariant(1);
    const Value before = f.value();
    const QString got = errorOf([&] { f.setAsVariant(input); });
    if (!error.isEmpty()) {
        QCOMPARE(got, error);
        QCOMPARE(f.value(), before);
        return;
    }
    QCOMPARE(got, QStringLiteral("<no error>"));
    QCOMPARE(f.asVariant(), expected);
}

// Reads convert on the way out and leave the stored type alone. Milliseconds survive in a
// date-time, a date shows as dd/mm/yyyy, and text that is no number raises an error on asInteger
// instead of reading as 0, which is kept for null.
void TstDataset::readConversions()
{
    auto ds = makeDataset();
    ds->insert();
    ds->fieldByName("NOME").setAsString(QStringLiteral("12"));
    ds->fieldByName("VALOR").setAsFloat(2.5);
    ds->fieldByName("DATA").setAsDate(QDate(2024, 1, 31));
    ds->fieldByName("MOMENTO").setAsDateTime(QDateTime(QDate(2024, 1, 31), QTime(14, 30, 5, 123)));
    ds->fieldByName("ATIVO").setAsBoolean(true);
    QCOMPARE(ds->fieldByName("NOME").asInteger(), 12);
    QCOMPARE(ds->fieldByName("NOME").asFloat(), 12.0);
    QCOMPARE(ds->fieldByName("VALOR").asInteger(), 2); // half to even
    QCOMPARE(ds->fieldByName("VALOR").asString(), QStringLiteral("2.5"));
    QCOMPARE(ds->fieldByName("DATA").asString(), QStringLiteral("31/01/2024"));
    QCOMPARE(ds->fieldByName("MOMENTO").asDateTime().time(), QTime(14, 30, 5, 123));
    QCOMPARE(ds->fieldByName("MOMENTO").asDate(), QDate(2024, 1, 31));
    QCOMPARE(ds->fieldByName("ATIVO").asString(), QStringLiteral("True"));
    ds->fieldByName("NOME").setAsString(QStringLiteral("doze"));
    QCOMPARE(errorOf([&] { ds->fieldByName("NOME").asInteger(); }),
        QStringLiteral("'doze' is not a valid integer value"));
}

// --- calculated fields and signals ---------------------------------------------------------

void TstDataset::calculatedFields()
{
    auto ds = makeDataset(QStringLiteral("LOTE"));
    int runs = 0;
    ds->onCalcFields = [&](Dataset &d) {
        ++runs;
        d.fieldByName("TOTAL").setAsFloat(d.fieldByName("VALOR").asFloat() * 2);
    };
    addRow(*ds, 1, 1, QStringLiteral("A"), 1.5);
    addRow(*ds, 2, 1, QStringLiteral("B"), 10);
    const int total = ds->fieldByName("TOTAL").index();

    // Entering the rows may already have run the hook, so the count starts afresh. Three reads
    // over two rows must cost two runs: the second read of row 0 comes from the kept result.
    runs = 0;
    QCOMPARE(ds->valueAt(0, total).floatValue(), 3.0);
    QCOMPARE(ds->valueAt(1, total).floatValue(), 20.0);
    QCOMPARE(ds->valueAt(0, total).floatValue(), 3.0);
    QCOMPARE(runs, 2); // once per row until it changes

    ds->first();
    ds->edit();
    ds->fieldByName("VALOR").setAsFloat(4);
    // While editing, the total must come from the unsaved value, 4 * 2 = 8, and not from the
    // result kept for the stored row.
    QCOMPARE(ds->fieldByName("TOTAL").asFloat(), 8.0); // follows the buffer
    ds->post();
    QCOMPARE(ds->fieldByName("TOTAL").asFloat(), 8.0);
    QCOMPARE(ds->valueAt(0, total).floatValue(), 8.0);
    // Overwritten in place when not logging: recomputed just the same.
    ds->setLogChanges(false);
    ds->edit();
    ds->fieldByName("VALOR").setAsFloat(5);
    ds->post();
    QCOMPARE(ds->valueAt(0, total).floatValue(), 10.0);

    // Never stored, never written.
    for (const PacketField &c : ds->packet().fields)
        QVERIFY(c.name != "TOTAL");
    QVERIFY(!QByteArray::fromStdString(ds->saveToBytes()).contains("TOTAL"));

    // The hook may set calculated fields only.
    ds->onCalcFields = [](Dataset &d) { d.fieldByName("VALOR").setAsFloat(1); };
    // The kept totals have to be dropped first; otherwise the read below could be answered without
    // running the new hook, and the refusal would never happen.
    ds->invalidateCalcFields();
    QVERIFY(
        errorOf([&] { ds->fieldByName("TOTAL").asFloat(); }).startsWith("QTeste: Field 'VALOR'"));
}

void TstDataset::controlsSuspended()
{
    auto ds = makeDataset(QStringLiteral("LOTE"));
    QSignalSpy resets(ds.get(), &Dataset::dataReset);
    QSignalSpy rowsMoved(ds.get(), &Dataset::currentRowChanged);
    QSignalSpy states(ds.get(), &Dataset::stateChanged);
    QSignalSpy changed(ds.get(), &Dataset::fieldChanged);
    QSignalSpy fields(ds.get(), &Dataset::fieldAssigned);

    // Disabled twice to show that the calls nest: the first enable must stay silent and the second
    // sends one reset for everything that happened meanwhile. A surplus enable must neither send
    // another nor push the count below zero, which would upset the next pair.
    ds->disableControls();
    ds->disableControls();
    QVERIFY(ds->controlsDisabled());
    addRow(*ds, 2, 1, QStringLiteral("B"));
    addRow(*ds, 1, 1, QStringLiteral("A"));
    ds->first();
    ds->edit();
    ds->fieldByName("NOME").setAsString(QStringLiteral("Z"));
    ds->post();
    ds->remove();
    ds->enableControls();
    // The four signals meant for display are held back and not queued. fieldAssigned is not among
    // them, because logic depends on it: 4 + 4 for the two rows plus 1 for the edit makes 9.
    QCOMPARE(resets.count() + rowsMoved.count() + states.count() + changed.count(), 0);
    QCOMPARE(fields.count(), 9); // logic events still fire: four per row and the edit
    ds->enableControls();
    QCOMPARE(resets.count(), 1);
    QVERIFY(!ds->controlsDisabled());
    ds->enableControls(); // unmatched: ignored
    QCOMPARE(resets.count(), 1);
}

void TstDataset::rowSignals()
{
    auto ds = makeDataset(QStringLiteral("LOTE"));
    addRow(*ds, 1, 1, QStringLiteral("A"));
    addRow(*ds, 2, 1, QStringLiteral("B"));
    ds->last();
    QSignalSpy resets(ds.get(), &Dataset::dataReset);
    QSignalSpy fields(ds.get(), &Dataset::fieldChanged);
    QSignalSpy moved(ds.get(), &Dataset::rowsMoved);
    QSignalSpy inserted(ds.get(), &Dataset::rowsInserted);
    QSignalSpy states(ds.get(), &Dataset::stateChanged);
    // The post's own notice: every field of one row.
    const auto rowChanges = [&] {
        QList<int> rows;
        for (const QList<QVariant> &args : fields) {
            // The second argument of fieldChanged is the field number, and -1 stands for the whole
            // row. Notices for single fields during the edit are skipped, so the list holds one
            // row number per such post, in order of arrival.
            if (args.at(1).toInt() == -1)
                rows << args.at(0).toInt();
        }
        return rows;
    };

    ds->edit();
    ds->fieldByName("NOME").setAsString(QStringLiteral("C"));
    ds->post(); // in place
    QCOMPARE(rowChanges(), QList<int>({ 1 }));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.at(0).at(0).value<DatasetState>(), DatasetState::Edit);
    QCOMPARE(states.at(1).at(0).value<DatasetState>(), DatasetState::Browse);

    // Changing LOTE from 2 to 0 takes the row from index 1 to 0, so the notice carries its new
    // index and the list grows to 1, 0. A move and an insert have signals of their own; a full
    // reset for either would make a view lose its scroll position and selection.
    ds->edit();
    ds->fieldByName("LOTE").setAsInteger(0);
    ds->post(); // moves: the rows' order changed
    QCOMPARE(moved.count(), 1);
    QCOMPARE(rowChanges(), QList<int>({ 1, 0 }));
    addRow(*ds, 5, 1, QStringLiteral("D"));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(resets.count(), 0);
    // The list has not grown: the new row is reported through rowsInserted alone, without a change
    // notice for the same row.
    QCOMPARE(rowChanges(), QList<int>({ 1, 0 }));
}

QTEST_GUILESS_MAIN(TstDataset)
#include "tst_dataset.moc"

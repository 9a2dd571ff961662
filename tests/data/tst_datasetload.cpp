/*
 * Checks how a Dataset binds declared fields to the columns of an XML data packet, converts and
 * limits their values, logs changes and writes the packet back. Small helpers build packets in
 * memory or locate fixture files, the tests load them through loadFromBytes or LoadFromFile, and
 * what was saved is then checked as raw bytes or through a second Dataset. A dataset is opened by
 * a load or by CreateDataSet, and fields are declared before either. Tests share no dataset, and
 * the ones that write do so in a temporary folder of their own.
 */
#include "data/dataset.h"
#include "data/errors.h"
#include "data/proposalstore.h"
#include "errorof.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The width stays 0 because an Int32 field has no text to limit.
FieldDecl integer(const char *name)
{
    return { name, FieldType::Int32, 0, false, {}, {} };
}

// The width is the most characters the field accepts when a value is assigned. A column with a
// smaller WIDTH narrows it further at load, as widthBinding shows.
FieldDecl text(const char *name, int width)
{
    return { name, FieldType::String, width, false, {}, {} };
}

// The technical questionnaire as the program declares it: a store's own QTecnica, so that
// these loads follow the declaration rather than a copy of it.
struct Tecnica
{
    // The store is held by value, so the dataset that operator-> hands out lives only as long as
    // this holder. Keep the holder in a local variable for the whole test.
    ProposalStore store { QString() };
    Dataset *operator->() { return &store.QTecnica; }
};

// The braces build the holder directly in the caller's variable, so the store is neither copied
// nor moved.
Tecnica makeTecnica()
{
    return {};
}

QString fixture(const char *name)
{
    // PROPOSTAS_FIXTURES has to be a string literal set by the build, since it is joined to the
    // literal beside it at compile time.
    return QStringLiteral(PROPOSTAS_FIXTURES "/datasets/") + QLatin1String(name);
}

// A file that cannot be opened gives the text "<unreadable>" instead of failing the test.
// saveEndsPendingEdit relies on this to prove that the file did not exist yet at a given moment.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The view borrows the bytes and copies nothing, so the array must outlive it. A temporary passed
// inside a call, as in view(onePacket(...)), lasts until that call's full statement ends, but a
// view of a temporary must not be stored.
std::string_view view(const QByteArray &b)
{
    return { b.constData(), std::size_t(b.size()) };
}

// A packet with one field of the given type attributes and no rows.
QByteArray onePacket(const QByteArray &fieldAttrs)
{
    // The two blanks before DATAPACKET match the header that saveFormats expects from the writer.
    return "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS><FIELD attrname=\"CAMPO\" "
        + fieldAttrs + "/></FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>";
}

// A packet of one field of the given type attributes and one row giving it the value text.
QByteArray oneRowPacket(const QByteArray &fieldAttrs, const QByteArray &value)
{
    // The value goes into the attribute as it stands, without escaping. Callers must pass text
    // that is already valid there, such as the character references in wideRefs.
    return "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS><FIELD attrname=\"CAMPO\" "
        + fieldAttrs + "/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW CAMPO=\"" + value
        + "\"/></ROWDATA></DATAPACKET>";
}

// The loaders' copy: the file's own fields into a declared dataset, field by field by name.
void copyRow(Dataset &from, Dataset &to)
{
    // The insert opens a pending row that post makes permanent. If setValue throws in between,
    // post is not reached and the row is left pending in the target.
    to.insert();
    to.fieldByName("CAMPO").setValue(from.fieldByName("CAMPO").valueRef());
    to.post();
}

// Gives one mark for each row in file order: its RowState number, or "-" when it has none. A file
// with two logged rows and a plain one gives "4 4 -".
QString rowStates(const QByteArray &bytes)
{
    QStringList out;
    // The lookahead keeps ROWDATA from counting as a row. RowState is recognised only as the first
    // attribute, directly after the tag name, which is where the writer puts it. Decoding as
    // Latin-1 maps byte to character one for one, so no content can upset the match.
    auto rows = QRegularExpression(QStringLiteral("<ROW(?=[ /])( RowState=\"(\\d+)\")?"))
                    .globalMatch(QString::fromLatin1(bytes));
    while (rows.hasNext()) {
        const auto m = rows.next();
        out << (m.hasCaptured(2) ? m.captured(2) : QStringLiteral("-"));
    }
    return out.join(u' ');
}

// Returns the first occurrence in the whole text, so it suits attributes that appear once, like
// CHANGE_LOG, or packets with a single field. The name becomes part of the pattern and must hold
// no special characters. "<absent>" tells a missing attribute from one that is present but empty.
QString attribute(const QByteArray &bytes, const char *name)
{
    const auto m = QRegularExpression(QLatin1String(name) + QStringLiteral("=\"([^\"]*)\""))
                       .match(QString::fromLatin1(bytes));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<absent>");
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not run
// as a test: it fills the table for its namesake, which then runs once for each row. A new test
// must be declared here as well as defined.
class TstDatasetLoad : public QObject
{
    Q_OBJECT
private slots:
    void bindsDeclaredFields();
    void unboundColumnWrittenBack();
    void bindingFailures_data();
    void bindingFailures();
    void typeFamilies_data();
    void typeFamilies();
    void widthBinding_data();
    void widthBinding();
    void fileFieldsWithoutDeclarations();
    void loadFailures_data();
    void loadFailures();

    void wideTextKeepsItsCharacters();
    void wideTextCopiedIntoDeclaredField_data();
    void wideTextCopiedIntoDeclaredField();
    void declaredWideWidthSurvivesSave();
    void unsignedBeyondSignedRange_data();
    void unsignedBeyondSignedRange();
    void unsignedBeyondSignedRangeCopied_data();
    void unsignedBeyondSignedRangeCopied();
    void takePacketHandsOverTheRows();

    void roundTrip();
    void startupChangeLog();
    void loadedChangeLogContinues();

    void saveFormats();
    void saveEndsPendingEdit();
    void closedDatasetWritesNothing();
    void readOnlyFileRefused();
    void saveReplacesContentWhole();
    void saveIntoMissingFolder();
};

// --- binding -------------------------------------------------------------------------------

void TstDatasetLoad::bindsDeclaredFields()
{
    auto ds = makeTecnica();
    // The declaration has 24 fields and the file 25 columns. The one left over, OBSERVACAO, stays
    // in the packet without a Field that could reach it.
    ds->LoadFromFile(fixture("tecnica.xml"));
    QCOMPARE(ds->state(), DatasetState::Browse);
    QCOMPARE(ds->fieldCount(), 24);
    QCOMPARE(ds->recordCount(), 3);
    QCOMPARE(ds->packet().fields.size(), std::size_t(25)); // the file's columns
    QVERIFY(!ds->findField("OBSERVACAO"));                 // kept, but out of reach

    QCOMPARE(ds->fieldByName("DESCITEM").width(), 1000); // narrowed to the column
    QCOMPARE(ds->fieldByName("MARCADA").width(), 1);     // narrower: keeps its own

    // Bound by name, whatever the file's order; shown in sort order.
    ds->first();
    QCOMPARE(ds->fieldByName("PONTUACAO").asInteger(), 1);
    QCOMPARE(ds->fieldByName("DESCPONTUACAO").asString(), QStringLiteral("Em 10 dias"));
    QCOMPARE(ds->fieldByName("NOME_CONTATO").asString(), QStringLiteral("Maria"));
    QCOMPARE(ds->fieldByName("NOME_FORNECEDOR").asString(), QStringLiteral("Papelaria Ação & Cia"));
    // A value straight from the file keeps its trailing blanks; an assigned one does not.
    QCOMPARE(ds->fieldByName("DESCITEM").asString(), QStringLiteral("Caneta esferográfica azul  "));
    ds->edit();
    // The blanks here are followed by other text, so they are not trailing and remain. The 1508
    // characters are cut to the field's 1000.
    ds->fieldByName("DESCITEM").setAsString(QStringLiteral("Caneta  ") + QString(1500, u'x'));
    QCOMPARE(ds->fieldByName("DESCITEM").asString().size(), 1000);
    ds->fieldByName("DESCITEM").setAsString(QStringLiteral("Caneta  "));
    QCOMPARE(ds->fieldByName("DESCITEM").asString(), QStringLiteral("Caneta"));
    // Drops the edit, so the next steps read the rows as loaded.
    ds->cancel();
    ds->last();
    QCOMPARE(ds->fieldByName("LOTE").asInteger(), 2);
    // A load leaves change logging on. Code that wants unlogged edits has to turn it off
    // afterwards, as the next test does.
    QVERIFY(ds->logChanges());
}

// An undeclared column must survive a load and save even though the program cannot see it,
// otherwise saving would strip data from the user's file.
void TstDatasetLoad::unboundColumnWrittenBack()
{
    const QByteArray original = readAll(fixture("tecnica.xml"));
    auto ds = makeTecnica();
    ds->loadFromBytes(view(original));
    // Nothing changed: the file comes back byte for byte, extra column and file order included.
    QCOMPARE(QByteArray::fromStdString(ds->saveToBytes(DataFormat::dfBinary)), original);

    // Edits from here on are not entered in the change log.
    ds->setLogChanges(false);
    QVERIFY(
        ds->locate(QStringLiteral("LOTE;ORDEM;GRUPO;ITEMTECNICA;PONTUACAO"), { 1, 1, 1, 1, 2 }));
    ds->edit();
    ds->fieldByName("MARCADA").setAsString(QStringLiteral("S"));
    ds->post();

    // This dataset has no declarations, so its fields are made from the file's own columns. That
    // makes OBSERVACAO readable here, which it is not through the declared dataset.
    Dataset back(QStringLiteral("qAuxDados"));
    back.loadFromBytes(ds->saveToBytes());
    QCOMPARE(back.packet().fields, ds->packet().fields);
    QCOMPARE(back.recordCount(), 3);
    QStringList extra, marks;
    for (back.first(); !back.eof(); back.next()) {
        extra << back.fieldByName("OBSERVACAO").asString();
        marks << back.fieldByName("MARCADA").asString();
    }
    // The middle row has no text in the extra column and the last one contains a CR LF pair. Both
    // must come through an edit and a save of the packet unchanged.
    QCOMPARE(extra,
        QStringList({ QStringLiteral("da entidade"), QString(), QStringLiteral("linha\r\ndois") }));
    QCOMPARE(marks, QStringList({ QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("S") }));
}

// Both files disagree with the declaration on PONTOS alone: one lacks the column, the other gives
// it as r8 where an Int32 is declared.
void TstDatasetLoad::bindingFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing column")
        << fixture("tecnica_sem_pontos.xml") << "QTecnica: Field 'PONTOS' not found";
    QTest::newRow("float for an integer")
        << fixture("tecnica_pontos_r8.xml")
        << "QTecnica: Type mismatch for field 'PONTOS', expecting: Integer actual: Float";
}

void TstDatasetLoad::bindingFailures()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    auto ds = makeTecnica();
    // A good load comes first so that the checks below can show the failed one discarding data. A
    // dataset never opened would also have no records.
    ds->LoadFromFile(fixture("tecnica.xml"));
    QCOMPARE(errorOf([&] { ds->LoadFromFile(file); }), message);
    // The failed load leaves the dataset closed: the earlier data is gone.
    QCOMPARE(ds->state(), DatasetState::Closed);
    QCOMPARE(ds->recordCount(), 0);
    // The declared fields outlive the failed load. On a closed dataset they read as null, and
    // saving gives empty bytes instead of an error.
    QVERIFY(ds->fieldByName("PONTOS").isNull());
    QVERIFY(ds->saveToBytes().empty());
}

// Pairs a declared type with a column type and tells whether they bind. A family of column types
// is accepted for one declaration, and a refused pair names both types in the message.
void TstDatasetLoad::typeFamilies_data()
{
    QTest::addColumn<int>("declared");
    QTest::addColumn<QByteArray>("column"); // the FIELD's attributes after attrname
    QTest::addColumn<QString>("error");     // empty when the field binds

    const int i = int(FieldType::Int32), f = int(FieldType::Float), s = int(FieldType::String),
              d = int(FieldType::Date), t = int(FieldType::DateTime), b = int(FieldType::Boolean);
    const QString ok;
    // The message spells the field as it was declared, 'campo', while the packet's column is
    // CAMPO. Rows that bind therefore also show that names match regardless of case.
    const QString mismatch
        = QStringLiteral("Q: Type mismatch for field 'campo', expecting: %1 actual: %2");

    // An Int32 field takes the integer columns whose range fits in 32 signed bits. A ui2 column
    // ends at 65535 and binds, but ui4 reaches 4294967295, beyond 2147483647, and is refused along
    // with i8 and ui8.
    QTest::newRow("i1") << i << QByteArray("fieldtype=\"i1\"") << ok;
    QTest::newRow("i2") << i << QByteArray("fieldtype=\"i2\"") << ok;
    QTest::newRow("I4 in capitals") << i << QByteArray("fieldtype=\"I4\"") << ok;
    QTest::newRow("autoinc") << i << QByteArray("fieldtype=\"i4\" SUBTYPE=\"Autoinc\"") << ok;
    QTest::newRow("ui1") << i << QByteArray("fieldtype=\"ui1\"") << ok;
    QTest::newRow("ui2") << i << QByteArray("fieldtype=\"ui2\"") << ok;
    QTest::newRow("i8") << i << QByteArray("fieldtype=\"i8\"")
                        << mismatch.arg("Integer", "LargeInt");
    QTest::newRow("ui8") << i << QByteArray("fieldtype=\"ui8\"")
                         << mismatch.arg("Integer", "LargeInt");
    QTest::newRow("ui4") << i << QByteArray("fieldtype=\"ui4\"")
                         << mismatch.arg("Integer", "LongWord");
    // The actual type in the message takes the SUBTYPE into account, so an i4 column is reported
    // as AutoInc here, not as Integer.
    QTest::newRow("autoinc for text") << s << QByteArray("fieldtype=\"i4\" SUBTYPE=\"Autoinc\"")
                                      << mismatch.arg("String", "AutoInc");
    // Integers are not widened: a Float field refuses an i2 column although a double could hold
    // its values.
    QTest::newRow("i2 for float") << f << QByteArray("fieldtype=\"i2\"")
                                  << mismatch.arg("Float", "SmallInt");

    // The Money subtype does not keep an r8 column from binding to Float. It only changes the name
    // used in a refusal, which is Currency.
    QTest::newRow("money") << f << QByteArray("fieldtype=\"r8\" SUBTYPE=\"Money\"") << ok;
    QTest::newRow("money for integer") << i << QByteArray("fieldtype=\"r8\" SUBTYPE=\"Money\"")
                                       << mismatch.arg("Integer", "Currency");
    // Float stands for r8 alone: narrower, wider and decimal number columns are all refused, each
    // under its own type name.
    QTest::newRow("r4") << f << QByteArray("fieldtype=\"r4\"") << mismatch.arg("Float", "Single");
    QTest::newRow("r10") << f << QByteArray("fieldtype=\"r10\"")
                         << mismatch.arg("Float", "Extended");
    QTest::newRow("fixed") << f << QByteArray("fieldtype=\"fixed\" WIDTH=\"10\" DECIMALS=\"2\"")
                           << mismatch.arg("Float", "BCD");
    QTest::newRow("fixedFMT") << f
                              << QByteArray("fieldtype=\"fixedFMT\" WIDTH=\"10\" DECIMALS=\"2\"")
                              << mismatch.arg("Float", "FMTBcdField");

    QTest::newRow("fixed char") << s
                                << QByteArray(
                                       "fieldtype=\"string\" SUBTYPE=\"FixedChar\" WIDTH=\"5\"")
                                << ok;
    QTest::newRow("guid") << s << QByteArray("fieldtype=\"string\" SUBTYPE=\"Guid\" WIDTH=\"38\"")
                          << ok;
    QTest::newRow("fixed char for integer")
        << i << QByteArray("fieldtype=\"string\" SUBTYPE=\"FixedChar\" WIDTH=\"5\"")
        << mismatch.arg("Integer", "FixedChar");
    QTest::newRow("guid for integer")
        << i << QByteArray("fieldtype=\"string\" SUBTYPE=\"Guid\" WIDTH=\"38\"")
        << mismatch.arg("Integer", "Guid");
    QTest::newRow("text for integer") << i << QByteArray("fieldtype=\"string\" WIDTH=\"10\"")
                                      << mismatch.arg("Integer", "String");
    // A wide column does not bind to a String field. Getting such text into one takes an explicit
    // copy, where characters can be lost, as wideTextCopiedIntoDeclaredField shows.
    QTest::newRow("wide text") << s << QByteArray("fieldtype=\"string.uni\" WIDTH=\"20\"")
                               << mismatch.arg("String", "WideString");

    // Date, time and dateTime columns are interchangeable for the pairs listed here, but an SQL
    // time stamp is a type of its own and is refused.
    QTest::newRow("date-time for date") << d << QByteArray("fieldtype=\"dateTime\"") << ok;
    QTest::newRow("time for date") << d << QByteArray("fieldtype=\"time\"") << ok;
    QTest::newRow("date for date-time") << t << QByteArray("fieldtype=\"date\"") << ok;
    QTest::newRow("SQL time stamp")
        << d << QByteArray("fieldtype=\"SQLdateTime\"") << mismatch.arg("Date", "SQLTimeStamp");
    QTest::newRow("date for integer")
        << i << QByteArray("fieldtype=\"date\"") << mismatch.arg("Integer", "Date");

    QTest::newRow("boolean") << b << QByteArray("fieldtype=\"boolean\"") << ok;
    QTest::newRow("boolean for text")
        << s << QByteArray("fieldtype=\"boolean\"") << mismatch.arg("String", "Boolean");
    QTest::newRow("text for boolean")
        << b << QByteArray("fieldtype=\"string\" WIDTH=\"1\"") << mismatch.arg("Boolean", "String");
}

void TstDatasetLoad::typeFamilies()
{
    QFETCH(int, declared);
    QFETCH(QByteArray, column);
    QFETCH(QString, error);
    Dataset ds(QStringLiteral("Q"));
    ds.declareFields({ { "campo", FieldType(declared), 10, false, {}, {} } });
    // errorOf gives "<no error>" when the call succeeds, and the table's empty text is turned into
    // that before comparing. The active state must agree: a refused binding leaves the dataset
    // closed.
    QCOMPARE(errorOf([&] { ds.loadFromBytes(view(onePacket(column))); }),
        error.isEmpty() ? QStringLiteral("<no error>") : error);
    QCOMPARE(ds.isActive(), error.isEmpty());
}

// The field ends up with the smaller of the declared and the column's width: 2000 against 1000
// gives 1000, and 100 against 1000 gives 100. A column without a width imposes nothing, so a
// declared 50 stays 50.
void TstDatasetLoad::widthBinding_data()
{
    QTest::addColumn<int>("declared"); // 0: the default width
    QTest::addColumn<QByteArray>("column");
    QTest::addColumn<int>("width");
    QTest::newRow("wider declaration narrows") << 2000 << QByteArray("WIDTH=\"1000\"") << 1000;
    QTest::newRow("narrower keeps its own") << 100 << QByteArray("WIDTH=\"1000\"") << 100;
    QTest::newRow("equal") << 10 << QByteArray("WIDTH=\"10\"") << 10;
    QTest::newRow("default width narrows") << 0 << QByteArray("WIDTH=\"5\"") << 5;
    QTest::newRow("column without width") << 50 << QByteArray() << 50;
}

void TstDatasetLoad::widthBinding()
{
    QFETCH(int, declared);
    QFETCH(QByteArray, column);
    QFETCH(int, width);
    Dataset ds(QStringLiteral("Q"));
    ds.declareFields({ { "CAMPO", FieldType::String, declared, false, {}, {} } });
    ds.loadFromBytes(view(onePacket("fieldtype=\"string\" " + column)));
    QCOMPARE(ds.fieldByName("CAMPO").width(), width);
    ds.insert();
    // The 3000 characters exceed the widths in the table, so the length that remains is exactly
    // the limit in force.
    ds.fieldByName("CAMPO").setAsString(QString(3000, u'x'));
    QCOMPARE(ds.fieldByName("CAMPO").asString().size(), width);
    // The column itself is written back as it came.
    QCOMPARE(ds.packet().fields[0].width, column.isEmpty() ? 0 : column.mid(7).chopped(1).toInt());
}

void TstDatasetLoad::fileFieldsWithoutDeclarations()
{
    // The fields are called A, a and A. A fieldname attribute takes precedence over attrname for
    // the name, while the row still stores its values under attrname, which is why it holds a2 and
    // a3.
    const QByteArray file
        = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET "
          "Version=\"2.0\"><METADATA><FIELDS>"
          "<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD fieldname=\"a\" attrname=\"a2\" "
          "fieldtype=\"r8\"/>"
          "<FIELD fieldname=\"A\" attrname=\"a3\" fieldtype=\"string\" WIDTH=\"3\"/>"
          "<FIELD attrname=\"LIVRE\" fieldtype=\"string\"/>"
          "</FIELDS><PARAMS/></METADATA><ROWDATA>"
          "<ROW A=\"1\" a2=\"2.5\" a3=\"xyz\" LIVRE=\"abc  \"/></ROWDATA></DATAPACKET>";
    auto namesOf = [](const Dataset &ds) {
        QStringList names;
        for (int i = 0; i < ds.fieldCount(); ++i)
            names << ds.field(i).displayName();
        return names;
    };
    Dataset aux(QStringLiteral("qAuxDados"));
    aux.loadFromBytes(view(file));
    // Names are compared without regard to case. The second column, a, clashes with A and becomes
    // a_1. The third would be A_1, which clashes with a_1, so it moves on to A_2.
    QCOMPARE(namesOf(aux), QStringList({ "A", "a_1", "A_2", "LIVRE" }));
    QCOMPARE(aux.fieldByName("A").asInteger(), 1);
    QCOMPARE(aux.fieldByName("a_1").asFloat(), 2.5);
    QCOMPARE(aux.fieldByName("A_2").asString(), QStringLiteral("xyz"));
    QCOMPARE(aux.fieldByName("A_2").type(), FieldType::String);
    QCOMPARE(aux.fieldByName("A_2").width(), 3);
    QCOMPARE(aux.fieldByName("LIVRE").asString(), QStringLiteral("abc  "));

    // A text column without a width limits nothing.
    aux.edit();
    aux.fieldByName("LIVRE").setAsString(QString(500, u'y'));
    QCOMPARE(aux.fieldByName("LIVRE").asString().size(), 500);
    aux.cancel();

    // A suffix never takes the name of a column of the file.
    Dataset other(QStringLiteral("qAuxDados"));
    other.loadFromBytes(view(
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"X\" fieldtype=\"i4\"/><FIELD fieldname=\"X\" attrname=\"x2\" "
        "fieldtype=\"i4\"/>"
        "<FIELD attrname=\"X_1\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
        "<ROW X=\"1\" x2=\"2\" X_1=\"3\"/></ROWDATA></DATAPACKET>"));
    // The second X cannot become X_1, because a later column of the file has that name, so it
    // takes X_2. All the file's names must be known before the first suffix is given out.
    QCOMPARE(namesOf(other), QStringList({ "X", "X_2", "X_1" }));
    QCOMPARE(other.fieldByName("X_1").asInteger(), 3);

    // Cleared, it takes the next file's fields; the field handles in use stay valid.
    Field &first = aux.field(0);
    // The reference taken above must still refer to a live field after the definitions are
    // cleared. Code that holds a Field across a reload depends on this.
    aux.clearFieldDefs();
    QCOMPARE(aux.fieldCount(), 0);
    QVERIFY(first.isNull());
    aux.loadFromBytes(view(onePacket("fieldtype=\"date\"")));
    QCOMPARE(aux.fieldCount(), 1);
    // The same object now serves the new file's only column, so the old reference sees CAMPO
    // instead of A.
    QCOMPARE(first.displayName(), QStringLiteral("CAMPO"));
}

// The third row's bytes are not XML at all, and the last is a well-formed packet with a type name
// nobody defines. They fail with different messages.
void TstDatasetLoad::loadFailures_data()
{
    QTest::addColumn<QByteArray>("content"); // "<none>": no file at all
    QTest::addColumn<QString>("message");    // "%1" stands for the file's native path
    QTest::newRow("empty file") << QByteArray() << "QTecnica: Missing data provider or data packet";
    QTest::newRow("no file") << QByteArray("<none>")
                             << "Cannot open file \"%1\". No such file or directory";
    QTest::newRow("not a packet") << QByteArray("hello") << "Mismatch in datapacket.";
    QTest::newRow("unknown type") << onePacket("fieldtype=\"xpto\"") << "Invalid field type.";
}

void TstDatasetLoad::loadFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tecnica.xml"));
    // Without this write the path names nothing in the fresh folder, which is the missing-file
    // case.
    if (content != "<none>")
        writeAll(path, content);
    auto ds = makeTecnica();
    // Starting from an open dataset shows that the failure closes it.
    ds->LoadFromFile(fixture("tecnica.xml"));
    // Only the missing-file message carries the path, which is known once the temporary folder
    // exists.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(QDir::toNativeSeparators(path));
    QCOMPARE(errorOf([&] { ds->LoadFromFile(path); }), message);
    QVERIFY(!ds->isActive());
    // The same content is loaded again from memory and must fail alike. A missing file has no
    // counterpart there, so empty bytes take its place, with the message for empty data.
    QCOMPARE(
        errorOf([&] { ds->loadFromBytes(view(content == "<none>" ? QByteArray() : content)); }),
        content == "<none>" ? QStringLiteral("QTecnica: Missing data provider or data packet")
                            : message);
    QVERIFY(!ds->isActive());
}

// --- value kinds beyond the code page and the signed range -----------------------------------

// Four characters, three of which Windows-1252 lacks, as the file writes them.
const QString wide = QStringLiteral("\u0416\u2265a\u4E2D");
// The references are decimal: 0x0416 is 1046, 0x2265 is 8805 and 0x4E2D is 20013. This text and
// the one above describe the same characters and must be changed together.
const QByteArray wideRefs = "&#1046;&#8805;a&#20013;";

void TstDatasetLoad::wideTextKeepsItsCharacters()
{
    Dataset ds(QStringLiteral("Q"));
    ds.loadFromBytes(view(oneRowPacket("fieldtype=\"string.uni\" WIDTH=\"8\"", wideRefs)));
    Field &f = ds.fieldByName("CAMPO");
    QCOMPARE(f.type(), FieldType::WideString);
    QCOMPARE(f.width(), 4); // the file counts bytes, the field characters
    QCOMPARE(f.valueRef().kind(), Value::Kind::WideText);
    QCOMPARE(f.asString(), wide);
    QCOMPARE(f.asVariant(), QVariant(wide));

    // The width cuts characters, not bytes: each of these takes two.
    ds.edit();
    f.setAsString(QStringLiteral("\u0416\u0416\u0416\u0416\u0416\u0416"));
    QCOMPARE(f.asString(), QStringLiteral("\u0416\u0416\u0416\u0416"));
    f.setAsString(QStringLiteral("\u4E2Db  "));
    QCOMPARE(f.asString(), QStringLiteral("\u4E2Db"));
    ds.post();

    Dataset back(QStringLiteral("Q"));
    const std::string saved = ds.saveToBytes();
    // The saved file writes the wide character as a decimal reference and leaves the plain letter
    // as it is, so the bytes do not depend on the encoding.
    QVERIFY(QByteArray::fromStdString(saved).contains("CAMPO=\"&#20013;b\""));
    back.loadFromBytes(saved);
    QCOMPARE(back.fieldByName("CAMPO").asString(), QStringLiteral("\u4E2Db"));
}

void TstDatasetLoad::wideTextCopiedIntoDeclaredField_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    const int w = int(FieldType::WideString), s = int(FieldType::String);
    QTest::newRow("wide field keeps every character") << w << 10 << wide;
    QTest::newRow("wide field cuts in characters") << w << 2 << wide.left(2);
    QTest::newRow("code-page field marks what it lacks") << s << 10 << QStringLiteral("??a?");
    QTest::newRow("code-page field cuts in bytes") << s << 3 << QStringLiteral("??a");
}

void TstDatasetLoad::wideTextCopiedIntoDeclaredField()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(QString, expected);
    Dataset aux(QStringLiteral("qAuxDados"));
    aux.loadFromBytes(view(oneRowPacket("fieldtype=\"string.uni\" WIDTH=\"20\"", wideRefs)));
    Dataset target(QStringLiteral("Q"));
    target.declareFields({ { "CAMPO", FieldType(type), width, false, {}, {} } });
    // Declaring fields does not open a dataset. CreateDataSet does, with no rows, so that copyRow
    // can insert.
    target.CreateDataSet();
    copyRow(aux, target);
    QCOMPARE(target.fieldByName("CAMPO").asString(), expected);

    // What is written reads back the same into the same declaration.
    Dataset back(QStringLiteral("Q"));
    back.declareFields({ { "CAMPO", FieldType(type), width, false, {}, {} } });
    // The reload goes through the same declaration, so the width must not shrink on the way. A
    // wide field of 2 characters is written as 4 bytes and read back as 2.
    back.loadFromBytes(target.saveToBytes());
    QCOMPARE(back.fieldByName("CAMPO").width(), width);
    QCOMPARE(back.fieldByName("CAMPO").asString(), expected);
}

// A wide field's WIDTH counts bytes in the file: a declared width of 5 characters is written as
// 10, so that the file read back still holds 5 characters.
void TstDatasetLoad::declaredWideWidthSurvivesSave()
{
    Dataset ds(QStringLiteral("Q"));
    ds.declareFields({ { "CAMPO", FieldType::WideString, 5, false, {}, {} } });
    ds.CreateDataSet();
    ds.insert();
    // Five characters fill the declared width exactly, so a width halved once too often would show
    // as cut text.
    ds.fieldByName("CAMPO").setAsString(QStringLiteral("\u0416abcd"));
    ds.post();
    const std::string saved = ds.saveToBytes();
    QCOMPARE(attribute(QByteArray::fromStdString(saved), "WIDTH"), QStringLiteral("10"));

    // With no declaration on this side, the width can only come from the file: 10 bytes give 5
    // characters.
    Dataset back(QStringLiteral("Q"));
    back.loadFromBytes(saved);
    QCOMPARE(back.fieldByName("CAMPO").width(), 5);
    QCOMPARE(back.fieldByName("CAMPO").asString(), QStringLiteral("\u0416abcd"));
}

// The two ends of the range that a signed 64-bit integer cannot hold: one more than its maximum,
// and the largest unsigned value. Read as signed, they would turn negative.
void TstDatasetLoad::unsignedBeyondSignedRange_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("2^63") << QByteArray("9223372036854775808");
    QTest::newRow("2^64 - 1") << QByteArray("18446744073709551615");
}

void TstDatasetLoad::unsignedBeyondSignedRange()
{
    QFETCH(QByteArray, text);
    const quint64 n = text.toULongLong();
    Dataset ds(QStringLiteral("Q"));
    ds.loadFromBytes(view(oneRowPacket("fieldtype=\"ui8\"", text)));
    Field &f = ds.fieldByName("CAMPO");
    QCOMPARE(f.valueRef().kind(), Value::Kind::UInt);
    QCOMPARE(f.asString(), QString::fromLatin1(text));
    QCOMPARE(f.asVariant(), QVariant(qulonglong(n)));
    // The largest value has no exact double, so both sides go through the same rounding.
    QCOMPARE(f.asFloat(), double(n));
    // asInteger is limited to 32 bits and must refuse the value rather than cut it down. The
    // message shows the full unsigned number and the range of the type that was asked for.
    QCOMPARE(errorOf([&] { f.asInteger(); }),
        QString::fromLatin1(text)
            + QStringLiteral(" is not a valid value for field 'CAMPO'. The allowed range is "
                             "-2147483648 to 2147483647"));
    QVERIFY(QByteArray::fromStdString(ds.saveToBytes()).contains("CAMPO=\"" + text + "\""));
}

// UInt64, String and Float accept the number, while Int64 must refuse it because its maximum is
// 9223372036854775807, about half of it.
void TstDatasetLoad::unsignedBeyondSignedRangeCopied_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("error"); // the copy's, %1 standing for the number
    const QString none = QStringLiteral("<no error>");
    QTest::newRow("ui8 keeps it") << int(FieldType::UInt64) << none;
    QTest::newRow("text shows it") << int(FieldType::String) << none;
    QTest::newRow("float takes it") << int(FieldType::Float) << none;
    QTest::newRow("i8 refuses it")
        << int(FieldType::Int64)
        << QStringLiteral("%1 is not a valid value for field 'CAMPO'. The allowed range is "
                          "-9223372036854775808 to 9223372036854775807");
}

// Through the loaders' copy and through a variant, as an editor gives it.
void TstDatasetLoad::unsignedBeyondSignedRangeCopied()
{
    QFETCH(int, type);
    QFETCH(QString, error);
    const quint64 n = 18446744073709551615ull;
    const QString digits = QString::number(n);
    Dataset aux(QStringLiteral("qAuxDados"));
    aux.loadFromBytes(view(oneRowPacket("fieldtype=\"ui8\"", digits.toLatin1())));
    Dataset target(QStringLiteral("Q"));
    // The number has 20 digits, so a width of 30 leaves the String case uncut.
    target.declareFields({ { "CAMPO", FieldType(type), 30, false, {}, {} } });
    target.CreateDataSet();
    QCOMPARE(errorOf([&] { copyRow(aux, target); }), error.arg(digits));
    // A second row is opened to try the variant path and is cancelled afterwards, so what remains
    // to be checked is the row posted by copyRow.
    target.insert();
    QCOMPARE(errorOf([&] { target.fieldByName("CAMPO").setAsVariant(QVariant(qulonglong(n))); }),
        error.arg(digits));
    target.cancel();
    // No row means that the copy was refused, and there is no stored value to look at.
    if (target.isEmpty())
        return;
    Field &f = target.fieldByName("CAMPO");
    // A double cannot hold all 20 digits, so the Float case is compared as a number and not by its
    // text.
    if (FieldType(type) == FieldType::Float) {
        QCOMPARE(f.asFloat(), double(n));
        return;
    }
    QCOMPARE(f.asString(), digits);
    QVERIFY(QByteArray::fromStdString(target.saveToBytes())
                .contains("CAMPO=\"" + digits.toLatin1() + "\""));
}

// The rows leave the dataset whole, in the packet form, and the dataset is closed.
void TstDatasetLoad::takePacketHandsOverTheRows()
{
    Dataset ds(QStringLiteral("Q"));
    ds.loadFromBytes(
        view(oneRowPacket("fieldtype=\"string\" WIDTH=\"20\"", "texto longo o bastante")));
    ds.edit();
    ds.fieldByName("CAMPO").setAsString(QStringLiteral("editado sem post"));
    // The spy is set up after the load and the edit, so it counts only the reset that takePacket
    // announces.
    QSignalSpy resets(&ds, &Dataset::aboutToReset);
    const Packet p = ds.takePacket();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(ds.state(), DatasetState::Closed);
    QCOMPARE(ds.packet().records.size(), std::size_t(0));
    QCOMPARE(p.fields.size(), std::size_t(1));
    QCOMPARE(p.fields[0].name, std::string("CAMPO"));
    // The pending edit was posted first: a new version beside the one it replaced.
    QCOMPARE(p.records.size(), std::size_t(2));
    QCOMPARE(p.records[1].values[0], Value::text("editado sem post"));
    QCOMPARE(p.changeLog.size(), std::size_t(1));
    QCOMPARE(ds.takePacket().records.size(), std::size_t(0)); // closed: nothing
}

// --- what files hold -------------------------------------------------------------------------

void TstDatasetLoad::roundTrip()
{
    Dataset ds(QStringLiteral("QRepresentante"));
    ds.declareFields({
        { "SEQUENCIA", FieldType::Float, 0, false, {}, {} },
        { "NOME", FieldType::String, 60, false, {}, {} },
        { "DATAJUNTACOMERCIAL", FieldType::DateTime, 0, false, {}, {} },
        { "NASCIMENTO", FieldType::Date, 0, false, {}, {} },
        { "IDADE", FieldType::Int32, 0, false, {}, {} },
        { "ATIVO", FieldType::Boolean, 0, false, {}, {} },
    });
    ds.CreateDataSet();
    ds.append();
    // 0.07 has no exact binary form. The records are compared for equality below, so the file must
    // hold enough digits to restore the same double.
    ds.fieldByName("SEQUENCIA").setAsFloat(0.07);
    // Quotes, ampersand, angle brackets and a line break all have a meaning inside an XML
    // attribute, or would be normalised there, and must be escaped to come back unchanged.
    ds.fieldByName("NOME").setAsString(QStringLiteral("D'Ávila & \"Filhos\" <ç>\r\nc:\\"));
    ds.fieldByName("DATAJUNTACOMERCIAL")
        .setAsDateTime(QDateTime(QDate(2024, 1, 31), QTime(14, 30, 5, 123)));
    ds.fieldByName("NASCIMENTO").setAsDate(QDate(1970, 2, 28));
    ds.fieldByName("IDADE").setAsInteger(-54);
    ds.fieldByName("ATIVO").setAsBoolean(false);
    ds.post();
    ds.append(); // every field null
    ds.fieldByName("NOME").setAsString(QString());
    ds.post();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Representante.xml"));
    QVERIFY(ds.SaveToFile(path, DataFormat::dfBinary));
    // The file is read once with a single declared field and once with none. The packet must be
    // the same both times, since declarations decide only what is reachable, not what is kept. The
    // lower-case name also has to find NOME.
    for (const bool declared : { true, false }) {
        Dataset back(QStringLiteral("QRepresentante"));
        if (declared)
            back.declareFields({ { "nome", FieldType::String, 60, false, {}, {} } });
        back.LoadFromFile(path);
        QCOMPARE(back.recordCount(), 2);
        QCOMPARE(back.packet().records, ds.packet().records);
        QCOMPARE(back.packet().changeLog, ds.packet().changeLog);
        QCOMPARE(back.fieldByName("NOME").asString(),
            QStringLiteral("D'Ávila & \"Filhos\" <ç>\r\nc:\\"));
    }
}

// Follows a list that is filled while logging is on, extended after logging is turned off, and
// then loses one of its logged rows.
void TstDatasetLoad::startupChangeLog()
{
    Dataset ds(QStringLiteral("QQuadro"));
    ds.declareFields({ text("NOME", 60) });
    ds.CreateDataSet();
    auto add = [&](const char *name) {
        ds.insert();
        ds.fieldByName("NOME").setAsString(QString::fromLatin1(name));
        ds.post();
    };
    add("A"); // copied in by the loader, while logging
    add("B");
    add("C");
    ds.setLogChanges(false);
    add("D"); // added afterwards

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QuadroSocio.xml"));
    QVERIFY(ds.SaveToFile(path, DataFormat::dfBinary));
    QByteArray bytes = readAll(path);
    // The log is a series of triples: row number counted from 1, the row it replaces or 0, and the
    // state. A, B and C were inserted while logging and have state 4. D came later and has neither
    // an entry nor a RowState.
    QCOMPARE(attribute(bytes, "CHANGE_LOG"), QStringLiteral("1 0 4 2 0 4 3 0 4"));
    QCOMPARE(rowStates(bytes), QStringLiteral("4 4 4 -"));

    QVERIFY(ds.locate(QStringLiteral("NOME"), { QStringLiteral("B") }));
    // Logging is still off, yet B is not erased, because its insertion was logged. Its row stays
    // in the file and its state goes from 4 to 6, while the log keeps the old entry.
    ds.remove();
    QVERIFY(ds.SaveToFile(path, DataFormat::dfBinary));
    bytes = readAll(path);
    QCOMPARE(attribute(bytes, "CHANGE_LOG"), QStringLiteral("1 0 4 2 0 4 3 0 4"));
    QCOMPARE(rowStates(bytes), QStringLiteral("4 6 4 -"));
    QVERIFY(bytes.contains("<ROW RowState=\"6\" NOME=\"B\"/>"));

    Dataset back(QStringLiteral("qAuxDados"));
    back.LoadFromFile(path);
    // On reading, the row marked 6 is hidden, so three of the four rows remain visible.
    QCOMPARE(back.recordCount(), 3);
    QStringList names;
    for (back.first(); !back.eof(); back.next())
        names << back.fieldByName("NOME").asString();
    QCOMPARE(names.join(u' '), QStringLiteral("A C D"));
}

void TstDatasetLoad::loadedChangeLogContinues()
{
    // In this packet row 3, "novo", replaces row 1, "velho", as the triple 3 1 8 says. Row 1 is
    // kept only as the earlier version, so the visible rows are "outro" and "novo".
    const QByteArray file
        = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET "
          "Version=\"2.0\"><METADATA><FIELDS>"
          "<FIELD attrname=\"LOTE\" fieldtype=\"i4\"/><FIELD attrname=\"NOME\" "
          "fieldtype=\"string\" "
          "WIDTH=\"10\"/></FIELDS><PARAMS CHANGE_LOG=\"3 1 8\"/></METADATA><ROWDATA>"
          "<ROW RowState=\"1\" LOTE=\"2\" NOME=\"velho\"/><ROW LOTE=\"1\" NOME=\"outro\"/>"
          "<ROW RowState=\"8\" LOTE=\"3\" NOME=\"novo\"/></ROWDATA></DATAPACKET>";
    Dataset ds(QStringLiteral("QTeste"));
    ds.declareFields({ integer("LOTE"), text("NOME", 10) });
    // The index is set before the load. Sorted by LOTE, "outro" with 1 comes before "novo" with 3,
    // so last() lands on "novo".
    ds.setIndexFieldNames(QStringLiteral("LOTE"));
    ds.loadFromBytes(view(file));
    QCOMPARE(ds.recordCount(), 2);
    ds.last();
    QCOMPARE(ds.fieldByName("NOME").asString(), QStringLiteral("novo"));
    const Bookmark b = ds.bookmark();

    ds.edit();
    // LOTE 0 moves the row ahead of "outro" when it is posted, to position 0, as recNo counts from
    // zero. The bookmark must stay equal even though the post creates a new version in the packet.
    ds.fieldByName("LOTE").setAsInteger(0);
    ds.post();
    QCOMPARE(ds.recNo(), 0);
    QCOMPARE(ds.bookmark(), b);
    const QByteArray saved = QByteArray::fromStdString(ds.saveToBytes());
    // The edit adds row 4 as a replacement for row 3, continuing the chain that started at row 1.
    // Row 3 has now been replaced itself and its state goes from 8 to 9, while the newest version
    // carries 8.
    QCOMPARE(attribute(saved, "CHANGE_LOG"), QStringLiteral("3 1 8 4 3 8"));
    QCOMPARE(rowStates(saved), QStringLiteral("1 - 9 8"));

    // Throwing the changes away returns the first version, at its place.
    ds.cancelUpdates();
    // Rows 3 and 4 are gone and the log is empty. "velho" is visible again with its LOTE of 2, so
    // it sorts after "outro". The bookmark taken on "novo" follows the record back to that first
    // version, and no RowState is left.
    QCOMPARE(ds.packet().records.size(), std::size_t(2));
    QVERIFY(ds.packet().changeLog.empty());
    QStringList names;
    for (ds.first(); !ds.eof(); ds.next())
        names << ds.fieldByName("NOME").asString();
    QCOMPARE(names.join(u' '), QStringLiteral("outro velho"));
    QVERIFY(ds.bookmarkValid(b));
    QCOMPARE(rowStates(QByteArray::fromStdString(ds.saveToBytes())), QStringLiteral("- -"));
}

// --- saving --------------------------------------------------------------------------------

void TstDatasetLoad::saveFormats()
{
    Dataset ds(QStringLiteral("QQuadro"));
    ds.declareFields({ text("NOME", 60) });
    ds.CreateDataSet();
    QTemporaryDir dir;
    const QString upper = dir.filePath(QStringLiteral("QUADRO.XML"));
    // The upper-case extension makes no difference, and dfBinary still writes XML text, byte for
    // byte what dfXML gives. An empty dataset writes ROWDATA as an opening and a closing tag.
    QVERIFY(ds.SaveToFile(upper, DataFormat::dfBinary));
    const QByteArray plain = readAll(upper);
    QVERIFY(plain.startsWith("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET"));
    QVERIFY(plain.endsWith("<ROWDATA></ROWDATA></DATAPACKET>"));
    QCOMPARE(plain, QByteArray::fromStdString(ds.saveToBytes(DataFormat::dfXML)));

    const QString utf8 = dir.filePath(QStringLiteral("Quadro.xml"));
    QVERIFY(ds.SaveToFile(utf8, DataFormat::dfXMLUTF8));
    // dfXMLUTF8 names its encoding in the declaration, which the plain form above does not.
    QVERIFY(
        readAll(utf8).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
}

void TstDatasetLoad::saveEndsPendingEdit()
{
    Dataset ds(QStringLiteral("QComercial"));
    ds.declareFields({ text("NOME", 60) });
    ds.CreateDataSet();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Comercial.xml"));
    QByteArray seenByHook;
    int posts = 0;
    // The hook reads the target path at the moment of the post. Its answer tells whether the file
    // had been written by then.
    ds.afterPost = [&] {
        ++posts;
        seenByHook = readAll(path);
    };
    ds.insert();
    ds.fieldByName("NOME").setAsString(QStringLiteral("pendente"));
    // Saving posts the pending row first, otherwise it would be missing from the file. The post
    // happens once and leaves the dataset browsing.
    QVERIFY(ds.SaveToFile(path));
    QCOMPARE(posts, 1);
    QCOMPARE(ds.state(), DatasetState::Browse);
    QVERIFY(readAll(path).contains("NOME=\"pendente\""));
    QCOMPARE(seenByHook, QByteArray("<unreadable>")); // the post came before the write
}

void TstDatasetLoad::closedDatasetWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Comercial.xml"));
    writeAll(path, "conteúdo anterior");
    Dataset ds(QStringLiteral("QComercial"));
    ds.declareFields({ text("NOME", 60) });
    // Declared but never opened, the dataset has no packet to write. The save returns false
    // without an error, leaves an existing file as it was and creates no new one. Writing here
    // would replace the user's data with nothing.
    QVERIFY(!ds.SaveToFile(path));
    QCOMPARE(readAll(path), QByteArray("conteúdo anterior"));
    QVERIFY(!ds.SaveToFile(dir.filePath(QStringLiteral("Outro.xml"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Outro.xml"))));
}

void TstDatasetLoad::readOnlyFileRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Comercial.xml"));
    const QByteArray before = readAll(fixture("tecnica.xml"));
    writeAll(path, before);
    // Reading stays allowed, so the load below works and only the save is refused.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    auto ds = makeTecnica();
    ds->LoadFromFile(path);
    ds->first();
    ds->edit();
    ds->fieldByName("MARCADA").setAsString(QStringLiteral("S"));
    const QString error = errorOf([&] { ds->SaveToFile(path); });
    // Write permission is restored before the first check, because a failing QCOMPARE returns at
    // once and the temporary folder still has to be cleaned up.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    QCOMPARE(error,
        QStringLiteral("Não foi possível gravar o arquivo \"%1\". O arquivo é somente leitura")
            .arg(QDir::toNativeSeparators(path)));
    // The refusal must come before the file is touched. The edit itself is kept in memory, and the
    // folder holds no leftover working file.
    QCOMPARE(readAll(path), before);
    QCOMPARE(ds->state(), DatasetState::Browse); // the pending edit was posted first
    QCOMPARE(ds->fieldByName("MARCADA").asString(), QStringLiteral("S"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "Comercial.xml" });
}

void TstDatasetLoad::saveReplacesContentWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tecnica.xml"));
    // If the save wrote over the start of the file without cutting it, the tail of these 100000
    // bytes would remain and the comparison would fail.
    writeAll(path, QByteArray(100000, 'x')); // longer than what replaces it
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, mode));

    auto ds = makeTecnica();
    ds->LoadFromFile(fixture("tecnica.xml"));
    QVERIFY(ds->SaveToFile(path, DataFormat::dfBinary));
    QCOMPARE(readAll(path), QByteArray::fromStdString(ds->saveToBytes()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "Tecnica.xml" });
    // Permissions set on the old file must survive the replacement. Qt also reports the current
    // user's rights in the User flags, which were not part of what was set, so they are masked out
    // before comparing.
    QCOMPARE(
        QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
}

void TstDatasetLoad::saveIntoMissingFolder()
{
    QTemporaryDir dir;
    // Neither of the two folders in this path exists, and the save is expected to report that
    // rather than create them.
    const QString path = dir.filePath(QStringLiteral("nao/existe/Tecnica.xml"));
    auto ds = makeTecnica();
    ds->LoadFromFile(fixture("tecnica.xml"));
    const QString error = errorOf([&] { ds->SaveToFile(path); });
    // Only the start of the message is compared, since the reason after it is not fixed here. On
    // failure the whole text is printed.
    QVERIFY2(error.startsWith(QStringLiteral("Não foi possível gravar o arquivo \"%1\". ")
                                  .arg(QDir::toNativeSeparators(path))),
        qPrintable(error));
    QVERIFY(!QFile::exists(path));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstDatasetLoad)
#include "tst_datasetload.moc"

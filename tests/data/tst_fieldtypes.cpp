/*
 * Pins down what the fieldtypes lookups answer for each type in the table. One wide table holds a
 * type's name, family, width and decimals flags, integer range and default width, and a single
 * test compares the lookups with that row, including the way back from name to type. Two smaller
 * tables cover name parsing, with aliases and rejected spellings, and the names shown to users,
 * which depend on type and subtype together. Rows share no state, so their order is free.
 */
#include "data/fieldtypes.h"

#include <QtTest>

#include <limits>

using fieldtypes::Family;

// Test table columns store their cells by meta-type, so both enums are declared as such before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(FieldType)
Q_DECLARE_METATYPE(fieldtypes::Family)

class TstFieldTypes : public QObject
{
    Q_OBJECT
private slots:
    void everyType_data();
    void everyType();
    void names_data();
    void names();
    void displayNames_data();
    void displayNames();
};

void TstFieldTypes::everyType_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Family>("family");
    QTest::addColumn<bool>("hasWidth");
    QTest::addColumn<bool>("hasDecimals");
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::addColumn<int>("defaultWidth");

    constexpr qint64 min64 = std::numeric_limits<qint64>::min();
    constexpr qint64 max64 = std::numeric_limits<qint64>::max();
    // Takes the cells in the order of the columns added above. The stream operator checks a cell's
    // type against its column, so low and high stay qint64 and the name is wrapped in a
    // QByteArray.
    const auto row = [](const char *tag, FieldType t, const char *name, Family f, bool width,
                        bool decimals, qint64 low, qint64 high, int defaultWidth) {
        QTest::newRow(tag) << t << QByteArray(name) << f << width << decimals << low << high
                           << defaultWidth;
    };
    row("i1", FieldType::Int8, "i1", Family::Integer, false, false, -128, 127, 0);
    row("i2", FieldType::Int16, "i2", Family::Integer, false, false, -32768, 32767, 0);
    row("i4", FieldType::Int32, "i4", Family::Integer, false, false, -2147483648LL, 2147483647, 0);
    row("i8", FieldType::Int64, "i8", Family::LargeInt, false, false, min64, max64, 0);
    row("ui1", FieldType::UInt8, "ui1", Family::Integer, false, false, 0, 255, 0);
    row("ui2", FieldType::UInt16, "ui2", Family::Integer, false, false, 0, 65535, 0);
    // 4294967295 is above the signed 32-bit maximum of 2147483647, which is why the range columns
    // are 64 bits wide.
    row("ui4", FieldType::UInt32, "ui4", Family::LongWord, false, false, 0, 4294967295LL, 0);
    // The range is held in signed 64-bit numbers, so the upper bound stops at 9223372036854775807,
    // about half of what an unsigned 64-bit field could hold.
    row("ui8", FieldType::UInt64, "ui8", Family::LargeInt, false, false, 0, max64, 0);
    // Types that aren't integers report the full signed 64-bit range, which amounts to no limit;
    // the rows from here on expect the same.
    row("r8", FieldType::Float, "r8", Family::Float, false, false, min64, max64, 0);
    row("r4", FieldType::Single, "r4", Family::Single, false, false, min64, max64, 0);
    row("r10", FieldType::Extended, "r10", Family::Extended, false, false, min64, max64, 0);
    row("fixed", FieldType::Bcd, "fixed", Family::Bcd, true, true, min64, max64, 0);
    row("fixedFMT", FieldType::FmtBcd, "fixedFMT", Family::FmtBcd, true, true, min64, max64, 0);
    // The two string types are the rows with a default width other than 0.
    row("string", FieldType::String, "string", Family::Text, true, false, min64, max64, 20);
    row("string.uni", FieldType::WideString, "string.uni", Family::WideText, true, false, min64,
        max64, 20);
    row("date", FieldType::Date, "date", Family::DateTime, false, false, min64, max64, 0);
    row("time", FieldType::Time, "time", Family::DateTime, false, false, min64, max64, 0);
    row("dateTime", FieldType::DateTime, "dateTime", Family::DateTime, false, false, min64,
        max64, 0);
    row("SQLdateTime", FieldType::SqlDateTime, "SQLdateTime", Family::SqlTimeStamp, false, false,
        min64, max64, 0);
    row("SQLdateTimeOffset", FieldType::SqlDateTimeOffset, "SQLdateTimeOffset",
        Family::SqlTimeStampOffset, false, false, min64, max64, 0);
    row("boolean", FieldType::Boolean, "boolean", Family::Boolean, false, false, min64, max64, 0);
    // Binary takes a width, yet its default is 0, so having a width doesn't imply a default one.
    row("bin.hex", FieldType::Binary, "bin.hex", Family::Blob, true, false, min64, max64, 0);
    row("nested", FieldType::Nested, "nested", Family::Nested, false, false, min64, max64, 0);
    row("IntArray", FieldType::IntArray, "IntArray", Family::Array, false, false, min64, max64,
        0);
    row("UIntArray", FieldType::UIntArray, "UIntArray", Family::Array, false, false, min64,
        max64, 0);
}

void TstFieldTypes::everyType()
{
    QFETCH(FieldType, type);
    QFETCH(QByteArray, name);
    QFETCH(Family, family);
    QFETCH(bool, hasWidth);
    QFETCH(bool, hasDecimals);
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    QFETCH(int, defaultWidth);

    // The bytes are copied by pointer and length, so the comparison doesn't depend on a
    // terminating zero after the name.
    QCOMPARE(QByteArray(fieldtypes::name(type).data(), qsizetype(fieldtypes::name(type).size())),
             name);
    QCOMPARE(fieldtypes::fromName(name.toStdString()), std::optional<FieldType>(type));
    // Parsing ignores case: "DATETIME" must find the same type as "dateTime".
    QCOMPARE(fieldtypes::fromName(name.toUpper().toStdString()), std::optional<FieldType>(type));
    QCOMPARE(fieldtypes::familyOf(type), family);
    QCOMPARE(fieldtypes::hasWidth(type), hasWidth);
    QCOMPARE(fieldtypes::hasDecimals(type), hasDecimals);
    QCOMPARE(fieldtypes::integerRange(type).low, low);
    QCOMPARE(fieldtypes::integerRange(type).high, high);
    QCOMPARE(fieldtypes::defaultWidth(type), defaultWidth);
    // No column exists for these two answers; they are derived from the family, so a new integer
    // or text family has to be added here as well.
    QCOMPARE(fieldtypes::isInteger(type), family == Family::Integer || family == Family::LargeInt
                                                  || family == Family::LongWord);
    QCOMPARE(fieldtypes::isText(type), family == Family::Text || family == Family::WideText);
}

void TstFieldTypes::names_data()
{
    QTest::addColumn<QByteArray>("name");
    // An int column instead of FieldType leaves room for a value that is no type at all.
    QTest::addColumn<int>("type"); // -1: unknown

    QTest::newRow("alias int") << QByteArray("int") << int(FieldType::Int32);
    QTest::newRow("alias i") << QByteArray("I") << int(FieldType::Int32);
    QTest::newRow("alias uint") << QByteArray("UInt") << int(FieldType::UInt32);
    QTest::newRow("unknown") << QByteArray("i16") << -1;
    // Names must match as a whole: neither the beginning of a known name nor, in the next row, a
    // known name with a blank before it is accepted.
    QTest::newRow("prefix of a name") << QByteArray("strin") << -1;
    QTest::newRow("blank around") << QByteArray(" i4") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TstFieldTypes::names()
{
    QFETCH(QByteArray, name);
    QFETCH(int, type);
    const auto found = fieldtypes::fromName(name.toStdString());
    // Presence is compared first, so an unexpected hit on a -1 row fails here, and the value is
    // read only when there is one.
    QCOMPARE(found.has_value(), type >= 0);
    if (found)
        QCOMPARE(int(*found), type);
}

void TstFieldTypes::displayNames_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QByteArray>("subtype");
    QTest::addColumn<QString>("shown");

    QTest::newRow("integer") << FieldType::Int32 << QByteArray() << "Integer";
    QTest::newRow("autoinc") << FieldType::Int32 << QByteArray("Autoinc") << "AutoInc";
    QTest::newRow("autoinc, any case") << FieldType::Int32 << QByteArray("AUTOINC") << "AutoInc";
    QTest::newRow("float") << FieldType::Float << QByteArray() << "Float";
    QTest::newRow("money") << FieldType::Float << QByteArray("Money") << "Currency";
    // A subtype counts only together with the type it belongs to: Money turns Float into Currency
    // but leaves Int16 as SmallInt.
    QTest::newRow("subtype of another type") << FieldType::Int16 << QByteArray("Money")
                                             << "SmallInt";
    QTest::newRow("fixed char") << FieldType::String << QByteArray("FixedChar") << "FixedChar";
    QTest::newRow("guid") << FieldType::String << QByteArray("Guid") << "Guid";
    QTest::newRow("memo") << FieldType::Binary << QByteArray("Text") << "Memo";
    QTest::newRow("wide memo") << FieldType::Binary << QByteArray("WideText") << "WideMemo";
    QTest::newRow("graphic") << FieldType::Binary << QByteArray("Graphics") << "Graphic";
    // A subtype that Binary doesn't know falls back to the general name instead of failing.
    QTest::newRow("blob") << FieldType::Binary << QByteArray("Other") << "Blob";
    QTest::newRow("ui8") << FieldType::UInt64 << QByteArray() << "LargeInt";
    QTest::newRow("nested") << FieldType::Nested << QByteArray() << "DataSet";
    QTest::newRow("fmt bcd") << FieldType::FmtBcd << QByteArray() << "FMTBcdField";
}

void TstFieldTypes::displayNames()
{
    QFETCH(FieldType, type);
    QFETCH(QByteArray, subtype);
    QFETCH(QString, shown);
    QCOMPARE(fieldtypes::displayName(type, subtype.toStdString()), shown);
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TstFieldTypes)
#include "tst_fieldtypes.moc"

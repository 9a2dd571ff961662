#include "data/packet.h"

#include <QtTest>

#include <cmath>
#include <limits>

// The float text of the files: what `_gcvt(v, 16, buf)` writes.
class TstFloatFormat : public QObject
{
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void nonFinite_data();
    void nonFinite();
};

void TstFloatFormat::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // Plain notation keeps the point even without a fraction.
    QTest::newRow("2") << 2.0 << "2.";
    QTest::newRow("100") << 100.0 << "100.";
    QTest::newRow("zero") << 0.0 << "0.";
    QTest::newRow("negative zero") << -0.0 << "0.";
    QTest::newRow("12.3456") << 12.3456 << "12.3456";
    QTest::newRow("0.25") << 0.25 << "0.25";
    QTest::newRow("0.5 (e = -1 is still plain)") << 0.5 << "0.5";
    // 99.99 is 99.989999999999995 in binary: the 17th digit 5 rounds half up.
    QTest::newRow("99.99") << 99.99 << "99.99";
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.3";
    // Half up on the 17th digit, where correct rounding to 16 would give ...4563.
    QTest::newRow("880.4563") << 880.4563 << "880.4563000000001";
    QTest::newRow("-2.5") << -2.5 << "-2.5";
    QTest::newRow("-1234.5678") << -1234.5678 << "-1234.5678";
    // e = 15: sixteen integer digits, neither fraction nor point.
    QTest::newRow("e = 15") << 1234567890123456.0 << "1234567890123456";
    QTest::newRow("e = 14") << 123456789012345.6 << "123456789012345.6";
    // A carry out of the 16th digit moves to exponent notation.
    QTest::newRow("carry to 1e16") << 9999999999999999.0 << "1.e+016";
    // Exponent notation: three exponent digits at least, trailing zeros dropped.
    QTest::newRow("0.05") << 0.05 << "5.e-002";
    QTest::newRow("0.015") << 0.015 << "1.5e-002";
    QTest::newRow("0.07") << 0.07 << "7.000000000000001e-002";
    QTest::newRow("1e16") << 1e16 << "1.e+016";
    QTest::newRow("-1e16") << -1e16 << "-1.e+016";
    QTest::newRow("1e-5") << 1e-5 << "1.e-005";
    QTest::newRow("2.5e100") << 2.5e100 << "2.5e+100";
    QTest::newRow("largest") << std::numeric_limits<double>::max() << "1.797693134862316e+308";
    QTest::newRow("smallest subnormal")
        << std::numeric_limits<double>::denorm_min() << "4.940656458412465e-324";
}

void TstFloatFormat::format()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(packet::formatFloat(value)), text);
}

// No decimal form exists: the text must read back as null (no digit before a letter), not
// as some number such as the 1 of "1.#INF".
void TstFloatFormat::nonFinite_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "NAN";
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << "INF";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "-INF";
}

void TstFloatFormat::nonFinite()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(packet::formatFloat(value)), text);

    Packet p;
    PacketField f;
    f.name = f.attrName = "V";
    f.type = FieldType::Float;
    p.fields.push_back(f);
    p.records.push_back({ 0, { Value::real(value) } });
    const Packet back = packet::read(packet::write(p));
    QVERIFY(back.records.at(0).values.at(0).isNull());
}

QTEST_GUILESS_MAIN(TstFloatFormat)
#include "tst_floatformat.moc"

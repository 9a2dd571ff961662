/*
 * Checks how number pictures and typed values turn into display text. The default locale is fixed
 * to Brazilian Portuguese before the first test, and expected strings rest on it wherever no
 * locale is passed. Each picture row goes two ways, straight through NumberPicture and through
 * displayText with a real Value, so both paths must give the same string. A second table feeds
 * displayText the other kinds of Value, some with a numeric picture that must have no effect.
 */
#include "data/codepage.h"
#include "data/displayformat.h"

#include <QTest>

Q_DECLARE_METATYPE(Value)

class TstDisplayFormat final : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this once before the other slots, so comma decimals and dot groups don't depend
    // on the machine's own settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void pictures_data();
    void pictures();
    void followsTheLocale();
    void values_data();
    void values();
};

void TstDisplayFormat::pictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // The program's own pictures.
    QTest::newRow("quantity") << ",0.00" << 1234567.891 << "1.234.567,89";
    QTest::newRow("quantity zero") << ",0.00" << 0.0 << "0,00";
    QTest::newRow("quantity negative") << ",0.00" << -1234.5 << "-1.234,50";
    QTest::newRow("total of 2.5 x 10.1234") << ",0.00" << 2.5 * 10.1234 << "25,31";
    // 2.675 has no exact binary form and is stored slightly below that value, so rounding the raw
    // double would give 2,67; the expected 2,68 needs rounding on the decimal digits.
    QTest::newRow("half rounds away from zero") << ",0.00" << 2.675 << "2,68";
    QTest::newRow("negative half") << ",0.00" << -2.675 << "-2,68";
    QTest::newRow("carry through groups") << ",0.00" << 999999.995 << "1.000.000,00";
    // The sign is decided after rounding: -0.001 becomes 0.00 at two decimals, and a minus before
    // zero would be wrong.
    QTest::newRow("tiny negative shows no sign") << ",0.00" << -0.001 << "0,00";
    QTest::newRow("price") << "#,####0.0000" << 10.1234 << "10,1234";
    // Four # follow the comma here, yet groups stay three digits wide; the comma only switches
    // grouping on.
    QTest::newRow("price grouped") << "#,####0.0000" << 1234567.5 << "1.234.567,5000";
    QTest::newRow("price below one") << "#,####0.0000" << 0.5 << "0,5000";
    QTest::newRow("price rounds") << "#,####0.0000" << 1.00005 << "1,0001";
    QTest::newRow("report price") << "###,###,##0.0000" << 123456789.12345 << "123.456.789,1235";
    QTest::newRow("report price small") << "###,###,##0.0000" << 7.0 << "7,0000";
    QTest::newRow("percentage column") << "#,##0.00" << 12.5 << "12,50";
    QTest::newRow("percentage field") << "###,##0.00" << 1e6 << "1.000.000,00";
    // The percent sign is plain text and doesn't multiply by 100: 12.5 stays 12,50.
    QTest::newRow("lot percentage") << " ,0.00 %" << 12.5 << " 12,50 %";
    // The notation's other rules.
    QTest::newRow("optional decimals dropped") << "0.##" << 5.0 << "5";
    QTest::newRow("optional decimal kept") << "0.##" << 5.1 << "5,1";
    QTest::newRow("no leading zero from #") << "#.##" << 0.5 << ",5";
    QTest::newRow("zero padding") << "000" << 5.0 << "005";
    QTest::newRow("surplus digits at the first position") << "00" << 12345.0 << "12345";
    // Digits fill the places from the right, so 34 lands after the dash and 12 before it.
    QTest::newRow("literal between digits") << "00-00" << 1234.0 << "12-34";
    QTest::newRow("quoted literal") << "'R$ '0.00" << 1.5 << "R$ 1,50";
    QTest::newRow("double-quoted literal") << "0\" dias\"" << 30.0 << "30 dias";
    QTest::newRow("negative section") << "0;(0)" << -5.0 << "(5)";
    QTest::newRow("empty negative section") << "0;" << -5.0 << "-5";
    QTest::newRow("zero section") << "0.00;-0.00;'zero'" << 0.0 << "zero";
    // The section is chosen from the rounded value: 0.001 shows as 0.00 and so takes the zero
    // section, not the positive one.
    QTest::newRow("zero section after rounding") << "0.00;-0.00;'zero'" << 0.001 << "zero";
    QTest::newRow("grouping without decimals") << ",0" << 1234.0 << "1.234";
    QTest::newRow("large") << "0" << 1e20 << "100000000000000000000";
    QTest::newRow("no picture") << "" << 2.5 << "2,5";
    QTest::newRow("no picture, no groups") << "" << 1234567.25 << "1234567,25";
}

void TstDisplayFormat::pictures()
{
    QFETCH(QString, picture);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(NumberPicture(picture).format(value), expected);
    QCOMPARE(displayText(Value::real(value), picture), expected);
}

void TstDisplayFormat::followsTheLocale()
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(NumberPicture(u",0.00").format(1234.5, english), QStringLiteral("1,234.50"));
    QCOMPARE(NumberPicture(u",0.00").format(1234.5), QStringLiteral("1.234,50"));
}

void TstDisplayFormat::values_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("expected");

    QTest::newRow("null") << Value() << ",0.00"
                          << "";
    QTest::newRow("integer plain") << Value::integer(1234) << ""
                                   << "1234";
    QTest::newRow("integer with picture") << Value::integer(1234) << ",0"
                                          << "1.234";
    QTest::newRow("date") << Value::date(QDate(2024, 3, 5)) << ""
                          << "05/03/2024";
    QTest::newRow("date-time at midnight") << Value::dateTime(QDate(2024, 3, 5), 0) << ""
                                           << "05/03/2024";
    // The time part is in milliseconds since midnight: (50400 + 1800) * 1000 = 52200000, which is
    // 14:30:00. A time of 0, as in the row above, leaves the date alone.
    QTest::newRow("date-time") << Value::dateTime(QDate(2024, 3, 5), (14 * 3600 + 30 * 60) * 1000)
                               << ""
                               << "05/03/2024 14:30:00";
    QTest::newRow("text") << Value::text(codepage::fromUnicode(u"Descrição")) << ",0.00"
                          << "Descrição";
}

void TstDisplayFormat::values()
{
    QFETCH(Value, value);
    QFETCH(QString, picture);
    QFETCH(QString, expected);
    QCOMPARE(displayText(value, picture), expected);
}

QTEST_GUILESS_MAIN(TstDisplayFormat)
#include "tst_displayformat.moc"

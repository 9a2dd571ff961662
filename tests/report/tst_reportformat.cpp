/*
 * Checks the text the report makes of numbers and dates, and the reading of a whole number from
 * text. Each test is a table of inputs and expected results, with no store or page involved. The
 * numbers are written as Brazil writes them and checked a second time in the C locale.
 */
#include "report/commercialreport.h"
#include "report/reportformat.h"

#include <QtTest>

class TstReportFormat : public QObject
{
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void dates_data();
    void dates();
    void inteiroOuZero_data();
    void inteiroOuZero();
};

void TstReportFormat::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grand total") << 1234567.5 << "###,###,##0.0000"
                                 << "1.234.567,5000";
    QTest::newRow("zero total") << 0.0 << "###,###,##0.0000"
                                << "0,0000";
    QTest::newRow("percentage") << 12.5 << "###,##0.00"
                                << "12,50";
    // A comma anywhere in the picture turns on grouping by threes, wherever it stands: 27900 gives
    // 27.900 although five places follow the comma here.
    QTest::newRow("unit price") << 29.0 << "#,####0.0000"
                                << "29,0000";
    QTest::newRow("unit price grouped") << 27900.0 << "#,####0.0000"
                                        << "27.900,0000";
    QTest::newRow("quantity") << 2000.0 << ",0.00"
                              << "2.000,00";
    QTest::newRow("item total rounds") << 25.3085 << ",0.00"
                                       << "25,31";
    // The half is judged on the decimal digits, 2.345, not on the binary value nearest to them.
    QTest::newRow("half up as written") << 2.345 << "0.00"
                                        << "2,35";
    QTest::newRow("negative") << -1234.5 << ",0.00"
                              << "-1.234,50";
    // The sign goes when the rounded digits are all zero: never "-0,00".
    QTest::newRow("negative rounding to zero") << -0.001 << "0.00"
                                               << "0,00";
    QTest::newRow("no grouping") << 1234.5 << "0.00"
                                 << "1234,50";
    // With # before the point, a zero integer part prints nothing at all.
    QTest::newRow("optional integer digit") << 0.5 << "#.00"
                                            << ",50";
    QTest::newRow("optional decimals") << 1.5 << "0.0##"
                                       << "1,5";
    // The percent sign is plain text: the value is not multiplied by 100.
    QTest::newRow("literals kept") << 12.5 << " ,0.00 %"
                                   << " 12,50 %";
    // Ten digits against nine places in the picture: the extra one is still printed and grouped.
    QTest::newRow("millions") << 1e9 << "###,###,##0.0000"
                              << "1.000.000.000,0000";
}

void TstReportFormat::numbers()
{
    QFETCH(double, value);
    QFETCH(QString, picture);
    QFETCH(QString, expected);
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    QCOMPARE(display::formatNumber(value, picture, br), expected);
    // The separators are the locale's.
    const QLocale c(QLocale::C);
    QString inC = expected;
    // Swaps the two separators by way of #, which no expected text holds: "1.234,50" becomes
    // "1#234,50", "1#234.50", then "1,234.50". Replaced directly, both would end up the same
    // character.
    inC.replace(u'.', u'#').replace(u',', u'.').replace(u'#', u',');
    QCOMPARE(display::formatNumber(value, picture, c), inC);
}

void TstReportFormat::dates_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    // 11 days to the end of March and 30 of April leave 19 in May.
    QTest::newRow("validity end") << QDate(2015, 3, 20).addDays(60) << "19/05/2015";
    QTest::newRow("two digits") << QDate(2024, 1, 2) << "02/01/2024";
    QTest::newRow("null") << QDate() << "";
}

void TstReportFormat::dates()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(display::formatDate(date, QLocale(QLocale::Portuguese, QLocale::Brazil)), expected);
}

void TstReportFormat::inteiroOuZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("days") << "15" << 15;
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "abc" << 0;
    // Text that is not wholly an integer gives 0; it is not cut to 1.
    QTest::newRow("decimal") << "1.5" << 0;
    // One past the largest int gives 0, neither wrapped to a negative nor held at the maximum.
    QTest::newRow("beyond 32 bits") << "2147483648" << 0;
    QTest::newRow("largest") << "2147483647" << 2147483647;
}

void TstReportFormat::inteiroOuZero()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(report::InteiroOuZero(text), expected);
}

// Runs on a QCoreApplication, so code tested here must not need fonts or painting.
QTEST_GUILESS_MAIN(TstReportFormat)
#include "tst_reportformat.moc"

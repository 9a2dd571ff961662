#include "report/pager.h"

#include <QtTest>

using namespace report;
using namespace report::bands;

namespace {

// A band of that height holding one box as tall as itself, named after its place in the run.
LaidBand band(int number, double height)
{
    LaidBand b;
    b.height = height;
    PageItem item;
    item.name = QStringLiteral("b%1").arg(number);
    item.rect = QRectF(0, 0, 10, height);
    b.items.push_back(item);
    return b;
}

// The page and the top of every band's box, in the order the bands were placed.
QList<QPair<int, double>> placesOf(const Document &doc, int bands)
{
    QList<QPair<int, double>> places(bands, { -1, -1 });
    for (std::size_t p = 0; p < doc.pages.size(); ++p)
        for (const PageItem &i : doc.pages[p].items)
            places[i.name.mid(1).toInt()] = { int(p), i.rect.top() };
    return places;
}

} // namespace

class TstPager : public QObject
{
    Q_OBJECT
private slots:
    void lots_data();
    void lots();
    void tallBandCarriesItsLines();
};

// The content area runs from 10 to 200 mm: 190 mm a page. A title band, then lots given as
// heading, rows, footer; the expected page and top of each band in that order.
void TstPager::lots_data()
{
    QTest::addColumn<double>("title");
    QTest::addColumn<QList<QList<double>>>("lots");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QList<double>>("tops");

    QTest::newRow("all on one page")
        << 50.0 << QList<QList<double>> { { 10, 4, 4, 6 } } << QList<int> { 0, 0, 0, 0, 0 }
        << QList<double> { 10, 60, 70, 74, 78 };
    QTest::newRow("a lot that fits a page of its own moves there whole")
        << 150.0 << QList<QList<double>> { { 10, 20, 20, 6 } } << QList<int> { 0, 1, 1, 1, 1 }
        << QList<double> { 10, 10, 20, 40, 60 };
    QTest::newRow("a band ending on the last line stays")
        << 150.0 << QList<QList<double>> { { 10, 20, 10 } } << QList<int> { 0, 0, 0, 0 }
        << QList<double> { 10, 160, 170, 190 };
    QTest::newRow("the second lot moves, the first stays")
        << 150.0 << QList<QList<double>> { { 10, 20, 6 }, { 10, 4, 6 } }
        << QList<int> { 0, 0, 0, 0, 1, 1, 1 } << QList<double> { 10, 160, 170, 190, 10, 20, 24 };
    {
        // 20 rows of 10 with a heading of 10 and a footer of 6: longer than a page, so the lot
        // starts under the title, where its heading and first row fit.
        QList<double> lot { 10 };
        QList<int> pages { 0, 0 };
        QList<double> tops { 10, 160 };
        for (int r = 0; r < 20; ++r) {
            lot << 10;
            pages << (r < 3 ? 0 : 1);
            tops << (r < 3 ? 170 + 10 * r : 10 + 10 * (r - 3));
        }
        lot << 6;
        pages << 1;
        tops << 180;
        QTest::newRow("a long lot starts where its heading and first row fit")
            << 150.0 << QList<QList<double>> { lot } << pages << tops;
    }
    {
        // 18 rows of 10 under a heading of 5, the footer 10: after 17 rows 12 mm are left,
        // room for the last row but not for it and the footer.
        QList<double> lot { 5 };
        QList<int> pages { 0, 0 };
        QList<double> tops { 10, 13 };
        for (int r = 0; r < 18; ++r) {
            lot << 10;
            pages << (r < 17 ? 0 : 1);
            tops << (r < 17 ? 18 + 10 * r : 10);
        }
        lot << 10;
        pages << 1;
        tops << 20;
        QTest::newRow("the footer shares the page with the last row")
            << 3.0 << QList<QList<double>> { lot } << pages << tops;
    }
}

void TstPager::lots()
{
    QFETCH(double, title);
    QFETCH(QList<QList<double>>, lots);
    QFETCH(QList<int>, pages);
    QFETCH(QList<double>, tops);

    Document doc;
    Pager pager(doc);
    int n = 0;
    LaidBand first = band(n++, title);
    pager.place(first);
    for (const QList<double> &lot : lots) {
        LaidBand header = band(n++, lot.front());
        std::vector<LaidBand> rows;
        for (qsizetype r = 1; r + 1 < lot.size(); ++r)
            rows.push_back(band(n++, lot[r]));
        LaidBand footer = band(n++, lot.back());
        pager.placeLot(header, rows, footer);
    }

    const QList<QPair<int, double>> places = placesOf(doc, n);
    QList<int> gotPages;
    QList<double> gotTops;
    for (const auto &[page, top] : places) {
        gotPages << page;
        gotTops << top;
    }
    QCOMPARE(gotPages, pages);
    QCOMPARE(gotTops, tops);
    QCOMPARE(int(doc.pages.size()), pages.back() + 1);
}

// A box of 50 lines of 5 mm, taller than a page: 38 lines fill the first page, the other 12
// go on at the top of the next.
void TstPager::tallBandCarriesItsLines()
{
    LaidBand tall;
    tall.height = 250;
    PageItem item;
    item.name = QStringLiteral("QRDBText10");
    item.rect = QRectF(11.4, 0, 90.5, 250);
    item.lineHeight = 5;
    for (int l = 0; l < 50; ++l)
        item.lines << QString::number(l);
    tall.items.push_back(item);

    Document doc;
    Pager pager(doc);
    pager.place(tall);

    QCOMPARE(int(doc.pages.size()), 2);
    QCOMPARE(int(doc.pages[0].items.size()), 1);
    QCOMPARE(int(doc.pages[1].items.size()), 1);
    const PageItem &head = doc.pages[0].items.front();
    const PageItem &tail = doc.pages[1].items.front();
    QCOMPARE(head.lines.size(), 38);
    QCOMPARE(head.lines.back(), QStringLiteral("37"));
    QCOMPARE(head.rect, QRectF(11.4, 10, 90.5, 190));
    QCOMPARE(tail.lines.size(), 12);
    QCOMPARE(tail.lines.front(), QStringLiteral("38"));
    QCOMPARE(tail.rect, QRectF(11.4, 10, 90.5, 60));
}

QTEST_GUILESS_MAIN(TstPager)
#include "tst_pager.moc"

#include <QtTest>

class TstPackettool : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstPackettool)
#include "tst_packettool.moc"

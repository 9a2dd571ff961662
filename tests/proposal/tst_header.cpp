#include <QtTest>

class TstHeader : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstHeader)
#include "tst_header.moc"

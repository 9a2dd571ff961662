#include <QtTest>

class TstSobre : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_MAIN(TstSobre)
#include "tst_sobre.moc"

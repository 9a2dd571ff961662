#include <QtTest>

class TstFloatformat : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstFloatformat)
#include "tst_floatformat.moc"

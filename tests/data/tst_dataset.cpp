#include <QtTest>

class TstDataset : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstDataset)
#include "tst_dataset.moc"

#include <QtTest>

class TstDatasetload : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstDatasetload)
#include "tst_datasetload.moc"

#include <QtTest>

class TstPacketwriter : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstPacketwriter)
#include "tst_packetwriter.moc"

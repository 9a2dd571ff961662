#include <QtTest>

class TstPacketreader : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstPacketreader)
#include "tst_packetreader.moc"

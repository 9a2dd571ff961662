#include <QtTest>

class TstMessenger : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_MAIN(TstMessenger)
#include "tst_messenger.moc"

#include <QtTest>
class TstRepresentativepage : public QObject { Q_OBJECT };
QTEST_MAIN(TstRepresentativepage)
#include "tst_representativepage.moc"
